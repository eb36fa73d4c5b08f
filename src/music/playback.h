// Playback control: the player's one-time set-up, the timer interrupt that
// runs a player tick on every timer interrupt, and starting and stopping.
#pragma once

#include <stdint.h>

#include "platform/pc.h"

// Divisor of timer channel 0 and the step of TimerAccumulator; 23863 (50 Hz)
// after StartMusic, 65535 after StopMusic.
extern uint16_t TimerDivisor;
// Wraps once per 65536 timer input clocks: then the previous handler runs.
extern uint16_t TimerAccumulator;
// The int 08h handler found by PlayerInit.
extern FarPointer SavedTimerVector;

const uint32_t TimerInputHz = 1193182;
const uint16_t DefaultTimerDivisor = 23863;  // 50 ticks a second
const uint16_t StoppedTimerDivisor = 65535;

// Builds FreqTable, empties song data and player state, silences voices
// 1..14, clears card addresses 0..31 and saves the int 08h vector.
void PlayerInit();
// Timer channel 0 in mode 3 with the divisor.
void SetTimerRate(uint16_t divisor);
// Tempo (at least 50) and the timer rate that goes with it: (tempo * 4) div
// 10 ticks a second.
void SetTempo(uint8_t tempo);
// Rewinds the song and installs TimerHandler at 50 ticks a second.
void StartMusic();
// Timer back to divisor 65535, the saved int 08h vector back, voices 1..8
// stopped. Harmless when the music is already stopped.
void StopMusic();
// The int 08h handler while music plays.
void TimerHandler();
// 1 while TimerHandler owns int 08h (from StartMusic to StopMusic).
extern uint8_t MusicPlaying;
// StopMusic when the music plays; nothing otherwise. For a stop on an error.
void StopMusicForStop();
