// magtool preview DIR [--shots OUT | --watch]: builds an issue from its
// sources and shows it in the magazine, in the window or as pictures of
// every page pair; with --watch it rebuilds and reopens it at each edit.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "article_text.h"
#include "commands.h"
#include "file_io.h"
#include "frontends/position.h"
#include "issue/build.h"
#include "run_diskmag.h"

extern char** environ;

namespace magtool {
namespace {

namespace fs = std::filesystem;

const char kPreviewHelp[] =
    "usage: magtool preview DIR [--shots OUT | --watch]\n"
    "\n"
    "Builds the issue whose sources are in DIR (issue.txt, frame.png,\n"
    "tunes/data001.score and, if present, tunes/data002.score and\n"
    "tunes/data003.score; see `magtool new`) into DIR/build, as\n"
    "`magtool text pack`, `mod compose` and `frame pack` build them (the\n"
    "sources are only read), and opens it in the magazine's window.\n"
    "\n"
    "--shots OUT  runs the magazine without a window instead and writes into\n"
    "             the folder OUT a picture of each page pair of the contents\n"
    "             menu (menu-pages-01-02.png, ...) and of every page pair of\n"
    "             every article, in menu order (article-01-pages-01-02.png,\n"
    "             article-01-pages-03-04.png, ...), 640x400 as the screen shows\n"
    "             them.\n"
    "--watch      keeps the window open and follows the sources: when one of\n"
    "             them is saved, the issue is built again and the magazine\n"
    "             restarts at the article and page the reader was at. A source\n"
    "             that no longer builds shows its problems here and the last\n"
    "             good issue stays on screen. Ends when the window is closed.\n"
    "\n"
    "The magazine is the diskmag program beside magtool, or else the one on\n"
    "PATH. Exit code: diskmag's, or 1 when the issue does not build.\n";

constexpr long kStepMs = kScriptStepMs;

std::string FindDiskmag() { return magtool::FindDiskmag(OwnFolder()); }

// StartProgram, saying why it could not start.
pid_t Start(const std::vector<std::string>& args, bool quietOutput) {
  std::string error;
  pid_t pid = StartProgram(args, quietOutput, error);
  if (pid < 0) std::fprintf(stderr, "magtool preview: %s\n", error.c_str());
  return pid;
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

int Wait(pid_t pid) { return WaitProgram(pid); }

int Spawn(const std::vector<std::string>& args, bool quietOutput) {
  pid_t pid = Start(args, quietOutput);
  return pid < 0 ? -1 : Wait(pid);
}

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string PairName(int left) { return "pages-" + TwoDigits(left) + "-" + TwoDigits(left + 1) + ".png"; }

// The script that walks the bar down the menu item by item: Down reaches
// every item in menu order (turning to the next pair after the last item of
// a pair, onto its first item), Enter opens it, Right turns its pages,
// Escape goes back.
std::string ShotsScript(const IssueText& text, long& endMs) {
  MenuLayout m = LayOutMenu(text);
  long t = 0;
  std::string script = "# written by magtool preview\n" + ScriptToFirstItem(t);
  auto at = [&](const std::string& action) {
    script += std::to_string(t) + " " + action + "\n";
    t += kStepMs;
  };
  at("shot menu-" + PairName(1));
  int article = 0, leftPage = 1;
  for (int n = 1; n < m.tailPosition && n <= kMenuPages * kLinesPerPage; ++n) {
    if (!m.Selectable(n)) continue;
    if (article > 0) {
      at("key Down");
      int pairOf = (n - 1) / (2 * kLinesPerPage) * 2 + 1;
      if (pairOf != leftPage) at("shot menu-" + PairName(leftPage = pairOf));
    }
    ++article;
    const std::vector<Line>& lines = text.articles[n - 1].lines;
    int pages = lines.empty() ? 1 : static_cast<int>(lines.size() - 1) / kLinesPerPage + 1;
    at("key Enter");
    for (int left = 1; left <= pages; left += 2) {
      if (left > 1) at("key Right");
      at("shot article-" + TwoDigits(article) + "-" + PairName(left));
    }
    at("key Escape");
  }
  at("key Escape");
  endMs = t;
  return script;
}

int Shots(const std::string& dir, const std::string& build, const std::string& out) {
  std::string source, error;
  if (!ReadWholeFile((fs::path(dir) / "issue.txt").string(), source, error)) {
    return std::fprintf(stderr, "magtool preview: %s\n", error.c_str()), 1;
  }
  Problems problems;
  IssueText text = ParseSource(source, "issue.txt", problems);
  long endMs = 0;
  std::string scriptPath = (fs::path(build) / "preview-shots.script").string();
  if (!WriteWholeFile(scriptPath, ShotsScript(text, endMs), error)) {
    return std::fprintf(stderr, "magtool preview: %s\n", error.c_str()), 1;
  }
  // OUT is the author's own folder, made here if need be; a link there is
  // not written through.
  if (!MakeOutputFolder(out, error)) return std::fprintf(stderr, "magtool preview: %s\n", error.c_str()), 1;
  // The magazine writes its pictures into a fresh folder of the build first,
  // so that its end screen (final.png, the program's and not the issue's)
  // never takes the place of a file of that name in OUT. Its name is new
  // (mkdtemp), so it is never OUT and nothing planted is in its place.
  std::string staged = (fs::path(build) / ".preview-shots-XXXXXX").string();
  if (!mkdtemp(staged.data())) {
    return std::fprintf(stderr, "magtool preview: cannot make a folder in %s: %s\n", build.c_str(),
                        std::strerror(errno)),
           1;
  }
  const fs::path taken = staged;
  std::error_code ec;
  int code = Spawn({FindDiskmag(), "--headless", "--no-mouse", "--issue", build, "--script", scriptPath, "--shots",
                    taken.string(), "--max-seconds", std::to_string(endMs / 1000 + 60)},
                   true);
  for (const fs::directory_entry& e : fs::directory_iterator(taken, ec)) {
    if (!e.is_regular_file() || e.path().filename() == "final.png") continue;
    const fs::path to = fs::path(out) / e.path().filename();
    fs::rename(e.path(), to, ec);
    if (ec) {  // OUT on another file system
      std::string picture;
      if (!ReadWholeFile(e.path().string(), picture, error) || !WriteWholeFile(to.string(), picture, error)) {
        return std::fprintf(stderr, "magtool preview: %s\n", error.c_str()), 1;
      }
    }
  }
  fs::remove_all(taken, ec);
  if (code == 0) std::printf("magtool preview: the page pairs of %s are in %s\n", dir.c_str(), out.c_str());
  return code < 0 ? 1 : code;
}

// The sources' modification times and sizes: a change of either is a save.
using SourceStamps = std::map<std::string, std::pair<fs::file_time_type, uintmax_t>>;

SourceStamps StampSources(const std::string& dir) {
  SourceStamps stamps;
  std::error_code ec;
  auto stamp = [&](const fs::path& file) {
    if (fs::is_regular_file(file, ec)) stamps[file.string()] = {fs::last_write_time(file, ec), fs::file_size(file, ec)};
  };
  const IssueSources sources{dir};
  stamp(sources.Text());
  stamp(sources.Frame());
  for (const fs::directory_entry& e : fs::directory_iterator(fs::path(dir) / "tunes", ec)) stamp(e.path());
  return stamps;
}

// The reader's place as the window last wrote it ("N:P"), or "" for the
// contents menu or anything that is not a place.
std::string ReaderPlace(const fs::path& file) {
  std::string text, error;
  if (!ReadWholeFile(file.string(), text, error)) return "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  frontends::Position place;
  if (!frontends::ParsePosition(text, place, error) || text.find(':') == std::string::npos) return "";
  return text;
}

pid_t StartWindow(const std::string& build, const fs::path& placeFile, const fs::path& titleFile,
                  const std::string& place) {
  std::vector<std::string> args = {FindDiskmag(), "--issue", build, "--place-file", placeFile.string(),
                                   "--title-file", titleFile.string()};
  if (!place.empty()) args.insert(args.end(), {"--open", place});
  return Start(args, false);
}

// Moves the five files built in from into to, each by a rename.
bool TakeBuild(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  for (const char* name : kDataFileNames) {
    fs::rename(from / name, to / name, ec);
    if (ec) {
      std::fprintf(stderr, "magtool preview: %s: %s\n", (to / name).c_str(), ec.message().c_str());
      return false;
    }
  }
  return true;
}

// Builds the issue and prints its problems; true when it built.
bool BuildAndSay(const std::string& dir, const std::string& out) {
  const BuildResult result = BuildIssue(dir, out);
  PrintProblems(result.problems);
  return result.Built();
}

// What the window's title says while the latest save does not build: the
// first error, where it is.
std::string FailedBuildTitle(const Problems& problems) {
  for (const Problem& p : problems) {
    if (p.warning) continue;
    std::string where = p.where.Text();
    return "the latest save does not build: " + where + ": " + p.message;
  }
  return "the latest save does not build";
}

int Watch(const std::string& dir, const std::string& build) {
  const fs::path placeFile = fs::path(build) / "reader-place";
  const fs::path titleFile = fs::path(build) / "window-title";
  const fs::path next = fs::path(build) / "next";
  std::error_code ec;
  fs::remove(placeFile, ec);
  fs::remove(titleFile, ec);
  SourceStamps stamps = StampSources(dir);
  pid_t window = StartWindow(build, placeFile, titleFile, "");
  if (window < 0) return 1;
  std::printf("magtool preview: watching the sources in %s; close the window to stop\n", dir.c_str());
  std::fflush(stdout);
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    pid_t ended = waitpid(window, &status, WNOHANG);
    if (ended == window) return ExitCode(status);
    SourceStamps now = StampSources(dir);
    if (now == stamps) continue;
    stamps = now;
    // Removed inside build only (see Shots); a link named next is removed,
    // not followed.
    fs::remove_all(next, ec);
    std::string error;
    if (!MakeOutputFolder(next.string(), error)) {
      std::fprintf(stderr, "magtool preview: %s\n", error.c_str());
      continue;
    }
    const BuildResult result = BuildIssue(dir, next.string());
    PrintProblems(result.problems);
    if (!result.Built()) {
      std::fprintf(stderr, "magtool preview: the issue in %s does not build (problems above); the last good issue stays open\n",
                   dir.c_str());
      WriteWholeFile(titleFile.string(), FailedBuildTitle(result.problems) + "\n", error);
      continue;
    }
    const std::string place = ReaderPlace(placeFile);
    kill(window, SIGTERM);
    Wait(window);
    fs::remove(placeFile, ec);  // the new window writes where it opened
    fs::remove(titleFile, ec);
    if (!TakeBuild(next, build)) return 1;
    window = StartWindow(build, placeFile, titleFile, place);
    if (window < 0) return 1;
    std::printf("magtool preview: rebuilt; reopened at %s\n", place.empty() ? "the contents" : place.c_str());
    std::fflush(stdout);
  }
}

}  // namespace

int RunPreviewCommand(Args args) {
  if (WantsHelp(args)) return std::printf("%s", kPreviewHelp), 0;
  std::string dir, shots;
  bool watch = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--shots" && i + 1 < args.size()) {
      shots = args[++i];
    } else if (args[i] == "--watch") {
      watch = true;
    } else if (dir.empty() && !args[i].empty() && args[i][0] != '-') {
      dir = args[i];
    } else {
      return UsageError("magtool preview", args, {"--watch"}, kPreviewHelp);
    }
  }
  if (dir.empty() || (watch && !shots.empty())) return UsageError("magtool preview", args, {"--watch", "--shots"}, kPreviewHelp);
  if (!fs::is_directory(dir)) {
    return std::fprintf(stderr, "magtool preview: %s: no such folder\n", dir.c_str()), 1;
  }
  if (!HasIssueSources(dir)) {
    return std::fprintf(stderr,
                        "magtool preview: %s has no issue.txt; preview builds an issue from its sources "
                        "(`magtool new DIR` writes a starter)\n",
                        dir.c_str()),
           1;
  }
  const std::string build = BuildFolder(dir);
  std::string error;
  if (!MakeOutputFolder(build, error)) return std::fprintf(stderr, "magtool preview: %s\n", error.c_str()), 1;
  if (!BuildAndSay(dir, build)) {
    return std::fprintf(stderr, "magtool preview: the issue in %s does not build (problems above)\n", dir.c_str()), 1;
  }
  if (!shots.empty()) return Shots(dir, build, shots);
  if (watch) return Watch(dir, build);
  int code = Spawn({FindDiskmag(), "--issue", build}, false);
  return code < 0 ? 1 : code;
}

}  // namespace magtool
