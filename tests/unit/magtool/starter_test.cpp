// An author's first steps: `magtool new` writes an issue that passes the
// check, `magtool preview --shots` shows its pages exactly as the reader
// draws them, and diskmag names a data file the issue lacks.
#include <gtest/gtest.h>
#include <png.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <sstream>

#include "article_text.h"
#include "support/issue_fixture.h"
#include "file_io.h"
#include "platform/host/machine.h"
#include "platform/pc.h"
#include "tool_run.h"

using namespace magtool;
namespace fs = std::filesystem;

namespace {

// Pixels of the page band whose plane-0 bit differs from expected; in
// colour scheme 1 a text pixel is yellow (red above blue), paper is blue.
int BandMismatches(const fs::path& png, const reader_fixture::Plane& expected) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, png.c_str())) return -1;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return -1;
  if (image.width != 640 || image.height != 400) return -1;
  int mismatches = 0;
  for (int y = reader_fixture::FirstBandRow; y <= reader_fixture::LastBandRow; ++y) {
    for (int x = 0; x < 640; ++x) {
      const uint8_t* p = &rgb[(y * 640 + x) * 3];
      bool want = (expected.bytes[y * 80 + x / 8] >> (7 - x % 8)) & 1;
      mismatches += (p[0] > p[2]) != want;
    }
  }
  return mismatches;
}

// A PNG's pixels as RGB, with its size; empty when it cannot be read.
std::vector<uint8_t> ReadRgb(const fs::path& png, unsigned& width, unsigned& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, png.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  width = image.width, height = image.height;
  return rgb;
}

// The pages of the article of menu table line `position`, as the reader
// lays them out: 11 lines a page, the closing 127 on the last line.
std::vector<std::vector<std::string>> PagesOf(const IssueText& text, int position) {
  std::vector<Line> lines = text.articles[position - 1].lines;
  if (lines.empty()) lines.push_back({});
  lines.back().bytes += '\x7f';
  std::vector<std::vector<std::string>> pages;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i % 11 == 0) pages.emplace_back(11);
    pages.back()[i % 11] = lines[i].bytes;
  }
  return pages;
}

}  // namespace

TEST(Starter, NewWritesAnIssueThatBuildsChecksAndShowsItsPagesExactly) {
  fs::path work = ScratchDir("starter");
  fs::path dir = work / "issue";
  ToolResult r = RunMagtool("new " + dir.string());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  for (const char* file : {"issue.txt", "frame.png", "tunes/data001.score", "README.md"}) {
    EXPECT_TRUE(fs::is_regular_file(dir / file)) << file;
  }
  // An existing folder with anything in it is left alone.
  std::string before = ReadAll(dir / "issue.txt");
  r = RunMagtool("new " + dir.string());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("already exists and is not an empty folder; nothing written"), std::string::npos) << r.output;
  EXPECT_EQ(ReadAll(dir / "issue.txt"), before);

  // A third page for the second article, so that its pages turn.
  std::ofstream(dir / "issue.txt", std::ios::app) << "\nMore text on the second page, which\n"
                                                     "turns to the third one.\n\n\n\n\n\n"
                                                     "The third page.\n";
  // A picture of the author's own in the shots folder stays as it is: the
  // program's end screen, also called final.png, never takes its place.
  fs::path shots = work / "shots";
  fs::create_directories(shots);
  std::ofstream(shots / "final.png") << "the author's own";
  r = RunMagtool("preview " + dir.string() + " --shots " + shots.string());
  ASSERT_EQ(r.exitCode, 0) << r.output;
  EXPECT_EQ(r.output.find("warning"), std::string::npos) << r.output;
  // The check passes on the sources (which it builds) and on the built files.
  r = RunMagtool("check " + dir.string());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_NE(r.output.find("is a complete issue"), std::string::npos) << r.output;
  r = RunMagtool("check " + (dir / "build").string());
  EXPECT_EQ(r.exitCode, 0) << r.output;
  for (const char* name : {"menu-pages-01-02.png", "article-01-pages-01-02.png", "article-02-pages-01-02.png",
                           "article-02-pages-03-04.png"}) {
    EXPECT_TRUE(fs::is_regular_file(shots / name)) << name;
  }
  EXPECT_EQ(ReadAll(shots / "final.png"), "the author's own");

  // The starter's frame.png is drawn as the screen shows it: the magazine's
  // screen lines 0 to 56 are its pixels, one for one.
  unsigned frameWidth = 0, frameHeight = 0, shotWidth = 0, shotHeight = 0;
  const std::vector<uint8_t> frame = ReadRgb(dir / "frame.png", frameWidth, frameHeight);
  const std::vector<uint8_t> shot = ReadRgb(shots / "menu-pages-01-02.png", shotWidth, shotHeight);
  ASSERT_EQ(frameWidth, 640u);
  ASSERT_EQ(frameHeight, 57u);
  ASSERT_EQ(shotWidth, 640u);
  ASSERT_GE(shotHeight, 57u);
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), shot.begin())) << "the screen's top differs from frame.png";

  // The items are on table lines 3 and 4, after the heading and its spacer.
  std::string source, error;
  ASSERT_TRUE(ReadWholeFile((dir / "issue.txt").string(), source, error));
  Problems problems;
  IssueText text = ParseSource(source, "issue.txt", problems);
  const reader_fixture::Font& font = reader_fixture::BiosFont();
  EXPECT_EQ(BandMismatches(shots / "article-01-pages-01-02.png",
                           reader_fixture::ExpectedArticle(font, PagesOf(text, 3), 1)),
            0);
  // After a forward turn the reader has drawn characters 1-38 of each page.
  auto second = PagesOf(text, 4);
  ASSERT_EQ(second.size(), 3u);
  EXPECT_EQ(BandMismatches(shots / "article-02-pages-03-04.png",
                           reader_fixture::ExpectedArticle(font, second, 3, 38, 38)),
            0);
  // The comparison sees one wrong character.
  second[2][0][4] = 'X';
  EXPECT_GT(BandMismatches(shots / "article-02-pages-03-04.png",
                           reader_fixture::ExpectedArticle(font, second, 3, 38, 38)),
            0);
}

TEST(Starter, PreviewRefusesAFolderWithoutSourcesAndNamesAnIssueThatDoesNotBuild) {
  fs::path dir = ScratchDir("preview_refusals");
  ToolResult r = RunMagtool("preview " + dir.string());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("has no issue.txt"), std::string::npos) << r.output;
  std::string error;
  ASSERT_TRUE(WriteWholeFile((dir / "issue.txt").string(), "=== menu\n## Head\n!\nItem\n=== article: Item\n", error));
  r = RunMagtool("preview " + dir.string() + " --shots " + (dir / "shots").string());
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.output.find("issue.txt:3: error: the menu starts with the selection bar on line 3"), std::string::npos)
      << r.output;
  EXPECT_NE(r.output.find("frame.png: not a readable PNG"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("does not build"), std::string::npos) << r.output;
  EXPECT_FALSE(fs::exists(dir / "shots"));
}

// Without Data.000 the program stops with its own report and exit code;
// the front end has named the missing file on standard error before.
TEST(Starter, DiskmagNamesAMissingDataFile) {
  fs::path dir = ScratchDir("missing_file");
  fs::create_directories(dir / "issue");
  std::string error;
  ASSERT_TRUE(WriteWholeFile((dir / "issue" / "DATA.004").string(), std::string(17920, '\0'), error));
  ASSERT_TRUE(WriteWholeFile((dir / "issue" / "data.001").string(), "x", error));
  std::string command = std::string(DISKMAG_BINARY_DIR) + "/diskmag --headless --no-mouse --max-seconds 60 --issue " +
                        (dir / "issue").string() + " > " + (dir / "out.txt").string() + " 2> " +
                        (dir / "err.txt").string();
  int status = std::system(command.c_str());
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2);
  std::string out = ReadAll(dir / "out.txt"), err = ReadAll(dir / "err.txt");
  EXPECT_NE(out.find("Runtime error 002 at 0002:0002."), std::string::npos) << out;
  EXPECT_EQ(out.find("has no"), std::string::npos) << out;
  std::string issue = (dir / "issue").string();
  EXPECT_NE(err.find("diskmag: '" + issue +
                     "' has no Data.000 (the article file; the magazine stops with run-time error 2)"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("has no Data.002 (tune F2; F2 plays nothing)"), std::string::npos) << err;
  // Files found in any case are not named as missing; the one-byte tune is
  // named as damaged.
  EXPECT_EQ(err.find("Data.004"), std::string::npos) << err;
  EXPECT_EQ(err.find("has no Data.001"), std::string::npos) << err;
  EXPECT_NE(err.find("data.001: the start-up tune"), std::string::npos) << err;
}

// Damaged data files: diskmag names each problem `magtool check` finds,
// once, on standard error before the run, and runs the issue all the same.
TEST(Starter, DiskmagNamesDamagedDataFilesAndRunsAnyway) {
  std::string pseudoRandom;
  for (uint32_t x = 12345, i = 0; i < 3000; ++i) pseudoRandom += static_cast<char>((x = x * 1103515245 + 12345) >> 16);
  std::string article = ReadAll(fs::path(DISKMAG_BINARY_DIR) / "issue" / "Data.000");
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
  } cases[] = {
      {"empty_article_file", "Data.000", ""},
      {"truncated_article_file", "Data.000", article.substr(0, article.size() / 2)},
      {"short_frame", "Data.004", std::string(100, '\x11')},
      {"empty_tune", "Data.001", ""},
      {"random_tune", "Data.001", pseudoRandom},
  };
  for (const Case& c : cases) {
    fs::path dir = ScratchDir(std::string("damaged_") + c.name);
    fs::path issue = dir / "issue";
    fs::create_directories(issue);
    for (const char* name : {"Data.000", "Data.001", "Data.002", "Data.003", "Data.004"})
      fs::copy_file(fs::path(DISKMAG_BINARY_DIR) / "issue" / name, issue / name);
    std::string error;
    ASSERT_TRUE(magtool::WriteWholeFile((issue / c.file).string(), c.bytes, error)) << error;

    ToolStreams check = RunToolStreams(std::string(DISKMAG_BINARY_DIR) + "/magtool", "check " + issue.string(),
                                       (dir / "check.err").string());
    ToolStreams run = RunToolStreams(std::string(DISKMAG_BINARY_DIR) + "/diskmag",
                                     "--headless --no-mouse --max-seconds 3 --issue " + issue.string(),
                                     (dir / "run.err").string());
    EXPECT_EQ(run.exitCode, 124) << c.name << ": the run went on to its time limit\n" << run.err;
    // magtool check: "PATH: error: MESSAGE" or "PATH: warning: MESSAGE", then its summary.
    std::istringstream lines(check.err + check.out);
    int named = 0;
    for (std::string line; std::getline(lines, line);) {
      size_t at = line.find(": error: ");
      if (at != std::string::npos) line.erase(at, 7);
      else if (line.find(": warning: ") == std::string::npos) continue;
      std::string expected = "diskmag: " + line + "\n";
      size_t first = run.err.find(expected);
      EXPECT_NE(first, std::string::npos) << c.name << ": " << expected << "in\n" << run.err;
      if (first != std::string::npos) EXPECT_EQ(run.err.find(expected, first + 1), std::string::npos) << c.name;
      ++named;
    }
    EXPECT_GT(named, 0) << c.name << ": magtool check names a problem\n" << check.err << check.out;
  }
}

// The starter's README names the documents of the formats where this
// magtool has them: installed beside it, or in the checkout it was built from.
TEST(Starter, ReadmeNamesTheDocumentsWhereTheyAre) {
  const fs::path work = ScratchDir("starter_readme");
  const fs::path installed = work / "prefix";
  fs::create_directories(installed / "bin");
  fs::create_directories(installed / "share" / "doc" / "diskmag");
  fs::copy_file(fs::path(DISKMAG_BINARY_DIR) / "magtool", installed / "bin" / "magtool");
  for (const char* doc : {"issue-format.md", "SCORE-LANGUAGE.md"}) {
    std::ofstream(installed / "share" / "doc" / "diskmag" / doc) << "the installed copy\n";
  }
  const struct {
    fs::path tool;
    std::string issueFormat, scoreLanguage;
  } cases[] = {
      {fs::path(DISKMAG_BINARY_DIR) / "magtool", std::string(DISKMAG_SOURCE_DIR) + "/docs/issue-format.md",
       std::string(DISKMAG_SOURCE_DIR) + "/tools/magtool/SCORE-LANGUAGE.md"},
      {installed / "bin" / "magtool", (installed / "share/doc/diskmag/issue-format.md").string(),
       (installed / "share/doc/diskmag/SCORE-LANGUAGE.md").string()},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path dir = work / ("issue" + std::to_string(++n));
    ToolResult r = RunTool(c.tool.string(), "new " + dir.string());
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string readme = ReadAll(dir / "README.md");
    EXPECT_NE(readme.find("`" + c.issueFormat + "`"), std::string::npos) << readme;
    EXPECT_NE(readme.find("`" + c.scoreLanguage + "`"), std::string::npos) << readme;
    EXPECT_TRUE(fs::is_regular_file(c.issueFormat)) << c.issueFormat;
  }
}
