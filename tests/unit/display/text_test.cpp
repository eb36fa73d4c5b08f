// Glyph drawing and the page-turn band moves, byte by byte.
#include "display/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "display/primitives.h"
#include "platform/host/machine.h"
#include "platform/host/vga.h"
#include "platform/pc.h"
#include "shell/dos_services.h"
#include "shell/program.h"

namespace {

// A test glyph with 16 distinct rows, in place of character ch.
void SetTestGlyph(uint8_t ch) {
  // Rows 0 to 14 become 0x11, 0x22 and so on up to 0xFF. Row 15 would be 0x110 - 1 = 0x10F, which
  // the cast cuts to 0x0F, still unlike the others.
  for (int r = 0; r < 16; ++r) FontBuffer[ch * 16 + r] = static_cast<uint8_t>(0x11 * (r + 1) - (r == 15 ? 1 : 0));
}
uint8_t GlyphRow(uint8_t ch, int r) { return FontBuffer[ch * 16 + r]; }

std::vector<uint8_t> ReadBuffer(uint16_t segment, uint16_t bytes) {
  std::vector<uint8_t> data(bytes);
  FarToNear(data.data(), MakeFarPointer(segment, 0), bytes);
  return data;
}

// A BackBuffer full of a pattern no two neighbouring bytes share.
void FillBackBufferWithPattern() {
  std::vector<uint8_t> pattern(BackBufferBytes);
  // Neighbours differ by 31, or by 32 across a row end, so a move that is off by a byte shows.
  // Pattern() repeats this formula and must change with it.
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 31 + i / 80 + 1);
  NearToFar(MakeFarPointer(BackBuffer, 0), pattern.data(), BackBufferBytes);
}

uint8_t Pattern(int row, int column) {
  // The index is linear, so column may run past 79: Pattern(0, 6400) is the same byte as
  // Pattern(80, 0). The loops below use this to pass whole offsets.
  size_t i = static_cast<size_t>(row * 80 + column);
  return static_cast<uint8_t>(i * 31 + i / 80 + 1);
}

TEST(Glyphs, NormalCellIsFifteenFontRowsAndLeavesTheSixteenthRow) {
  host::Machine machine;
  machine.Run([&] {
    SetTestGlyph('G');
    uint16_t buffer = AllocateBlock(32000, StopPlace(UnitShell, 0));
    FarFill8(MakeFarPointer(buffer, 0), 0xAA, 32000);
    DrawGlyph(5, 100, 'G', 1, 80, buffer);
    std::vector<uint8_t> data = ReadBuffer(buffer, 32000);
    for (int r = 0; r < 15; ++r) EXPECT_EQ(data[(100 + r) * 80 + 5], GlyphRow('G', r)) << r;
    // Row 115 would be the cell's sixteenth; the fill value there shows that font row 15 is not
    // drawn.
    EXPECT_EQ(data[115 * 80 + 5], 0xAA);
    EXPECT_EQ(data[99 * 80 + 5], 0xAA);
    EXPECT_EQ(data[100 * 80 + 4], 0xAA);
    EXPECT_EQ(data[100 * 80 + 6], 0xAA);
  });
}

TEST(Glyphs, TallCellStretchesFontRowNine) {
  host::Machine machine;
  machine.Run([&] {
    SetTestGlyph('T');
    uint16_t buffer = AllocateBlock(32000, StopPlace(UnitShell, 0));
    FarFill8(MakeFarPointer(buffer, 0), 0xAA, 32000);
    DrawTallGlyph('T', 7, 200, 1, 80, buffer);
    std::vector<uint8_t> data = ReadBuffer(buffer, 32000);
    for (int r = 0; r < 25; ++r) {
      // Cell rows 0 to 8 take the same font row, rows 9 to 19 repeat font row 9 eleven times, and
      // rows 20 to 24 take font rows 10 to 14: 9 + 11 + 5 = 25.
      int fontRow = r <= 8 ? r : r <= 19 ? 9 : r - 10;
      EXPECT_EQ(data[(200 + r) * 80 + 7], GlyphRow('T', fontRow)) << "cell row " << r;
    }
    EXPECT_EQ(data[225 * 80 + 7], 0xAA);
    EXPECT_EQ(data[199 * 80 + 7], 0xAA);
  });
}

TEST(Glyphs, OffsetsAreSixteenBitWithoutClipping) {
  host::Machine machine;
  machine.Run([&] {
    SetTestGlyph('W');
    uint16_t buffer = AllocateBlock(0xFFF0, StopPlace(UnitShell, 0));
    FarFill8(MakeFarPointer(buffer, 0), 0, 0xFFF0);
    // Column 80 on an 80-byte surface: the left edge of the next row.
    DrawGlyph(80, 10, 'W', 1, 80, buffer);
    EXPECT_EQ(FarRead8(MakeFarPointer(buffer, 11 * 80)), GlyphRow('W', 0));
    // Row 819 * 80 + 20 = 65540: the offset wraps to 4 within the segment.
    DrawGlyph(20, 819, 'W', 1, 80, buffer);
    EXPECT_EQ(FarRead8(MakeFarPointer(buffer, 65520 + 20 - 65536 + 80)), GlyphRow('W', 1));
  });
}

TEST(Glyphs, StringDrawsItsCharactersSideBySideOnTheScreenPlanes) {
  host::Machine machine;
  machine.Run([&] {
    SetVideoMode(0x0E);
    SetMaxScanLine(0);
    SetTestGlyph('a');
    SetTestGlyph('b');
    // SetTestGlyph gives every character the same rows. Inverting those of 'b' makes the two
    // glyphs differ, so characters drawn in the wrong order are noticed.
    for (int r = 0; r < 16; ++r) FontBuffer['b' * 16 + r] ^= 0xFF;
    const uint8_t text[] = {3, 'a', 'b', 'a'};
    DrawString(10, 330, 0x0A, text, 80, VideoSegment);
  });
  for (int i = 0; i < 3; ++i) {
    uint8_t ch = i == 1 ? 'b' : 'a';
    for (int r = 0; r < 15; ++r) {
      uint16_t offset = static_cast<uint16_t>((330 + r) * 80 + 10 + i);
      EXPECT_EQ(machine.vga().PeekPlane(1, offset), GlyphRow(ch, r));
      EXPECT_EQ(machine.vga().PeekPlane(3, offset), GlyphRow(ch, r));
      EXPECT_EQ(machine.vga().PeekPlane(0, offset), 0);
      EXPECT_EQ(machine.vga().PeekPlane(2, offset), 0);
    }
  }
  EXPECT_EQ(machine.vga().mapMask(), 0x0A);
}

TEST(Glyphs, EmptyStringWritesNothingAndKeepsTheMapMask) {
  host::Machine machine;
  machine.Run([&] {
    SetVideoMode(0x0E);
    SetMapMask(0x04);
    // Strings carry their length in the first byte, so this one has no characters and no
    // terminator.
    const uint8_t empty[] = {0};
    DrawString(0, 0, 0x0F, empty, 80, VideoSegment);
  });
  EXPECT_EQ(machine.vga().mapMask(), 0x04);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(machine.vga().PeekPlane(p, 0), 0);
}

// Runs one operation on a freshly patterned BackBuffer and keeps a copy of the result, so tests
// call Run before At. The machine is a member, which lets a test look at the video planes after
// Run has returned.
class BandMoves : public ::testing::Test {
 protected:
  void Run(void (*operation)()) {
    machine_.Run([&] {
      BackBuffer = AllocateBlock(BackBufferBytes, StopPlace(UnitShell, 0));
      FillBackBufferWithPattern();
      DisableInterrupts();
      operation();
      // Read straight after the operation, which started with interrupts disabled, so that nothing
      // but the operation can have enabled them.
      interruptsAfter_ = machine_.interruptsEnabled();
      after_ = ReadBuffer(BackBuffer, BackBufferBytes);
    });
  }
  uint8_t At(int row, int column) const { return after_[row * 80 + column]; }
  host::Machine machine_;
  std::vector<uint8_t> after_;
  bool interruptsAfter_ = false;
};

// The expected bytes are those of clearing columns 1 and 2 of rows 80 to 319 first and then moving
// 17200 bytes from offset 6402 to 6400. The move carries the cleared column 2 to column 0 and
// column 1 to column 79 of the row above.
TEST_F(BandMoves, ScrollLeftMovesEveryRowTwoBytesLeftIntoTheRowAbove) {
  Run(ScrollTextAreaLeft);
  EXPECT_TRUE(interruptsAfter_) << "the scroll ends by enabling interrupts";
  EXPECT_EQ(At(100, 8), Pattern(100, 10));
  EXPECT_EQ(At(100, 78), Pattern(101, 0));
  EXPECT_EQ(At(99, 78), Pattern(100, 0));
  for (int row = 80; row <= 294; ++row) {
    EXPECT_EQ(At(row, 0), 0) << row;
    if (row > 80) {
      EXPECT_EQ(At(row - 1, 79), 0) << row;
    }
  }
  // Outside the 17200 moved bytes nothing changes but the zeroed columns.
  for (int offset = 0; offset < 6400; ++offset) ASSERT_EQ(after_[offset], Pattern(0, offset)) << offset;
  // Rows 295 to 319 lie below the moved bytes, so their zeros are still in columns 1 and 2: offset
  // 23601 is row 295, column 1, and expects 0.
  for (int offset = 23600; offset < 32000; ++offset) {
    int column = offset % 80;
    uint8_t expected = (offset / 80 <= 319 && (column == 1 || column == 2)) ? 0 : Pattern(0, offset);
    ASSERT_EQ(after_[offset], expected) << offset;
  }
}

// The mirror case: columns 77 and 78 are zero before 17200 bytes move from 6804 to 6806, and
// arrive in column 79 and in column 0 of the next row. Source and target overlap, so the copy has
// to start at the high end; from the low end the first bytes would be repeated all the way up.
TEST_F(BandMoves, ScrollRightMovesEveryRowTwoBytesRightIntoTheRowBelow) {
  Run(ScrollTextAreaRight);
  EXPECT_EQ(At(100, 12), Pattern(100, 10));
  EXPECT_EQ(At(101, 1), Pattern(100, 79));
  for (int row = 85; row <= 299; ++row) {
    EXPECT_EQ(At(row, 79), 0) << row;
    EXPECT_EQ(At(row + 1, 0), 0) << row;
  }
  // The move's target starts at 6806, which is row 85, column 6. Rows 79 to 84 therefore keep
  // their zeros in columns 77 and 78.
  for (int offset = 0; offset < 6806; ++offset) {
    int column = offset % 80;
    uint8_t expected = (offset / 80 >= 79 && (column == 77 || column == 78)) ? 0 : Pattern(0, offset);
    ASSERT_EQ(after_[offset], expected) << offset;
  }
  for (int offset = 24006; offset < 32000; ++offset) {
    int column = offset % 80;
    uint8_t expected = (offset / 80 <= 318 && (column == 77 || column == 78)) ? 0 : Pattern(0, offset);
    ASSERT_EQ(after_[offset], expected) << offset;
  }
}

TEST_F(BandMoves, CopyPutsRows80To294IntoPlaneZeroOnly) {
  Run([] {
    SetVideoMode(0x0E);
    SetMaxScanLine(0);
    // All four planes are still selected when the copy starts, so planes 1 to 3 keep 0x5A only if
    // the copy selects plane 0 itself.
    SetMapMask(0x0F);
    FarFill8(MakeFarPointer(VideoSegment, 0), 0x5A, 32000);
    CopyTextAreaToScreen();
  });
  for (int offset = 0; offset < 32000; ++offset) {
    uint8_t expected = (offset >= 6400 && offset < 23600) ? Pattern(0, offset) : 0x5A;
    ASSERT_EQ(machine_.vga().PeekPlane(0, static_cast<uint16_t>(offset)), expected) << offset;
    for (int p = 1; p < 4; ++p) ASSERT_EQ(machine_.vga().PeekPlane(p, static_cast<uint16_t>(offset)), 0x5A);
  }
}

TEST(TextArea, ClearTakesOneFrameAndZeroesRows80To319OfPlaneZeroOnly) {
  host::Machine machine;
  uint64_t frames = 0;
  bool interruptsAfter = false;
  machine.Run([&] {
    SetVideoMode(0x0E);
    SetMaxScanLine(0);
    SetMapMask(0x0F);
    FarFill8(MakeFarPointer(VideoSegment, 0), 0x5A, 32000);
    WaitRetrace();  // frames are counted from the end of a retrace
    uint64_t start = host::Vga::FrameNumber(machine.Now());
    ClearTextArea(VideoSegment);
    frames = host::Vga::FrameNumber(machine.Now()) - start;
    interruptsAfter = machine.interruptsEnabled();
  });
  EXPECT_EQ(frames, 1u);
  EXPECT_TRUE(interruptsAfter) << "the fill runs with interrupts disabled, enabled again after it";
  EXPECT_EQ(machine.vga().mapMask(), 0x01);
  for (int offset = 0; offset < 32000; ++offset) {
    // The clear covers 240 rows, 6400 to 25599. That is 25 rows more than the 215 that
    // CopyTextAreaToScreen writes.
    uint8_t expected = (offset >= 6400 && offset < 25600) ? 0 : 0x5A;
    ASSERT_EQ(machine.vga().PeekPlane(0, static_cast<uint16_t>(offset)), expected) << offset;
    for (int p = 1; p < 4; ++p) ASSERT_EQ(machine.vga().PeekPlane(p, static_cast<uint16_t>(offset)), 0x5A);
  }
}

}  // namespace
