// Scores whose expansion would dwarf their text: refused at the line that
// passes a pattern's 64 rows, within a small address space, or compiled at
// the cost of their text when they expand to little.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "unit/magtool/issue_folders.h"
#include "unit/magtool/tool_run.h"

namespace fs = std::filesystem;

namespace {

const char kHead[] =
    "title \"Bomb\"\n"
    "instrument beep\n"
    "  wave square\n"
    "  root C-2\n"
    "end\n";
const int kHeadLines = 5;

// Phrases p1.. each naming the one before twice; p0 is body0.
std::string DoublingPhrases(const std::string& body0, int count) {
  std::string text = "phrase p0\n  " + body0 + "\nend\n";
  for (int i = 1; i <= count; ++i) {
    text += "phrase p" + std::to_string(i) + "\n  p" + std::to_string(i - 1) + " p" + std::to_string(i - 1) + "\nend\n";
  }
  return text;
}

}  // namespace

TEST(ScoreBounds, ExpansionsBeyondAPatternAreRefusedAtTheirLine) {
  const fs::path dir = ScratchDir("score_bounds");
  std::string nested = "C-2";
  for (int i = 0; i < 8; ++i) nested = "(" + nested + ")x64";
  struct Case {
    const char* name;
    std::string body;  // after the head
    int exitCode;
    int line;  // of the error, 0 when it compiles
  } cases[] = {
      // 64^8 rows from 126 bytes of groups: refused at the first group that
      // passes 64 rows (the second innermost), on the channel's line.
      {"nested_groups", "pattern a\n  1: " + nested + "\nend\norder a\n", 1, kHeadLines + 2},
      // Phrase pN is 2^N rows: p7, the first beyond 64, is refused on its line.
      {"doubling_phrases", DoublingPhrases("C-2", 40) + "pattern a\n  1: p40\nend\norder a\n", 1,
       kHeadLines + 3 * 7 + 2},
      // Phrases of no rows named 2^60 times expand to nothing: compiled at
      // once, the 64 rows coming from the note after them.
      {"doubling_empty_phrases", DoublingPhrases("( )", 60) + "pattern a\n  1: p60 C-2:64\nend\norder a\n", 0, 0},
  };
  for (const Case& c : cases) {
    const fs::path score = dir / (std::string(c.name) + ".score");
    issue_folders::Write(score, kHead + c.body);
    ToolResult r = RunMagtoolBounded("mod compose " + score.string() + " -o " + (dir / "out.mod").string());
    EXPECT_EQ(r.exitCode, c.exitCode) << c.name << "\n" << r.output;
    if (c.line) {
      const std::string said = score.string() + ":" + std::to_string(c.line) + ": ";
      EXPECT_NE(r.output.find(said), std::string::npos) << c.name << ": " << said << "\n" << r.output;
      EXPECT_NE(r.output.find("a pattern has 64"), std::string::npos) << c.name << "\n" << r.output;
    }
  }
}
