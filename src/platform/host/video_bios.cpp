// The video BIOS (int 10h): mode set, cursor position, teletype output and
// the font information call that hands out the ROM's 8x16 font.
#include "platform/host/bios.h"

#include "platform/host/core.h"

#include <cstring>

namespace host {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr uint16_t kFontOffset = kRomFontOffset;

}  // namespace

void Bios::SetVideoMode(uint8_t modeByte) {
  Memory& memory = core_.memory();
  uint8_t mode = modeByte & 0x7F;
  if (!core_.vga().SetMode(mode, modeByte & 0x80)) return;
  memory.Write8(kBdaVideoMode, mode);
  memory.Write16(MakeFarPointer(0x40, kBdaColumns - 0x400), mode == 0x0D ? 40 : 80);
  memory.Write16(MakeFarPointer(0x40, kBdaPageSize - 0x400), mode == 0x03 ? 0x1000 : mode == 0x0D ? 0x2000 : 0x4000);
  for (int page = 0; page < 8; ++page) memory.Write16(MakeFarPointer(0x40, static_cast<uint16_t>(kBdaCursorPosition - 0x400 + page * 2)), 0);
  memory.Write16(MakeFarPointer(0x40, kBdaCursorShape - 0x400), 0x0D0E);
  memory.Write8(kBdaRows, kRows - 1);
  memory.Write8(kBdaCharHeight, mode == 0x03 ? 16 : 8);
  core_.vga().SetCursorOffset(0);
  core_.mouse().VideoModeChanged(mode);
}

// Writes one character as the BIOS teletype does in text mode: CR, LF,
// backspace and bell are controls, everything else a glyph; the screen
// scrolls up at the bottom. In the graphics modes only the cursor moves.
void Bios::Teletype(uint8_t character) {
  Vga& vga = core_.vga();
  FarPointer cursorAt = MakeFarPointer(0x40, kBdaCursorPosition - 0x400);
  uint16_t position = core_.memory().Read16(cursorAt);
  int column = position & 0xFF;
  int row = position >> 8;
  uint8_t* text = vga.textMemory();
  switch (character) {
    case 0x0D:
      column = 0;
      break;
    case 0x0A:
      ++row;
      break;
    case 0x08:
      if (column > 0) --column;
      break;
    case 0x07:
      break;
    default:
      if (vga.textMode() && row < kRows && column < kColumns) text[(row * kColumns + column) * 2] = character;
      if (++column >= kColumns) {
        column = 0;
        ++row;
      }
      break;
  }
  if (row >= kRows) {
    row = kRows - 1;
    if (vga.textMode()) {
      uint8_t blankAttribute = text[(row * kColumns + column) * 2 + 1];
      std::memmove(text, text + kColumns * 2, (kRows - 1) * kColumns * 2);
      for (int c = 0; c < kColumns; ++c) {
        text[(row * kColumns + c) * 2] = 0x20;
        text[(row * kColumns + c) * 2 + 1] = blankAttribute;
      }
    }
  }
  core_.memory().Write16(cursorAt, static_cast<uint16_t>((row << 8) | column));
  vga.SetCursorOffset(static_cast<uint16_t>(row * kColumns + column));
}

void Bios::VideoService(Registers& r) {
  Memory& memory = core_.memory();
  core_.Spend(kServiceCallTicks);
  switch (HighByte(r.ax)) {
    case 0x00:
      SetVideoMode(LowByte(r.ax));
      break;
    case 0x02: {  // set cursor position: BH page, DH row, DL column
      uint8_t page = HighByte(r.bx) & 7;
      memory.Write16(MakeFarPointer(0x40, static_cast<uint16_t>(kBdaCursorPosition - 0x400 + page * 2)), r.dx);
      if (page == 0) core_.vga().SetCursorOffset(static_cast<uint16_t>(HighByte(r.dx) * kColumns + LowByte(r.dx)));
      break;
    }
    case 0x03: {  // get cursor position and shape
      uint8_t page = HighByte(r.bx) & 7;
      r.dx = memory.Read16(MakeFarPointer(0x40, static_cast<uint16_t>(kBdaCursorPosition - 0x400 + page * 2)));
      r.cx = memory.Read16(MakeFarPointer(0x40, kBdaCursorShape - 0x400));
      break;
    }
    case 0x0E:
      Teletype(LowByte(r.ax));
      break;
    case 0x0F:
      r.ax = static_cast<uint16_t>((memory.Read8(kBdaColumns) << 8) | memory.Read8(kBdaVideoMode));
      r.bx &= 0x00FF;
      break;
    case 0x11:
      if (LowByte(r.ax) == 0x30) {  // font information
        r.cx = 16;
        r.dx = static_cast<uint16_t>((r.dx & 0xFF00) | (kRows - 1));
        if (HighByte(r.bx) == 0x06) {
          r.es = Memory::kVideoRomSegment;
          r.bp = kFontOffset;
        } else {
          r.es = 0;  // this ROM holds only the 8x16 font
          r.bp = 0;
        }
      }
      break;
    default:
      break;
  }
}

}  // namespace host
