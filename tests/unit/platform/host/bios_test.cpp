// Video BIOS font, keyboard BIOS and the mouse driver.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/machine.h"
#include "platform/host/mouse.h"
#include "platform/pc.h"

namespace {

using host::Machine;

// What the power-on self test leaves for a program, as a PC's BIOS documents
// it: the video ROM at C000:0000 (signature 55h AAh, then its size, 40h
// blocks of 512 bytes), every interrupt vector pointing at a handler (the
// BIOS's dummy IRET for those it does not serve; DOS and the mouse driver
// are loaded in RAM), and the data area in mode 03h: the mode at 0040:0049,
// 80 columns at 0040:004A, the colour CRTC's port 3D4h at 0040:0063.
TEST(PowerOn, RomVectorsAndDataAreaAsTheBiosLeavesThem) {
  Machine m;
  m.Run([] {
    EXPECT_EQ(FarRead8(MakeFarPointer(0xC000, 0)), 0x55);
    EXPECT_EQ(FarRead8(MakeFarPointer(0xC000, 1)), 0xAA);
    EXPECT_EQ(FarRead8(MakeFarPointer(0xC000, 2)), 0x40);
    for (int n = 0; n < 256; n++) {
      if (n == 0x21 || n == 0x33) continue;
      const uint16_t at = static_cast<uint16_t>(n * 4);
      FarPointer handler = MakeFarPointer(FarRead16(MakeFarPointer(0, at + 2)), FarRead16(MakeFarPointer(0, at)));
      EXPECT_EQ(FarRead8(handler), 0xCF) << "vector " << n;  // IRET
    }
    EXPECT_EQ(FarRead8(MakeFarPointer(0x40, 0x49)), 0x03);
    EXPECT_EQ(FarRead16(MakeFarPointer(0x40, 0x4A)), 80);
    EXPECT_EQ(FarRead16(MakeFarPointer(0x40, 0x63)), 0x3D4);
  });
}

TEST(RomFont, Int10h1130hGivesTheCodePage437Font) {
  Machine m;
  uint8_t font[256 * 16] = {};
  uint16_t cx = 0;
  uint8_t rows = 0;
  FarPointer others[2];
  m.Run([&] {
    Registers r = ClearRegisters();
    r.ax = 0x1130;
    r.bx = 0x0600;
    CallInterrupt(0x10, r);
    cx = r.cx;
    rows = LowByte(r.dx);
    FarToNear(font, MakeFarPointer(r.es, r.bp), sizeof font);
    for (int i = 0; i < 2; ++i) {
      Registers o = ClearRegisters();
      o.ax = 0x1130;
      o.bx = static_cast<uint16_t>((2 + i) << 8);
      o.es = 0x1111;
      o.bp = 0x2222;
      CallInterrupt(0x10, o);
      others[i] = MakeFarPointer(o.es, o.bp);
    }
  });
  EXPECT_EQ(cx, 16);
  EXPECT_EQ(rows, 24);  // DL: the rows on screen less one
  // Only the 8x16 font is in this ROM: the 8x14 (BH 02h) and 8x8 (BH 03h)
  // fonts come back as a null pointer, never as bytes that are no font.
  for (FarPointer p : others) {
    EXPECT_EQ(p.segment, 0);
    EXPECT_EQ(p.offset, 0);
  }
  const uint8_t* block = &font[219 * 16];  // full block
  for (int row = 0; row < 16; ++row) EXPECT_EQ(block[row], 0xFF) << row;
  const uint8_t* upper = &font[223 * 16];  // upper half block
  EXPECT_EQ(upper[0], 0xFF);
  EXPECT_EQ(upper[15], 0x00);
  // 225, the sharp s: a closed top, a stem on the left, nothing at the edges.
  const uint8_t* s = &font[225 * 16];
  int stemRows = 0, lit = 0;
  for (int row = 0; row < 16; ++row) {
    if (s[row] & 0xC0) ++stemRows;
    lit += __builtin_popcount(s[row]);
  }
  EXPECT_GE(stemRows, 6);
  EXPECT_GT(lit, 15);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(s[15], 0);
  // 200 (bottom-left double corner) reaches the top edge and the right edge.
  const uint8_t* corner = &font[200 * 16];
  EXPECT_NE(corner[0], 0);
  EXPECT_NE(corner[15], 0xFF);
  bool rightEdge = false;
  for (int row = 0; row < 16; ++row) rightEdge |= (corner[row] & 0x01) != 0;
  EXPECT_TRUE(rightEdge);
}

Registers VideoCall(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0) {
  Registers r = ClearRegisters();
  r.ax = ax;
  r.bx = bx;
  r.dx = dx;
  CallInterrupt(0x10, r);
  return r;
}

// Int 10h 02h/03h keep a cursor position per page in the BIOS data area
// (40:50h, a word a page: column, then row) and 03h hands back the cursor
// shape word at 40:60h; 0Fh gives the columns in AH, the mode in AL and
// the active page in BH.
TEST(VideoBios, CursorPerPageAndTheCurrentMode) {
  Machine m;
  m.Run([] {
    VideoCall(0x0003);
    for (uint8_t page = 0; page < 8; ++page)
      VideoCall(0x0200, static_cast<uint16_t>(page << 8), static_cast<uint16_t>(((page + 2) << 8) | (10 + page)));
    FarWrite16(MakeFarPointer(0x40, 0x60), 0x0B0C);
    for (uint8_t page = 0; page < 8; ++page) {
      uint16_t position = static_cast<uint16_t>(((page + 2) << 8) | (10 + page));
      EXPECT_EQ(FarRead16(MakeFarPointer(0x40, static_cast<uint16_t>(0x50 + 2 * page))), position) << int(page);
      Registers r = VideoCall(0x0300, static_cast<uint16_t>(page << 8));
      EXPECT_EQ(r.dx, position) << "page " << int(page);
      EXPECT_EQ(r.cx, 0x0B0C) << "page " << int(page);
    }
    struct Case {
      uint8_t mode;
      uint16_t ax;  // after 0Fh
    } cases[] = {{0x03, 0x5003}, {0x0D, 0x280D}, {0x0E, 0x500E}};
    for (const Case& c : cases) {
      VideoCall(c.mode);
      Registers r = VideoCall(0x0F00, 0x1234);
      EXPECT_EQ(r.ax, c.ax) << "mode " << int(c.mode);
      EXPECT_EQ(r.bx, 0x0034) << "mode " << int(c.mode);
    }
  });
}

// Teletype output (int 10h 0Eh): a backspace stops at the left edge, a
// character in the last column moves the cursor to the next line's start.
TEST(VideoBios, TeletypeBackspaceAndLineWrap) {
  Machine m;
  Registers at[3];
  m.Run([&] {
    VideoCall(0x0003);
    VideoCall(0x0200, 0, 0x0400);  // row 4, column 0
    for (uint8_t c : {'A', 'B'}) VideoCall(0x0E00 | c);
    VideoCall(0x0E08);
    at[0] = VideoCall(0x0300);
    for (int i = 0; i < 3; ++i) VideoCall(0x0E08);
    at[1] = VideoCall(0x0300);
    VideoCall(0x0200, 0, 0x0A4E);  // row 10, column 78
    for (uint8_t c : {'x', 'y', 'z'}) VideoCall(0x0E00 | c);
    at[2] = VideoCall(0x0300);
  });
  EXPECT_EQ(at[0].dx, 0x0401);
  EXPECT_EQ(at[1].dx, 0x0400);
  EXPECT_EQ(at[2].dx, 0x0B01);
  const uint8_t* screen = m.vga().textMemory();
  EXPECT_EQ(screen[(4 * 80 + 0) * 2], 'A');
  EXPECT_EQ(screen[(10 * 80 + 78) * 2], 'x');
  EXPECT_EQ(screen[(10 * 80 + 79) * 2], 'y');
  EXPECT_EQ(screen[(11 * 80 + 0) * 2], 'z');
  EXPECT_EQ(m.vga().cursorOffset(), 11 * 80 + 1);
}

TEST(KeyboardBios, BufferPeekReadAndFlush) {
  Machine m;
  m.PressKey(0x50, 0x32);  // keypad 2 with NumLock
  m.PressKey(0x1C, 0x0D);
  m.Run([] {
    Registers r = ClearRegisters();
    r.ax = 0x0100;
    CallInterrupt(0x16, r);
    EXPECT_FALSE(r.flags & ZeroFlag);
    EXPECT_EQ(r.ax, 0x5032);
    r = ClearRegisters();
    CallInterrupt(0x16, r);
    EXPECT_EQ(r.ax, 0x5032);
    r = ClearRegisters();
    r.ax = 0x0C06;
    r.dx = 0x00FF;
    CallInterrupt(0x21, r);  // flush, then direct input finds nothing
    EXPECT_TRUE(r.flags & ZeroFlag);
    r = ClearRegisters();
    r.ax = 0x0100;
    CallInterrupt(0x16, r);
    EXPECT_TRUE(r.flags & ZeroFlag);
  });
}

TEST(KeyboardBios, HoldsFifteenKeys) {
  Machine m;
  for (int i = 0; i < 20; ++i) m.PressKey(0x1E, static_cast<uint8_t>('a' + i));
  int count = 0;
  m.Run([&] {
    for (;;) {
      Registers r = ClearRegisters();
      r.ax = 0x0100;
      CallInterrupt(0x16, r);
      if (r.flags & ZeroFlag) break;
      r.ax = 0;
      CallInterrupt(0x16, r);
      ++count;
    }
  });
  EXPECT_EQ(count, 15);
}

TEST(KeyboardBios, PollingWithoutKeyJumpsToTheNextEvent) {
  Machine m;
  m.ScheduleFrontEnd(host::kPitHz * 3, [&] { m.PressKey(0x01, 0x1B); });
  int polls = 0;
  m.Run([&] {
    for (;;) {
      Registers r = ClearRegisters();
      r.ax = 0x0100;
      CallInterrupt(0x16, r);
      ++polls;
      if (!(r.flags & ZeroFlag)) break;
    }
  });
  EXPECT_GE(m.Now(), host::kPitHz * 3);
  EXPECT_LT(polls, 3 * (70 * 2 + 19) * 2 + 10);  // about two calls per event
}

TEST(KeyboardBios, ReadKeyWaitsForTheFrontEnd) {
  Machine m;
  m.ScheduleFrontEnd(host::kPitHz / 2, [&] { m.PressKey(0x01, 0x1B); });
  uint16_t key = 0;
  m.Run([&] {
    Registers r = ClearRegisters();
    CallInterrupt(0x16, r);
    key = r.ax;
  });
  EXPECT_EQ(key, 0x011B);
  EXPECT_GE(m.Now(), host::kPitHz / 2);
}

Registers Mouse(uint16_t ax, uint16_t cx = 0, uint16_t dx = 0) {
  Registers r = ClearRegisters();
  r.ax = ax;
  r.cx = cx;
  r.dx = dx;
  CallInterrupt(0x33, r);
  return r;
}

TEST(MouseDriver, ResetVersionRangesAndHideCounter) {
  Machine m;
  m.Run([&] {
    Registers reset = Mouse(0x0000);
    EXPECT_EQ(reset.ax, 0xFFFF);
    EXPECT_EQ(HighByte(Mouse(0x0024).bx), 8);
    EXPECT_EQ(m.mouse().hideCounter(), -1);  // reset leaves it hidden once
    Mouse(0x0001);
    Mouse(0x0001);  // shows beyond visible have no effect
    EXPECT_EQ(m.mouse().hideCounter(), 0);
    Mouse(0x0002);
    EXPECT_EQ(m.mouse().hideCounter(), -1);
    Mouse(0x0028, 0x12);
    Mouse(0x0008, 80, 300);
    Mouse(0x0004, 700, 20);
    Registers state = Mouse(0x0003);
    EXPECT_EQ(state.cx, 639);
    EXPECT_EQ(state.dx, 80);
    Mouse(0x0007, 500, 200);  // the driver takes the pair in either order
    EXPECT_EQ(Mouse(0x0003).cx, 500);  // and moves the pointer into the range at once
    Mouse(0x0004, 100, 20);
    EXPECT_EQ(Mouse(0x0003).cx, 200);
  });
  m.MoveMouse(100, 479);
  m.SetMouseButtons(true, true);
  m.Run([] {
    Registers state = Mouse(0x0003);
    EXPECT_EQ(state.dx, 300);
    EXPECT_EQ(state.bx, 3);
  });
}

// What the program's status calls (0003h) report while the front end
// presses and releases buttons between them: a press shorter than the time
// between two calls is still reported down once, then up.
TEST(MouseDriver, EveryPressReachesTheNextStatusCall) {
  struct Case {
    const char* name;
    // L/R: left/right down, l/r: up, digit: a status call and the buttons
    // (BX) it must report.
    const char* steps;
  };
  const Case cases[] = {
      {"nothing pressed", "00"},
      {"a tap between two calls", "0Ll10"},
      {"two taps between two calls", "LlLl10"},
      {"held across calls, then released", "L11l0"},
      {"a right tap while the left is held", "L1Rr31l0"},
      {"both tapped", "LRlr30"},
  };
  for (const Case& c : cases) {
    Machine m;
    bool left = false, right = false;
    std::string seen, expected;
    for (const char* s = c.steps; *s; ++s) {
      switch (*s) {
        case 'L': case 'l': left = *s == 'L'; m.SetMouseButtons(left, right); break;
        case 'R': case 'r': right = *s == 'R'; m.SetMouseButtons(left, right); break;
        default:
          expected += *s;
          m.Run([&] { seen += static_cast<char>('0' + Mouse(0x0003).bx); });
      }
    }
    EXPECT_EQ(seen, expected) << c.name;
  }
}

TEST(MouseDriver, OldVersionAndAbsentDriver) {
  host::MachineConfig old;
  old.mouseMajorVersion = 6;
  Machine m(old);
  m.Run([] { EXPECT_EQ(HighByte(Mouse(0x0024).bx), 6); });

  host::MachineConfig none;
  none.mousePresent = false;
  Machine n(none);
  n.Run([] {
    EXPECT_EQ(Mouse(0x0000).ax, 0);  // the vector points at an IRET
  });
}

TEST(MouseDriver, PointerDrawnOnlyWhileShown) {
  Machine m;
  m.Run([] {
    Registers r = ClearRegisters();
    r.ax = 0x000E;
    CallInterrupt(0x10, r);
    OutPort16(0x3D4, 0x0009);
    Mouse(0x0000);
    Mouse(0x0028, 0x12);
    Mouse(0x0004, 100, 300);
  });
  host::Frame hidden = m.RenderFrame();
  m.Run([] { Mouse(0x0001); });
  host::Frame shown = m.RenderFrame();
  EXPECT_EQ(hidden.pixels[301 * 640 + 100], 0u);
  EXPECT_NE(shown.pixels[302 * 640 + 101], 0u);  // inside the arrow
  EXPECT_EQ(shown.pixels[299 * 640 + 100], 0u);  // above its tip
}

}  // namespace
