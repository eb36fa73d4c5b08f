// The libxmp oracle: a real module played by our player (on the emulated
// PC) and by libxmp side by side, one tick against one libxmp frame, with
// each channel's period and volume compared on every tick.
//
// libxmp stands for the classic tracker. Where our player deliberately
// differs from it, or libxmp reports otherwise than the tracker plays, the
// differing values are skipped by the rules below and counted under them;
// every other difference is a disagreement. A rule only excuses a
// difference: where the values agree on a rule's tick they count as agreeing.
//
// Periods: libxmp reports Amiga periods times 4096, computed from equal-
// tempered frequencies; the standard table rounds those by up to 1.41
// (678 for 679.41), so periods agree within 1.5. Pitch slides add the same
// whole steps to both, so a slide that goes wrong still shows within a few
// ticks.
//
// Time: the two players are compared tick against frame, so the tempo's
// integer tick rate (ours: 1193182 div (tempo * 4 div 10)) plays no part;
// the minute is measured at our own tick rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace music_oracle {

enum Rule : int {
  // Per channel and tick: a value that the rule pulls apart is skipped until
  // the two players agree again (or the pattern resets the value).
  // Where libxmp reports or plays otherwise than the tracker:
  kNoNoteYet,          // before a channel's first note libxmp has no period and no voice volume
  kSamplePlayedOut,    // a one-shot sample that has played to its end shows volume 0
  kFineSlideReading,   // Ax with an F nibble (A0F, AF0): libxmp slides on the first tick too
  // Where our player deliberately differs from the tracker:
  kVibratoDepth,       // 4xy, 6xy: our vibrato steps are w * depth / 64, the tracker's twice as
                       // deep, and our Period holds the unmodulated period (libxmp reports
                       // the modulated one)
  kFirstTickSlides,    // 5xy, 6xy slide already on the row's first tick
  kArpeggioFromTable,  // 0xy: from the note's table period; our Period stays unchanged while
                       // libxmp reports the arpeggio's period
  kPeriodLimits,       // periods limited to 20..1000, not to the tracker's 113..856 (past
                       // which libxmp also silences the channel)
  kSamplesAbove31,     // sample numbers 32..255 name no sample
  kNoteCut,            // ECy silences the card only; the channel volume stays
  kNoteDelay,          // EDy: the row's volume is taken at once, the note later
  kTremolo,            // 7xy has no audible effect
  kFinetuneCommand,    // E5y changes the sample's finetune for all later notes
  // Song position: from the row where the row sequences part, every later
  // tick of the minute is skipped under the rule that parted them.
  kPatternLoop,        // E6y has no function
  kPatternDelay,       // EEy has no function
  kSpeedZero,          // F00 halts the song
  kSpeed32,            // F20 sets speed 32, not tempo 32
  kJumpPastPatterns,   // Bxx at or past the pattern count is ignored
  kBreakPastRow63,     // Dxy past row 63 goes on at row 0 of the position after
  kJumpAndBreak,       // Bxx and Dxy in one row: the last channel's target wins
  kSongRestart,        // after the last position the song goes on at position 0
  kRuleCount
};

const char* RuleName(Rule rule);

struct Tally {
  uint64_t agree = 0;
  uint64_t differ = 0;  // differences no rule explains
  uint64_t removed[kRuleCount] = {};
  uint64_t Removed() const;
  uint64_t Compared() const { return agree + differ; }
  uint64_t Total() const { return Compared() + Removed(); }
};

struct OracleResult {
  std::string error;  // the module could not be played by one of the two
  int channels = 0;
  uint64_t ticks = 0;  // ticks of our player within the time compared
  Tally period, volume;
  std::string parted;  // why the row sequences parted, if they did
  std::vector<std::string> differences;  // the first unexplained ones

  // The share of channel-ticks (periods and volumes together) whose values
  // were compared rather than skipped under a rule, 0..1. A module whose
  // rows part from ours early is compared only up to there.
  double ComparedShare() const;
};

// Plays `seconds` of our player's time (at its own tick rate).
OracleResult CompareWithLibxmp(const std::vector<uint8_t>& module, double seconds = 60.0);

// A few lines: agreement per quantity and what each rule removed.
std::string Describe(const std::string& name, const OracleResult& result);

}  // namespace music_oracle
