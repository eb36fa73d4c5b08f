// The frame step on interrupt 99h: the 30 falling points of the status area.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "display/primitives.h"
#include "platform/host/machine.h"
#include "platform/pc.h"
#include "shell/frame_step.h"
#include "shell/program.h"

namespace {

// The shell's generator, written out again: seed * 08088405h + 1, then the
// high 32 bits of seed * n.
struct Lcg {
  uint32_t seed;
  uint16_t Next(uint16_t n) {
    seed = seed * 0x08088405u + 1u;
    return (uint16_t)(((uint64_t)seed * n) >> 32);
  }
};

void SetUpScreen() {
  SetVideoMode(0x0E);
  SetMaxScanLine(0);
}

uint8_t Plane0(uint16_t offset) { return FarRead8(MakeFarPointer(0xA000, offset)); }

void WritePlane0(uint16_t offset, uint8_t value) {
  SetMapMask(1);
  FarWrite8(MakeFarPointer(0xA000, offset), value);
}

// Each point moves one line down a frame and restarts at line 320 in a
// column the generator picks: follow all 30 with an independent model over
// enough frames for every point to wrap several times.
TEST(FallingPoints, MoveDownAndRestartWithinTheStatusArea) {
  host::Machine machine;
  std::vector<uint16_t> expected(RainPointCount);
  int wraps = 0;
  machine.Run([&] {
    SetUpScreen();
    Lcg model{RandomSeed};
    InstallFrameEffects();
    for (uint16_t i = 0; i < RainPointCount; ++i) {
      expected[i] = (uint16_t)(25600 + model.Next(6400));
      ASSERT_EQ(RainPos[i], expected[i]) << "initial point " << i;
    }
    for (int frame = 0; frame < 300; ++frame) {
      NextFrame();
      for (uint16_t i = 0; i < RainPointCount; ++i) {
        uint16_t next = (uint16_t)(expected[i] + 80);
        if (next >= 32000) {
          next = (uint16_t)(25600 + model.Next(79));
          ++wraps;
        }
        expected[i] = next;
        ASSERT_EQ(RainPos[i], next) << "frame " << frame << " point " << i;
        ASSERT_GE(RainPos[i], 25600);
        ASSERT_LE(RainPos[i], 31999);
        if (next < 25680) {
          ASSERT_LE(next - 25600, 78) << "restart column";
        }
      }
    }
    RemoveFrameEffects();
  });
  EXPECT_GT(wraps, 90);

  // On the screen the points are single pixels of colour 1, the fourth of
  // their byte, and only inside lines 320 to 399.
  host::Frame frame = machine.RenderFrame();
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 400);
  int lit = 0;
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      if (frame.pixels[y * 640 + x] == 0) continue;
      ++lit;
      EXPECT_GE(y, 320) << "x " << x;
      EXPECT_EQ(x % 8, 3) << "y " << y;
    }
  }
  EXPECT_GT(lit, 0);
  EXPECT_LE(lit, 30);
}

// A point draws only on an empty byte and erases only a byte that is exactly
// its own pixel, so status text survives a point passing through it; a text
// byte that happens to equal 10h does not.
TEST(FallingPoints, LeaveOtherBytesAlone) {
  host::Machine machine;
  machine.Run([&] {
    SetUpScreen();
    InstallFrameEffects();
    const uint16_t start = 25600 + 5;  // line 320, column 5
    RainPos[0] = start;
    for (uint16_t i = 1; i < RainPointCount; ++i) RainPos[i] = (uint16_t)(25600 + 40 + i);
    WritePlane0(start, 0x10);
    WritePlane0(start + 80, 0x55);   // text: the point is not drawn over it
    WritePlane0(start + 160, 0x10);  // text that looks like a point
    NextFrame();
    EXPECT_EQ(Plane0(start), 0);
    EXPECT_EQ(Plane0(start + 80), 0x55);
    NextFrame();
    EXPECT_EQ(Plane0(start + 80), 0x55) << "not erased when the point moves on";
    EXPECT_EQ(Plane0(start + 160), 0x10);
    NextFrame();
    EXPECT_EQ(Plane0(start + 160), 0) << "erased as if it were the point";
    EXPECT_EQ(Plane0(start + 240), 0x10);
    RemoveFrameEffects();
  });
}

// Removal puts the old vector back: the frame step then leaves the points
// where they are.
TEST(FallingPoints, RemovalRestoresTheVectorAndFreezesThePoints) {
  host::Machine machine;
  machine.Run([&] {
    SetUpScreen();
    Registers before = ClearRegisters();
    before.ax = 0x3599;
    CallInterrupt(0x21, before);
    InstallFrameEffects();
    RemoveFrameEffects();
    RemoveFrameEffects();  // a second removal changes nothing
    Registers after = ClearRegisters();
    after.ax = 0x3599;
    CallInterrupt(0x21, after);
    EXPECT_EQ(after.es, before.es);
    EXPECT_EQ(after.bx, before.bx);
    std::vector<uint16_t> held(RainPos, RainPos + RainPointCount);
    NextFrame();
    EXPECT_EQ(std::vector<uint16_t>(RainPos, RainPos + RainPointCount), held);
  });
}

}  // namespace
