// The VGA's write counts, which only the benchmark build keeps
// (-DDISKMAG_VGA_WRITE_COUNTS=ON): what vga_writes reports rests on them.
#include <gtest/gtest.h>

#include "platform/host/machine.h"
#include "platform/host/vga.h"
#include "platform/pc.h"

namespace {

using host::Machine;

// The write counts weigh a frame's work against an ISA card's bus: every
// byte the processor moves into the adapter once, whatever the map mask
// spreads it to, and nothing it reads.
TEST(VgaWriteCounts, CountBusBytesIntoPlanesTextAndPorts) {
  Machine m;
  m.Run([] { OutPort16(0x3C4, 0x0F02); });  // all four planes: still one byte a write
  host::VgaWriteCounts start = m.vga().writeCounts();
  EXPECT_EQ(start.portBytes, 2u);
  uint8_t row[80] = {};
  uint8_t back[80];
  m.Run([&] {
    FarWrite8(MakeFarPointer(0xA000, 10), 0xFF);           // 1
    FarWrite16(MakeFarPointer(0xA000, 20), 0x1234);        // 2
    FarFill8(MakeFarPointer(0xA000, 100), 0, 300);         // 300
    FarFill16(MakeFarPointer(0xA000, 1000), 0, 40);        // 80
    NearToFar(MakeFarPointer(0xA000, 2000), row, 80);      // 80
    FarMove(MakeFarPointer(0xA000, 3000), MakeFarPointer(0xA000, 2000), 80);  // 80, reading is free
    FarToNear(back, MakeFarPointer(0xA000, 2000), 80);
    (void)FarRead8(MakeFarPointer(0xA000, 10));
    FarWrite16(MakeFarPointer(0xB800, 0), 0x0741);         // text: 2
    FarFill16(MakeFarPointer(0xB800, 160), 0x0720, 80);    // text: 160
    FarWrite8(MakeFarPointer(0x5000, 0), 1);               // plain memory: not counted
    OutPort8(0x3C8, 1);                                    // 1
    OutPort8(0x3C9, 2);                                    // 1
    (void)InPort8(0x3DA);
  });
  const host::VgaWriteCounts& c = m.vga().writeCounts();
  EXPECT_EQ(c.planarBytes - start.planarBytes, 1u + 2 + 300 + 80 + 80 + 80);
  EXPECT_EQ(c.textBytes - start.textBytes, 2u + 160);
  EXPECT_EQ(c.portBytes - start.portBytes, 2u);
}

}  // namespace
