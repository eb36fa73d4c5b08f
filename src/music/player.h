// The player's timing core: song position, the eight channel records and the
// tick that the timer interrupt runs.
#pragma once

#include <stdint.h>

#include "music/mod_loader.h"

struct ChannelRecord {
  uint8_t Volume;         // 0..64
  uint8_t Note;           // note index 1..48 of the last note, 0 = none
  uint16_t Period;        // 20..1000 once set
  uint16_t TargetPeriod;  // where tone portamento slides to
  uint8_t Sample;         // 0..31, index into SampleInfo
  uint8_t Pan;            // 0..15, given to the voice at each note start
  uint8_t Effect;         // 0..15, 255 = none
  uint8_t Param;
  uint8_t PortaSpeed;
  uint8_t VibratoParam;   // speed in the high nibble, depth in the low
  uint8_t VibratoWave;    // bits 0-1 waveform, bit 2 = keep position on a note
  uint8_t VibratoPos;     // 0..63
  uint8_t RetrigCount;
  uint8_t ArpOffset1;
  uint8_t ArpOffset2;
  uint8_t ArpTick;
  uint8_t EffectHold;     // ticks before the per-tick pass acts
  uint8_t Enabled;
  uint8_t Level;          // level meter 0..64
  uint8_t NoteStarted;
  uint8_t OffsetApplied;
};

const uint8_t PlayerChannels = 8;  // channel k sounds on card voice k + 1
extern ChannelRecord ChannelState[PlayerChannels];

extern uint8_t OrderPos;
// Read by the intro while the timer interrupt writes it.
extern volatile uint8_t PlayRow;
extern uint8_t TickCounter;
extern uint8_t NextOrderPos;
extern uint8_t NextRow;
extern uint8_t HoldRow;
extern uint8_t Speed;
extern uint8_t Tempo;

// Card volume of channel volume v: VolumeScale * VolumeTable[v] (16 bits, so
// VolumeScale is at most 18).
extern uint8_t VolumeScale;
extern const uint16_t VolumeTable[65];

// Card frequency-control value of each period 10..1050 (14 voices, 44.1 kHz);
// filled by PlayerInit.
const uint16_t FreqTableFirst = 10;
const uint16_t FreqTableLast = 1050;
extern uint16_t FreqTable[FreqTableLast + 1];

const uint8_t PanSeparation = 4;
const uint16_t PeriodMin = 20;
const uint16_t PeriodMax = 1000;

// Advances the song by one tick and drives the card.
void PlayerTick();
// Note pass over channels 0..ChannelCount - 1 at a row's first tick.
void PlayRowNotes();
// Programs and starts channel k's voice with sample s.
void StartChannelNote(uint8_t k, uint8_t s, uint32_t offset, uint16_t frequency,
                      uint16_t volume);

// The pattern cell of channel k in the row the note pass read last (row
// PlayRow of pattern OrderTable[OrderPos]); empty when the song holds no such
// block.
const PatternCell& RowCell(uint8_t k);
// The finetune row of sample s.
uint8_t FinetuneRow(uint8_t s);
// Period limited to 20..1000.
uint16_t LimitPeriod(int32_t period);
// Card volume of a channel volume.
uint16_t CardVolume(uint8_t volume);
