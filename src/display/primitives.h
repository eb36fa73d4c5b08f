// The lowest layer of the display: the video BIOS calls and VGA register
// accesses of the whole program, the copy of the ROM font all text is drawn
// from, the colour-to-DAC table, and the interrupt flag.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The DAC register that shows colour c (0..15) in the 16-colour modes, as the
// BIOS sets up the attribute palette of the 200-line EGA modes.
extern const uint8_t ColourDacIndex[16];

// 256 glyphs of 16 rows, glyph c at c * 16, bit 7 the leftmost pixel. Glyphs
// 0..254 come from the adapter's 8x16 ROM font (LoadRomFont); glyph 255
// stays blank.
extern uint8_t FontBuffer[4096];

// The last mode the program set with SetVideoMode, or NoVideoModeSet while
// the screen is still as the program found it.
const uint8_t NoVideoModeSet = 0xFF;
extern uint8_t LastVideoMode;

const uint16_t VideoSegment = 0xA000;  // the planes of the graphics modes
const uint16_t TextSegment = 0xB800;   // the 80x25 text screen

// int 10h AH = 00h: sets mode, clears the screen, loads the default palette.
void SetVideoMode(uint8_t mode);
// CRTC register 9 (Maximum Scan Line) by one 16-bit output to 3D4h.
void SetMaxScanLine(uint8_t value);
// Sequencer Map Mask: bit n enables plane n for processor writes.
void SetMapMask(uint8_t planes);
// Waits for the vertical retrace to begin, then for it to end (3DAh bit 3;
// the seam's WaitVerticalRetrace).
void WaitRetrace();
void SetDacColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void GetDacColour(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue);
// Copies glyphs 0..254 of the ROM 8x16 font (int 10h AX = 1130h, BH = 06h).
void LoadRomFont();
// int 10h AH = 02h on page 0.
void SetTextCursor(uint8_t row, uint8_t column);
// CLI and STI.
void DisableInterrupts();
void EnableInterrupts();
