// The program's global state and its entry point.
//
// MagazineMain (program.cpp) runs the fixed sequence: banner, music
// start-up, intro, article file, magazine screen, main loop, exit. Every
// other part of the program reads and writes the state declared here.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Key of the current frame: character and scan code, or the key a mouse
// action stands for (13 = open, 27 = leave); 0 and 0 when none.
extern uint8_t KeyChar;
extern uint8_t KeyScan;

// Contents menu position: the selected line 1..22 over the two facing pages
// and the (odd) number of the left page. Set to 3 and 1 by the screen set-up.
extern int16_t SelectedLine;
extern int16_t LeftPage;
// The item the last ContentsMenu call returned: (LeftPage - 1) * 11 + SelectedLine.
extern int16_t MenuItem;
// Colour scheme 1..5; 1 before the main loop.
extern uint8_t ColourScheme;

// The shell's two page buffers, DOS memory blocks held as segments and
// addressed from offset 0 (0 while not allocated):
// ArticlePages: the open article, 88 pages of 11 lines of 41 bytes.
// BackBuffer: plane 0 of the 640x400 screen off screen, 400 rows of 80 bytes.
const uint16_t ArticlePagesBytes = 40000;
const uint16_t BackBufferBytes = 32000;
extern uint16_t ArticlePages;
extern uint16_t BackBuffer;

// DAC registers 1..255 as the intro finds them in text mode (red, green,
// blue): SavedPalette[k - 1] holds register k.
extern uint8_t SavedPalette[255][3];

// The shell's random generator: seed 0 at start and never reseeded, so every
// run draws the same sequence. seed := seed * 134775813 + 1 (mod 2^32), then
// (seed * n) div 2^32, an integer 0..n - 1, for 1 <= n <= 65535.
extern uint32_t RandomSeed;
uint16_t Random(uint16_t n);

// Puts the machine back as DOS expects it before the program stops on an
// error (StopWithError): the music and its timer interrupt and rate, the
// frame effects on interrupt 99h, the mouse pointer, and text mode when the
// program has changed the video mode. Every part that takes over a piece of
// the machine adds its own undo here; each undo is safe to run whether or
// not its piece was taken over.
void RestoreMachineForStop();
