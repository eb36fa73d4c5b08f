// Display primitives over the video BIOS and the VGA registers.
#include "display/primitives.h"

#include "platform/pc.h"

namespace {

const uint8_t VideoBios = 0x10;

const uint16_t SequencerIndex = 0x3C4;
const uint8_t SequencerMapMask = 0x02;
const uint16_t CrtcIndex = 0x3D4;
const uint8_t CrtcMaxScanLine = 0x09;
const uint16_t DacReadIndex = 0x3C7;
const uint16_t DacWriteIndex = 0x3C8;
const uint16_t DacData = 0x3C9;

const uint16_t RomGlyphBytes = 255 * 16;  // glyph 255 is never copied

}  // namespace

const uint8_t ColourDacIndex[16] = {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23};

uint8_t FontBuffer[4096];

uint8_t LastVideoMode = NoVideoModeSet;

void SetVideoMode(uint8_t mode) {
  Registers regs = ClearRegisters();
  regs.ax = MakeWord(0x00, mode);
  CallInterrupt(VideoBios, regs);
  LastVideoMode = mode;
}

void SetMaxScanLine(uint8_t value) {
  OutPort16(CrtcIndex, MakeWord(value, CrtcMaxScanLine));
}

void SetMapMask(uint8_t planes) {
  DisableInterrupts();
  OutPort16(SequencerIndex, MakeWord(planes, SequencerMapMask));
  EnableInterrupts();
}

void WaitRetrace() { WaitVerticalRetrace(); }

void SetDacColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  DisableInterrupts();
  OutPort8(DacWriteIndex, index);
  OutPort8(DacData, red);
  OutPort8(DacData, green);
  OutPort8(DacData, blue);
  EnableInterrupts();
}

void GetDacColour(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
  DisableInterrupts();
  OutPort8(DacReadIndex, index);
  red = InPort8(DacData);
  green = InPort8(DacData);
  blue = InPort8(DacData);
  EnableInterrupts();
}

void LoadRomFont() {
  Registers regs = ClearRegisters();
  regs.ax = 0x1130;
  regs.bx = 0x0600;  // BH = 06h: ROM 8x16 font, BL = 0
  CallInterrupt(VideoBios, regs);
  DisableInterrupts();
  FarToNear(FontBuffer, MakeFarPointer(regs.es, regs.bp), RomGlyphBytes);
  EnableInterrupts();
}

void SetTextCursor(uint8_t row, uint8_t column) {
  Registers regs = ClearRegisters();
  regs.ax = 0x0200;
  regs.bx = 0x0000;  // page 0
  regs.dx = MakeWord(row, column);
  CallInterrupt(VideoBios, regs);
}

void DisableInterrupts() { ClearInterruptFlag(); }

void EnableInterrupts() { SetInterruptFlag(); }
