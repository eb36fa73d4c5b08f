// Status bar, colour schemes and the tune and scheme keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "browser/status_bar.h"
#include "display/primitives.h"
#include "support/screen.h"
#include "support/session.h"
#include "music/gus.h"
#include "music/mod_loader.h"
#include "music/playback.h"
#include "music/player.h"
#include "platform/host/gus/gus.h"
#include "platform/host/machine.h"
#include "platform/host/vga.h"
#include "platform/pc.h"
#include "shell/dos_services.h"
#include "shell/program.h"

namespace {

using finale_test::Dac;
using finale_test::Rgb;
using finale_test::TextShown;

void SetTitle(const char* title) {
  std::memset(SongTitle, 0, sizeof SongTitle);
  std::memcpy(SongTitle, title, std::min(std::strlen(title), sizeof SongTitle));
}

void MagazineMode() {
  SetVideoMode(0x0E);
  SetMaxScanLine(0);
  LoadRomFont();
}

const uint8_t PaperDac[5] = {2, 4, 6, 16, 18};  // colours 2, 4, 6, 8, 10

struct SchemeCase {
  uint8_t scheme;
  const char* name;
  Rgb paper[5];
};

const SchemeCase kSchemes[] = {
    {1, "Blue water    ", {{2, 2, 17}, {4, 4, 24}, {6, 6, 31}, {8, 8, 38}, {10, 10, 45}}},
    {2, "Woody brown   ", {{9, 3, 2}, {14, 6, 4}, {19, 9, 6}, {24, 12, 8}, {29, 15, 10}}},
    {3, "Bellona Green ", {{1, 4, 1}, {2, 8, 2}, {3, 12, 3}, {4, 16, 4}, {5, 20, 5}}},
    {4, "Evil Red      ", {{11, 1, 1}, {17, 2, 2}, {23, 3, 3}, {29, 4, 4}, {35, 5, 5}}},
    {5, "              ", {{4, 3, 10}, {4, 3, 10}, {4, 3, 10}, {4, 3, 10}, {4, 3, 10}}},
};

TEST(StatusBar, EachSchemeShowsItsNameAndPaperAndTheFixedTexts) {
  host::Machine machine;
  machine.Run([&] {
    MagazineMode();
    SetTitle("Tune one");
    // Scheme 5 between the others checks that every name covers the last.
    const uint8_t order[] = {1, 2, 5, 3, 4, 5, 1};
    for (uint8_t scheme : order) {
      SCOPED_TRACE(int(scheme));
      const SchemeCase& expected = kSchemes[scheme - 1];
      ColourScheme = scheme;
      // Ink under the name's last cell, which its 14th character, a space,
      // clears.
      SetMapMask(0x0F);
      for (uint16_t r = 0; r < 15; ++r) FarWrite8(MakeFarPointer(VideoSegment, (uint16_t)((347 + r) * 80 + 27)), 0xFF);
      DrawStatusBar();
      const host::Vga& vga = machine.vga();
      for (int i = 0; i < 5; ++i) EXPECT_EQ(Dac(vga, PaperDac[i]), expected.paper[i]) << "paper " << i;
      EXPECT_TRUE(TextShown(vga, 14, 347, 10, std::string(expected.name).substr(0, 13)));
      for (uint16_t r = 0; r < 15; ++r) {
        EXPECT_EQ(vga.PeekPlane(1, (uint16_t)((347 + r) * 80 + 27)), 0) << "the name's 14th cell, row " << r;
        EXPECT_EQ(vga.PeekPlane(3, (uint16_t)((347 + r) * 80 + 27)), 0) << "the name's 14th cell, row " << r;
      }
      EXPECT_TRUE(TextShown(vga, 2, 347, 12, "Happiness : "));
      EXPECT_TRUE(TextShown(vga, 2, 330, 12, "Playing : "));
      EXPECT_TRUE(TextShown(vga, 12, 330, 11, std::string("Tune one") + std::string(12, '\0')));
      EXPECT_TRUE(TextShown(vga, 42, 330, 12, "To change sound, press F1-F4"));
      EXPECT_TRUE(TextShown(vga, 42, 347, 12, "To change color, press 1-5"));
      // Between the name or the title and the help text nothing is drawn.
      EXPECT_TRUE(TextShown(vga, 28, 347, 0, std::string(14, ' ')));
      EXPECT_TRUE(TextShown(vga, 32, 330, 0, std::string(10, ' ')));
      EXPECT_EQ(vga.mapMask(), 1);
    }
  });
}

TEST(StatusBar, SchemeOutsideTheRangeDrawsNoNameAndKeepsThePaper) {
  host::Machine machine;
  machine.Run([&] {
    MagazineMode();
    ColourScheme = 3;
    DrawStatusBar();
    ColourScheme = 0;
    DrawStatusBar();
    EXPECT_TRUE(TextShown(machine.vga(), 14, 347, 10, "Bellona Green "));
    EXPECT_EQ(Dac(machine.vga(), 2), (Rgb{1, 4, 1}));
  });
}

TEST(StatusBar, AShorterTitleLeavesNothingOfALongerOne) {
  host::Machine machine;
  machine.Run([&] {
    MagazineMode();
    ColourScheme = 1;
    SetTitle("A rather long title!");
    DrawStatusBar();
    EXPECT_TRUE(TextShown(machine.vga(), 12, 330, 11, "A rather long title!"));
    SetTitle("ab");
    DrawStatusBar();
    EXPECT_TRUE(TextShown(machine.vga(), 12, 330, 11, std::string("ab") + std::string(18, '\0')));
    // The help text right after the title's 20 cells stays whole.
    EXPECT_TRUE(TextShown(machine.vga(), 42, 330, 12, "To change sound, press F1-F4"));
  });
}

struct KeyCase {
  uint8_t keyChar;
  uint8_t keyScan;
  uint8_t schemeAfter;  // starting from scheme 1
};

TEST(StatusBar, DigitKeysChooseTheSchemeWhateverTheirScanCode) {
  const KeyCase cases[] = {
      {'3', 0x04, 3},  // top-row 3
      {'5', 0x06, 5},
      {'2', 0x50, 2},  // keypad 2 with NumLock: also Down
      {'4', 0x4B, 4},  // keypad 4: also Left
      {'6', 0x4D, 1},  // keypad 6 only moves
      {'0', 0x0B, 1},
      {0, 0x48, 1},
  };
  host::Machine machine;
  machine.Run([&] {
    MagazineMode();
    for (const KeyCase& c : cases) {
      SCOPED_TRACE(int(c.keyChar));
      ColourScheme = 1;
      DrawStatusBar();
      KeyChar = c.keyChar;
      KeyScan = c.keyScan;
      HandleTuneAndColourKeys();
      EXPECT_EQ(ColourScheme, c.schemeAfter);
      EXPECT_EQ(Dac(machine.vga(), 2), kSchemes[c.schemeAfter - 1].paper[0]);
      EXPECT_TRUE(TextShown(machine.vga(), 14, 347, 10, kSchemes[c.schemeAfter - 1].name));
    }
  });
}

// Frames of the program's own pacing, so the player runs a while.
void Frames(int n) {
  for (int i = 0; i < n; ++i) WaitRetrace();
}

void PressTuneKey(uint8_t scan) {
  KeyChar = 0;
  KeyScan = scan;
  HandleTuneAndColourKeys();
}

TEST(StatusBar, TuneKeysSwitchStopAndRestartTheMusic) {
  host::Machine machine(finale_test::IssueConfig());
  machine.Run([&] {
    MagazineMode();
    ColourScheme = 1;
    GusDetect();
    GusReset();
    PlayerInit();
    LoadModule("data.001", false);
    VolumeScale = 17;
    StartMusic();
    DrawStatusBar();
    FarPointer biosTimer = SavedTimerVector;
    Frames(100);
    ASSERT_GT(OrderPos * 64 + PlayRow, 0);

    // F2 loads tune 2 and plays it from its beginning, at volume scale 17
    // whatever the scale was before.
    VolumeScale = 9;
    PressTuneKey(0x3C);
    // The old tune's voices were stopped before the load, and the new tune
    // has not played a row yet: no voice runs on the card.
    for (int v = 0; v < 32; ++v) {
      EXPECT_TRUE(machine.gus()->PeekVoice(v).control & host::GusVoice::kStopped) << "voice " << v;
    }
    EXPECT_EQ(std::string(SongTitle, 20), "Tune two, longer one");
    EXPECT_TRUE(TextShown(machine.vga(), 12, 330, 11, "Tune two, longer one"));
    EXPECT_EQ(MusicPlaying, 1);
    EXPECT_EQ(VolumeScale, 17);
    EXPECT_EQ(OrderPos, 0);
    EXPECT_LE(PlayRow, 1);

    // F2 again reloads the same tune and starts it over.
    Frames(100);
    ASSERT_GT(PlayRow, 4);
    PressTuneKey(0x3C);
    EXPECT_EQ(OrderPos, 0);
    EXPECT_LE(PlayRow, 1);

    // F4 stops the music only: title and module stay.
    PressTuneKey(0x3E);
    EXPECT_EQ(MusicPlaying, 0);
    EXPECT_EQ(TimerDivisor, 65535);
    FarPointer vector = GetInterruptVector(0x08);
    EXPECT_EQ(vector.segment, biosTimer.segment);
    EXPECT_EQ(vector.offset, biosTimer.offset);
    EXPECT_TRUE(TextShown(machine.vga(), 12, 330, 11, "Tune two, longer one"));
    uint8_t row = PlayRow;
    Frames(50);
    EXPECT_EQ(PlayRow, row);
    PressTuneKey(0x3E);  // twice is harmless
    EXPECT_EQ(MusicPlaying, 0);

    // F3 without Data.003: the title stays, the music starts again.
    PressTuneKey(0x3D);
    EXPECT_NE(LoadError, 0);
    EXPECT_EQ(MusicPlaying, 1);
    EXPECT_TRUE(TextShown(machine.vga(), 12, 330, 11, "Tune two, longer one"));

    // F1 brings tune 1 back, its shorter title fully covering the longer.
    PressTuneKey(0x3B);
    EXPECT_EQ(LoadError, 0);
    EXPECT_TRUE(TextShown(machine.vga(), 12, 330, 11, std::string("Tune one") + std::string(12, '\0')));

    // Tunes 0 and 4 do not exist: the music goes on from where it is.
    Frames(50);
    uint8_t rowBefore = PlayRow;
    SwitchTune(0);
    SwitchTune(4);
    EXPECT_EQ(MusicPlaying, 1);
    EXPECT_EQ(PlayRow, rowBefore);
    EXPECT_EQ(LoadError, 0);
    StopMusic();
    UnloadModule();
  });
}

}  // namespace
