// magtool preview --watch: an edit of a source rebuilds the issue and
// reopens the window where the reader was; a source that no longer builds
// leaves the last good issue open. The window runs on X when there is a
// display (under xvfb-run) and on SDL's offscreen driver otherwise.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "article_text.h"
#include "file_io.h"
#include "tool_run.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadOr(const fs::path& path) {
  std::string data, error;
  return magtool::ReadWholeFile(path.string(), data, error) ? data : std::string();
}

// Waits up to 30 s of real time for a condition (a program's answer, not a
// measurement: the issue's 2 s are measured in the note, not here).
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 300; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return done();
}

// magtool preview --watch in a process group of its own, ended with it.
class Watcher {
 public:
  Watcher(const fs::path& dir, const fs::path& out, const fs::path& err) {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::string tool = std::string(DISKMAG_BINARY_DIR) + "/magtool";
    std::string d = dir.string();
    char* argv[] = {tool.data(), const_cast<char*>("preview"), d.data(), const_cast<char*>("--watch"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawn(&pid_, argv[0], &actions, &attributes, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  ~Watcher() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);  // magtool and the window it started
    int status;
    waitpid(pid_, &status, 0);
  }
  bool started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// The names of the windows on the X display whose title holds text, as the
// X server has them (xdotool asks it).
std::string WindowsTitled(const std::string& text) {
  return RunCommandLine("xdotool search --name '" + text + "' getwindowname %@ 2>/dev/null").output;
}

// The window's title without additions: the issue's name, its contents
// menu's first line without the line's mark, as the built Data.000 holds it.
std::string IssueName(const fs::path& build) {
  std::string stored, error;
  if (!magtool::ReadWholeFile((build / "Data.000").string(), stored, error)) return error;
  magtool::Problems problems;
  magtool::IssueText text = magtool::DecodeArticleFile(stored, problems);
  if (text.menu.empty()) return "";
  std::string name;
  for (char c : text.menu.front().bytes)
    if (static_cast<uint8_t>(c) != 200 && static_cast<uint8_t>(c) != 201 && c != '!') name += c;
  return name;
}

}  // namespace

TEST(PreviewWatch, AnEditReopensWhereTheReaderWasAndABrokenSourceKeepsTheLastGoodIssue) {
  if (!fs::exists(fs::path(DISKMAG_BINARY_DIR) / "diskmag")) GTEST_SKIP() << "diskmag is not built";
  fs::path work = ScratchDir("preview_watch");
  fs::path dir = work / "issue";
  ASSERT_EQ(RunMagtool("new " + dir.string()).exitCode, 0);
  // The second article (item 4) gets a third and fourth page.
  std::ofstream(dir / "issue.txt", std::ios::app) << "\nMore text on the second page, which\n"
                                                     "turns to the third one.\n\n\n\n\n\n"
                                                     "The third page.\n";
  const fs::path out = work / "out.txt", err = work / "err.txt", place = dir / "build" / "reader-place";
  Watcher watcher(dir, out, err);
  ASSERT_TRUE(watcher.started());
  ASSERT_TRUE(WaitFor([&] { return ReadOr(out).find("watching the sources") != std::string::npos; }))
      << ReadOr(out) << ReadOr(err);

  // The reader has turned to pages 3 and 4 of the second article: the place
  // file says so as the window writes it.
  std::string error;
  ASSERT_TRUE(magtool::WriteWholeFile(place.string(), "4:3\n", error)) << error;
  std::ofstream(dir / "issue.txt", std::ios::app) << "An edit at the end.\n";
  ASSERT_TRUE(WaitFor([&] { return ReadOr(out).find("rebuilt; reopened at 4:3") != std::string::npos; }))
      << ReadOr(out) << ReadOr(err);
  // The new window drove itself there and reports the place it opened.
  EXPECT_TRUE(WaitFor([&] { return ReadOr(place) == "4:3\n"; })) << ReadOr(place) << ReadOr(err);
  EXPECT_EQ(ReadOr(err).find("--open"), std::string::npos) << ReadOr(err);

  // A source that no longer builds: its problems, and the window stays.
  ASSERT_TRUE(magtool::WriteWholeFile((dir / "issue.txt").string(),
                                      "=== menu\n## Head\n!\nItem\n=== article: Item\n", error));
  EXPECT_TRUE(WaitFor([&] { return ReadOr(err).find("the last good issue stays open") != std::string::npos; }))
      << ReadOr(out) << ReadOr(err);
  EXPECT_NE(ReadOr(err).find("issue.txt:3: error: the menu starts with the selection bar on line 3"), std::string::npos)
      << ReadOr(err);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::string said = ReadOr(out);
  EXPECT_EQ(said.find("reopened"), said.rfind("reopened")) << said;  // one restart only
  EXPECT_EQ(ReadOr(place), "4:3\n");

  // The window where the author looks says so, with the first problem, until
  // a save builds again. (Its title is the X server's to tell; on SDL's
  // offscreen driver there is none.)
  if (!std::getenv("DISPLAY")) return;
  const std::string name = IssueName(dir / "build");
  const std::string failed = name + " - the latest save does not build: " + (dir / "issue.txt").string() +
                             ":3: the menu starts with the selection bar on line 3";
  EXPECT_TRUE(WaitFor([&] { return WindowsTitled("does not build").find(failed) == 0; }))
      << WindowsTitled(name);
  ASSERT_EQ(RunMagtool("new " + (work / "fresh").string()).exitCode, 0);
  fs::copy_file(work / "fresh" / "issue.txt", dir / "issue.txt", fs::copy_options::overwrite_existing);
  EXPECT_TRUE(WaitFor([&] { return ReadOr(out).rfind("reopened") != said.find("reopened"); })) << ReadOr(out);
  EXPECT_TRUE(WaitFor([&] { return WindowsTitled(name) == name + "\n"; })) << WindowsTitled(name);
}
