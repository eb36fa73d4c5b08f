// The issue library's answers as values: a build's problems name their file,
// line and severity; a check says what it built and what it left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "issue/build.h"
#include "issue/check.h"
#include "unit/magtool/issue_folders.h"
#include "unit/magtool/tool_run.h"

using namespace magtool;
using namespace issue_folders;

namespace {

namespace fs = std::filesystem;

// The number of the line that text appended to the file would be on.
int NextLine(const fs::path& file) {
  const std::string text = ReadAll(file);
  return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

}  // namespace

TEST(IssueLibrary, BuildProblemsNameTheirFileLineAndSeverity) {
  const fs::path dir = ScratchDir("library_build") / "issue";
  ASSERT_EQ(RunMagtool("new " + dir.string()).exitCode, 0);
  const fs::path text = dir / "issue.txt", score = dir / "tunes" / "data001.score";
  const int textLine = NextLine(text), scoreLine = NextLine(score);
  Write(text, ReadAll(text) + std::string(50, 'x') + "\n");  // longer than a page's line
  Write(score, ReadAll(score) + "tempo fast\n");             // no such statement
  fs::remove(dir / "frame.png");
  fs::create_directories(dir / "out");

  const BuildResult result = BuildIssue(dir.string(), (dir / "out").string());
  EXPECT_FALSE(result.Built());
  struct Expected {
    Place where;
    bool warning;
    const char* says;  // part of the message
  } expected[] = {
      {Place(text.string(), textLine), false, "article line has 50 characters"},
      {Place("magtool"), false, "1 problem;"},
      {Place(score.string(), scoreLine), false, "unknown statement 'tempo'"},
      {Place("magtool"), false, "frame.png"},
  };
  ASSERT_EQ(result.problems.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    const Problem& p = result.problems[i];
    EXPECT_EQ(p.where.file, expected[i].where.file) << i;
    EXPECT_EQ(p.where.line, expected[i].where.line) << i;
    EXPECT_EQ(p.warning, expected[i].warning) << i;
    EXPECT_NE(p.message.find(expected[i].says), std::string::npos) << i << ": " << p.message;
  }
  // Nothing is written for a stage that failed.
  EXPECT_FALSE(fs::exists(dir / "out" / "Data.000"));
  EXPECT_FALSE(fs::exists(dir / "out" / "Data.001"));
}

TEST(IssueLibrary, CheckSaysWhatItBuiltAndWhatItLeftAlone) {
  const fs::path root = ScratchDir("library_check");
  const IssueCheck missing = CheckIssue((root / "nowhere").string());
  EXPECT_EQ(missing.folderError, ENOENT);

  const fs::path dir = root / "issue";
  ASSERT_EQ(RunMagtool("new " + dir.string()).exitCode, 0);
  Write(dir / "Data.000", BadArticleFile());
  WriteGoodTunesAndFrame(dir);
  const IssueCheck c = CheckIssue(dir.string());
  EXPECT_EQ(c.folderError, 0);
  EXPECT_TRUE(c.fromSources);
  EXPECT_TRUE(c.unusedDataFiles);
  EXPECT_TRUE(c.Built());
  EXPECT_EQ(c.checkedDir, (dir / "build").string());
  EXPECT_EQ(c.check.files.files[0].path, (dir / "build" / "Data.000").string());
  EXPECT_TRUE(c.check.Passed());
}
