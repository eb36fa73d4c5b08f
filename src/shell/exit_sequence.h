// Leaving the magazine: the screen dims and is wiped away, the frame effects,
// the music and the card are shut down in order, the heap is given back and
// the stored end screen fades in on the text screen. The program then ends
// with exit code 0.
#pragma once

#include <stdint.h>

const uint8_t DimPasses = 64;
const uint8_t DimClearPass = 56;
const uint8_t WipePasses = 101;
const uint8_t EndScreenFadeSteps = 63;

// Step 2: 64 frames that lower the odd colours' components towards 15; the
// page text is cleared at pass 56.
void DimOddColours();
// Steps 3 and 4: two bands 32 lines tall, one down over the even bytes, one
// up over the odd bytes, clear all four planes in 101 frames.
void WipeScreen();
// Step 5: colour 0 fades to black over 22 frames.
void FadeOutBackground();
// Steps 6 to 8: frame effects, music, card and heap shut down in order.
void ShutDownMagazine();
// One step of the end screen's fade: every component of DAC registers 1 to
// 255 below its value in SavedPalette goes up by one.
void FadeInEndScreenStep();
// Steps 9 to 13: text mode, black palette, cursor on row 23, the end screen,
// and the fade to the palette saved at start-up.
void ShowEndScreen();
// The whole sequence; ends the program with exit code 0.
[[noreturn]] void RunExitSequence();
