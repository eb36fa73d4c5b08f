// SetUpMagazineScreen: what the screen shows after the set-up.
#include "content/magazine_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "browser/input.h"
#include "display/primitives.h"
#include "support/session.h"
#include "platform/host/machine.h"
#include "platform/host/mouse.h"
#include "platform/host/vga.h"
#include "platform/pc.h"
#include "shell/frame_step.h"
#include "shell/program.h"
#include "support/program_fixture.h"

namespace {

using program_test::File;

// A frame picture whose bytes tell plane and position apart.
std::vector<uint8_t> Picture(size_t size) {
  std::vector<uint8_t> data(size);
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>((i * 7 + i / 4480 * 13 + 1) & 0xFF);
  return data;
}

struct Screen {
  int exitCode = 0;
  std::string console;
  uint64_t frames = 0;  // frames that passed during the set-up
  std::vector<uint8_t> planes[4];
  host::DacColour dac[256];
  uint8_t mouseLayout = 0;
  int mouseMinY = 0, mouseMaxY = 0;
};

Screen SetUpScreen(std::vector<host::HostFile> files, bool mouse = true, uint32_t seed = 0) {
  Screen screen;
  host::MachineConfig config = program_test::ConfigWithConsole(&screen.console);
  config.files = std::move(files);
  config.mousePresent = mouse;
  host::Machine machine(config);
  RandomSeed = seed;
  SelectedLine = 0;
  LeftPage = 0;
  screen.exitCode = machine.Run([&] {
    MousePresent = mouse ? 1 : 0;
    WaitRetrace();  // frames are counted from the end of a retrace
    uint64_t start = host::Vga::FrameNumber(machine.Now());
    SetUpMagazineScreen();
    screen.frames = host::Vga::FrameNumber(machine.Now()) - start;
    RemoveFrameEffects();  // leave no handler behind for the next machine
  });
  for (int p = 0; p < 4; ++p) {
    screen.planes[p].resize(32000);
    for (uint16_t o = 0; o < 32000; ++o) screen.planes[p][o] = machine.vga().PeekPlane(p, o);
  }
  for (int i = 0; i < 256; ++i) screen.dac[i] = machine.vga().PeekDac(static_cast<uint8_t>(i));
  if (mouse) {
    screen.mouseLayout = machine.mouse().layoutMode();
    screen.mouseMinY = machine.mouse().minY();
    screen.mouseMaxY = machine.mouse().maxY();
  }
  return screen;
}

// The colour of every pixel of the byte at offset, when all eight agree; -1
// otherwise.
int ByteColour(const Screen& screen, uint16_t offset) {
  int colour = 0;
  for (int p = 0; p < 4; ++p) {
    uint8_t bits = screen.planes[p][offset];
    if (bits != 0x00 && bits != 0xFF) return -1;
    if (bits == 0xFF) colour |= 1 << p;
  }
  return colour;
}

class MagazineScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { screen_ = new Screen(SetUpScreen({File("DATA.004", Picture(17920 + 100))})); }
  static void TearDownTestSuite() { delete screen_; }
  static Screen* screen_;
};
Screen* MagazineScreen::screen_ = nullptr;

TEST_F(MagazineScreen, BandsShowTheirShadesAcrossTheWholeWidth) {
  const Screen& s = *screen_;
  ASSERT_EQ(s.exitCode, 0) << s.console;
  const int top[10] = {2, 2, 4, 4, 6, 6, 8, 8, 10, 10};
  for (int line = 70; line <= 79; ++line)
    for (int column = 0; column < 80; ++column)
      ASSERT_EQ(ByteColour(s, static_cast<uint16_t>(line * 80 + column)), top[line - 70]) << line;
  for (int line = 304; line <= 313; ++line)
    for (int column = 0; column < 80; ++column)
      ASSERT_EQ(ByteColour(s, static_cast<uint16_t>(line * 80 + column)), top[313 - line]) << line;
  for (int line : {57, 69, 314, 319, 399})
    for (int column = 0; column < 80; ++column)
      ASSERT_EQ(ByteColour(s, static_cast<uint16_t>(line * 80 + column)), 0) << line;
}

// Checks the page texture against the walk, worked out again from the
// generator's definition for the seed the set-up started with.
void ExpectTextureOfTheWalk(const Screen& s, uint32_t seed) {
  int walk = 1;
  bool bounded = false;
  int previous = -1;
  for (uint16_t o = 6400; o < 24320; ++o) {
    seed = seed * 134775813u + 1u;
    int r = static_cast<int>((static_cast<uint64_t>(seed) * 3) >> 32);
    walk += 2 * (r - 1);
    if (walk > 8) {
      walk = 8;
      bounded = true;
    }
    if (walk < 1) {
      walk = 2;
      bounded = true;
    }
    int colour = ByteColour(s, o);
    ASSERT_EQ(colour, walk) << "offset " << o;
    ASSERT_NE(colour, 10);
    if (bounded) {
      ASSERT_TRUE(colour == 2 || colour == 4 || colour == 6 || colour == 8) << o;
      if (previous >= 2 && previous % 2 == 0) {
        ASSERT_LE(std::abs(colour - previous), 2) << o;
      }
    }
    previous = colour;
  }
  EXPECT_TRUE(bounded);
  EXPECT_EQ(TextureWalk, walk);
}

TEST_F(MagazineScreen, TextureFollowsTheRandomWalkInBackgroundShades) { ExpectTextureOfTheWalk(*screen_, 0); }

// From seed 0 the walk's first step takes it to 2 and it stays even. These
// seeds keep it odd for a while from its start at 1: seed 19 takes it to 9
// and to 1 (held at 8, kept at 1), seed 25 to 9 without touching 1.
TEST(MagazineScreenFiles, TextureWalksFromOneWhileOdd) {
  for (uint32_t seed : {19u, 25u}) {
    SCOPED_TRACE(seed);
    Screen s = SetUpScreen({File("DATA.004", Picture(17920))}, /*mouse=*/false, seed);
    ASSERT_EQ(s.exitCode, 0);
    ExpectTextureOfTheWalk(s, seed);
  }
}

TEST_F(MagazineScreen, PictureFillsPlaneBytes22To4501) {
  const Screen& s = *screen_;
  std::vector<uint8_t> picture = Picture(17920);
  for (int p = 0; p < 4; ++p) {
    for (uint16_t k = 0; k < 4480; ++k) ASSERT_EQ(s.planes[p][22 + k], picture[p * 4480 + k]) << p << " " << k;
    for (uint16_t o = 0; o < 22; ++o) ASSERT_EQ(s.planes[p][o], 0);
    for (uint16_t o = 4502; o < 70 * 80; ++o) ASSERT_EQ(s.planes[p][o], 0) << o;
  }
}

TEST_F(MagazineScreen, PaletteAndState) {
  const Screen& s = *screen_;
  struct Entry {
    int dac, red, green, blue;
  };
  const Entry expected[] = {
      {0, 5, 3, 10},    {1, 28, 28, 10},  {3, 36, 36, 10}, {5, 44, 44, 10},  {7, 52, 52, 10},
      {17, 60, 60, 10}, {2, 2, 2, 17},    {4, 4, 4, 24},   {6, 6, 6, 31},    {16, 8, 8, 38},
      {18, 10, 10, 45}, {19, 20, 10, 50}, {20, 40, 5, 5},  {21, 63, 63, 63}, {22, 63, 0, 0},
      {23, 63, 0, 63},
  };
  for (const Entry& e : expected) {
    EXPECT_EQ(s.dac[e.dac].red, e.red) << e.dac;
    EXPECT_EQ(s.dac[e.dac].green, e.green) << e.dac;
    EXPECT_EQ(s.dac[e.dac].blue, e.blue) << e.dac;
  }
  EXPECT_EQ(SelectedLine, 3);
  EXPECT_EQ(LeftPage, 1);
  // The pointer works on the 80-byte rows of mode 12h, limited to the pages.
  EXPECT_EQ(s.mouseLayout, 0x12);
  EXPECT_EQ(s.mouseMinY, 80);
  EXPECT_EQ(s.mouseMaxY, 300);
  // 44 frames of fade, 100 of pause, 56 of texture.
  EXPECT_EQ(s.frames, 200u);
}

// The background fades up from black through eleven shades (i / 2, i / 3, i),
// four frames each.
TEST(MagazineScreenFiles, BackgroundFadesUpOneShadeEveryFourFrames) {
  host::MachineConfig config;
  config.files = {File("DATA.004", Picture(17920))};
  host::Machine machine(config);
  finale_test::Driver driver(machine);
  struct Change {
    uint64_t frame;
    host::DacColour colour;
  };
  std::vector<Change> changes;
  driver.Observe(finale_test::Milliseconds(1), [&] {
    host::DacColour c = machine.vga().PeekDac(0);
    if (changes.empty() || changes.back().colour.red != c.red || changes.back().colour.green != c.green ||
        changes.back().colour.blue != c.blue)
      changes.push_back({host::Vga::FrameNumber(machine.Now()), c});
  });
  machine.Run([&] {
    MousePresent = 0;
    SetDacColour(0, 0, 0, 0);
    WaitRetrace();
    driver.Start();
    SetUpMagazineScreen();
    RemoveFrameEffects();
  });
  ASSERT_EQ(changes.size(), 11u);
  for (int i = 0; i <= 10; ++i) {
    EXPECT_EQ(changes[i].colour.red, i / 2) << i;
    EXPECT_EQ(changes[i].colour.green, i / 3) << i;
    EXPECT_EQ(changes[i].colour.blue, i) << i;
    if (i >= 2) EXPECT_EQ(changes[i].frame - changes[i - 1].frame, 4u) << i;
  }
}

// The texture grows down the screen four lines (320 bytes) a frame: while
// the set-up waits for a retrace, the drawn part of the page area is always
// a whole number of four-line steps, 1 to 56 of them in turn.
TEST(MagazineScreenFiles, TextureGrowsFourLinesAFrame) {
  host::MachineConfig config;
  config.files = {File("DATA.004", Picture(17920))};
  host::Machine machine(config);
  finale_test::Driver driver(machine);
  const uint16_t start = 6400, end = 24320;
  // The page area is black until the texture reaches it, and every texture
  // byte shows in at least one plane: the drawn part is a prefix.
  auto drawn = [&] {
    auto shows = [&](uint16_t o) {
      for (int p = 0; p < 4; ++p)
        if (machine.vga().PeekPlane(p, o) != 0) return true;
      return false;
    };
    uint16_t low = start, high = end;  // the first offset not drawn lies in [low, high]
    while (low < high) {
      uint16_t mid = static_cast<uint16_t>((low + high) / 2);
      if (shows(mid)) low = static_cast<uint16_t>(mid + 1);
      else high = mid;
    }
    return low - start;
  };
  // A retrace wait lasts several samples; a sample that lands while bytes
  // are being written sees a count that the next one no longer does.
  std::vector<int> seen;
  int last = -1;
  driver.Observe(finale_test::Milliseconds(1), [&] {
    int d = drawn();
    if (d == last && d != 0 && (seen.empty() || seen.back() != d)) seen.push_back(d);
    last = d;
  });
  machine.Run([&] {
    MousePresent = 0;
    driver.Start();
    SetUpMagazineScreen();
    RemoveFrameEffects();
  });
  ASSERT_EQ(seen.size(), 56u);
  for (size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(seen[k], 320 * static_cast<int>(k + 1)) << k;
}

// A driver older than version 7 counts as no mouse: the set-up makes no
// int 33h call, so the driver keeps what the mode set alone gave it (the
// 640x200 screen of mode 0Eh), not mode 12h's layout and the page rows.
TEST(MagazineScreenFiles, WithoutAMouseTheDriverIsNotCalled) {
  host::MachineConfig config;
  config.files = {File("DATA.004", Picture(17920))};
  config.mouseMajorVersion = 6;
  host::Machine machine(config);
  machine.Run([&] {
    MousePresent = 0;
    SetUpMagazineScreen();
    RemoveFrameEffects();
  });
  EXPECT_EQ(machine.mouse().layoutMode(), 0x0E);
  EXPECT_EQ(machine.mouse().minY(), 0);
  EXPECT_EQ(machine.mouse().maxY(), 199);
}

TEST(MagazineScreenFiles, ShortPictureLeavesTheRestBlack) {
  Screen s = SetUpScreen({File("DATA.004", Picture(4480))});
  ASSERT_EQ(s.exitCode, 0);
  std::vector<uint8_t> picture = Picture(4480);
  for (uint16_t k = 0; k < 4480; ++k) {
    ASSERT_EQ(s.planes[0][22 + k], picture[k]);
    for (int p = 1; p < 4; ++p) ASSERT_EQ(s.planes[p][22 + k], 0);
  }
}

// Loaded again and again, the picture's file is closed each time: DOS's
// handles last.
TEST(MagazineScreenFiles, EachPictureLoadClosesTheFile) {
  std::string console;
  host::MachineConfig config = program_test::ConfigWithConsole(&console);
  config.files = {File("DATA.004", Picture(17920))};
  host::Machine machine(config);
  int exitCode = machine.Run([] {
    for (int i = 0; i < 40; ++i) LoadFramePicture();
  });
  EXPECT_EQ(exitCode, 0) << console;
}

TEST(MagazineScreenFiles, MissingPictureStopsWithErrorTwoAndTextModeBack) {
  std::string console;
  host::Machine machine(program_test::ConfigWithConsole(&console));
  int exitCode = machine.Run([] { SetUpMagazineScreen(); });
  EXPECT_EQ(exitCode, 2);
  EXPECT_NE(console.find("Runtime error 002 at 0003:0005."), std::string::npos) << console;
  EXPECT_EQ(machine.vga().mode(), 0x03);
  EXPECT_TRUE(machine.vga().textMode());
}

}  // namespace
