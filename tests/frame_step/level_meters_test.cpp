// The level meters: four bars of 16 segments drawn by the frame step from
// the Level of channels 0 to 3.
#include <gtest/gtest.h>

#include <cstdint>

#include "display/primitives.h"
#include "music/player.h"
#include "platform/host/machine.h"
#include "shell/frame_step.h"

namespace {

// Channel levels 0..3 light nothing, 4 the lowest segment, 64 all sixteen;
// a level beyond the player's 64 still lights no more than the bar's 16.
TEST(LevelMeters, LightLevelDiv4Segments) {
  const uint8_t levels[4] = {3, 4, 64, 255};
  const int lit[4] = {0, 1, 16, 16};
  const int columns[4] = {37, 39, 41, 43};
  host::Machine machine;
  machine.Run([&] {
    SetVideoMode(0x0E);
    SetMaxScanLine(0);
    InstallFrameEffects();
    for (int bar = 0; bar < 4; ++bar) ChannelState[bar].Level = 64;
    NextFrame();  // all lit first: the next frame must clear what it no longer shows
    for (int bar = 0; bar < 4; ++bar) ChannelState[bar].Level = levels[bar];
    NextFrame();
    RemoveFrameEffects();
    for (int bar = 0; bar < 4; ++bar) ChannelState[bar].Level = 0;
  });
  host::Frame frame = machine.RenderFrame();
  auto pixel = [&](int x, int y) { return frame.pixels[y * 640 + x]; };
  uint32_t colours[4] = {};
  for (int bar = 0; bar < 4; ++bar) {
    // The first pixel of the bar's byte: the falling points only ever use
    // the fourth.
    int x = columns[bar] * 8;
    for (int s = 1; s <= 16; ++s) {
      EXPECT_EQ(pixel(x, 400 - 2 * s) != 0, s <= lit[bar]) << "bar " << bar + 1 << " segment " << s;
      EXPECT_EQ(pixel(x, 401 - 2 * s), 0u) << "between segments";
      if (s == 1 && lit[bar] > 0) colours[bar] = pixel(x, 398);
    }
    EXPECT_EQ(pixel(x, 366), 0u) << "nothing above segment 16";
    EXPECT_EQ(pixel(x + 8, 398), 0u) << "one byte wide";
  }
  // Bars 2, 3 and 4 show in colours 6, 8 and 10: three different colours.
  EXPECT_NE(colours[1], colours[2]);
  EXPECT_NE(colours[2], colours[3]);
  EXPECT_NE(colours[1], colours[3]);
}

}  // namespace
