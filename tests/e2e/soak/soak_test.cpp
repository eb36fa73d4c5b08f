// The soak's short runs for CI: a quarter of a virtual hour of seeded random input
// on the bundled issue and on the extreme issue, every check live; and the
// extreme issue itself, counted against the limits of the file formats.
#include <gtest/gtest.h>

#include <algorithm>

#include "e2e/soak/extreme_issue.h"
#include "e2e/soak/soak_run.h"

namespace {

// ---- the extreme issue ------------------------------------------------------

TEST(ExtremeIssue, ReachesTheLimitsOfTheArticleFile) {
  std::vector<uint8_t> text = soak::ExtremeArticleText(7);
  EXPECT_EQ(text.size(), 60000u);  // the largest file the magazine takes

  // The menu section: up to the first 127. Each line feed ends a line, a
  // line starting with 200 takes a spacer line too; the 127 stands on the
  // last line. 20 pages of 11 lines hold 220.
  auto menuEnd = std::find(text.begin(), text.end(), 127);
  ASSERT_NE(menuEnd, text.end());
  int tableLines = 1;
  bool lineStart = true;
  for (auto it = text.begin(); it != menuEnd; ++it) {
    if (*it == 10) {
      ++tableLines;
      lineStart = true;
    } else if (*it >= 32 && *it <= 202) {
      if (lineStart && *it == 200) ++tableLines;
      lineStart = false;
    }
  }
  EXPECT_EQ(tableLines, 220);

  // The article section: 500 markers; an article's pages are its carriage
  // returns div 11, plus one.
  std::vector<int> pages;
  for (auto it = menuEnd + 1; it != text.end(); ++it) {
    if (*it == '~') pages.push_back(1);
    if (*it == 13 && !pages.empty()) {
      ++pages.back();
    }
  }
  ASSERT_EQ(pages.size(), 500u);
  for (int item : soak::kLongArticleItems) {
    int crs = pages[item - 1] - 1;
    EXPECT_EQ(crs / 11 + 1, 88) << "article " << item;
  }
}

TEST(ExtremeIssue, SameSeedSameBytes) {
  auto a = soak::ExtremeIssue(3);
  auto b = soak::ExtremeIssue(3);
  ASSERT_EQ(a.size(), 5u);
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].data, b[i].data) << a[i].name;
}

// ---- short soaks ------------------------------------------------------------

void ExpectPassed(const soak::SoakReport& report) {
  EXPECT_TRUE(report.passed()) << soak::Describe(report);
  // The run reached the magazine and the input reached the program.
  EXPECT_GT(report.videoChecks, 0u) << soak::Describe(report);
  EXPECT_GT(report.musicChecks, 0u);
  EXPECT_GT(report.cardChecks, 0u);
  EXPECT_GT(report.tuneSwitches, 0u);
  EXPECT_GT(report.schemeChanges, 0u);
  std::printf("%s", soak::Describe(report).c_str());
}

TEST(Soak, BundledIssue) {
  soak::SoakOptions options;
  options.issue = soak::BundledIssue();
  options.seed = 11;
  options.inputSeconds = 900;
  ExpectPassed(soak::RunSoak(options));
}

TEST(Soak, ExtremeIssue) {
  soak::SoakOptions options;
  options.issue = soak::ExtremeIssue(5);
  options.seed = 12;
  options.inputSeconds = 900;
  soak::SoakReport report = soak::RunSoak(options);
  ExpectPassed(report);
  EXPECT_EQ(report.articleMarkers, 500);
  EXPECT_EQ(report.articlePagesMax, 88);  // the first Enter opens item 3
}

}  // namespace
