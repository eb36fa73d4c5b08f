// What the monitor shows in text mode 03h, and what the mode sets leave.
#include <gtest/gtest.h>

#include "platform/host/machine.h"
#include "platform/host/memory.h"
#include "platform/host/vga.h"
#include "platform/pc.h"

namespace {

using host::Machine;

uint32_t Rgb(int r, int g, int b) {
  auto e = [](int c) { return static_cast<uint32_t>((c << 2) | (c >> 4)); };
  return e(r) << 16 | e(g) << 8 | e(b);
}

void SetMode(uint8_t mode) {
  Registers r = ClearRegisters();
  r.ax = mode;
  CallInterrupt(0x10, r);
}

// Runs until the cursor's blink phase is on (8 frames on, 8 off).
void WaitForCursorPhase(Machine& m) {
  m.Run([&] {
    while ((host::Vga::FrameNumber(m.Now()) / 8) % 2 != 0) InPort8(0x3DA);
  });
}

TEST(TextMode, CellsAttributesNinthDotAndCursor) {
  Machine m;
  m.Run([] {
    SetMode(0x03);
    FarWrite16(MakeFarPointer(0xB800, 0), 0x06DB);      // full block, brown on black
    FarWrite16(MakeFarPointer(0xB800, 2), 0x1FC4);      // line-drawing dash, white on blue
    FarWrite16(MakeFarPointer(0xB800, 6), 0x0F41);      // 'A'
    Registers r = ClearRegisters();
    r.ax = 0x0200;
    r.dx = 0x0105;  // row 1, column 5
    CallInterrupt(0x10, r);
  });
  WaitForCursorPhase(m);
  host::Frame f = m.RenderFrame();
  ASSERT_EQ(f.width, 720);
  ASSERT_EQ(f.height, 400);
  auto at = [&](int x, int y) { return f.pixels[static_cast<size_t>(y) * 720 + x]; };
  // Colour 6 is shown by DAC 14h: brown.
  EXPECT_EQ(at(0, 5), Rgb(0x2A, 0x15, 0x00));
  EXPECT_EQ(at(8, 5), Rgb(0x2A, 0x15, 0x00));  // the ninth dot repeats the eighth for DBh
  // The dash of C4h runs through the ninth dot into the next cell.
  int dashRow = -1;
  for (int y = 0; y < 16; ++y)
    if (at(9 + 4, y) == Rgb(0x3F, 0x3F, 0x3F)) dashRow = y;
  ASSERT_GE(dashRow, 0);
  EXPECT_EQ(at(9 + 8, dashRow), Rgb(0x3F, 0x3F, 0x3F));
  EXPECT_EQ(at(9 + 8, 0), Rgb(0x00, 0x00, 0x2A));  // blue background
  // 'A' is not a line-drawing character: its ninth dot is background.
  for (int y = 0; y < 16; ++y) EXPECT_EQ(at(27 + 8, y), 0u) << y;
  // The cursor: lines 13 and 14 of the cell at row 1, column 5, light grey.
  EXPECT_EQ(at(5 * 9 + 3, 16 + 13), Rgb(0x2A, 0x2A, 0x2A));
  EXPECT_EQ(at(5 * 9 + 3, 16 + 14), Rgb(0x2A, 0x2A, 0x2A));
  EXPECT_EQ(at(5 * 9 + 3, 16 + 12), 0u);
}

TEST(TextMode, ModeSetsClearTheScreenAndLoadTheDefaultPalette) {
  Machine m;
  m.Run([] {
    SetMode(0x0E);
    OutPort16(0x3C4, 0x0F02);
    FarFill8(MakeFarPointer(0xA000, 0), 0xFF, 32000);
    OutPort8(0x3C8, 3);
    OutPort8(0x3C9, 1);
    OutPort8(0x3C9, 1);
    OutPort8(0x3C9, 1);
    SetMode(0x0D);
  });
  EXPECT_EQ(m.vga().PeekPlane(2, 100), 0);
  EXPECT_EQ(m.vga().PeekCrtc(9), 0xC0);
  EXPECT_EQ(m.vga().mapMask(), 0x0F);
  struct Dac {
    int index, r, g, b;
  } defaults[] = {{3, 0, 0x2A, 0x2A}, {6, 0x2A, 0x15, 0}, {16, 0x15, 0x15, 0x15},
                  {23, 0x3F, 0x3F, 0x3F}, {14, 0x2A, 0x15, 0}, {38, 0x2A, 0x15, 0}};
  for (const Dac& d : defaults) {
    host::DacColour c = m.vga().PeekDac(static_cast<uint8_t>(d.index));
    EXPECT_EQ(c.red, d.r) << d.index;
    EXPECT_EQ(c.green, d.g) << d.index;
    EXPECT_EQ(c.blue, d.b) << d.index;
  }
  m.Run([] { SetMode(0x03); });
  EXPECT_EQ(m.vga().textMemory()[0], 0x20);
  EXPECT_EQ(m.vga().textMemory()[1], 0x07);
  host::DacColour brown = m.vga().PeekDac(0x14);  // the EGA table: rgbRGB
  EXPECT_EQ(brown.red, 0x2A);
  EXPECT_EQ(brown.green, 0x15);
  EXPECT_EQ(m.vga().PeekDac(0x3F).blue, 0x3F);
  EXPECT_EQ(m.memory().Peek(0x449), 0x03);
}

TEST(TextMode, BiosKeepsMemoryWhenBitSevenIsSet) {
  Machine m;
  m.Run([] {
    FarWrite8(MakeFarPointer(0xB800, 0), 'Q');
    SetMode(0x83);
  });
  EXPECT_EQ(m.vga().textMemory()[0], 'Q');
}

}  // namespace
