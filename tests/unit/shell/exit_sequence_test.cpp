// Leaving the magazine: dimming, wipe, shut-down in order, end screen.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "browser/input.h"
#include "content/article_file.h"
#include "content/magazine_screen.h"
#include "display/primitives.h"
#include "support/screen.h"
#include "support/session.h"
#include "music/gus.h"
#include "music/mod_loader.h"
#include "music/playback.h"
#include "music/player.h"
#include "platform/host/core.h"
#include "platform/host/machine.h"
#include "platform/host/vga.h"
#include "platform/pc.h"
#include "shell/dos_services.h"
#include "shell/end_screen.h"
#include "shell/exit_sequence.h"
#include "shell/frame_step.h"
#include "shell/program.h"

namespace {

using finale_test::Dac;
using finale_test::Milliseconds;
using finale_test::Rgb;

using finale_test::FramesBetween;

// The magazine screen as the shell leaves it before its main loop.
void MagazineScreen() {
  RandomSeed = 0;
  LoadRomFont();
  // The two segments go into globals that the screen code and the shut-down share, so both blocks
  // are allocated before the article file is loaded and the screen is set up.
  ArticlePages = AllocateBlock(ArticlePagesBytes, StopPlace(UnitShell, 6));
  BackBuffer = AllocateBlock(BackBufferBytes, StopPlace(UnitShell, 6));
  FarFill8(MakeFarPointer(BackBuffer, 0), 0, BackBufferBytes);
  LoadArticleFile();
  SetUpMagazineScreen();
}

TEST(ExitSequence, DimmingBringsTheOddColoursDownTo15AndClearsThePageTextAtPass56) {
  host::Machine machine(finale_test::IssueConfig());
  finale_test::Driver driver(machine);
  uint64_t textGone = 0;
  // Samples one byte of row 100 every millisecond and keeps only the first time it is found zero;
  // later samples leave textGone alone.
  driver.Observe(Milliseconds(1), [&] {
    if (!textGone && machine.vga().PeekPlane(0, 100 * 80 + 10) == 0) textGone = machine.Now();
  });
  machine.Run([&] {
    MagazineScreen();
    // Only plane 0 gets the page text, the plane that the observer and the closing loop look at.
    SetMapMask(1);
    FarFill8(MakeFarPointer(VideoSegment, 100 * 80), 0x5A, 80);  // page text on row 100
    std::vector<Rgb> evens;
    // Colour 15 is odd but belongs with the even ones here: the dimming must leave it as it was.
    for (uint8_t c : {0, 2, 4, 6, 8, 10, 12, 14, 15}) evens.push_back(Dac(machine.vga(), ColourDacIndex[c]));
    // Starting right after a retrace puts the start on a frame edge, so the counts below are whole
    // frames.
    WaitRetrace();
    driver.Start();
    uint64_t start = machine.Now();
    DimOddColours();
    EXPECT_EQ(FramesBetween(start, machine.Now()), 65);
    // Pass 56's clear comes after its frame: 57 frames, then its own one.
    EXPECT_EQ(FramesBetween(start, textGone), 58);

    const host::Vga& vga = machine.vga();
    EXPECT_EQ(Dac(vga, ColourDacIndex[13]), (Rgb{15, 15, 15}));
    // 15 is a floor and not a target: a component that is already lower, such as the blue of 10
    // here, keeps its value.
    EXPECT_EQ(Dac(vga, ColourDacIndex[1]), (Rgb{15, 15, 10}));
    EXPECT_EQ(Dac(vga, ColourDacIndex[11]), (Rgb{15, 10, 15}));
    for (uint8_t c : {3, 5, 7, 9}) EXPECT_EQ(Dac(vga, ColourDacIndex[c]), (Rgb{15, 15, 10})) << int(c);
    size_t i = 0;
    for (uint8_t c : {0, 2, 4, 6, 8, 10, 12, 14, 15}) EXPECT_EQ(Dac(vga, ColourDacIndex[c]), evens[i++]) << int(c);
    for (uint16_t offset = 6400; offset < 25600; ++offset) ASSERT_EQ(vga.PeekPlane(0, offset), 0) << offset;
  });
}

// The dimming steps: every pass lowers each component above 15 by one, one
// pass a frame, so white (63, 63, 63) goes down through every value.
TEST(ExitSequence, DimmingLowersTheOddColoursOneStepAFrame) {
  host::Machine machine(finale_test::IssueConfig());
  finale_test::Driver driver(machine);
  struct Change {
    uint64_t at;
    Rgb colour;
  };
  std::vector<Change> changes;
  machine.Run([&] {
    MagazineScreen();
    SetDacColour(ColourDacIndex[13], 63, 63, 63);
    WaitRetrace();
    // The untouched white is recorded before the observer starts, so entry 0 is 63 and entry i
    // should be 63 - i.
    changes.push_back({machine.Now(), Dac(machine.vga(), ColourDacIndex[13])});
    driver.Observe(Milliseconds(1), [&] {
      Rgb c = Dac(machine.vga(), ColourDacIndex[13]);
      // A frame lasts about 14 ms and is sampled many times, so only a colour that differs from
      // the last one is added.
      if (changes.empty() || !(changes.back().colour == c)) changes.push_back({machine.Now(), c});
    });
    driver.Start();
    DimOddColours();
  });
  // 63 down to 15: 48 shades after the first, one frame apart.
  ASSERT_EQ(changes.size(), 49u);
  for (size_t i = 0; i < changes.size(); ++i) {
    uint8_t v = (uint8_t)(63 - i);
    EXPECT_EQ(changes[i].colour, (Rgb{v, v, v})) << i;
    // The first gap runs from the recorded start to the first step, not from one step to the next,
    // so the one-frame rule is checked from the second step on.
    if (i >= 2) EXPECT_EQ(FramesBetween(changes[i - 1].at, changes[i].at), 1) << i;
  }
}

TEST(ExitSequence, WipeLeavesEveryDisplayedByteOfEveryPlaneZero) {
  host::Machine machine(finale_test::IssueConfig());
  finale_test::Driver driver(machine);
  // Half way, the top has lost its even bytes only, the bottom its odd ones.
  int evenTop = -1, oddTop = -1, evenBottom = -1, oddBottom = -1;
  machine.Run([&] {
    MagazineScreen();
    SetMapMask(0x0F);
    // 80 bytes by 400 lines make 32000 bytes in each plane, all set so that every byte the wipe
    // misses stands out.
    FarFill8(MakeFarPointer(VideoSegment, 0), 0xFF, 32000);
    WaitRetrace();
    uint64_t start = machine.Now();
    driver.Observe(Milliseconds(1), [&] {
      // evenTop is -1 until the sample is taken, which no byte can be, so the four values are read
      // once, at about frame 50 of 101.
      if (evenTop < 0 && FramesBetween(start, machine.Now()) >= 50) {
        const host::Vga& vga = machine.vga();
        evenTop = vga.PeekPlane(2, 100);
        oddTop = vga.PeekPlane(2, 101);
        evenBottom = vga.PeekPlane(2, 31900);
        oddBottom = vga.PeekPlane(2, 31901);
      }
    });
    driver.Start();
    WipeScreen();
    EXPECT_EQ(FramesBetween(start, machine.Now()), 101);
    const host::Vga& vga = machine.vga();
    for (int plane = 0; plane < 4; ++plane) {
      for (uint16_t offset = 0; offset < 32000; ++offset) {
        ASSERT_EQ(vga.PeekPlane(plane, offset), 0) << "plane " << plane << " offset " << offset;
      }
    }
  });
  EXPECT_EQ(evenTop, 0);
  EXPECT_EQ(oddTop, 0xFF);
  EXPECT_EQ(evenBottom, 0xFF);
  EXPECT_EQ(oddBottom, 0);
}

TEST(ExitSequence, BackgroundFadesToBlackOverElevenShadesIn22Frames) {
  host::Machine machine;
  finale_test::Driver driver(machine);
  std::vector<Rgb> shades;
  driver.Observe(Milliseconds(1), [&] {
    Rgb c = Dac(machine.vga(), 0);
    if (shades.empty() || !(shades.back() == c)) shades.push_back(c);
  });
  machine.Run([&] {
    SetVideoMode(0x0E);
    // This is the first shade of the fade itself, (10 / 2, 10 / 3, 10), so the observer's list
    // begins with the same colour as the expected one.
    SetDacColour(0, 5, 3, 10);
    WaitRetrace();
    driver.Start();
    uint64_t start = machine.Now();
    FadeOutBackground();
    EXPECT_EQ(FramesBetween(start, machine.Now()), 22);
  });
  std::vector<Rgb> expected;
  for (int i = 10; i >= 0; --i) {
    // Blue counts down by one while red is half and green a third of it, rounded down: i = 7 gives
    // (3, 2, 7). Blue differs at every step, so all eleven shades stay in the list, and two frames
    // for each make 22.
    Rgb c{(uint8_t)(i / 2), (uint8_t)(i / 3), (uint8_t)i};
    if (expected.empty() || !(expected.back() == c)) expected.push_back(c);
  }
  EXPECT_EQ(shades, expected);
}

TEST(ExitSequence, ShutDownGivesBackInterruptsMusicAndEveryBlock) {
  host::Machine machine(finale_test::IssueConfig());
  machine.Run([&] {
    FarPointer vector99 = GetInterruptVector(0x99);
    FarPointer vector08 = GetInterruptVector(0x08);
    // Measured before the player, the song and the screen take any memory, so it is the figure the
    // shut-down has to reach again.
    uint32_t freeBefore = LargestFreeBlock();
    GusDetect();
    GusReset();
    PlayerInit();
    LoadModule("data.001", false);
    // A failed ASSERT leaves only the lambda, not the test, so any checks placed after Run would
    // still be carried out.
    ASSERT_EQ(LoadError, 0);
    StartMusic();
    MagazineScreen();
    // Proves that memory was really taken; otherwise the comparison after the shut-down would pass
    // without anything being released.
    ASSERT_LT(LargestFreeBlock(), freeBefore);
    for (int i = 0; i < 20; ++i) NextFrame();

    ShutDownMagazine();
    FarPointer now99 = GetInterruptVector(0x99);
    FarPointer now08 = GetInterruptVector(0x08);
    EXPECT_EQ(now99.segment, vector99.segment);
    EXPECT_EQ(now99.offset, vector99.offset);
    EXPECT_EQ(now08.segment, vector08.segment);
    EXPECT_EQ(now08.offset, vector08.offset);
    EXPECT_EQ(MusicPlaying, 0);
    // A block left allocated inside this space would split or shorten it, so the old size returns
    // only when the blocks are free and joined again.
    EXPECT_EQ(LargestFreeBlock(), freeBefore);
    EXPECT_EQ(TextBuffer, 0);
    EXPECT_EQ(ArticlePages, 0);
    EXPECT_EQ(BackBuffer, 0);
  });
}

// The timer interrupt is given back before the song's memory goes: at no
// seam call of the shut-down is the song unloaded while the player's
// handler still owns int 08h.
TEST(ExitSequence, ShutDownStopsTheMusicBeforeItUnloadsTheSong) {
  host::Machine machine(finale_test::IssueConfig());
  finale_test::Driver driver(machine);
  int unloadedWhilePlaying = 0, unloadedSeen = 0;
  machine.Run([&] {
    FarPointer biosTimer = GetInterruptVector(0x08);
    GusDetect();
    GusReset();
    PlayerInit();
    LoadModule("data.001", false);
    ASSERT_EQ(LoadError, 0);
    // The observer reads the entry at PatternCount - 1, so the count must not be zero.
    ASSERT_GT(PatternCount, 1);
    StartMusic();
    MagazineScreen();
    for (int i = 0; i < 20; ++i) NextFrame();
    // Watch at every seam call from here on.
    driver.Observe(1, [&] {
      FarPointer timer = machine.InterruptVector(0x08);
      bool handlerInstalled = timer.segment != biosTimer.segment || timer.offset != biosTimer.offset;
      // Either sign counts as unloaded, the last pattern's entry at zero or the first sample's
      // length at zero, so the check does not depend on which of them is released first.
      bool unloaded = PatternTable[PatternCount - 1] == 0 || SampleInfo[1].Length == 0;
      if (unloaded) ++unloadedSeen;
      if (unloaded && handlerInstalled) ++unloadedWhilePlaying;
    });
    driver.Start();
    ShutDownMagazine();
  });
  // Without this, a count of zero below could simply mean that the observer never saw the song
  // unloaded.
  EXPECT_GT(unloadedSeen, 0);
  EXPECT_EQ(unloadedWhilePlaying, 0);
}

// Row k - 1 belongs to DAC entry k, and entry 0 has no row. The three components follow different
// formulas so that swapped components or shifted rows show up: k = 65 gives (1, 7, 62).
void FillSavedPalette() {
  for (int k = 1; k <= 255; ++k) {
    SavedPalette[k - 1][0] = (uint8_t)(k % 64);
    SavedPalette[k - 1][1] = (uint8_t)((k * 7) % 64);
    SavedPalette[k - 1][2] = (uint8_t)(63 - k % 64);
  }
  const uint8_t white[3] = {63, 63, 63}, black[3] = {0, 0, 0};
  // Entries 7 and 8 get the two extremes, which the fade step test follows: the longest possible
  // climb and none at all.
  std::copy(white, white + 3, SavedPalette[7 - 1]);
  std::copy(black, black + 3, SavedPalette[8 - 1]);
}

TEST(ExitSequence, EndScreenIsShownUnderTheCursorAndFadesToTheSavedPalette) {
  host::Machine machine;
  machine.Run([&] {
    FillSavedPalette();
    SetVideoMode(0x0E);
    ShowEndScreen();
    const host::Vga& vga = machine.vga();
    EXPECT_EQ(vga.mode(), 0x03);
    // 80 by 25 cells of two bytes each, character and attribute, make the 4000 bytes compared.
    EXPECT_EQ(std::vector<uint8_t>(vga.textMemory(), vga.textMemory() + 4000),
              std::vector<uint8_t>(EndScreen, EndScreen + 4000));
    // The cursor offset counts cells and not bytes: row 23, column 0 is 1840.
    EXPECT_EQ(vga.cursorOffset(), 23 * 80);
    // Entry 0 has no saved colour to fade to, so it is expected to be black.
    EXPECT_EQ(Dac(vga, 0), (Rgb{0, 0, 0}));
    for (int k = 1; k <= 255; ++k) {
      EXPECT_EQ(Dac(vga, (uint8_t)k), (Rgb{SavedPalette[k - 1][0], SavedPalette[k - 1][1], SavedPalette[k - 1][2]}))
          << k;
    }
  });
}

TEST(ExitSequence, WhiteReachesItsSavedValueOnThe63rdFadeStepAndBlackStaysBlack) {
  host::Machine machine;
  machine.Run([&] {
    FillSavedPalette();
    SetVideoMode(0x03);
    // The fade steps start from whatever the DAC holds, so every entry is set to black first to
    // make the step count exact.
    for (int k = 0; k < 256; ++k) SetDacColour((uint8_t)k, 0, 0, 0);
    for (int step = 1; step <= 62; ++step) {
      FadeInEndScreenStep();
      ASSERT_EQ(Dac(machine.vga(), 8), (Rgb{0, 0, 0}));
    }
    EXPECT_EQ(Dac(machine.vga(), 7), (Rgb{62, 62, 62}));
    FadeInEndScreenStep();
    EXPECT_EQ(Dac(machine.vga(), 7), (Rgb{63, 63, 63}));
    // One step more than needed: a component that has reached its saved value must stay there,
    // since 64 would not fit in the DAC's six bits.
    FadeInEndScreenStep();
    EXPECT_EQ(Dac(machine.vga(), 7), (Rgb{63, 63, 63}));
  });
}

TEST(EndScreen, LayoutOfTheImage) {
  // A cell takes two bytes, the character and then its attribute: row 17, column 40 has its
  // character at 2800 and its attribute at 2801.
  auto ch = [](int row, int col) { return EndScreen[(row * 80 + col) * 2]; };
  auto attr = [](int row, int col) { return EndScreen[(row * 80 + col) * 2 + 1]; };
  // Besides the blank, these are the shades (176 to 178) and the full and half blocks (219 to 223)
  // of the PC character set.
  const std::set<int> logoCharacters = {' ', 176, 177, 178, 219, 220, 221, 222, 223};
  // The low four bits are the text colour and the next three the background: 76 is 4Ch, light red
  // on red, and 25 is 19h, light blue on blue.
  const std::set<int> logoAttributes = {4, 12, 76, 1, 9, 25, 15};
  std::set<int> attributesUsed;
  for (int row = 0; row <= 16; ++row) {
    for (int col = 0; col < 80; ++col) {
      EXPECT_TRUE(logoCharacters.count(ch(row, col))) << row << "," << col;
      EXPECT_TRUE(logoAttributes.count(attr(row, col))) << row << "," << col;
      // A blank shows no foreground colour, so its attribute does not count as a colour in use.
      if (ch(row, col) != ' ') attributesUsed.insert(attr(row, col));
    }
  }
  EXPECT_TRUE(attributesUsed.count(15));  // some white
  EXPECT_GE(attributesUsed.size(), 5u);

  auto text = [&](int row) {
    std::string s;
    for (int col = 0; col < 80; ++col) s += (char)ch(row, col);
    return s;
  };
  // Row 17: the artist's credit right of centre.
  std::string credit = text(17);
  EXPECT_GE(credit.find_first_not_of(' '), 40u);
  // Row 18: a centred heading framed by small dots and squares.
  std::string heading = text(18);
  size_t first = heading.find_first_not_of(' '), last = heading.find_last_not_of(' ');
  // The left margin is first and the right one 79 - last. A heading of odd width cannot have equal
  // margins in 80 columns, so a difference of one is allowed.
  EXPECT_LE(std::abs((int)first - (int)(79 - last)), 1);
  for (uint8_t frame : {249, 250, 254}) {
    EXPECT_NE(heading.find((char)frame), std::string::npos);
  }
  const std::set<int> frames = {249, 250, 254};
  // The characters above 127 may be negative as char, so they are turned back to uint8_t before
  // the lookup among positive numbers.
  EXPECT_TRUE(frames.count((uint8_t)heading[first]));
  EXPECT_TRUE(frames.count((uint8_t)heading[last]));
  // Row 19: a board with a telephone number.
  std::string board = text(19);
  // Digits are counted over the whole row, so spaces or dashes within the number do not matter.
  EXPECT_EQ(std::count_if(board.begin(), board.end(), [](char c) { return c >= '0' && c <= '9'; }) >= 10, true);
  // Rows 20-24: blank, white on black.
  for (int row = 20; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      EXPECT_EQ(ch(row, col), ' ');
      EXPECT_EQ(attr(row, col), 15);
    }
  }
}

}  // namespace
