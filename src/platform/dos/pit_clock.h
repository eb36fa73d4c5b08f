// A clock of 1 193 182 ticks a second for the DOS seam: PIT channel 2
// counting down freely (mode 2, divisor 65536), its gate on and the speaker
// off. Channel 0 stays as the music programs it: its mode 3 count runs down
// twice a period and cannot be read unambiguously. Channel 2 wraps every
// 54.9 ms; the clock stays continuous as long as it is read at least that
// often (the frame wait reads it every frame).
#pragma once

#include <stdint.h>

// Programs channel 2 and opens its gate, keeping port 61h's two speaker bits
// to give back. A second call does nothing.
extern "C" void StartPitClock();
// Gives port 61h's speaker bits back as StartPitClock found them.
void StopPitClock();
// Ticks since StartPitClock. Interrupts must be off: the latch command and
// the two count bytes belong together, and the clock's state is shared
// with interrupt handlers that read it.
uint32_t PitClockNow();

// The processor's flags saved and interrupts off; and the flags put back
// (interrupts on again only when they were on before).
inline uint16_t DisableInterruptsSavingFlags() {
  uint16_t flags;
  asm volatile("pushfw\n\tpopw %0\n\tcli" : "=r"(flags) : : "memory");
  return flags;
}

inline void RestoreFlags(uint16_t flags) { asm volatile("pushw %0\n\tpopfw" : : "r"(flags) : "memory", "cc"); }
