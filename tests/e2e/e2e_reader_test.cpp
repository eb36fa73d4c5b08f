// The contents menu and the article reader end to end: diskmag --headless
// runs a script over a small issue, and every screenshot's page band is
// compared exactly with the pages computed from the font and the text.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/issue_fixture.h"
#include "platform/host/machine.h"
#include "platform/pc.h"

namespace fs = std::filesystem;
using namespace reader_fixture;

namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

Picture LoadPng(const fs::path& path) {
  Picture picture;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr)) return {};
  picture.width = (int)image.width;
  picture.height = (int)image.height;
  return picture;
}

// Compares plane 0 of the page band. With colour scheme 1 the text colours
// (odd: yellow, red = green > blue) and the paper colours (even: blue above
// red) tell plane 0 apart in every pixel.
std::string CompareBand(const Picture& shot, const Plane& expected) {
  if (shot.width != 640 || shot.height != 400) return "not a 640x400 screenshot";
  int mismatches = 0;
  std::ostringstream first;
  for (int y = FirstBandRow; y <= LastBandRow; ++y) {
    for (int x = 0; x < 640; ++x) {
      const uint8_t* p = &shot.rgb[(y * 640 + x) * 3];
      bool ink = p[0] > p[2];
      bool want = (expected.bytes[y * 80 + x / 8] >> (7 - x % 8)) & 1;
      if (ink != want && mismatches++ == 0) {
        first << "first at x " << x << " y " << y << " (byte column " << x / 8 << ")";
      }
    }
  }
  if (mismatches == 0) return "";
  return std::to_string(mismatches) + " pixels differ, " + first.str();
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}

// The script: keys at least a second apart, so that every page turn
// (37 to 39 frames) has ended before the next shot. Keys pressed before the
// magazine screen is up cut the intro short and are dropped with it.
const char* const Script = R"(# the contents menu and the article reader, keyboard only
300 key Space
1500 key Space
3000 key Space
20000 shot s01_start.png
20500 key Down
21500 shot s02_down.png
22000 key Up
23000 shot s03_up.png
23500 key Right
24500 shot s04_right.png
25000 key Left
26000 shot s05_left.png
26500 key Right
27500 key Right
29500 shot s06_forward.png
30000 key Enter
32000 shot s07_article.png
32500 key Right
34500 shot s08_article_forward.png
35000 key Left
37000 shot s09_article_backward.png
37500 key Escape
39500 shot s10_menu_again.png
40000 key Up
42000 shot s11_backward.png
42500 key Down
44500 key Right
45500 key Right
47500 shot s12_third_pair.png
48000 key Escape
)";

struct ScriptRun {
  int exitCode = -1;
  fs::path shots;
};

ScriptRun RunScript(const std::string& name) {
  // CTest runs every test in a process of its own, several at once: each
  // process works in a folder of its own.
  fs::path work = fs::path(DISKMAG_BINARY_DIR) / "tests" / "e2e_reader" /
                  (name + "_" + std::to_string(getpid()));
  fs::remove_all(work);
  fs::create_directories(work / "issue");
  fs::create_directories(work / "shots");
  WriteAll(work / "issue" / "Data.000", StoredArticleFile());
  WriteAll(work / "issue" / "Data.004", FramePicture());
  std::ofstream(work / "script.txt") << Script;
  std::string command = std::string("\"") + DISKMAG_BINARY_DIR + "/diskmag\" --headless --no-mouse" +
                        " --issue \"" + (work / "issue").string() + "\" --script \"" +
                        (work / "script.txt").string() + "\" --shots \"" +
                        (work / "shots").string() + "\" --max-seconds 120 > \"" +
                        (work / "stdout.txt").string() + "\" 2>&1";
  int status = std::system(command.c_str());
  ScriptRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.shots = work / "shots";
  return run;
}

class ReaderEndToEnd : public testing::Test {
 protected:
  static void SetUpTestSuite() { first_ = new ScriptRun(RunScript("run1")); }
  static void TearDownTestSuite() {
    // The shots stay for a look when something failed.
    if (testing::UnitTest::GetInstance()->failed_test_count() == 0) {
      fs::remove_all(first_->shots.parent_path());
    }
    delete first_;
  }

  void ExpectShot(const char* name, const Plane& expected) {
    Picture shot = LoadPng(first_->shots / name);
    EXPECT_EQ(CompareBand(shot, expected), "") << name;
  }

  static ScriptRun* first_;
};

ScriptRun* ReaderEndToEnd::first_ = nullptr;

TEST_F(ReaderEndToEnd, LeavesWithEscapeFromTheMenu) {
  EXPECT_EQ(first_->exitCode, 0) << ReadAll(first_->shots.parent_path() / "stdout.txt");
  EXPECT_TRUE(fs::exists(first_->shots / "final.png"));
}

// Start-up: pages 1 and 2 with the bar on line 3; the bar skips the "!" line
// going down and comes back up; Right and Left move to the same row of the
// other page.
TEST_F(ReaderEndToEnd, MenuBarMovesOverThePair) {
  const auto table = MenuTableLines();
  const Font& font = BiosFont();
  ExpectShot("s01_start.png", ExpectedMenu(font, table, 1, 3));
  ExpectShot("s02_down.png", ExpectedMenu(font, table, 1, 5));
  ExpectShot("s03_up.png", ExpectedMenu(font, table, 1, 3));
  ExpectShot("s04_right.png", ExpectedMenu(font, table, 1, 14));
  ExpectShot("s05_left.png", ExpectedMenu(font, table, 1, 3));
}

// A forward turn shows characters 1-38 of the new left page and 1-34 of the
// new right page and lands past the "!" lines and the heading of page 3; a
// backward turn shows 1-38 and 1-36 and selects the last selectable line.
TEST_F(ReaderEndToEnd, MenuTurnsPagePairs) {
  const auto table = MenuTableLines();
  const Font& font = BiosFont();
  ExpectShot("s06_forward.png", ExpectedMenu(font, table, 3, 5, 38, 34));
  ExpectShot("s11_backward.png", ExpectedMenu(font, table, 1, 22, 38, 36));
  ExpectShot("s12_third_pair.png", ExpectedMenu(font, table, 5, 3, 38, 34));
}

// Item 27 opens on pages 1 and 2 (blocks and the sharp s on the 15-row
// pitch, a tall heading, a 201 line), turns forward and back (characters
// 1-38 of the new pages), and Escape brings back the menu as it was left.
TEST_F(ReaderEndToEnd, ArticleOpensTurnsAndReturns) {
  const auto pages = ArticlePages(27);
  const Font& font = BiosFont();
  ExpectShot("s07_article.png", ExpectedArticle(font, pages, 1));
  ExpectShot("s08_article_forward.png", ExpectedArticle(font, pages, 3, 38, 38));
  ExpectShot("s09_article_backward.png", ExpectedArticle(font, pages, 1, 38, 38));
  ExpectShot("s10_menu_again.png", ExpectedMenu(font, MenuTableLines(), 3, 5));
}

// The comparison sees a single wrong text byte: one character of the menu
// or of the article changed in the expected pages is a mismatch.
TEST_F(ReaderEndToEnd, ComparisonCatchesOneWrongByte) {
  const Font& font = BiosFont();
  Picture menu = LoadPng(first_->shots / "s01_start.png");
  auto table = MenuTableLines();
  ASSERT_EQ(CompareBand(menu, ExpectedMenu(font, table, 1, 3)), "");
  table[2][0] = 'V';  // "Welcome" -> "Velcome"
  EXPECT_NE(CompareBand(menu, ExpectedMenu(font, table, 1, 3)), "");

  Picture article = LoadPng(first_->shots / "s07_article.png");
  auto pages = ArticlePages(27);
  ASSERT_EQ(CompareBand(article, ExpectedArticle(font, pages, 1)), "");
  pages[0][5][29] = (char)0xDC;  // one block of the picture on the 15-row pitch
  EXPECT_NE(CompareBand(article, ExpectedArticle(font, pages, 1)), "");
}

// Nothing in the run depends on anything but the script: a second run gives
// the same screenshots, byte for byte.
TEST_F(ReaderEndToEnd, SecondRunGivesIdenticalScreenshots) {
  ScriptRun second = RunScript("run2");
  EXPECT_EQ(second.exitCode, first_->exitCode);
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(first_->shots)) {
    fs::path other = second.shots / entry.path().filename();
    ASSERT_TRUE(fs::exists(other)) << other;
    EXPECT_EQ(ReadAll(entry.path()), ReadAll(other)) << entry.path().filename();
    ++compared;
  }
  EXPECT_GE(compared, 12);
  if (!HasFailure()) fs::remove_all(second.shots.parent_path());
}

}  // namespace
