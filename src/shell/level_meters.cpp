#include "shell/level_meters.h"

#include "display/primitives.h"
#include "music/player.h"
#include "platform/pc.h"

namespace {

struct LevelBar {
  uint8_t column;  // byte column of the 8-pixel-wide bar
  uint8_t planes;  // map mask: the background shade the bar shows in
};

// Bars 1 to 4 show channels 0 to 3 in colours 4, 6, 8 and 10, the paper
// shades, so they follow the colour scheme.
const LevelBar LevelBars[4] = {{37, 4}, {39, 6}, {41, 8}, {43, 10}};

const uint16_t SegmentCount = 16;

// Segment s (1..16) lies on line 400 - 2s: 398 up to 368.
uint16_t SegmentOffset(uint16_t segment, uint8_t column) {
  return (uint16_t)((400 - 2 * segment) * 80 + column);
}

}  // namespace

void DrawLevelMeters() {
  for (uint16_t bar = 0; bar < 4; ++bar) {
    const LevelBar& b = LevelBars[bar];
    SetMapMask(b.planes);
    for (uint16_t s = 1; s <= SegmentCount; ++s) {
      FarWrite8(MakeFarPointer(VideoSegment, SegmentOffset(s, b.column)), 0);
    }
    // One byte read while the timer interrupt may be changing it. The player
    // keeps Level within 0..64; a larger value still lights 16 segments at
    // most, so the bar never reaches above the status area.
    uint16_t lit = (uint16_t)(ChannelState[bar].Level / 4);
    if (lit > SegmentCount) lit = SegmentCount;
    for (uint16_t s = 1; s <= lit; ++s) {
      FarWrite8(MakeFarPointer(VideoSegment, SegmentOffset(s, b.column)), 0xFF);
    }
  }
}
