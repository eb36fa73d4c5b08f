// magtool check DIR: the five files of an issue, checked as the magazine
// would load them; every problem is reported in one run.
#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "article_text.h"
#include "commands.h"
#include "file_io.h"
#include "frame_picture.h"
#include "issue_build.h"
#include "mod_file.h"

namespace magtool {
namespace {

const char kCheckHelp[] =
    "usage: magtool check DIR\n"
    "\n"
    "Checks the issue in DIR as the magazine would load it: the article file\n"
    "Data.000 (everything `magtool text pack` refuses), the three tunes\n"
    "Data.001 to Data.003 (Data.001 is also the start-up tune data.001) and\n"
    "the frame picture Data.004. File names are matched without regard to\n"
    "case, as DOS does. Reports every problem and exits with 1 if there is\n"
    "any, 0 otherwise (warnings alone do not count).\n"
    "\n"
    "A folder of sources (issue.txt, frame.png, tunes/; see `magtool new`)\n"
    "without data files is first built into DIR/build, which is then checked.\n";

// The name of the file in dir that DOS would open for name, or "".
std::string FindFile(const std::string& dir, const std::string& name) {
  std::string found;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (strcasecmp(e->d_name, name.c_str()) == 0) found = dir + "/" + e->d_name;
    }
    closedir(d);
  }
  return found;
}

unsigned Word(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]);
}

void CheckModule(const std::string& file, const std::string& what, const std::string& b, Problems& problems) {
  auto problem = [&](const std::string& message) { problems.push_back({file, message}); };
  if (b.size() < 1084) {
    problem(what + ": " + std::to_string(b.size()) + " bytes, shorter than a module's 1084-byte header; nothing plays");
    return;
  }
  std::string sig = b.substr(1080, 4);
  int channels = 0;
  if (sig == "M.K." || sig == "M!K!") channels = 4;
  if (sig == "6CHN") channels = 6;
  if (sig == "8CHN") channels = 8;
  if (sig == "12CH") {
    problem(what + ": a 12-channel module; the magazine plays only 4, 6 or 8 channels");
    return;
  }
  if (channels == 0) {
    problem(what + ": no signature M.K., M!K!, 6CHN or 8CHN at offset 1080; the magazine would read it as an old 15-sample module");
    return;
  }
  int songLength = static_cast<uint8_t>(b[950]);
  if (songLength < 1 || songLength > 128) problem(what + ": song length " + std::to_string(songLength) + " is not 1 to 128");
  int patterns = 0;
  for (int i = 0; i < 128; ++i) patterns = std::max(patterns, static_cast<uint8_t>(b[952 + i]) + 1);
  size_t need = 1084 + static_cast<size_t>(patterns) * 64 * channels * 4;
  size_t samples = 0, card = 16;
  for (int s = 1; s <= 31; ++s) {
    size_t h = 20 + 30 * (s - 1);
    unsigned length = Word(b, h + 22) * 2 % 65536, volume = static_cast<uint8_t>(b[h + 25]);
    unsigned loopStart = Word(b, h + 26) * 2 % 65536, loopLength = Word(b, h + 28) * 2 % 65536;
    std::string name = what + ": sample " + std::to_string(s);
    if (volume > 64) problem(name + " has volume " + std::to_string(volume) + "; the magazine limits it to 64");
    if (length > 0 && loopLength > 2 && loopStart + loopLength > length) {
      problem(name + ": its loop runs past the sample's end and is cut there");
    }
    samples += length;
    card += length + 3;
  }
  if (b.size() < need + samples) {
    problem(what + ": " + std::to_string(b.size()) + " bytes where its " + std::to_string(patterns) +
            " patterns and samples need " + std::to_string(need + samples) +
            "; the magazine stops with error 100 (short read)");
  }
  if (card > 1024 * 1024) problem(what + ": its samples need more than the card's 1 MiB");
  if (b.size() >= need + samples) {
    std::string readError;
    if (auto module = ReadMod(std::vector<uint8_t>(b.begin(), b.end()), readError)) {
      if (TimeSong(*module).halts) problem(what + ": a speed command of 0 stops the tune for good");
    }
  }
  for (int p = 0; p < patterns; ++p) {
    for (int cell = 0; cell < 64 * channels; ++cell) {
      size_t at = 1084 + (static_cast<size_t>(p) * 64 * channels + cell) * 4;
      if (at + 4 > b.size()) return;
      int sample = (static_cast<uint8_t>(b[at]) & 0xF0) | static_cast<uint8_t>(b[at + 2]) >> 4;
      if (sample > 31) {
        problem(what + ": pattern " + std::to_string(p) + " row " + std::to_string(cell / channels) + " uses sample " +
                std::to_string(sample) + ", beyond the 31 a module has");
        return;
      }
    }
  }
}

}  // namespace

int RunCheckCommand(Args args) {
  if (WantsHelp(args)) return std::printf("%s", kCheckHelp), 0;
  if (args.size() != 1) return std::fprintf(stderr, "%s", kCheckHelp), 2;
  std::string dir = args[0];
  bool builtFromSources = false;
  if (DIR* d = opendir(dir.c_str())) {
    closedir(d);
  } else {
    std::fprintf(stderr, "magtool check: cannot read the folder %s: %s\n", dir.c_str(), std::strerror(errno));
    return 1;
  }
  if (HasIssueSources(dir) && FindFile(dir, "Data.000").empty()) {
    // A folder of sources: check what they build.
    const std::string build = BuildFolder(dir);
    std::printf("magtool check: building the sources in %s into %s\n", dir.c_str(), build.c_str());
    std::fflush(stdout);  // before the build's own messages on standard error
    std::error_code ec;
    std::filesystem::create_directories(build, ec);
    if (ec || !BuildIssue(dir, build)) {
      std::fprintf(stderr, "magtool check: the sources in %s do not build%s\n", dir.c_str(),
                   ec ? (": " + ec.message()).c_str() : " (problems above)");
      return 1;
    }
    dir = build;
    builtFromSources = true;
  }
  Problems problems;
  std::string data, error;
  auto load = [&](const char* name, const std::string& what) {
    std::string path = FindFile(dir, name);
    if (path.empty()) {
      problems.push_back({dir + "/" + name, "missing: " + what});
      return std::string();
    }
    if (!ReadWholeFile(path, data, error)) {
      problems.push_back({path, error});
      return std::string();
    }
    return path;
  };

  std::string path = load("Data.000", "the article file (the magazine stops with error 2)");
  if (!path.empty()) {
    Problems found;
    IssueText text = DecodeArticleFile(data, found);
    Problems more = CheckIssueText(text);
    found.insert(found.end(), more.begin(), more.end());
    for (Problem& p : found) p.where = dir + "/" + p.where;
    // Built from the sources just now: packing has said all there is, with
    // the source's line numbers.
    if (builtFromSources) found.clear();
    problems.insert(problems.end(), found.begin(), found.end());
  }
  static const char* const kTunes[3][2] = {{"Data.001", "the start-up tune (data.001) and tune F1"},
                                           {"Data.002", "tune F2"},
                                           {"Data.003", "tune F3"}};
  for (const auto& tune : kTunes) {
    path = load(tune[0], std::string(tune[1]) + "; no music plays for it");
    if (!path.empty()) CheckModule(path, tune[1], data, problems);
  }
  path = load("Data.004", "the frame picture (the magazine stops with error 2)");
  if (!path.empty()) {
    if (data.size() < static_cast<size_t>(kFrameFileBytes)) {
      problems.push_back({path, "truncated: " + std::to_string(data.size()) +
                                    " bytes of the 17920 the frame picture has; the rest of it stays black"});
    } else if (data.size() > static_cast<size_t>(kFrameFileBytes)) {
      std::fprintf(stderr, "%s: warning: the %zu bytes after the picture's 17920 are never used\n", path.c_str(),
                   data.size() - kFrameFileBytes);
    }
  }

  for (const Problem& p : problems) {
    std::fprintf(stderr, "%s: %s: %s\n", p.where.c_str(), p.warning ? "warning" : "error", p.message.c_str());
  }
  if (HasErrors(problems)) {
    size_t errors = std::count_if(problems.begin(), problems.end(), [](const Problem& p) { return !p.warning; });
    std::fprintf(stderr, "magtool check: %zu problem(s) in %s\n", errors, dir.c_str());
    return 1;
  }
  std::printf("magtool check: %s is a complete issue\n", dir.c_str());
  return 0;
}

}  // namespace magtool
