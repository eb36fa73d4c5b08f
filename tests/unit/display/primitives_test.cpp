// Display primitives as the VGA sees them.
#include "display/primitives.h"

#include <gtest/gtest.h>

#include "platform/host/machine.h"
#include "platform/host/vga.h"
#include "platform/pc.h"

namespace {

// The colour is set through the table but read back by plain register number, so a wrong table
// entry fails here even when the port writes work.
TEST(Primitives, ColourGoesToTheDacRegisterOfItsTable) {
  host::Machine machine;
  uint8_t red = 0, green = 0, blue = 0;
  machine.Run([&] {
    SetVideoMode(0x0E);
    // Mode 0Eh shows each of its 200 lines twice. A maximum scan line of 0 shows each row once,
    // which gives the 400 rows of 80 bytes expected below.
    SetMaxScanLine(0);
    SetDacColour(ColourDacIndex[12], 40, 5, 5);
    GetDacColour(20, red, green, blue);
    // A pixel of colour 12: planes 2 and 3.
    SetMapMask(0x0C);
    // Bit 7 is the leftmost pixel of a byte, so 0x80 colours pixel 0 and leaves pixel 1 at colour
    // 0.
    FarWrite8(MakeFarPointer(VideoSegment, 0), 0x80);
  });
  EXPECT_EQ(ColourDacIndex[12], 20);
  EXPECT_EQ(red, 40);
  EXPECT_EQ(green, 5);
  EXPECT_EQ(blue, 5);
  host::DacColour dac = machine.vga().PeekDac(20);
  EXPECT_EQ(dac.red, 40);
  EXPECT_EQ(dac.green, 5);
  EXPECT_EQ(dac.blue, 5);
  host::Frame frame = machine.RenderFrame();
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 400);
  uint32_t pixel = frame.pixels[0];
  // A six-bit level becomes about four times as much in eight bits: 40 gives about 160 and 5 about
  // 20, so both bounds leave room for rounding.
  EXPECT_GT((pixel >> 16) & 0xFF, 150u);  // 40 of 63
  EXPECT_LT((pixel >> 8) & 0xFF, 30u);
  EXPECT_EQ(frame.pixels[1], frame.pixels[640 * 399]);  // untouched pixels keep colour 0
}

TEST(Primitives, DacWritesAndReadsRunThroughTheIndexes) {
  host::Machine machine;
  uint8_t got[6] = {};
  machine.Run([&] {
    SetDacColour(7, 1, 2, 3);
    SetDacColour(8, 4, 5, 6);
    // The order matters for the index check below: with register 7 read last the read index ends
    // at 8, while the other order would leave it at 9.
    GetDacColour(8, got[3], got[4], got[5]);
    GetDacColour(7, got[0], got[1], got[2]);
  });
  for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], i + 1) << i;
  // After three reads of register 7 the read index has moved on to 8.
  EXPECT_EQ(machine.vga().dacReadIndex(), 8);
  EXPECT_EQ(machine.vga().dacWriteIndex(), 9);
}

TEST(Primitives, MapMaskChoosesThePlanesAndReadsReturnPlaneZero) {
  host::Machine machine;
  uint8_t readBack = 0;
  machine.Run([&] {
    SetVideoMode(0x0E);
    SetMapMask(0x05);
    FarWrite8(MakeFarPointer(VideoSegment, 100), 0x3C);
    SetMapMask(0x02);
    FarWrite8(MakeFarPointer(VideoSegment, 100), 0xC3);
    // The map mask governs writes alone. With plane 1 selected for writing, the read still gives
    // plane 0's 0x3C, not the 0xC3 just written.
    readBack = FarRead8(MakeFarPointer(VideoSegment, 100));
  });
  EXPECT_EQ(machine.vga().PeekPlane(0, 100), 0x3C);
  EXPECT_EQ(machine.vga().PeekPlane(1, 100), 0xC3);
  EXPECT_EQ(machine.vga().PeekPlane(2, 100), 0x3C);
  EXPECT_EQ(machine.vga().PeekPlane(3, 100), 0x00);
  EXPECT_EQ(readBack, 0x3C);
  EXPECT_EQ(machine.vga().PeekSequencer(2) & 0x0F, 0x02);
}

TEST(Primitives, FourHundredLinesAfterScanLineZero) {
  host::Machine machine;
  machine.Run([&] {
    SetVideoMode(0x0E);
    SetMaxScanLine(0);
    SetMapMask(0x0F);
    FarFill8(MakeFarPointer(VideoSegment, 399 * 80), 0xFF, 80);
  });
  EXPECT_EQ(machine.vga().PeekCrtc(9), 0);
  host::Frame frame = machine.RenderFrame();
  ASSERT_EQ(frame.height, 400);
  EXPECT_NE(frame.pixels[399 * 640], frame.pixels[398 * 640]);
  EXPECT_EQ(frame.pixels[399 * 640], frame.pixels[399 * 640 + 639]);
}

TEST(Primitives, WaitRetraceEnteredDuringARetraceReturnsWhenItEnds) {
  host::Machine machine;
  uint64_t entered = 0, left = 0, afterWhole = 0;
  machine.Run([&] {
    // Bit 3 of port 3DAh is set during vertical retrace, so the loop ends with the machine inside
    // one.
    while (!(InPort8(0x3DA) & 0x08)) {
    }
    entered = machine.Now();
    WaitRetrace();
    left = machine.Now();
    WaitRetrace();
    afterWhole = machine.Now();
  });
  ASSERT_TRUE(host::Vga::InRetrace(entered));
  EXPECT_FALSE(host::Vga::InRetrace(left));
  // The first call waits out just the rest of the running retrace, which stays within one frame
  // number; the second takes the machine into the next frame.
  EXPECT_EQ(host::Vga::FrameNumber(left), host::Vga::FrameNumber(entered));
  EXPECT_EQ(host::Vga::FrameNumber(afterWhole), host::Vga::FrameNumber(left) + 1);
}

TEST(Primitives, RomFontCopyLeavesGlyph255Blank) {
  host::Machine machine;
  for (int i = 0; i < 4096; ++i) FontBuffer[i] = 0;
  machine.Run([] { LoadRomFont(); });
  for (int r = 0; r < 16; ++r) EXPECT_EQ(FontBuffer[255 * 16 + r], 0) << r;
  // Glyphs 0 to 254 are the video BIOS's 8x16 font byte for byte, and glyph
  // 255 is not copied even where the buffer held something.
  for (int i = 0; i < 4096; ++i) FontBuffer[i] = 0x5A;
  int differing = 0;
  machine.Run([&] {
    LoadRomFont();
    Registers regs = ClearRegisters();
    // Int 10h function 1130h with BH = 6 returns the address of the ROM's 8x16 font in ES:BP,
    // which gives the copy something independent to be compared with.
    regs.ax = 0x1130;
    regs.bx = 0x0600;
    CallInterrupt(0x10, regs);
    for (uint16_t i = 0; i < 255 * 16; ++i) {
      differing += FarRead8(MakeFarPointer(regs.es, (uint16_t)(regs.bp + i))) != FontBuffer[i];
    }
  });
  EXPECT_EQ(differing, 0);
  for (int r = 0; r < 16; ++r) EXPECT_EQ(FontBuffer[255 * 16 + r], 0x5A) << r;
  int inkA = 0, ink219 = 0;
  for (int r = 0; r < 16; ++r) {
    inkA += FontBuffer['A' * 16 + r] != 0;
    ink219 += FontBuffer[219 * 16 + r] == 0xFF;  // the full block
  }
  EXPECT_GT(inkA, 5);
  EXPECT_EQ(ink219, 16);
}

// The primitives that disable interrupts around their port or memory
// accesses enable them afterwards, whatever the flag was before.
TEST(Primitives, InterruptsAreEnabledAfterwards) {
  host::Machine machine;
  struct Call {
    const char* name;
    void (*call)();
  };
  const Call calls[] = {
      {"SetMapMask", [] { SetMapMask(1); }},
      {"SetDacColour", [] { SetDacColour(2, 1, 2, 3); }},
      {"GetDacColour", [] { uint8_t r, g, b; GetDacColour(2, r, g, b); }},
      {"LoadRomFont", [] { LoadRomFont(); }},
  };
  for (const Call& call : calls) {
    bool enabled = false;
    machine.Run([&] {
      // Disabled anew before each call, so an enabled flag afterwards can come only from the call
      // under test.
      DisableInterrupts();
      call.call();
      enabled = machine.interruptsEnabled();
    });
    EXPECT_TRUE(enabled) << call.name;
  }
}

TEST(Primitives, TextCursorAndModeThroughTheBios) {
  host::Machine machine;
  machine.Run([] {
    SetVideoMode(0x0D);
    SetVideoMode(0x03);
    // The row comes first: 23, 0 is cell 23 * 80 = 1840, while swapped arguments would give 23.
    SetTextCursor(23, 0);
  });
  EXPECT_EQ(machine.vga().mode(), 0x03);
  EXPECT_EQ(machine.vga().cursorOffset(), 23 * 80);
  EXPECT_EQ(LastVideoMode, 0x03);
}

}  // namespace
