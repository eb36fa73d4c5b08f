// magtool check: the built issue passes; a broken folder reports everything.
#include <gtest/gtest.h>

#include <filesystem>

#include "article_text.h"
#include "file_io.h"
#include "tool_run.h"

using namespace magtool;

namespace {

// A minimal module: one pattern, no sample data.
std::string Module(const char* signature, int channels) {
  std::string m(1084 + 64 * channels * 4, '\0');
  m.replace(0, 9, "test tune");
  m[950] = 1;
  m.replace(1080, 4, signature);
  return m;
}

std::string ArticleFileWithMenuLine(const std::string& menuLine) {
  IssueText text;
  text.menu.push_back({menuLine, ""});
  text.articles.resize(22);
  text.articles[0].lines.push_back({"Hello", ""});
  return EncodeArticleFile(text);
}

void Write(const std::filesystem::path& path, const std::string& data) {
  std::string error;
  ASSERT_TRUE(WriteWholeFile(path.string(), data, error)) << error;
}

}  // namespace

TEST(Check, BuiltIssuePasses) {
  std::filesystem::path issue = std::filesystem::path(DISKMAG_BINARY_DIR) / "issue";
  if (!std::filesystem::exists(issue / "Data.001")) GTEST_SKIP() << "the tunes are not built yet";
  ToolResult r = RunMagtool("check " + issue.string());
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(Check, GoodFolderPassesWithNamesInAnyCase) {
  std::filesystem::path dir = ScratchDir("check_good");
  Write(dir / "DATA.000", ArticleFileWithMenuLine("Item"));
  Write(dir / "data.001", Module("M.K.", 4));
  Write(dir / "Data.002", Module("6CHN", 6));
  Write(dir / "Data.003", Module("8CHN", 8));
  Write(dir / "Data.004", std::string(17920, '\0'));
  ToolResult r = RunMagtool("check " + dir.string());
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

TEST(Check, ReportsEveryProblemInOneRun) {
  std::filesystem::path dir = ScratchDir("check_broken");
  Write(dir / "Data.000", ArticleFileWithMenuLine(std::string(45, 'L')));
  std::string halting = Module("M.K.", 4);
  halting[1084 + 2] = 0x0F;  // row 0, channel 0: speed 0
  Write(dir / "Data.001", halting);
  std::string shortModule = Module("6CHN", 6);
  Write(dir / "Data.002", shortModule.substr(0, shortModule.size() - 100));
  Write(dir / "Data.004", std::string(5000, '\0'));
  ToolResult r = RunMagtool("check " + dir.string());
  EXPECT_EQ(r.exitCode, 1);
  const char* expected[] = {
      "Data.000 menu line 1: error: menu line has 45 characters; the magazine keeps only 40",
      "Data.002: error: tune F2: 2520 bytes where its 1 patterns and samples need 2620",
      "Data.001: error: the start-up tune (data.001) and tune F1: a speed command of 0 stops the tune for good",
      "Data.003: error: missing: tune F3",
      "Data.004: error: truncated: 5000 bytes of the 17920",
      "5 problem(s)",
  };
  for (const char* e : expected) EXPECT_NE(r.output.find(e), std::string::npos) << e << "\n" << r.output;
}

// A folder that is not there is one problem, said once with the reason.
TEST(Check, MissingFolderIsNamedOnce) {
  std::filesystem::path dir = ScratchDir("check_missing") / "nowhere";
  ToolResult r = RunMagtool("check " + dir.string());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.output, "magtool check: cannot read the folder " + dir.string() + ": No such file or directory\n");
}

TEST(Check, ArticleFileStructureProblems) {
  // 501 article marks, and a menu without its end.
  std::string plain = "Item\r\n\x7f";
  for (int i = 0; i < 501; ++i) plain += "~\x7f";
  const std::pair<std::string, const char*> cases[] = {
      {plain, "more than 500 articles"},
      {"Item\r\n", "no end of the menu"},
      {"Item\r\n\x7f~no end", "no end mark (byte 127)"},
      {"Item\r\n\x7f~runs on~\x7f", "a '~' inside an article starts a new article"},
  };
  for (const auto& [bytes, message] : cases) {
    std::string stored = bytes;
    for (char& c : stored) c = static_cast<char>(255 - static_cast<unsigned char>(c));
    Problems problems;
    IssueText text = DecodeArticleFile(stored, problems);
    Problems more = CheckIssueText(text);
    problems.insert(problems.end(), more.begin(), more.end());
    bool found = false;
    for (const Problem& p : problems) found = found || p.message.find(message) != std::string::npos;
    EXPECT_TRUE(found) << message;
  }
}
