// The status bar below the book pages: the tune that plays and the colour
// scheme, each with its help text; the tune keys F1-F4 and the scheme keys
// 1-5, which work alike in the contents menu and the article reader.
#pragma once

#include <stdint.h>

const uint8_t ColourSchemeCount = 5;
const uint8_t SchemeNameLength = 14;
const uint8_t TuneCount = 3;

// Scan codes of the tune keys.
const uint8_t ScanF1 = 0x3B;
const uint8_t ScanF2 = 0x3C;
const uint8_t ScanF3 = 0x3D;
const uint8_t ScanF4 = 0x3E;

// One scheme: its name (length-prefixed, always 14 characters) and the
// paper shades of colours 2, 4, 6, 8 and 10 as 6-bit red, green, blue.
struct ColourSchemeInfo {
  uint8_t name[1 + SchemeNameLength];
  uint8_t paper[5][3];
};

// Schemes 1 to 5 at indexes 0 to 4.
extern const ColourSchemeInfo ColourSchemes[ColourSchemeCount];

// Both status lines for ColourScheme and SongTitle, and the scheme's colours.
void DrawStatusBar();
// Stops the music, loads tune n (1 to 3) in place of the current module,
// starts it from its beginning and redraws the status bar.
void SwitchTune(uint8_t n);
// Acts on KeyChar and KeyScan as the menu or the reader left them.
void HandleTuneAndColourKeys();
