// Text drawing from FontBuffer into the screen or into BackBuffer, and the
// BackBuffer band operations of the page turn.
//
// A cell is one byte wide and 15 pixel rows high (font rows 0..14); a tall
// cell is 25 rows (font rows 0..8, row 9 eleven times, rows 10..14). The row
// r of a cell at (column, row) is at offset (row + r) * stride + column,
// computed in 16 bits, with no clipping. Writing a cell replaces all 8 pixels
// of each of its rows (on the screen: in the planes the map mask enables).
#pragma once

#include <stddef.h>
#include <stdint.h>

// BackBuffer bands.
const uint16_t TextAreaStart = 6400;        // row 80
const uint16_t ClearedBandWords = 9600;     // rows 80..319
const uint16_t ShownBandBytes = 17200;      // rows 80..294

void DrawGlyph(uint16_t column, uint16_t row, uint8_t ch, uint8_t planes, uint16_t stride,
               uint16_t segment);
// Character first, unlike DrawGlyph.
void DrawTallGlyph(uint8_t ch, uint16_t column, uint16_t row, uint8_t planes, uint16_t stride,
                   uint16_t segment);
// text: length-prefixed; character i (from 1) goes to column + i - 1.
void DrawString(uint16_t column, uint16_t row, uint8_t planes, const uint8_t* text,
                uint16_t stride, uint16_t segment);
// One frame step, then zeroes rows 80..319 of segment (BackBuffer, or
// plane 0 of the screen for A000h).
void ClearTextArea(uint16_t segment);
// Rows 80..294 of BackBuffer into plane 0 of the screen.
void CopyTextAreaToScreen();
// The forward page turn: every row of the shown band moves 2 bytes left.
void ScrollTextAreaLeft();
// The backward page turn: every row of the text band moves 2 bytes right.
void ScrollTextAreaRight();
