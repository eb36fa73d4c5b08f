// The player tick: song position, row boundaries and the note pass.
#include "music/player.h"

#include "music/effects.h"
#include "music/gus.h"
#include "platform/pc.h"

ChannelRecord ChannelState[PlayerChannels];

uint8_t OrderPos;
volatile uint8_t PlayRow;
uint8_t TickCounter;
uint8_t NextOrderPos;
uint8_t NextRow;
uint8_t HoldRow;
uint8_t Speed;
uint8_t Tempo;

uint8_t VolumeScale = 14;

const uint16_t VolumeTable[65] = {
    0,    1750, 2503, 2701, 2741, 2781, 2944, 2964, 2981, 3000, 3017, 3034,
    3052, 3070, 3207, 3215, 3224, 3232, 3240, 3248, 3256, 3263, 3271, 3279,
    3287, 3294, 3303, 3310, 3317, 3325, 3458, 3462, 3466, 3469, 3473, 3478,
    3481, 3484, 3489, 3492, 3495, 3499, 3502, 3506, 3509, 3513, 3517, 3520,
    3524, 3528, 3532, 3534, 3538, 3543, 3545, 3549, 3552, 3556, 3558, 3563,
    3565, 3570, 3573, 3577, 3580};

uint16_t FreqTable[FreqTableLast + 1];

namespace {

// The cells of the row being played, read from its pattern block once per
// row by the note pass and used again by the row-effect pass.
PatternCell CurrentRow[PlayerChannels];

void ReadCurrentRow() {
  uint8_t pattern = OrderTable[OrderPos];
  uint16_t segment = pattern < MaxPatterns ? PatternTable[pattern] : 0;
  uint8_t row = PlayRow;
  if (segment == 0 || row > 63 || ChannelCount > PlayerChannels) {
    // No block for this pattern (as after a failed load): an empty row.
    for (uint8_t k = 0; k < PlayerChannels; k++) {
      CurrentRow[k].Period = 0;
      CurrentRow[k].Note = 0;
      CurrentRow[k].Sample = 0;
      CurrentRow[k].Effect = 0;
      CurrentRow[k].Param = 0;
    }
    return;
  }
  uint8_t bytes[PatternRowSize];
  FarToNear(bytes, MakeFarPointer(segment, (uint16_t)(PatternRowSize * row)),
            (uint16_t)(PatternCellSize * ChannelCount));
  for (uint8_t k = 0; k < ChannelCount; k++) {
    const uint8_t* b = bytes + PatternCellSize * k;
    CurrentRow[k].Period = MakeWord(b[1], b[0]);
    CurrentRow[k].Note = b[2];
    CurrentRow[k].Sample = b[3];
    CurrentRow[k].Effect = b[4];
    CurrentRow[k].Param = b[5];
  }
}

// Signed comparison: a SongLength of 0 makes every position too large.
bool PastSongEnd(uint8_t position) {
  return (int16_t)position > (int16_t)SongLength - 1;
}

}  // namespace

const PatternCell& RowCell(uint8_t k) { return CurrentRow[k]; }

uint8_t FinetuneRow(uint8_t s) {
  return s < SampleSlots ? (uint8_t)(SampleInfo[s].Finetune & 15) : 0;
}

uint16_t LimitPeriod(int32_t period) {
  if (period < PeriodMin) return PeriodMin;
  if (period > PeriodMax) return PeriodMax;
  return (uint16_t)period;
}

uint16_t CardVolume(uint8_t volume) {
  if (volume > 64) volume = 64;
  return (uint16_t)(VolumeScale * VolumeTable[volume]);
}

void PlayerTick() {
  if (PastSongEnd(OrderPos)) NextOrderPos = 0;
  OrderPos = NextOrderPos;
  PlayRow = NextRow;

  if (TickCounter >= Speed && Speed > 0) {
    TickCounter = 0;
    if (HoldRow == 0) PlayRow = (uint8_t)(PlayRow + 1);
    if (PlayRow > 63) {
      OrderPos++;
      PlayRow = 0;
      if (PastSongEnd(OrderPos)) OrderPos = 0;
    }
  }

  for (uint8_t k = 0; k < PlayerChannels; k++) {
    ChannelRecord& ch = ChannelState[k];
    ch.Level = ch.Level > 1 ? (uint8_t)(ch.Level - 2) : 0;
  }

  NextOrderPos = OrderPos;
  NextRow = PlayRow;

  if (Speed > 0) {
    TickCounter++;
    if (TickCounter == 1) {
      PlayRowNotes();
      PlayRowEffects();
    }
    PlayTickEffects();
  }
}

void PlayRowNotes() {
  ReadCurrentRow();
  uint8_t channels = ChannelCount <= PlayerChannels ? ChannelCount : PlayerChannels;
  for (uint8_t k = 0; k < channels; k++) {
    ChannelRecord& ch = ChannelState[k];
    const PatternCell& cell = CurrentRow[k];
    uint8_t voice = (uint8_t)(k + 1);

    if (ch.Effect == 0) RestoreNotePitch(k);
    ch.NoteStarted = 0;
    if (cell.Period == 0 && cell.Sample == 0) continue;

    NoteAction action = NoteHold;
    uint8_t volume = ch.Volume;
    uint8_t note = ch.Note;
    uint16_t frequency = FreqTable[ch.Period <= FreqTableLast ? ch.Period : PeriodMax];
    uint32_t offset = 0;

    ch.EffectHold = 0;
    ch.RetrigCount = 0;
    uint8_t s = cell.Sample != 0 ? cell.Sample : ch.Sample;
    // Sample numbers above 31 name no sample: they play as the empty entry 0.
    if (s >= SampleSlots) s = 0;
    const SampleRecord& sample = SampleInfo[s];

    if (cell.Effect == 3 || cell.Effect == 5) {
      if (cell.Note != 0) {
        note = cell.Note;
        ch.TargetPeriod = LimitPeriod(PeriodTable[FinetuneRow(s)][note - 1]);
      }
    } else if (cell.Period != 0) {
      uint16_t period;
      if (cell.Note != 0) {
        note = cell.Note;
        period = PeriodTable[FinetuneRow(s)][note - 1];
      } else {
        period = cell.Period;
      }
      period = LimitPeriod(period);
      ch.TargetPeriod = period;
      ch.Period = period;
      frequency = FreqTable[period];
      action = NoteStart;
    }

    if (cell.Sample != 0) {
      volume = sample.Volume > 64 ? 64 : sample.Volume;
      if (ch.Sample != cell.Sample) action = NoteStart;
    }
    if (sample.Length > 0) offset = 2;

    ch.OffsetApplied = 0;
    ApplyNoteEffects(k, cell.Effect, cell.Param, offset, volume, action);

    ch.Volume = volume;
    ch.Note = note;
    if ((ch.VibratoWave & 4) == 0) ch.VibratoPos = 0;
    ch.Sample = s;
    ch.Level = ch.Volume;

    uint16_t cardVolume = CardVolume(ch.Volume);
    if (ch.Enabled == 0) action = NoteHold;

    if (action == NoteStart) {
      ch.NoteStarted = 1;
      GusSetPan(voice, ch.Pan);
      StartChannelNote(k, s, offset, frequency, cardVolume);
    } else if (action == NoteHold && ch.Enabled == 1) {
      GusSetVolume(voice, cardVolume);
    }
  }
}

void StartChannelNote(uint8_t k, uint8_t s, uint32_t offset, uint16_t frequency,
                      uint16_t volume) {
  uint8_t voice = (uint8_t)(k + 1);
  if (s >= SampleSlots) s = 0;
  const SampleRecord& sample = SampleInfo[s];
  uint32_t base = sample.CardAddress;
  if (sample.Length == 0) {
    // An empty sample has no data to point the voice at: it is silence.
    GusStopVoice(voice);
  } else if (sample.LoopEnd > 2) {
    GusStartVoice(voice, GusModeLoop, base + offset, base + sample.LoopStart,
                  base + sample.LoopEnd, frequency, volume);
  } else {
    GusStartVoice(voice, GusModeOneShot, base + offset, base + offset,
                  base + sample.Length, frequency, volume);
  }
}
