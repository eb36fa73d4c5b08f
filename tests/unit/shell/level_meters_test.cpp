// The four level meters of the status area: bars of 16 segments drawn from
// the Level of channels 0 to 3, as the VGA planes hold them and as the frame
// step shows them.
#include "shell/level_meters.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "display/primitives.h"
#include "music/player.h"
#include "platform/host/machine.h"
#include "platform/host/vga.h"
#include "platform/pc.h"
#include "shell/frame_step.h"

namespace {

struct Bar {
  uint16_t column;
  uint8_t planes;
  uint8_t level;
  int lit;
};

// Levels 0..3 light nothing, 64 all 16 segments; each bar only in its planes.
const Bar Bars[4] = {{37, 4, 3, 0}, {39, 6, 41, 10}, {41, 8, 64, 16}, {43, 10, 4, 1}};
// Neither a lit (FFh) nor a cleared (00h) segment byte.
const uint8_t OffScreen = 0x5A;

TEST(LevelMeters, SegmentsFromTheBottomInTheBarsPlanes) {
  host::Machine machine;
  machine.Run([&] {
    SetVideoMode(0x0E);
    SetMaxScanLine(0);
    // Every bar starts fully lit in all planes: what it does not light must
    // be cleared in its own planes, and only there. Lines 400 and 401 lie
    // past the 400 shown, in memory nothing else uses: no segment is there,
    // lit or cleared.
    SetMapMask(0x0F);
    for (int line = 366; line < 402; ++line) {
      for (const Bar& bar : Bars)
        FarWrite8(MakeFarPointer(VideoSegment, (uint16_t)(line * 80 + bar.column)), line < 400 ? 0xFF : OffScreen);
    }
    for (int i = 0; i < 4; ++i) ChannelState[i].Level = Bars[i].level;
    DrawLevelMeters();
    for (int i = 0; i < 4; ++i) ChannelState[i].Level = 0;
  });
  for (const Bar& bar : Bars) {
    for (int s = 1; s <= 16; ++s) {
      uint16_t offset = (uint16_t)((400 - 2 * s) * 80 + bar.column);
      for (int plane = 0; plane < 4; ++plane) {
        uint8_t expected = 0xFF;
        if (bar.planes & (1 << plane)) expected = s <= bar.lit ? 0xFF : 0x00;
        EXPECT_EQ(machine.vga().PeekPlane(plane, offset), expected)
            << "column " << bar.column << " segment " << s << " plane " << plane;
      }
      // The line between two segments is never written.
      EXPECT_EQ(machine.vga().PeekPlane(1, (uint16_t)(offset + 80)), 0xFF);
    }
    for (int plane = 0; plane < 4; ++plane) {
      EXPECT_EQ(machine.vga().PeekPlane(plane, (uint16_t)(366 * 80 + bar.column)), 0xFF);
      for (int line : {400, 401}) {
        EXPECT_EQ(machine.vga().PeekPlane(plane, (uint16_t)(line * 80 + bar.column)), OffScreen)
            << "column " << bar.column << " line " << line << " plane " << plane;
      }
    }
  }
}

// The frame step draws them every frame; a level beyond the player's 64
// still lights no more than the bar's 16 segments, one byte wide.
TEST(LevelMeters, TheFrameStepLightsNoMoreThanSixteenSegments) {
  const int columns[4] = {37, 39, 41, 43};
  host::Machine machine;
  machine.Run([&] {
    SetVideoMode(0x0E);
    SetMaxScanLine(0);
    InstallFrameEffects();
    for (int bar = 0; bar < 4; ++bar) ChannelState[bar].Level = 255;
    NextFrame();
    RemoveFrameEffects();
    for (int bar = 0; bar < 4; ++bar) ChannelState[bar].Level = 0;
  });
  host::Frame frame = machine.RenderFrame();
  auto pixel = [&](int x, int y) { return frame.pixels[y * 640 + x]; };
  for (int bar = 0; bar < 4; ++bar) {
    // The first pixel of the bar's byte: the falling points only ever use
    // the fourth.
    int x = columns[bar] * 8;
    for (int s = 1; s <= 16; ++s)
      EXPECT_NE(pixel(x, 400 - 2 * s), 0u) << "bar " << bar + 1 << " segment " << s;
    EXPECT_EQ(pixel(x, 366), 0u) << "nothing above segment 16";
    EXPECT_EQ(pixel(x + 8, 398), 0u) << "one byte wide";
  }
}

}  // namespace
