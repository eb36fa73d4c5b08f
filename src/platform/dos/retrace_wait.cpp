// The wait for the vertical retrace on a real VGA (WaitVerticalRetrace in
// platform/pc.h).
//
// Port 3DAh bit 3 is set only during the vertical sync pulse: 2 of the 449
// lines, 63.6 µs of every 14.27 ms. A plain polling loop with interrupts on
// loses the pulse whenever an interrupt handler runs across it (the music's
// timer handler takes 0.2-0.8 ms on a slow 386) and then waits a whole frame
// more. So the wait keeps the time of the last pulse's end on the PIT clock
// and, from shortly before the next pulse is due, polls with interrupts off
// until it has ended: the window is about 0.1 ms, an interrupt that falls
// in it is delayed by at most that much and never lost. When a handler ran
// across the moment the pulse was due anyway (it began just before the
// window), the clock says the pulse has passed and the wait counts it.
// Without a prediction (the first wait, after a mode change moved the
// frame, after a long pause) the wait polls as the plain loop does and
// takes the new pulse's end as its reference.
#include "platform/dos/pit_clock.h"
#include "platform/pc.h"

#ifdef DISKMAG_STEP_TIMING
#include "platform/dos/step_timing.h"
#endif

namespace {

const uint16_t InputStatus1 = 0x3DA;
const uint8_t VerticalRetrace = 0x08;

// Every mode the program sets (03h, 0Dh, 0Eh) scans 449 lines of 31.469 kHz:
// 70.086 frames a second, 17 024.6 ticks of 1 193 182 Hz.
const int32_t FrameTicks = 17025;
// The sync pulse, lines 412 to 414: 63.6 µs.
const int32_t PulseTicks = 76;
// How far the real pulse may lie from the predicted one: the last end is
// known to within one poll (a few µs to some 25 µs on a slow 386), and the
// frame to well under a tick.
const int32_t SlackTicks = 60;
// A pulse still set after this long is not the VGA's sync pulse.
const int32_t LongestPulseTicks = 2 * PulseTicks + SlackTicks;
// Beyond this many frames without a wait, the prediction is not trusted.
const int32_t LongestPrediction = 64 * FrameTicks;

const FarPointer BiosTickCount = {0x0040, 0x006C};

bool Predicting = false;
uint32_t LastPulseEnd;  // on the PIT clock
uint16_t BiosTicksAtLastWait;
// When interrupts were last shut out: how long the wait holds them off.
uint32_t InterruptsOffSince;

int32_t Since(uint32_t then, uint32_t now) { return (int32_t)(now - then); }

// Takes a waiting interrupt (when the caller had interrupts on) and shuts
// them out again. The instruction between makes sure of an instruction
// boundary with interrupts enabled, as STI's would have to.
void LetWaitingInterruptsIn(uint16_t flags) {
  asm volatile("pushw %0\n\tpopfw\n\tnop\n\tcli" : : "r"(flags) : "memory", "cc");
}

bool InPulse() { return (InPort8(InputStatus1) & VerticalRetrace) != 0; }

// With interrupts off: polls until the pulse ends, and returns the clock
// there.
uint32_t WaitPulseEnd(uint16_t flags) {
  uint32_t seen = PitClockNow();
  for (;;) {
    bool set = InPulse();
    uint32_t now = PitClockNow();
    if (!set) return now;
    if (Since(seen, now) > LongestPulseTicks) {
      RestoreFlags(flags);
      while (InPulse()) {
      }
      DisableInterruptsSavingFlags();
      InterruptsOffSince = PitClockNow();
      return InterruptsOffSince;
    }
  }
}

enum class Watched { PulseSeen, PulsePassed, NoPulse };

// With interrupts off from now on: watches for the pulse predicted from the
// last one's end, letting interrupts in between polls until shortly before
// it is due. PulsePassed leaves the predicted end in LastPulseEnd.
Watched WatchPredictedPulse(uint16_t flags, uint32_t now) {
  // Pulses that went by during the program's work are gone: the wait is for
  // the next one, as the plain loop's would be.
  uint32_t start = LastPulseEnd + (uint32_t)(FrameTicks - PulseTicks);
  while (Since(start, now) > PulseTicks + SlackTicks) start += FrameTicks;
  uint32_t previous = now;
  bool hiddenByHandler = false;
  for (;;) {
    if (InPulse()) return Watched::PulseSeen;
    // No poll fell into a pulse that lies wholly between two polls farther
    // apart than the pulse is long (an interrupt handler ran between them):
    // noted when the predicted pulse could be one of them.
    if (Since(previous, now) > PulseTicks && Since(previous, start) > -SlackTicks &&
        Since(start, now) > PulseTicks - SlackTicks) {
      hiddenByHandler = true;
    }
    if (Since(start, now) > PulseTicks + SlackTicks) {
      if (!hiddenByHandler) return Watched::NoPulse;
      LastPulseEnd = start + PulseTicks;
      return Watched::PulsePassed;
    }
    bool letInterruptsIn = Since(now, start) > SlackTicks;
    if (letInterruptsIn) LetWaitingInterruptsIn(flags);
    previous = now;
    now = PitClockNow();
    if (letInterruptsIn) InterruptsOffSince = now;
  }
}

}  // namespace

void WaitVerticalRetrace() {
  StartPitClock();
  uint16_t flags = DisableInterruptsSavingFlags();
  uint32_t now = PitClockNow();
  InterruptsOffSince = now;
  // Two BIOS ticks (55 ms each) since the last wait: the PIT clock may have
  // wrapped unseen, and the frame may have moved with a mode change.
  uint16_t biosTicks = FarRead16(BiosTickCount);
  if ((uint16_t)(biosTicks - BiosTicksAtLastWait) >= 2 || Since(LastPulseEnd, now) > LongestPrediction) {
    Predicting = false;
  }
  Watched watched = Predicting ? WatchPredictedPulse(flags, now) : Watched::NoPulse;
  if (watched == Watched::NoPulse) {
    RestoreFlags(flags);
    while (!InPulse()) {
    }
    DisableInterruptsSavingFlags();
    InterruptsOffSince = PitClockNow();
  }
  if (watched != Watched::PulsePassed) LastPulseEnd = WaitPulseEnd(flags);
  Predicting = true;
  BiosTicksAtLastWait = FarRead16(BiosTickCount);
#ifdef DISKMAG_STEP_TIMING
  StepTimingInterruptsHeld(Since(InterruptsOffSince, PitClockNow()), (uint8_t)watched);
  RestoreFlags(flags);
  // After the interrupts that waited for the pulse's end have run.
  StepTimingRetraceEnded();
#else
  RestoreFlags(flags);
#endif
}

#ifdef DISKMAG_STEP_TIMING
// Inlined into the program's frame step (the program and the seam are
// optimised as one), so that the return address is the frame step's own:
// where the program's loop called it, which tells the page turn's steps from
// the other loops.
[[gnu::always_inline]] void FrameWorkDone() {
  StepTimingWorkDone((uint16_t)(uintptr_t)__builtin_return_address(0));
}
#else
void FrameWorkDone() {}
#endif
