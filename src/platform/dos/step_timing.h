// Step timing of the benchmark build of DISKMAG.EXE (compiled with
// DISKMAG_STEP_TIMING): every frame step and every timer interrupt is timed
// in the machine's own time, from the timer chip, so that the figures do not
// depend on how fast the emulator's host happens to run.
//
// The clock is the seam's PIT clock (pit_clock.h), read at least once a
// frame and at every timer interrupt.
//
// The figures stay in a block of DOS memory and go to STEPTIME.DAT in the
// current folder when the program ends (layout in bench/dos/step_timing.py).
#pragma once

#include <stdint.h>

// Starts the clock and takes the record block from DOS. Called by the
// start-up code before the program runs.
extern "C" void StepTimingStart();
// Writes STEPTIME.DAT; called once when the program ends, however it ends.
extern "C" void StepTimingSave();

// Called by the interrupt entry around every program interrupt handler,
// with the handler's slot times four; only the timer interrupt (the
// handler in the int 08h vector) is timed.
extern "C" void StepTimingInterruptEntry(uint32_t slotTimesFour);
extern "C" void StepTimingInterruptExit(uint32_t slotTimesFour);

// A frame step's two moments: its work is done (FrameWorkDone, the wait for
// the retrace begins; caller: the address the program's frame step returns
// to, which tells the page turn's steps from the other loops), and the
// retrace has ended (the end of every retrace wait; counted only after a
// step's work).
void StepTimingWorkDone(uint16_t caller);
void StepTimingRetraceEnded();

// The frame wait's end (retrace_wait.cpp): how long it has held interrupts
// off, and how it found the pulse (0 seen, 1 counted as passed under a
// handler, 2 not where predicted).
void StepTimingInterruptsHeld(int32_t ticks, uint8_t watched);
