// Effect commands: pitch and volume slides, vibrato, arpeggio, tone
// portamento, sample offset, position jumps and breaks, speed and tempo, and
// the extended commands.
#include "music/effects.h"

#include "music/gus.h"
#include "music/mod_loader.h"
#include "music/player.h"
#include "music/playback.h"

// Turns a cell's effect command into changes of one channel's pitch, volume and sample position,
// kept in ChannelState and written to its card voice. ApplyNoteEffects settles what must be known
// before a note starts; PlayRowEffects then records the command in Effect, Param and EffectHold,
// and PlayTickEffects acts on that record tick by tick. EffectHold counts the calls until a
// command may act, which is how slides miss the first tick and delayed notes wait. Jumps, breaks,
// speed and tempo concern the whole song and leave their results outside the channel records.
// Periods run against pitch: a smaller period is a higher note.
const int8_t VibratoTable[3][64] = {
    // sine
    {0,   6,   12,  19,  24,  30,  36,  41,  45,  49,  53,  56,  59,
     61,  63,  64,  64,  64,  63,  61,  59,  56,  53,  49,  45,  41,
     36,  30,  24,  19,  12,  6,   0,   -6,  -12, -19, -24, -30, -36,
     -41, -45, -49, -53, -56, -59, -61, -63, -64, -64, -64, -63, -61,
     -59, -56, -53, -49, -45, -41, -36, -30, -24, -19, -12, -6},
    // ramp
    {-63, -61, -59, -57, -55, -53, -51, -49, -47, -45, -43, -41, -39,
     -37, -35, -33, -31, -29, -27, -25, -23, -21, -19, -17, -15, -13,
     -11, -9,  -7,  -5,  -3,  -1,  1,   3,   5,   7,   9,   11,  13,
     15,  17,  19,  21,  23,  25,  27,  29,  31,  33,  35,  37,  39,
     41,  43,  45,  47,  49,  51,  53,  55,  57,  59,  61,  63},
    // square
    {-64, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64,
     -64, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64, -64,
     -64, -64, -64, -64, -64, -64, 64,  64,  64,  64,  64,  64,  64,
     64,  64,  64,  64,  64,  64,  64,  64,  64,  64,  64,  64,  64,
     64,  64,  64,  64,  64,  64,  64,  64,  64,  64,  64,  64},
};

namespace {

const uint8_t CmdArpeggio = 0x0;
const uint8_t CmdPortaUp = 0x1;
const uint8_t CmdPortaDown = 0x2;
const uint8_t CmdTonePorta = 0x3;
const uint8_t CmdVibrato = 0x4;
const uint8_t CmdTonePortaSlide = 0x5;
const uint8_t CmdVibratoSlide = 0x6;
const uint8_t CmdSampleOffset = 0x9;
const uint8_t CmdVolumeSlide = 0xA;
const uint8_t CmdPositionJump = 0xB;
const uint8_t CmdSetVolume = 0xC;
const uint8_t CmdPatternBreak = 0xD;
const uint8_t CmdExtended = 0xE;
const uint8_t CmdSpeed = 0xF;
// Command 0 is the arpeggio, so an idle channel needs a mark of its own; 255 lies outside the
// 4-bit commands a cell can hold.
const uint8_t NoEffect = 255;

const uint8_t ExtFinePortaUp = 0x1;
const uint8_t ExtFinePortaDown = 0x2;
const uint8_t ExtVibratoWave = 0x4;
const uint8_t ExtFinetune = 0x5;
const uint8_t ExtPan = 0x8;
const uint8_t ExtRetrigger = 0x9;
const uint8_t ExtFineVolumeUp = 0xA;
const uint8_t ExtFineVolumeDown = 0xB;
const uint8_t ExtNoteCut = 0xC;
const uint8_t ExtNoteDelay = 0xD;

// Channels count from 0 but their card voices from 1, so channel 0 sounds on voice 1.
uint8_t Voice(uint8_t k) { return (uint8_t)(k + 1); }

// Takes a signed value so that a slide may overshoot either end and be clamped here to 0..64:
// volume 3 less 5 arrives as -2 and becomes 0. While the channel is not enabled, the new volume is
// stored without touching the card.
void SetChannelVolume(uint8_t k, int16_t v) {
  if (v < 0) v = 0;
  if (v > 64) v = 64;
  ChannelRecord& ch = ChannelState[k];
  ch.Volume = (uint8_t)v;
  ch.Level = (uint8_t)v;
  if (ch.Enabled == 1) GusSetVolume(Voice(k), CardVolume(ch.Volume));
}

// The argument is wide and signed because callers add or subtract before calling. LimitPeriod has
// to come before the lookup, as its result is the index into FreqTable.
void SetChannelPeriod(uint8_t k, int32_t p) {
  ChannelRecord& ch = ChannelState[k];
  ch.Period = LimitPeriod(p);
  GusSetFrequency(Voice(k), FreqTable[ch.Period]);
}

void VolumeSlide(uint8_t k, uint8_t xy) {
  const ChannelRecord& ch = ChannelState[k];
  // The low nibble wins: 0x35 slides down by 5 and ignores the 3, while 0x30 slides up by 3.
  if ((xy & 15) != 0) {
    SetChannelVolume(k, (int16_t)(ch.Volume - (xy & 15)));
  } else {
    SetChannelVolume(k, (int16_t)(ch.Volume + (xy >> 4)));
  }
}

// Moves the period towards TargetPeriod and stops exactly on it: from 428 to 404 at speed 10 the
// steps are 418, 408, 404. It reads PortaSpeed rather than Param, because under command 5 Param
// holds the volume slide.
void PortamentoStep(uint8_t k) {
  const ChannelRecord& ch = ChannelState[k];
  int32_t p = ch.Period;
  if (p < ch.TargetPeriod) {
    p += ch.PortaSpeed;
    if (p > ch.TargetPeriod) p = ch.TargetPeriod;
  } else if (p > ch.TargetPeriod) {
    p -= ch.PortaSpeed;
    if (p < ch.TargetPeriod) p = ch.TargetPeriod;
  }
  SetChannelPeriod(k, p);
}

void VibratoStep(uint8_t k) {
  ChannelRecord& ch = ChannelState[k];
  uint8_t depth = ch.VibratoParam & 15;
  uint8_t speed = ch.VibratoParam >> 4;
  uint8_t wave = ch.VibratoWave & 3;
  // Waveform 3 has no row in VibratoTable and plays as the sine.
  if (wave == 3) wave = 0;
  int16_t w = VibratoTable[wave][ch.VibratoPos & 63];
  int16_t delta = (int16_t)(w * depth / 64);  // truncates towards zero
  // The swing, at most 15 period units either way, goes to the voice alone and ch.Period stays its
  // centre. Storing p would make the pitch drift from tick to tick.
  uint16_t p = LimitPeriod((int32_t)ch.Period + delta);
  GusSetFrequency(Voice(k), FreqTable[p]);
  ch.VibratoPos = (uint8_t)((ch.VibratoPos + speed) & 63);
}

// The table period of the channel's note raised by offset notes. A note index
// past 48 plays note 48, the highest of the row. A channel whose period was
// not a table note (Note 0) counts from the table note nearest at or above
// its pitch, and plays its own period for offset 0.
uint16_t ArpeggioPeriod(const ChannelRecord& ch, uint8_t offset) {
  uint8_t row = FinetuneRow(ch.Sample);
  uint8_t base = ch.Note;
  if (base == 0) {
    if (offset == 0) return LimitPeriod(ch.Period);
    base = PeriodNotes;
    // Periods fall along a row, so the first entry not above the channel's period is the wanted
    // note. In row 0 a period of 430 stops at 428, note 13; offset 4 then gives note 17, period
    // 339. A period below the whole row leaves base at 48.
    for (uint8_t n = 1; n <= PeriodNotes; n++) {
      if (PeriodTable[row][n - 1] <= ch.Period) {
        base = n;
        break;
      }
    }
  }
  uint8_t n = (uint8_t)(base + offset);
  if (n > PeriodNotes) n = PeriodNotes;
  return LimitPeriod(PeriodTable[row][n - 1]);
}

// Steps through offsets 0, ArpOffset1 and ArpOffset2, one per call: parameter 0x47 gives 0, 4, 7,
// 0 and so on. Note and Period stay as they were, which lets RestoreNotePitch undo the last step.
void ArpeggioStep(uint8_t k) {
  ChannelRecord& ch = ChannelState[k];
  uint8_t step = ch.ArpTick % 3;
  uint8_t offset = step == 0 ? 0 : (step == 1 ? ch.ArpOffset1 : ch.ArpOffset2);
  GusSetFrequency(Voice(k), FreqTable[ArpeggioPeriod(ch, offset)]);
  ch.ArpTick++;
}

void ExtendedRowEffect(uint8_t k) {
  ChannelRecord& ch = ChannelState[k];
  uint8_t y = ch.Param & 15;
  switch (ch.Param >> 4) {
    case ExtFinePortaUp:
      SetChannelPeriod(k, (int32_t)ch.Period - y);
      break;
    case ExtFinePortaDown:
      SetChannelPeriod(k, (int32_t)ch.Period + y);
      break;
    case ExtVibratoWave:
      ch.VibratoWave = y;
      break;
    case ExtFinetune:
      // The finetune is kept in the sample's record, not the channel's, so it outlasts this row
      // and is shared by channels using the sample.
      if (ch.Sample < SampleSlots) SampleInfo[ch.Sample].Finetune = y;
      break;
    case ExtPan:
      ch.Pan = y;
      GusSetPan(Voice(k), y);
      break;
    case ExtRetrigger:
      if (y != 0) ch.RetrigCount = y;
      break;
    case ExtFineVolumeUp:
      SetChannelVolume(k, (int16_t)(ch.Volume + y));
      break;
    case ExtFineVolumeDown:
      SetChannelVolume(k, (int16_t)(ch.Volume - y));
      break;
    case ExtNoteDelay:
      if (y != 0) {
        // PlayTickEffects takes one off the hold before testing it, so y = 3 gives a hold of 4 and
        // the note starts on the fourth call.
        ch.EffectHold = (uint8_t)(y + 1);
      } else {
        ch.Effect = NoEffect;
      }
      break;
    default:
      break;
  }
}

void ExtendedTickEffect(uint8_t k) {
  ChannelRecord& ch = ChannelState[k];
  uint8_t y = ch.Param & 15;
  switch (ch.Param >> 4) {
    case ExtRetrigger:
      if (y != 0) {
        // The row pass set the count to y, so with y = 3 the voice goes back to the sample's start
        // on every third call.
        ch.RetrigCount--;
        if (ch.RetrigCount == 0) {
          GusSetPosition(Voice(k), SampleInfo[ch.Sample].CardAddress + 2);
          ch.RetrigCount = y;
        }
      }
      break;
    case ExtNoteCut:
      if (y == 0) {
        GusSetVolume(Voice(k), 0);
      } else {
        // The low nibble of Param is itself the countdown: 0xC2 becomes 0xC1, then 0xC0, and the
        // third call silences the voice. Decrementing only while y is above 0 never borrows from
        // the high nibble that selects this case.
        ch.Param--;
      }
      break;
    case ExtNoteDelay:
      // The hold ends at tick y + 1; the note starts there once.
      if (ch.NoteStarted == 0) {
        ch.NoteStarted = 1;
        GusSetPan(Voice(k), ch.Pan);
        StartChannelNote(k, ch.Sample, 2, FreqTable[LimitPeriod(ch.Period)],
                         CardVolume(ch.Volume));
      }
      break;
    default:
      break;
  }
}

}  // namespace

void RestoreNotePitch(uint8_t k) {
  const ChannelRecord& ch = ChannelState[k];
  GusSetFrequency(Voice(k), FreqTable[ArpeggioPeriod(ch, 0)]);
}

void ApplyNoteEffects(uint8_t k, uint8_t effect, uint8_t param,
                      uint32_t& offset, uint8_t& volume, NoteAction& action) {
  ChannelRecord& ch = ChannelState[k];
  uint8_t y = param & 15;
  switch (effect) {
    case CmdSampleOffset:
      offset = (uint32_t)param * 256;
      // PlayRowEffects clears this flag and skips the cell; without it the voice would be
      // repositioned a second time. Effect and Param are filled in here because that skip leaves
      // them untouched.
      ch.OffsetApplied = 1;
      ch.Effect = CmdSampleOffset;
      ch.Param = param;
      break;
    case CmdSetVolume:
      volume = param > 64 ? 64 : param;
      break;
    case CmdExtended:
      if ((param >> 4) == ExtVibratoWave) {
        ch.Effect = CmdExtended;
        ch.Param = param;
        ch.VibratoWave = y;
      } else if (param == 0xC0) {
        action = NoteHold;
        GusStopVoice(Voice(k));
      } else if ((param >> 4) == ExtNoteDelay) {
        action = y != 0 ? NoteDelayed : NoteStart;
      }
      break;
    default:
      break;
  }
}

void PlayRowEffects() {
  // These values stand when the row has no jump or break. Channels run in ascending order and a
  // later jump or break overwrites an earlier one, so the last accepted command decides.
  NextOrderPos = OrderPos;
  NextRow = PlayRow;
  HoldRow = 0;
  uint8_t channels = ChannelCount <= PlayerChannels ? ChannelCount : PlayerChannels;
  for (uint8_t k = 0; k < channels; k++) {
    ChannelRecord& ch = ChannelState[k];
    const PatternCell& cell = RowCell(k);
    if (ch.OffsetApplied != 0) {
      ch.OffsetApplied = 0;
      continue;
    }
    ch.EffectHold = 0;
    ch.Effect = NoEffect;
    uint8_t xy = cell.Param;
    uint8_t x = xy >> 4;
    uint8_t y = xy & 15;
    switch (cell.Effect) {
      case CmdArpeggio:
        // A cell with command 0 and parameter 0 is simply empty, so it keeps NoEffect.
        if (xy != 0) {
          ch.Effect = CmdArpeggio;
          ch.Param = xy;
          ch.ArpOffset1 = x;
          ch.ArpOffset2 = y;
          ch.ArpTick = 0;
        }
        break;
      case CmdPortaUp:
      case CmdPortaDown:
      case CmdVolumeSlide:
        ch.Effect = cell.Effect;
        ch.Param = xy;
        // A hold of 2 skips the first tick call and acts from the second on: six calls make five
        // steps.
        ch.EffectHold = 2;
        break;
      case CmdTonePorta:
        ch.Effect = CmdTonePorta;
        if (xy != 0) ch.PortaSpeed = xy;
        ch.Param = ch.PortaSpeed;
        ch.EffectHold = 2;
        break;
      case CmdVibrato: {
        ch.Effect = CmdVibrato;
        // A zero nibble keeps its previous value: with 0x83 in force, parameter 0x05 leaves speed
        // 8 and sets depth 5, giving 0x85.
        uint8_t speed = x != 0 ? x : (uint8_t)(ch.VibratoParam >> 4);
        uint8_t depth = y != 0 ? y : (uint8_t)(ch.VibratoParam & 15);
        ch.VibratoParam = (uint8_t)((speed << 4) | depth);
        ch.Param = ch.VibratoParam;
        break;
      }
      case CmdSampleOffset:
        ch.Effect = CmdSampleOffset;
        ch.Param = xy;
        // Reached when ApplyNoteEffects has not already used the offset: the voice that is playing
        // jumps within its current sample.
        if (ch.Enabled == 1) {
          GusSetPosition(Voice(k), SampleInfo[ch.Sample].CardAddress + (uint32_t)xy * 256);
        }
        break;
      case CmdPositionJump:
        if (xy < PatternCount) {
          NextOrderPos = xy;
          NextRow = 0;
          HoldRow = 1;
        }
        break;
      case CmdSetVolume:
        ch.Effect = CmdSetVolume;
        ch.Param = xy > 64 ? 64 : xy;
        SetChannelVolume(k, ch.Param);
        break;
      case CmdPatternBreak:
        NextOrderPos = (uint8_t)(OrderPos + 1);
        // The two nibbles are decimal digits: 0x32 means row 32, not 50.
        NextRow = (uint8_t)(10 * x + y);
        HoldRow = 1;
        break;
      case CmdExtended:
        ch.Effect = CmdExtended;
        ch.Param = xy;
        ExtendedRowEffect(k);
        break;
      case CmdSpeed:
        ch.Effect = CmdSpeed;
        ch.Param = xy;
        if (xy <= 32) {
          Speed = xy;
        } else {
          SetTempo(xy);
        }
        break;
      default:  // 5, 6, 7 and 8 are recorded for the per-tick pass
        // Commands 5 and 6 keep a hold of 0, so unlike 3 and A they act from the first tick call.
        ch.Effect = cell.Effect;
        ch.Param = xy;
        break;
    }
  }
}

void PlayTickEffects() {
  uint8_t channels = ChannelCount <= PlayerChannels ? ChannelCount : PlayerChannels;
  for (uint8_t k = 0; k < channels; k++) {
    ChannelRecord& ch = ChannelState[k];
    if (ch.Enabled != 1) continue;
    if (ch.EffectHold > 0) ch.EffectHold--;
    // A hold that has run out stays at 0, so the command acts on this and later calls until
    // PlayRowEffects records the next row.
    if (ch.EffectHold != 0) continue;
    switch (ch.Effect) {
      case CmdArpeggio:
        ArpeggioStep(k);
        break;
      case CmdPortaUp:
        SetChannelPeriod(k, (int32_t)ch.Period - ch.Param);
        break;
      case CmdPortaDown:
        SetChannelPeriod(k, (int32_t)ch.Period + ch.Param);
        break;
      case CmdTonePorta:
        PortamentoStep(k);
        break;
      case CmdVibrato:
        VibratoStep(k);
        break;
      case CmdTonePortaSlide:
        VolumeSlide(k, ch.Param);
        PortamentoStep(k);
        break;
      case CmdVibratoSlide:
        // VibratoStep takes speed and depth from VibratoParam, which command 6 does not change, so
        // Param is free to carry the slide.
        VibratoStep(k);
        VolumeSlide(k, ch.Param);
        break;
      case CmdVolumeSlide:
        VolumeSlide(k, ch.Param);
        break;
      case CmdExtended:
        ExtendedTickEffect(k);
        break;
      default:  // 7 (tremolo) and 8 have no audible effect; the rest act once
        break;
    }
  }
}
