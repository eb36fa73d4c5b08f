// The frame step of the magazine screen and the falling points.
//
// Every interactive loop of the magazine advances one displayed frame at a
// time through NextFrame: it raises software interrupt 99h, whose handler
// (StepEffects) moves the 30 falling points of the status area (lines 320 to
// 399) and redraws the level meters, and then waits for the end of the next
// vertical retrace.
#pragma once

#include <stdint.h>

#include "platform/pc.h"

// Number of falling points.
const uint16_t RainPointCount = 30;

// Plane offsets of the falling points; each lies in 25600..31999 (lines 320
// to 399) between steps. Point i of the 30 is RainPos[i - 1].
extern uint16_t RainPos[RainPointCount];

// The far address interrupt 99h held before InstallFrameEffects.
extern FarPointer ShellVector99;

// One frame step: raise interrupt 99h, then wait for the start and then the
// end of the next vertical retrace.
void NextFrame();

// The interrupt 99h handler: one step of the falling points and the meters.
void StepEffects();

// Last step of the magazine screen set-up: place the 30 points at random
// bytes of lines 320 to 399, save the vector of interrupt 99h in
// ShellVector99 and point it at StepEffects.
void InstallFrameEffects();

// Puts back the vector saved by InstallFrameEffects. Does nothing when the
// handler is not installed, so the error stop may call it at any moment.
void RemoveFrameEffects();
