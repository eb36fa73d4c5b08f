// Whole sessions of `diskmag --headless` from launch to exit, on a small
// issue written by the test. Each screenshot is checked for what the reader
// must see there: exact colours (the DAC values the magazine sets, widened
// from 6 to 8 bits as the VGA does) in the regions the layout names.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/issue_files.h"
#include "shell/end_screen.h"

namespace {

namespace fs = std::filesystem;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  uint32_t At(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

bool LoadPng(const fs::path& path, Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
  png.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) return false;
  image.width = (int)png.width;
  image.height = (int)png.height;
  image.pixels.resize((size_t)image.width * image.height);
  for (size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = (uint32_t)rgb[i * 3] << 16 | (uint32_t)rgb[i * 3 + 1] << 8 | rgb[i * 3 + 2];
  return true;
}

// A 6-bit DAC colour as the VGA puts it out.
constexpr uint32_t Colour(uint8_t r, uint8_t g, uint8_t b) {
  auto widen = [](uint8_t c) { return (uint32_t)((c << 2) | (c >> 4)); };
  return widen(r) << 16 | widen(g) << 8 | widen(b);
}

// Pixels of exactly this colour in the rectangle [x0, x1) x [y0, y1).
int Count(const Image& image, int x0, int y0, int x1, int y1, uint32_t colour) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) n += image.At(x, y) == colour;
  return n;
}

bool SameRegion(const Image& a, const Image& b, int y0, int y1) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.At(x, y) != b.At(x, y)) return false;
  return true;
}

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
  fs::path shots;
  Image Shot(const std::string& name) const {
    Image image;
    EXPECT_TRUE(LoadPng(shots / name, image)) << name;
    return image;
  }
};

// Runs diskmag on the test issue with the script lines given.
RunResult RunMagazine(const std::string& name, const std::vector<std::string>& script,
                      const std::string& options = "") {
  RunResult result;
  fs::path work = fs::path(E2E_WORK_DIR) / name;
  fs::remove_all(work);
  fs::create_directories(work / "issue");
  fs::create_directories(work / "shots");
  auto write = [&](const std::string& file, const std::vector<uint8_t>& data) {
    std::ofstream(work / "issue" / file, std::ios::binary).write((const char*)data.data(), data.size());
  };
  write("Data.000", finale_test::BuildArticleFile());
  write("Data.004", finale_test::BuildFramePicture());
  write("Data.001", finale_test::BuildModule("Tune one"));
  write("Data.002", finale_test::BuildModule("Tune two, longer one"));
  write("Data.003", finale_test::BuildModule("Tune three"));
  {
    std::ofstream out(work / "script.txt");
    for (const std::string& line : script) out << line << "\n";
  }
  result.shots = work / "shots";
  std::string command = std::string(DISKMAG_EXECUTABLE) + " --headless --max-seconds 300 --issue " +
                        (work / "issue").string() + " --script " + (work / "script.txt").string() +
                        " --shots " + result.shots.string() + " " + options + " 2>" +
                        (work / "stderr.txt").string();
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  int status = pclose(pipe);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(work / "stderr.txt");
  result.err.assign(std::istreambuf_iterator<char>(err), {});
  return result;
}

bool HaveMagazine() { return fs::exists(DISKMAG_EXECUTABLE); }

// Layout of the magazine screen (640x400): the status lines and the page area.
const int kTitleTop = 330, kSchemeTop = 347, kCellRows = 15;
const int kPageTop = 80, kPageBottom = 304;

// Colours the screen set-up gives (colour: DAC value).
const uint32_t kTitleInk = Colour(20, 10, 50);  // colour 11
const uint32_t kLabelInk = Colour(40, 5, 5);    // colour 12
const uint32_t kBackground = Colour(5, 3, 10);  // colour 0
// Colour 2 and colour 10 of each scheme.
struct SchemeColours {
  uint32_t paper2;
  uint32_t paper10;
};
const SchemeColours kScheme[6] = {
    {},
    {Colour(2, 2, 17), Colour(10, 10, 45)},
    {Colour(9, 3, 2), Colour(29, 15, 10)},
    {Colour(1, 4, 1), Colour(5, 20, 5)},
    {Colour(11, 1, 1), Colour(35, 5, 5)},
    {Colour(4, 3, 10), Colour(4, 3, 10)},
};

// Ink of the title's cells 9 to 20: empty for "Tune one", not for the longer
// title of tune 2.
int TitleTailInk(const Image& shot) { return Count(shot, 8 * 20, kTitleTop, 8 * 32, kTitleTop + kCellRows, kTitleInk); }
int TitleInk(const Image& shot) { return Count(shot, 8 * 12, kTitleTop, 8 * 32, kTitleTop + kCellRows, kTitleInk); }
// Ink of the scheme name's 14 cells in the scheme's colour 10.
int SchemeNameInk(const Image& shot, int scheme) {
  return Count(shot, 8 * 14, kSchemeTop, 8 * 28, kSchemeTop + kCellRows, kScheme[scheme].paper10);
}
int PaperPixels(const Image& shot, int scheme) {
  return Count(shot, 0, kPageTop, 640, kPageBottom, kScheme[scheme].paper2);
}

// The colour text-mode attribute colour c shows in: the attribute
// controller's palette of mode 03h, then the 64-colour EGA table the BIOS
// loads into the DAC (bit 0/3 blue, 1/4 green, 2/5 red).
uint32_t TextColour(int c) {
  static const uint8_t palette[16] = {0, 1, 2, 3, 4, 5, 0x14, 7, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  int i = palette[c & 15];
  auto level = [&](int low, int high) { return (uint8_t)(42 * ((i >> low) & 1) + 21 * ((i >> high) & 1)); };
  return Colour(level(2, 5), level(1, 4), level(0, 3));
}

// "" when every 9x16 cell of a 720x400 text-mode picture shows its cell of
// EndScreen: only the attribute's two colours in it, a full block all in
// the foreground, a space all in the background. The cursor's cell (row 23,
// column 0) is left out, since the cursor blinks there.
std::string ShowsEndScreen(const Image& image) {
  if (image.width != 720 || image.height != 400) return "not a 720x400 text screen";
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      if (row == 23 && col == 0) continue;
      uint8_t ch = EndScreen[(row * 80 + col) * 2];
      uint8_t attr = EndScreen[(row * 80 + col) * 2 + 1];
      uint32_t fg = TextColour(attr & 15), bg = TextColour(attr >> 4);
      int inFg = 0, inBg = 0;
      for (int y = row * 16; y < row * 16 + 16; ++y) {
        for (int x = col * 9; x < col * 9 + 9; ++x) {
          uint32_t p = image.At(x, y);
          inFg += p == fg;
          inBg += p == bg && p != fg;
        }
      }
      std::string where = "cell " + std::to_string(row) + "," + std::to_string(col) + ": ";
      if (inFg + inBg != 9 * 16) return where + "colours other than its attribute's";
      if (ch == 219 && inFg != 9 * 16) return where + "full block not all foreground";
      if (ch == ' ' && fg != bg && inFg != 0) return where + "space with foreground pixels";
    }
  }
  return "";
}

// The moments of the session, in milliseconds of virtual time. The intro
// of the test issue's tune ends about 9.5 s after launch, the magazine
// screen is up about 3 s later.
const int kIntroShot = 5000;  // between cue 1 and cue 2: "presents" in grey 60
const int kMenu = 16000;
const int kStep = 1500;  // between keys; each shot 1 s after its key

std::vector<std::string> SessionScript(bool withShots) {
  std::vector<std::string> lines;
  auto at = [&](int ms, const std::string& action) { lines.push_back(std::to_string(ms) + " " + action); };
  const std::vector<std::pair<std::string, std::string>> steps = {
      {"Enter", "article"},  {"Right", "forward"},  {"Left", "back"},    {"F2", "tune2"},
      {"3", "scheme3"},      {"5", "scheme5"},      {"1", "scheme1"},    {"F4", "stopped"},
      {"F1", "tune1"},       {"Escape", "menu_again"}, {"Escape", ""},
  };
  if (withShots) {
    at(kIntroShot, "shot intro.png");
    at(kMenu - 1000, "shot menu.png");
  }
  int t = kMenu;
  for (const auto& [key, shot] : steps) {
    at(t, "key " + key);
    if (withShots && !shot.empty()) {
      at(t + 1000, "shot " + shot + ".png");
      // A second look shortly after shows whether the meters still move.
      if (shot == "stopped" || shot == "scheme1") at(t + 1300, "shot " + shot + "_later.png");
    }
    t += kStep;
  }
  return lines;
}

TEST(Session, FromLaunchToExitEveryStepShowsWhatItShould) {
  if (!HaveMagazine()) GTEST_SKIP() << "diskmag is not built";
  RunResult run = RunMagazine("session", SessionScript(true));
  ASSERT_EQ(run.exitCode, 0) << run.err;

  // Intro: 320x200, after cue 1 "presents" (plane 1, colour 2) shows in grey
  // 60 on the title line, and nothing is drawn outside it.
  Image intro = run.Shot("intro.png");
  ASSERT_EQ(intro.width, 320);
  ASSERT_EQ(intro.height, 200);
  EXPECT_GT(Count(intro, 0, 80, 320, 95, Colour(60, 60, 60)), 50);
  EXPECT_EQ(Count(intro, 0, 0, 320, 80, 0) + Count(intro, 0, 95, 320, 200, 0), 320 * 185);

  // Menu: the status bar with tune 1 and scheme 1 on the set-up paper.
  Image menu = run.Shot("menu.png");
  ASSERT_EQ(menu.width, 640);
  ASSERT_EQ(menu.height, 400);
  EXPECT_GT(TitleInk(menu), 50);
  EXPECT_EQ(TitleTailInk(menu), 0);
  EXPECT_GT(SchemeNameInk(menu, 1), 100);
  EXPECT_GT(Count(menu, 16, kTitleTop, 96, kTitleTop + kCellRows, kLabelInk), 50);  // "Playing : "
  EXPECT_GT(Count(menu, 16, kSchemeTop, 112, kSchemeTop + kCellRows, kLabelInk), 50);  // "Happiness : "
  EXPECT_GT(PaperPixels(menu, 1), 1000);

  // The article replaces the menu pages; forward and back returns to the
  // very same pages.
  Image article = run.Shot("article.png");
  Image forward = run.Shot("forward.png");
  Image back = run.Shot("back.png");
  EXPECT_FALSE(SameRegion(menu, article, kPageTop, kPageBottom));
  EXPECT_FALSE(SameRegion(article, forward, kPageTop, kPageBottom));
  EXPECT_TRUE(SameRegion(article, back, kPageTop, kPageBottom));

  // F2: the longer title of tune 2 fills the title's 20 cells.
  Image tune2 = run.Shot("tune2.png");
  EXPECT_GT(TitleTailInk(tune2), 50);
  EXPECT_TRUE(SameRegion(back, tune2, kPageTop, kPageBottom));

  // Schemes 3, 5 and 1 recolour the paper and show their names.
  Image scheme3 = run.Shot("scheme3.png");
  EXPECT_GT(PaperPixels(scheme3, 3), 1000);
  EXPECT_EQ(PaperPixels(scheme3, 1), 0);
  EXPECT_GT(SchemeNameInk(scheme3, 3), 100);
  Image scheme5 = run.Shot("scheme5.png");
  EXPECT_GT(PaperPixels(scheme5, 5), 1000);
  EXPECT_EQ(PaperPixels(scheme5, 3), 0);
  // The blank name: only background left in its cells.
  EXPECT_EQ(Count(scheme5, 8 * 14, kSchemeTop, 8 * 28, kSchemeTop + kCellRows, kBackground), 8 * 14 * kCellRows);
  Image scheme1 = run.Shot("scheme1.png");
  EXPECT_GT(PaperPixels(scheme1, 1), 1000);
  EXPECT_GT(SchemeNameInk(scheme1, 1), 100);
  EXPECT_EQ(Count(scheme1, 0, 0, 640, 400, kScheme[5].paper2), 0);

  // The meters move while the music plays and stand still after F4; the
  // title stays.
  const int meterTop = 366, meterBottom = 400;
  Image scheme1Later = run.Shot("scheme1_later.png");
  EXPECT_FALSE(SameRegion(scheme1, scheme1Later, meterTop, meterBottom));
  Image stopped = run.Shot("stopped.png");
  Image stoppedLater = run.Shot("stopped_later.png");
  auto meters = [&](const Image& shot) {
    std::vector<uint32_t> columns;
    for (int y = meterTop; y < meterBottom; ++y)
      for (int x = 37 * 8; x < 44 * 8; ++x) columns.push_back(shot.At(x, y));
    return columns;
  };
  EXPECT_EQ(meters(stopped), meters(stoppedLater));
  EXPECT_GT(TitleTailInk(stopped), 50);

  // F1: tune 1's shorter title leaves nothing of the longer one.
  Image tune1 = run.Shot("tune1.png");
  EXPECT_GT(TitleInk(tune1), 50);
  EXPECT_EQ(TitleTailInk(tune1), 0);

  // Escape in the reader: the menu comes back as it was left.
  Image menuAgain = run.Shot("menu_again.png");
  EXPECT_TRUE(SameRegion(menu, menuAgain, kPageTop, kPageBottom));

  // Escape in the menu: the end screen in text mode, faded in to the
  // text-mode palette the intro saved.
  Image final = run.Shot("final.png");
  EXPECT_EQ(ShowsEndScreen(final), "");
}

TEST(Session, TheKeyboardAloneDrivesASessionWithoutMouse) {
  if (!HaveMagazine()) GTEST_SKIP() << "diskmag is not built";
  RunResult run = RunMagazine("no_mouse", SessionScript(false), "--no-mouse");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("  Mouse not found or driver too old!"), std::string::npos) << run.out;
  EXPECT_EQ(ShowsEndScreen(run.Shot("final.png")), "");
}

TEST(Session, AKeyDuringTheMeltSkipsTheCuesAndNeverReachesTheMenu) {
  if (!HaveMagazine()) GTEST_SKIP() << "diskmag is not built";
  // Escape during the melt; were it left for the menu, the program would
  // end as soon as the magazine is up.
  RunResult run = RunMagazine("intro_key", {"800 key Escape", "4500 shot early.png", "12000 shot later.png",
                                            "13000 key Escape"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // At 4.5 s a run without the key is still in its intro (320x200); this
  // one already shows the magazine screen.
  Image early = run.Shot("early.png");
  EXPECT_EQ(early.width, 640);
  Image later = run.Shot("later.png");
  EXPECT_EQ(later.width, 640);
  EXPECT_GT(TitleInk(later), 50);
}

}  // namespace
