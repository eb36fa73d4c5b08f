// Keyboard and mouse input: two keyboard operations over the keyboard BIOS
// (int 16h) and a small mouse component over the driver's int 33h interface.
// Input is polled once a frame, never queued by the program.
#pragma once

#include <stddef.h>
#include <stdint.h>

// 1 when a mouse driver answered the reset and reports major version 7 or
// later, else 0. Decided once by DetectMouse.
extern uint8_t MousePresent;
// The pointer as the last ReadMouseState found it; never written (so 0)
// without a mouse.
extern int16_t MouseX;       // 0..639
extern int16_t MouseY;       // rows of the 400-row screen, 80..300 there
extern uint8_t MouseButton;  // 0 none, 255 left (wins), 1 right

const uint8_t MouseLeftButton = 255;
const uint8_t MouseRightButton = 1;

// int 16h AH = 01h: a key is waiting (it stays in the buffer).
bool KeyWaiting();
// int 16h AH = 00h: waits for a key and takes it: ch = AL, scan = AH.
void ReadKeyPair(uint8_t& ch, uint8_t& scan);

// Sets MousePresent: reset (AX = 0000h) and version (AX = 0024h, BH >= 7).
void DetectMouse();
void ShowMousePointer();
void HideMousePointer();
// int 33h AX = 0004h; callers test MousePresent first.
void SetMousePosition(int16_t x, int16_t y);
void ReadMouseState();
void SetMouseVerticalRange(int16_t min, int16_t max);
// int 33h AX = 0028h with CX = mode; callers test MousePresent first.
void SetMouseVideoMode(uint16_t mode);
