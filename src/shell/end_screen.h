// The end screen: an 80x25 text-mode image of character and attribute bytes,
// row by row from the top left, as text-mode video memory holds it. The
// build makes the table from src/shell/end_screen.txt.
#pragma once

#include <stdint.h>

const uint16_t EndScreenSize = 4000;

extern const uint8_t EndScreen[EndScreenSize];
