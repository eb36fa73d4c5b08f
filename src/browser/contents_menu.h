// The contents menu: the table of contents as two facing book pages of 11
// lines each, an inverted bar on the selected line, page pairs that slide in
// from the side, and Enter/Escape to open an entry or leave the magazine.
#pragma once

#include <stdint.h>

// Pointer position at the end of the previous frame of the menu.
extern int16_t LastMouseX;
extern int16_t LastMouseY;

// Runs the menu until Enter (or a click) or Escape; returns
// (LeftPage - 1) * 11 + SelectedLine and leaves KeyChar at 13 or 27.
uint16_t ContentsMenu();

// Draws character `index` (1..40) of each of the 11 lines of menu page
// `page` into BackBuffer: entries and inactive lines at column + 1, lines
// marked with 200 (tall) or 201 at column.
void DrawMenuColumn(uint16_t column, uint16_t index, uint16_t page);

// Inverts the bar of line n (1..22) of the visible pair on the screen; does
// nothing for other n. A second call restores the screen.
void HighlightLine(int16_t n);

// Line n of the visible pair (n may lie before 1 or after 22: the pages
// before LeftPage and after LeftPage + 1) can carry the bar.
bool MenuLineSelectable(int16_t n);
// The same for table line t (1..220: (menu page - 1) * 11 + line), whichever
// pair is shown.
bool MenuTableLineSelectable(int32_t t);

// A menu line's character is drawn (the marks that start a line, and the
// section's end, are not).
bool MenuCharDrawn(uint8_t ch);

// The first character of line n of the visible pair, 0 for an empty line or
// one outside the menu.
uint8_t MenuLineFirstChar(int16_t n);
