// "magtool mod info" and "magtool mod compose" as an author runs them: what
// they print, their exit codes, and that a bad score writes nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "commands.h"
#include "mod_file.h"
#include "mod_score.h"

namespace magtool {
namespace {

namespace fs = std::filesystem;

// Calls RunModCommand inside the test process, with a folder for each test named after the test,
// so tests of this fixture do not meet each other's files.
class ModCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(DISKMAG_BINARY_DIR) / "tests" / "magtool_mod" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Output of an earlier run must go first: a bad.mod left behind would fail the check that a
    // bad score writes nothing.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  // The stream is a temporary that closes at the end of its statement, so the file is complete
  // before its path is returned.
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  // Both captures are ended on each call, because GoogleTest allows one capture of a stream at a
  // time. out and err are overwritten, so they hold the latest run only.
  int Run(std::vector<std::string> args, std::string* out, std::string* err) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int code = RunModCommand(Args(args));
    *out = ::testing::internal::GetCapturedStdout();
    *err = ::testing::internal::GetCapturedStderr();
    return code;
  }
  fs::path dir_;
};

// One note row and 63 empty ones make the pattern's 64 rows. Instrument a becomes sample 1, which
// is the 01 in the row that info prints.
const char kGood[] =
    "title \"Cli\"\ninstrument a\n  wave square\n  sustain 50\nend\n"
    "pattern p\n  1: C-2@a+A0F .:63\nend\norder p\n";

TEST_F(ModCommandTest, ComposeWritesTheModuleAndInfoListsIt) {
  const std::string score = Write("good.score", kGood);
  const std::string mod = (dir_ / "good.mod").string();
  std::string out, err;
  ASSERT_EQ(Run({"compose", score, "-o", mod}, &out, &err), 0) << err;
  std::vector<ScoreError> errors;
  std::ifstream in(mod, std::ios::binary);
  const std::vector<uint8_t> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The expected bytes come from compiling the same text in the test, so this compares the
  // command's file handling with the library's result, not with fixed bytes.
  EXPECT_EQ(written, WriteMod(*CompileScore(kGood, errors)));
  ASSERT_EQ(Run({"info", mod}, &out, &err), 0) << err;
  EXPECT_NE(out.find("Title:      \"Cli\""), std::string::npos) << out;
  EXPECT_NE(out.find("  00 | C-2 01 A0F | --- 00 000 | --- 00 000 | --- 00 000\n"), std::string::npos) << out;
}

TEST_F(ModCommandTest, BadScoreReportsEveryLineAndWritesNothing) {
  // The unknown wave stands on the score's third line, hence the ':3:' looked for below.
  const std::string score = Write("bad.score",
                                  "title \"Bad\"\ninstrument a\n  wave organ\nend\n"
                                  "pattern p\n  1: C-2@b:64\nend\norder p\n");
  const std::string mod = (dir_ / "bad.mod").string();
  std::string out, err;
  EXPECT_EQ(Run({"compose", score, "-o", mod}, &out, &err), 1);
  EXPECT_NE(err.find(score + ":3: unknown wave 'organ': 'wave' takes sine"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(mod));
}

TEST_F(ModCommandTest, UsageHelpAndUnreadableFiles) {
  std::string out, err;
  // The first element spells out its type because the list's element type is deduced from it; the
  // nested braces after it give none.
  for (const std::vector<std::string>& help : {std::vector<std::string>{"--help"}, {"info", "--help"},
                                               {"compose", "--help"}}) {
    EXPECT_EQ(Run(help, &out, &err), 0);
    EXPECT_NE(out.find("usage: magtool mod"), std::string::npos) << out;
  }
  // Exit code 2 marks a wrong command line, here a compose without -o and then an unknown
  // subcommand; 1 marks a command that was understood and failed.
  EXPECT_EQ(Run({"compose", "only-a-score"}, &out, &err), 2);
  EXPECT_EQ(Run({"play"}, &out, &err), 2);
  // Files that cannot be read are named with the reason.
  EXPECT_EQ(Run({"info", (dir_ / "missing.mod").string()}, &out, &err), 1);
  EXPECT_NE(err.find("cannot read " + (dir_ / "missing.mod").string() + ": No such file or directory"),
            std::string::npos) << err;
  EXPECT_EQ(Run({"compose", (dir_ / "missing.score").string(), "-o", (dir_ / "out.mod").string()}, &out, &err), 1);
  EXPECT_NE(err.find("cannot read " + (dir_ / "missing.score").string() + ": No such file or directory"),
            std::string::npos) << err;
  // On Linux a folder can be opened for reading and fails only when it is read, so this covers a
  // different error from the absent files above.
  EXPECT_EQ(Run({"compose", dir_.string(), "-o", (dir_ / "out.mod").string()}, &out, &err), 1);
  EXPECT_NE(err.find("cannot read " + dir_.string() + ": Is a directory"), std::string::npos) << err;
  // The text has 12 characters, the length that the message must give.
  const std::string tiny = Write("tiny.mod", "not a module");
  EXPECT_EQ(Run({"info", tiny}, &out, &err), 1);
  EXPECT_NE(err.find("12 bytes long"), std::string::npos) << err;
}

}  // namespace
}  // namespace magtool
