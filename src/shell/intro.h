// The title intro between the console banner and the magazine: the console
// text melts, the text-mode palette is saved, the music starts and six lines
// of title text cross-fade in the 320x200 16-colour mode on the music's rows.
// Any key lets the rest of the intro run through without pauses; the key is
// left waiting for the shell to discard.
#pragma once

#include <stdint.h>

const uint8_t MeltFrames = 122;
const uint8_t IntroCueCount = 5;

// The rows of the music (PlayRow) that start cues 1 to 5.
extern const uint8_t IntroCueRows[IntroCueCount];

// Steps the characters of the 80x25 text screen one code down per frame, 122
// frames; spaces and zeros stay, attributes are never touched.
void MeltTextScreen();
// Fades DAC register `outgoing` out and `incoming` in over 31 frames in
// grey, or 32 frames in green (colour 3 dipping at the midpoint); with
// fromGrey the green fade's outgoing colour and colour 3 start from grey.
// Returns at once when a key is waiting; a grey fade stops after the step
// in which a key arrives, a green one runs to its end.
void CrossFade(uint8_t outgoing, uint8_t incoming, bool green, bool fromGrey);
// The whole intro: melt, palette save, music start, title lines and cues.
void RunIntro();
