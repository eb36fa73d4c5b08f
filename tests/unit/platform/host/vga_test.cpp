// The VGA as the program drives it through the seam.
#include <gtest/gtest.h>

#include "platform/host/machine.h"
#include "platform/host/vga.h"
#include "platform/pc.h"

namespace {

using host::Machine;

TEST(VgaDac, WriteSequenceAutoIncrementsAfterThreeComponents) {
  Machine m;
  m.Run([] {
    OutPort8(0x3C8, 20);
    for (uint8_t v : {40, 5, 5, 1, 2, 3, 63, 62}) OutPort8(0x3C9, v);  // 20, 21 and two of 22
  });
  EXPECT_EQ(m.vga().PeekDac(20).red, 40);
  EXPECT_EQ(m.vga().PeekDac(20).green, 5);
  EXPECT_EQ(m.vga().PeekDac(21).blue, 3);
  // The third entry is incomplete: the DAC keeps its old colour until blue comes.
  EXPECT_NE(m.vga().PeekDac(22).red, 63);
  EXPECT_EQ(m.vga().dacWriteIndex(), 22);
  m.Run([] { OutPort8(0x3C9, 0x7F); });  // only 6 bits are kept
  EXPECT_EQ(m.vga().PeekDac(22).red, 63);
  EXPECT_EQ(m.vga().PeekDac(22).green, 62);
  EXPECT_EQ(m.vga().PeekDac(22).blue, 63);
}

TEST(VgaDac, ReadSequenceReturnsComponentsAndAdvances) {
  Machine m;
  uint8_t got[6] = {};
  uint8_t state = 0;
  m.Run([&] {
    OutPort8(0x3C8, 7);
    for (uint8_t v : {1, 2, 3, 4, 5, 6}) OutPort8(0x3C9, v);
    OutPort8(0x3C7, 7);
    state = InPort8(0x3C7);
    for (uint8_t& g : got) g = InPort8(0x3C9);
  });
  EXPECT_EQ(state, 3);  // read mode
  for (int i = 0; i < 6; ++i) EXPECT_EQ(got[i], i + 1);
  EXPECT_EQ(m.vga().dacReadIndex(), 9);
}

TEST(VgaMemory, MapMaskSelectsPlanesAndReadsComePlaneZero) {
  Machine m;
  uint8_t read = 0;
  m.Run([&] {
    Registers r = ClearRegisters();
    r.ax = 0x000E;
    CallInterrupt(0x10, r);
    OutPort16(0x3C4, 0x0502);  // planes 0 and 2
    FarWrite8(MakeFarPointer(0xA000, 100), 0xAB);
    OutPort16(0x3C4, 0x0A02);  // planes 1 and 3
    FarFill8(MakeFarPointer(0xA000, 200), 0x5A, 4);
    read = FarRead8(MakeFarPointer(0xA000, 100));
  });
  EXPECT_EQ(m.vga().PeekPlane(0, 100), 0xAB);
  EXPECT_EQ(m.vga().PeekPlane(1, 100), 0x00);
  EXPECT_EQ(m.vga().PeekPlane(2, 100), 0xAB);
  EXPECT_EQ(m.vga().PeekPlane(3, 100), 0x00);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(m.vga().PeekPlane(p, 203), (p & 1) ? 0x5A : 0x00) << p;
  EXPECT_EQ(read, 0xAB);
}

// WaitRetrace as the display primitives write it.
void WaitRetrace() {
  while (!(InPort8(0x3DA) & 8)) {
  }
  while (InPort8(0x3DA) & 8) {
  }
}

TEST(VgaRetrace, PollingJumpsToTheEdgesAndRunsAtSeventyHertz) {
  Machine m;
  uint64_t ends[71] = {};
  int reads = 0;
  m.Run([&] {
    for (uint64_t& end : ends) {
      WaitRetrace();
      end = m.Now();
    }
    reads = 0;
    while (!(InPort8(0x3DA) & 8)) ++reads;
  });
  // Every return is at a retrace end: the status was set one line earlier.
  for (uint64_t end : ends) {
    EXPECT_FALSE(host::Vga::InRetrace(end));
    EXPECT_TRUE(host::Vga::InRetrace(end - 20));
  }
  // 70 frames take one second of virtual time (70.086 Hz).
  double seconds = double(ends[70] - ends[0]) / host::kPitHz;
  EXPECT_NEAR(seconds, 70 / 70.086, 0.0005);
  // Polling does not spin: a handful of reads per frame.
  EXPECT_LT(reads, 8);
}

TEST(VgaRetrace, WaitEnteredDuringRetraceReturnsWhenItEnds) {
  Machine m;
  uint64_t entered = 0, returned = 0;
  m.Run([&] {
    while (!(InPort8(0x3DA) & 8)) {
    }
    entered = m.Now();
    WaitRetrace();
    returned = m.Now();
  });
  EXPECT_TRUE(host::Vga::InRetrace(entered));
  EXPECT_LT(returned - entered, 100u);  // the pulse lasts about 76 ticks
  EXPECT_FALSE(host::Vga::InRetrace(returned));
}

TEST(VgaRender, FourHundredLinesAfterMode0EhAndRegister9Zero) {
  Machine m;
  m.Run([] {
    Registers r = ClearRegisters();
    r.ax = 0x000E;
    CallInterrupt(0x10, r);
    OutPort16(0x3D4, 0x0009);
    OutPort16(0x3C4, 0x0102);
    FarFill8(MakeFarPointer(0xA000, 399 * 80), 0xFF, 80);  // bottom row, colour 1
    OutPort8(0x3C8, 1);
    OutPort8(0x3C9, 63);
    OutPort8(0x3C9, 0);
    OutPort8(0x3C9, 0);
  });
  host::Frame f = m.RenderFrame();
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 400);
  EXPECT_EQ(f.pixels[399 * 640 + 5], 0xFF0000u);
  EXPECT_EQ(f.pixels[398 * 640 + 5], 0x000000u);
}

TEST(VgaRender, ModesAtTheirOwnResolution) {
  struct Case {
    uint8_t mode;
    int width, height;
  } cases[] = {{0x03, 720, 400}, {0x0D, 320, 200}, {0x0E, 640, 200}};
  for (const Case& c : cases) {
    Machine m;
    m.Run([&] {
      Registers r = ClearRegisters();
      r.ax = c.mode;
      CallInterrupt(0x10, r);
    });
    host::Frame f = m.RenderFrame();
    EXPECT_EQ(f.width, c.width) << int(c.mode);
    EXPECT_EQ(f.height, c.height) << int(c.mode);
  }
}

// Rendering into a frame that held another mode's picture gives what a fresh
// frame gets: its size and every pixel.
TEST(VgaRender, AReusedFrameShowsOnlyTheNewPicture) {
  Machine m;
  host::Frame reused;
  for (uint8_t mode : {0x03, 0x0E, 0x0D, 0x03, 0x0D}) {
    m.Run([&] {
      Registers r = ClearRegisters();
      r.ax = mode;
      CallInterrupt(0x10, r);
      OutPort8(0x3C4, 2);
      OutPort8(0x3C5, 0x0F);
      FarFill8(MakeFarPointer(0xA000, 0), static_cast<uint8_t>(0x5A + mode), 8000);
      FarFill8(MakeFarPointer(0xB800, 0), static_cast<uint8_t>(0x41 + mode), 4000);
    });
    m.RenderFrame(reused);
    host::Frame fresh = m.RenderFrame();
    EXPECT_EQ(reused.width, fresh.width) << int(mode);
    EXPECT_EQ(reused.height, fresh.height) << int(mode);
    EXPECT_TRUE(reused.pixels == fresh.pixels) << int(mode);
  }
}

TEST(VgaRender, ColourTwelveShowsThroughDacTwenty) {
  Machine m;
  m.Run([] {
    Registers r = ClearRegisters();
    r.ax = 0x000D;
    CallInterrupt(0x10, r);
    OutPort16(0x3C4, 0x0C02);  // planes 2 and 3: colour 12
    FarWrite8(MakeFarPointer(0xA000, 0), 0x80);
    OutPort8(0x3C8, 20);
    OutPort8(0x3C9, 40);
    OutPort8(0x3C9, 5);
    OutPort8(0x3C9, 5);
  });
  host::Frame f = m.RenderFrame();
  uint32_t expected = (((40 << 2) | (40 >> 4)) << 16) | (((5 << 2) | (5 >> 4)) << 8) | ((5 << 2) | (5 >> 4));
  EXPECT_EQ(f.pixels[0], expected);
  EXPECT_EQ(f.pixels[1], 0u);
}

// The VGA's indexed registers read back what was written: 5 sequencer,
// 9 graphics controller, 25 CRT controller and 21 attribute controller
// registers. An index past the last names no register: it reads as the
// floating bus (FFh) and a write there changes nothing.
TEST(VgaRegisters, IndexedRegistersReadBackAndAnIndexPastTheLastNamesNone) {
  struct Controller {
    const char* name;
    uint16_t indexPort, dataPort;
    uint8_t count;
  } controllers[] = {
      {"sequencer", 0x3C4, 0x3C5, 5},
      {"graphics controller", 0x3CE, 0x3CF, 9},
      {"CRT controller", 0x3D4, 0x3D5, 25},
  };
  auto value = [](uint8_t index) { return static_cast<uint8_t>(0x31 + 3 * index); };
  Machine m;
  m.Run([&] {
    OutPort8(0x3D4, 0x11);  // unprotect CRTC registers 0..7 first
    OutPort8(0x3D5, 0x0E);
    for (const Controller& c : controllers)
      for (uint8_t i = 0; i < c.count; ++i) {
        OutPort8(c.indexPort, i);
        OutPort8(c.dataPort, i == 0x11 ? 0x0E : value(i));
      }
    OutPort8(0x3C8, 0);  // DAC entry 0, which nothing below should touch
    for (uint8_t v : {0x21, 0x22, 0x23}) OutPort8(0x3C9, v);
    InPort8(0x3DA);
    OutPort8(0x3C0, 0x30);  // attribute index 10h, which nothing below should touch either
    for (const Controller& c : controllers) {
      OutPort8(0x3D4, 0x0C);
      OutPort8(0x3CE, 0x04);
      OutPort8(c.indexPort, c.count);
      EXPECT_EQ(InPort8(c.indexPort), c.count) << c.name;
      OutPort8(c.dataPort, 0xEE);
      EXPECT_EQ(InPort8(c.dataPort), 0xFF) << c.name << " past its last register";
      if (c.indexPort != 0x3D4) {
        EXPECT_EQ(InPort8(0x3D4), 0x0C) << c.name;
      }
      if (c.indexPort != 0x3CE) {
        EXPECT_EQ(InPort8(0x3CE), 0x04) << c.name;
      }
      EXPECT_EQ(InPort8(0x3C0), 0x30) << c.name;
    }
    for (const Controller& c : controllers)
      for (uint8_t i = 0; i < c.count; ++i) {
        OutPort8(c.indexPort, i);
        EXPECT_EQ(InPort8(c.indexPort), i) << c.name;
        EXPECT_EQ(InPort8(c.dataPort), i == 0x11 ? 0x0E : value(i)) << c.name << " register " << int(i);
      }

    // The attribute controller: one port for index and data, a flip-flop
    // that reading 3DAh resets, bit 5 of the index the palette address
    // source. Reads come through 3C1h.
    InPort8(0x3DA);
    for (uint8_t i = 0; i < 21; ++i) {
      OutPort8(0x3C0, i);
      OutPort8(0x3C0, value(i));
    }
    OutPort8(0x3C0, 0x15);  // past the last register
    OutPort8(0x3C0, 0xEE);
    EXPECT_EQ(InPort8(0x3C1), 0xFF);
    for (uint8_t i = 0; i < 21; ++i) {
      uint8_t index = static_cast<uint8_t>(i | 0x20);  // with the screen on
      OutPort8(0x3C0, index);
      EXPECT_EQ(InPort8(0x3C0), index);
      EXPECT_EQ(InPort8(0x3C1), value(i)) << "attribute register " << int(i);
      InPort8(0x3DA);
    }
    OutPort8(0x3C7, 0);
    for (uint8_t v : {0x21, 0x22, 0x23}) EXPECT_EQ(InPort8(0x3C9), v);
  });
}

}  // namespace
