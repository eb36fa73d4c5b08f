// Far memory through the seam: regions, the near window, wrap-around.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "platform/host/machine.h"
#include "platform/host/memory.h"
#include "platform/pc.h"

namespace {

using host::Machine;

// The seam serves the machine whose Run is innermost, and the outer one
// again once the inner returns; outside every Run it stops the program.
TEST(Seam, ServesTheMachineWhoseRunIsInnermost) {
  Machine outer;
  const FarPointer at = MakeFarPointer(0x2000, 0);
  uint8_t seenInner = 0, seenOuterAfter = 0;
  outer.Run([&] {
    FarWrite8(at, 1);
    Machine inner;
    inner.Run([&] {
      FarWrite8(at, 2);
      seenInner = FarRead8(at);
    });
    seenOuterAfter = FarRead8(at);
  });
  EXPECT_EQ(seenInner, 2);
  EXPECT_EQ(seenOuterAfter, 1);
  EXPECT_EQ(outer.memory().Peek(0x20000), 1);
}

TEST(SeamDeathTest, ACallOutsideRunStopsTheProgram) {
  {
    Machine finished;
    finished.Run([] {});
  }
  EXPECT_EXIT(FarRead8(MakeFarPointer(0, 0)), testing::KilledBySignal(SIGABRT), "outside host::Machine::Run");
}

TEST(FarMemory, NearWindowIsBoundsChecked) {
  Machine m;
  uint8_t data[4] = {1, 2, 3, 4};
  uint8_t beyond = 0;
  m.Run([&] {
    FarPointer at = NearAddress(data, sizeof data);
    EXPECT_EQ(FarRead8(MakeFarPointer(at.segment, static_cast<uint16_t>(at.offset + 3))), 4);
    beyond = FarRead8(MakeFarPointer(at.segment, static_cast<uint16_t>(at.offset + 4)));
    FarWrite8(MakeFarPointer(at.segment, static_cast<uint16_t>(at.offset + 1)), 9);
    FarFill8(at, 7, 100);  // only the four mapped bytes change
  });
  EXPECT_EQ(beyond, 0xFF);
  EXPECT_EQ(data[0], 7);
  EXPECT_EQ(data[3], 7);
}

// A near object reached through the window is the same memory as its near
// side: a copy between the two that overlaps moves as a whole, as FarMove does
// (a byte-wise copy would smear the first byte along).
TEST(FarMemory, CopiesBetweenANearObjectAndItsWindowMayOverlap) {
  Machine m;
  uint8_t data[6] = {1, 2, 3, 4, 5, 6};
  uint8_t back[6] = {1, 2, 3, 4, 5, 6};
  m.Run([&] {
    FarPointer at = NearAddress(data, sizeof data);
    NearToFar(MakeFarPointer(at.segment, static_cast<uint16_t>(at.offset + 1)), data, 4);
    FarPointer from = NearAddress(back, sizeof back);
    FarToNear(back, MakeFarPointer(from.segment, static_cast<uint16_t>(from.offset + 1)), 4);
  });
  const uint8_t moved_up[6] = {1, 1, 2, 3, 4, 6};
  const uint8_t moved_down[6] = {2, 3, 4, 5, 5, 6};
  EXPECT_EQ(0, std::memcmp(data, moved_up, sizeof data));
  EXPECT_EQ(0, std::memcmp(back, moved_down, sizeof back));
}

TEST(FarMemory, RomIgnoresWritesAndBlocksWrapInTheirSegment) {
  Machine m;
  m.Run([] {
    FarPointer rom = MakeFarPointer(0xF000, 0xFF53);
    uint8_t before = FarRead8(rom);
    FarWrite8(rom, 0x00);
    EXPECT_EQ(FarRead8(rom), before);
    // Four bytes from 3000:FFFE: the last two land at 3000:0000.
    FarFill8(MakeFarPointer(0x3000, 0xFFFE), 0x11, 4);
    EXPECT_EQ(FarRead8(MakeFarPointer(0x3000, 0x0001)), 0x11);
    EXPECT_EQ(FarRead8(MakeFarPointer(0x4000, 0x0000)), 0x00);
    FarWrite16(MakeFarPointer(0x3000, 0x2000), 0xBEEF);
    EXPECT_EQ(FarRead8(MakeFarPointer(0x3000, 0x2000)), 0xEF);
  });
}

// Addresses past 1 MiB wrap round to the bottom of memory, byte by byte
// and in blocks that run over the top.
TEST(FarMemory, AddressesWrapAtOneMebibyte) {
  Machine m;
  m.Run([] {
    FarWrite8(MakeFarPointer(0xFFFF, 0xFFFF), 0x5C);
    EXPECT_EQ(FarRead8(MakeFarPointer(0x0FFE, 0x000F)), 0x5C);
    uint8_t bytes[24];
    for (int i = 0; i < 24; ++i) bytes[i] = static_cast<uint8_t>(0xA0 + i);
    NearToFar(MakeFarPointer(0xFFFF, 0x0008), bytes, 24);  // 8 ROM bytes, then 0:0
    EXPECT_EQ(FarRead8(MakeFarPointer(0x0000, 0x0000)), 0xA8);
    EXPECT_EQ(FarRead8(MakeFarPointer(0x0000, 0x000F)), 0xB7);
    uint8_t back[24] = {};
    FarToNear(back, MakeFarPointer(0xFFFF, 0x0010), 16);
    EXPECT_EQ(back[0], 0xA8);
    EXPECT_EQ(back[15], 0xB7);
  });
  EXPECT_EQ(m.memory().Read8(0x100000 + 0x0FFEF), 0x5C);
}

// Blocks read from video memory come from where single bytes come from:
// the planar window from the plane the graphics controller's read map
// select (register 4) names, the text buffer at B800h as it stands, and
// B000h..B7FFh, which no adapter of this PC decodes, as the floating bus.
TEST(FarMemory, BlocksReadFromVideoMemoryMatchTheirBytes) {
  Machine m;
  m.Run([] {
    Registers r = ClearRegisters();
    r.ax = 0x000E;
    CallInterrupt(0x10, r);
    for (uint8_t plane = 0; plane < 4; ++plane) {
      OutPort8(0x3C4, 2);
      OutPort8(0x3C5, static_cast<uint8_t>(1 << plane));
      FarFill8(MakeFarPointer(0xA000, 0x1230), static_cast<uint8_t>(0x10 + plane), 4);
    }
    FarWrite8(MakeFarPointer(0xB000, 0x0010), 0x77);  // nothing there to take it
    struct Case {
      const char* where;
      uint8_t readMap;
      FarPointer at;
      uint8_t expected[3];
    } cases[] = {
        {"plane 0", 0, MakeFarPointer(0xA000, 0x1231), {0x10, 0x10, 0x10}},
        {"plane 2", 2, MakeFarPointer(0xA000, 0x1231), {0x12, 0x12, 0x12}},
        {"plane 3, over the end of the fill", 3, MakeFarPointer(0xA000, 0x1232), {0x13, 0x13, 0x00}},
        {"unmapped", 0, MakeFarPointer(0xB000, 0x000F), {0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
      OutPort8(0x3CE, 4);
      OutPort8(0x3CF, c.readMap);
      uint8_t block[3] = {};
      FarToNear(block, c.at, 3);
      for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(block[i], c.expected[i]) << c.where << " block, byte " << i;
        EXPECT_EQ(FarRead8(MakeFarPointer(c.at.segment, static_cast<uint16_t>(c.at.offset + i))), c.expected[i])
            << c.where << " byte " << i;
      }
    }
    r.ax = 0x0003;
    CallInterrupt(0x10, r);
    FarWrite16(MakeFarPointer(0xB800, 160), 0x1E41);
    uint8_t cell[2] = {};
    FarToNear(cell, MakeFarPointer(0xB800, 160), 2);
    EXPECT_EQ(cell[0], 0x41);
    EXPECT_EQ(cell[1], 0x1E);
  });
}

TEST(FarMemory, OverlappingMovesBehaveAsIfReadFirst) {
  Machine m;
  m.Run([] {
    for (uint16_t i = 0; i < 8; ++i) FarWrite8(MakeFarPointer(0x2000, i), static_cast<uint8_t>(i + 1));
    FarMove(MakeFarPointer(0x2000, 2), MakeFarPointer(0x2000, 0), 6);
    uint8_t got[8];
    FarToNear(got, MakeFarPointer(0x2000, 0), 8);
    const uint8_t expected[8] = {1, 2, 1, 2, 3, 4, 5, 6};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], expected[i]) << i;
    FarFill16(MakeFarPointer(0x2000, 0), 0x0720, 3);
    EXPECT_EQ(FarRead16(MakeFarPointer(0x2000, 4)), 0x0720);
    EXPECT_EQ(FarRead8(MakeFarPointer(0x2000, 6)), 5);
  });
}

TEST(FarMemory, VectorsLiveInTheTableAtZero) {
  Machine m;
  m.Run([] {
    Registers r = ClearRegisters();
    r.ax = 0x3510;
    CallInterrupt(0x21, r);
    EXPECT_EQ(FarRead16(MakeFarPointer(0, 0x10 * 4)), r.bx);
    EXPECT_EQ(FarRead16(MakeFarPointer(0, 0x10 * 4 + 2)), r.es);
  });
}

int g_softCalls;
void SoftHandler() { ++g_softCalls; }

TEST(Interrupts, ProgramHandlerOnASoftwareVectorAndRestoringTheOldOne) {
  Machine m;
  g_softCalls = 0;
  m.Run([] {
    Registers r = ClearRegisters();
    r.ax = 0x3599;
    CallInterrupt(0x21, r);
    FarPointer saved = MakeFarPointer(r.es, r.bx);
    FarPointer mine = HandlerAddress(SoftHandler);
    EXPECT_EQ(HandlerAddress(SoftHandler).offset, mine.offset);  // stable
    r.ax = 0x2599;
    r.ds = mine.segment;
    r.dx = mine.offset;
    CallInterrupt(0x21, r);
    Registers call = ClearRegisters();
    ClearInterruptFlag();
    CallInterrupt(0x99, call);  // not affected by the interrupt flag
    CallInterrupt(0x99, call);
    SetInterruptFlag();
    r.ax = 0x2599;
    r.ds = saved.segment;
    r.dx = saved.offset;
    CallInterrupt(0x21, r);
    CallInterrupt(0x99, call);
  });
  EXPECT_EQ(g_softCalls, 2);
}

TEST(Interrupts, TerminatingWithInterruptsMaskedLeavesThemEnabled) {
  Machine m;
  EXPECT_EQ(m.Run([] {
    ClearInterruptFlag();
    TerminateProgram(3);
  }),
            3);
  EXPECT_TRUE(m.interruptsEnabled());
}

}  // namespace
