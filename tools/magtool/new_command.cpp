// magtool new DIR: a small, complete starter issue to build on.
#include <cstdio>
#include <filesystem>
#include <string>

#include "commands.h"
#include "file_io.h"
#include "frame_picture.h"
#include "run_diskmag.h"

namespace magtool {
namespace {

namespace fs = std::filesystem;

const char kNewHelp[] =
    "usage: magtool new DIR\n"
    "\n"
    "Writes a small, complete issue's sources into the new folder DIR (or an\n"
    "empty one), to build on:\n"
    "  DIR/issue.txt            the contents menu and two articles\n"
    "  DIR/frame.png            the frame picture at the top of the screen\n"
    "  DIR/tunes/data001.score  the start-up tune\n"
    "  DIR/README.md            the commands that build and show it\n"
    "`magtool preview DIR` then shows it in the magazine. A folder that holds\n"
    "anything is left alone.\n";

// The starter's text: its section says what a new issue should be (its
// name for shared links, the frame drawn as the screen shows it, wrapped
// paragraphs); its menu fills its page pair with '!' lines, so that the
// bar reaches nothing but the two items.
const char kStarterText[] =
    "=== issue\n"
    "title: My first issue\n"
    "description: A disk magazine issue made with magtool.\n"
    "# address: https://example.org/my-first-issue/ (where it will be published)\n"
    "frame: screen\n"
    "paragraphs: wrap\n"
    "=== menu\n"
    "## MY FIRST ISSUE\n"
    "Welcome\n"
    "How this issue is made\n"
    "!\n"
    "!Escape leaves the magazine.\n"
    "!\n!\n!\n!\n!\n!\n!\n!\n!\n!\n!\n!\n!\n!\n!\n!\n"
    "=== article: Welcome\n"
    "## Welcome\n"
    "\n"
    "This is the first article of your issue. Write your own text here, one paragraph after another, "
    "with an empty line between them: magtool lays each paragraph out to the width of the page.\n"
    "\n"
    "A page has 11 lines; the reader shows two pages side by side and turns them with the cursor keys.\n"
    "=== article: How this issue is made\n"
    "## How it is made\n"
    "\n"
    "- issue.txt: the menu, the articles\n"
    "- frame.png: the frame picture\n"
    "- tunes/data001.score: the music\n"
    "\n"
    "Every menu line the bar can stop on has one article, under a line '=== article:' with the same words.\n"
    "\n"
    "Pictures are drawn with blocks:\n"
    "\n"
    "\n"
    "   ▄▄▄▄▄▄▄\n"
    "   █ ▄ ▄ █\n"
    "   █ ▀▀▀ █\n"
    "   ▀▀▀▀▀▀▀\n"
    "\n"
    "Lines of blocks sit closer together than lines of text, so that they touch and form a picture.\n";

const char kStarterScore[] =
    "# The start-up tune: loaded when the magazine starts, and tune F1.\n"
    "# F2 and F3 play it again until tunes/data002.score and\n"
    "# tunes/data003.score are written.\n"
    "#\n"
    "# The intro changes its title lines when the music reaches rows 15, 31,\n"
    "# 39, 47 and 55 of the first pattern, so the music changes there too.\n"
    "\n"
    "title \"My first tune\"\n"
    "channels 4\n"
    "\n"
    "instrument bass \"Bass\"\n"
    "  wave saw\n"
    "  wave pulse 30 60\n"
    "  root C-2 C3\n"
    "  cutoff 900\n"
    "  decay 200\n"
    "  sustain 40\n"
    "  volume 48\n"
    "end\n"
    "\n"
    "instrument pad \"Pad\"\n"
    "  wave triangle\n"
    "  wave saw 30\n"
    "  root C-2 C3\n"
    "  chorus 40\n"
    "  attack 60\n"
    "  decay 400\n"
    "  sustain 60\n"
    "  volume 36\n"
    "end\n"
    "\n"
    "instrument hat \"Hat\"\n"
    "  wave noise\n"
    "  highpass 6000\n"
    "  root C-3\n"
    "  decay 40\n"
    "  volume 28\n"
    "end\n"
    "\n"
    "phrase walk @bass\n"
    "  C-1:2 C-2:2 G-1:2 C-2:2\n"
    "end\n"
    "\n"
    "pattern intro\n"
    "  # rows 0-14 the chord alone; 15 the bass; 31 F; 39 G; 47 A minor; 55 C\n"
    "  1: .:15 walk walk walk+5 walk+7 walk+9 walk .\n"
    "  2: C-2@pad+047&047:15 C-2@pad+047&047:16 F-2@pad+047&047:8\n"
    "     G-2@pad+047&047:8 A-2@pad+037&037:8 C-3@pad+047&047:9\n"
    "  3: .:15 (C-3@hat .)x24 C-3@hat\n"
    "  4: .+F06 .:63\n"
    "end\n"
    "\n"
    "order intro\n";

// Where the two documents of the formats are for the running magtool:
// installed beside it (PREFIX/share/doc/diskmag for PREFIX/bin), or in the
// checkout a build folder was made from (its CMakeCache.txt names it);
// else the names they have in a checkout.
struct FormatDocuments {
  std::string issueFormat = "docs/issue-format.md";
  std::string scoreLanguage = "tools/magtool/SCORE-LANGUAGE.md";
};

FormatDocuments FindFormatDocuments(const fs::path& ownFolder) {
  FormatDocuments docs;
  std::error_code ec;
  const fs::path installed = ownFolder.parent_path() / "share" / "doc" / "diskmag";
  if (!ownFolder.empty() && fs::is_regular_file(installed / "issue-format.md", ec)) {
    docs.issueFormat = (installed / "issue-format.md").string();
    docs.scoreLanguage = (installed / "SCORE-LANGUAGE.md").string();
    return docs;
  }
  std::string cache, error;
  const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  if (ownFolder.empty() || !ReadWholeFile((ownFolder / "CMakeCache.txt").string(), cache, error)) return docs;
  const size_t at = cache.find("\n" + key);
  if (at == std::string::npos) return docs;
  const size_t from = at + 1 + key.size();
  const fs::path checkout = cache.substr(from, cache.find('\n', from) - from);
  if (fs::is_regular_file(checkout / docs.issueFormat, ec)) {
    docs.issueFormat = (checkout / docs.issueFormat).string();
    docs.scoreLanguage = (checkout / docs.scoreLanguage).string();
  }
  return docs;
}

std::string StarterReadme(const std::string& dir) {
  const FormatDocuments docs = FindFormatDocuments(OwnFolder());
  return "# " + fs::path(dir).filename().string() +
         ": a magazine issue\n"
         "\n"
         "The sources of an issue for the disk magazine; `" + docs.issueFormat + "`\n"
         "and `" + docs.scoreLanguage + "` describe their formats.\n"
         "\n"
         "| file | becomes | contents |\n"
         "|---|---|---|\n"
         "| `issue.txt` | `Data.000` | the contents menu and the articles |\n"
         "| `frame.png` | `Data.004` | the frame picture as the screen shows it: 640x57 in the magazine's 16 colours |\n"
         "| `tunes/data001.score` | `Data.001` | the start-up tune, also tune F1 |\n"
         "| `tunes/data002.score`, `tunes/data003.score` | `Data.002`, `Data.003` | tunes F2 and F3; without them F2 and F3 play tune 1 |\n"
         "\n"
         "Build it into `" + dir + "/build` and open it in the magazine:\n"
         "\n"
         "    magtool preview " + dir + "\n"
         "\n"
         "Pictures of the menu's and every article's page pairs, to flip through:\n"
         "\n"
         "    magtool preview " + dir + " --shots " + dir + "/shots\n"
         "\n"
         "Check it (this builds it into `" + dir + "/build` too), or run the magazine\n"
         "on the built files again:\n"
         "\n"
         "    magtool check " + dir + "\n"
         "    diskmag --issue " + dir + "/build\n";
}

// The frame picture of the starter as the screen shows it (lines 0-56): a
// night sky over bands of the paper's blue shades. The screen shows no
// byte of the picture before pixel 176 of line 0 and after pixel 175 of
// line 56: those stay in colour 0.
ColourPicture StarterFrame() {
  auto screen = [](int x, int y) -> uint8_t {
    if (y < 1 || y > 55) return 0;
    if (y == 2 || y == 54) return 9;               // yellow rules above and below
    if (y >= 44) return static_cast<uint8_t>(2 * ((y - 44) / 2 % 5 + 1));  // shades 2..10
    unsigned h = static_cast<unsigned>(x * 7919 + y * 104729) * 2654435761u;
    if (h % 97 == 0) return 13;                    // stars
    if (y >= 20 && y <= 34 && x >= 240 && x < 400) {
      bool edge = y == 20 || y == 34 || x == 240 || x == 399;
      return edge ? 13 : 11;                       // a plate for the magazine's name
    }
    return 0;
  };
  ColourPicture picture(kFrameWidth * (kFrameHeight + 1), 0);
  const int first = kFrameScreenOffset * 8, end = first + kFrameWidth * kFrameHeight;
  for (int i = first; i < end; ++i) picture[i] = screen(i % kFrameWidth, i / kFrameWidth);
  return picture;
}

bool IsEmptyOrAbsent(const fs::path& dir) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(dir, ec))) return true;
  return fs::is_directory(dir, ec) && fs::is_empty(dir, ec) && !ec;
}

}  // namespace

bool WriteStarterSources(const std::string& dir, std::string& error) {
  const fs::path d(dir);
  std::error_code ec;
  fs::create_directories(d / "tunes", ec);
  if (ec) {
    error = "cannot make " + (d / "tunes").string() + ": " + ec.message();
    return false;
  }
  return WriteWholeFile((d / "issue.txt").string(), kStarterText, error) &&
         WriteWholeFile((d / "tunes" / "data001.score").string(), kStarterScore, error) &&
         WriteWholeFile((d / "README.md").string(), StarterReadme(dir), error) &&
         WritePng((d / "frame.png").string(), StarterFrame(), kFrameWidth, kFrameHeight + 1, error);
}

int RunNewCommand(Args args) {
  if (WantsHelp(args)) return std::printf("%s", kNewHelp), 0;
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') return UsageError("magtool new", args, {}, kNewHelp);
  const std::string dir = args[0];
  if (!IsEmptyOrAbsent(dir)) {
    std::fprintf(stderr, "magtool new: %s already exists and is not an empty folder; nothing written\n", dir.c_str());
    return 1;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return std::fprintf(stderr, "magtool new: cannot make %s: %s\n", dir.c_str(), ec.message().c_str()), 1;
  std::string error;
  if (!WriteStarterSources(dir, error)) return std::fprintf(stderr, "magtool new: %s\n", error.c_str()), 1;
  std::printf("magtool new: a starter issue is in %s; `magtool preview %s` shows it\n", dir.c_str(), dir.c_str());
  return 0;
}

}  // namespace magtool
