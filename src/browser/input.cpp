// Keyboard BIOS and mouse driver calls.
#include "browser/input.h"

#include "display/primitives.h"
#include "platform/pc.h"

namespace {

const uint8_t KeyboardBios = 0x16;
const uint8_t MouseDriver = 0x33;
const uint8_t OldestMouseDriver = 7;

Registers MouseCall(uint16_t function) {
  Registers regs = ClearRegisters();
  regs.ax = function;
  return regs;
}

}  // namespace

uint8_t MousePresent = 0;
int16_t MouseX = 0;
int16_t MouseY = 0;
uint8_t MouseButton = 0;

bool KeyWaiting() {
  Registers regs = ClearRegisters();
  regs.ax = 0x0100;
  CallInterrupt(KeyboardBios, regs);
  return (regs.flags & ZeroFlag) == 0;
}

void ReadKeyPair(uint8_t& ch, uint8_t& scan) {
  Registers regs = ClearRegisters();
  regs.ax = 0x0000;
  CallInterrupt(KeyboardBios, regs);
  ch = LowByte(regs.ax);
  scan = HighByte(regs.ax);
}

void DetectMouse() {
  MousePresent = 1;
  Registers regs = MouseCall(0x0000);
  CallInterrupt(MouseDriver, regs);
  if (regs.ax == 0) MousePresent = 0;
  regs = MouseCall(0x0024);
  CallInterrupt(MouseDriver, regs);
  if (HighByte(regs.bx) < OldestMouseDriver) MousePresent = 0;
}

void ShowMousePointer() {
  if (MousePresent != 1) return;
  DisableInterrupts();
  Registers regs = MouseCall(0x0001);
  CallInterrupt(MouseDriver, regs);
  EnableInterrupts();
}

void HideMousePointer() {
  if (MousePresent != 1) return;
  DisableInterrupts();
  Registers regs = MouseCall(0x0002);
  CallInterrupt(MouseDriver, regs);
  EnableInterrupts();
}

void SetMousePosition(int16_t x, int16_t y) {
  Registers regs = MouseCall(0x0004);
  regs.cx = (uint16_t)x;
  regs.dx = (uint16_t)y;
  CallInterrupt(MouseDriver, regs);
}

void ReadMouseState() {
  if (MousePresent != 1) return;
  Registers regs = MouseCall(0x0003);
  CallInterrupt(MouseDriver, regs);
  MouseX = (int16_t)regs.cx;
  MouseY = (int16_t)regs.dx;
  if (regs.bx & 0x0001) {
    MouseButton = MouseLeftButton;
  } else if (regs.bx & 0x0002) {
    MouseButton = MouseRightButton;
  } else {
    MouseButton = 0;
  }
}

void SetMouseVerticalRange(int16_t min, int16_t max) {
  if (MousePresent == 0) return;
  Registers regs = MouseCall(0x0008);
  regs.cx = (uint16_t)min;
  regs.dx = (uint16_t)max;
  CallInterrupt(MouseDriver, regs);
}

void SetMouseVideoMode(uint16_t mode) {
  Registers regs = MouseCall(0x0028);
  regs.cx = mode;
  regs.dx = 0;  // font size: the driver's default
  CallInterrupt(MouseDriver, regs);
}
