// The four level meters of the status area: bars of 16 segments at byte
// columns 37, 39, 41 and 43 that show the Level of the first four music
// channels. Drawn once a frame by the interrupt 99h handler (StepEffects).
#pragma once

#include <stdint.h>

// Redraws all four bars from the channels' current Level.
void DrawLevelMeters();
