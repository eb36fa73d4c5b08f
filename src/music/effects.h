// Effect commands of the pattern cells, in three passes: before a note
// starts, once at a row's first tick, and on every tick.
#pragma once

#include <stdint.h>

// What the note pass does with a channel's voice.
enum NoteAction : uint8_t {
  NoteHold,     // keep the voice playing; only its volume is written
  NoteStart,    // start the voice now
  NoteDelayed,  // the note-delay command starts it later in the row
};

// Vibrato waveforms 0 sine, 1 ramp, 2 square, 64 steps each.
extern const int8_t VibratoTable[3][64];

// Commands that act before the note starts (sample offset, set volume,
// vibrato waveform, immediate note cut, note delay), for a cell with a
// period or sample number. May change the start offset, volume and action.
void ApplyNoteEffects(uint8_t k, uint8_t effect, uint8_t param,
                      uint32_t& offset, uint8_t& volume, NoteAction& action);
// Records each channel's command and runs the once-per-row commands.
void PlayRowEffects();
// Continuous commands, on every tick including the first.
void PlayTickEffects();
// Puts channel k's voice back on the pitch of its note after an arpeggio.
void RestoreNotePitch(uint8_t k);
