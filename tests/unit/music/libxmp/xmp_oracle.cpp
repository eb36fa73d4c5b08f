/*
 * Steps our player and libxmp through the same module in lockstep and sorts what each channel
 * shows into agreeing, differing or skipped under a rule. CompareWithLibxmp drives the loop: where
 * a row starts it first checks that both players stand at the same place, then reads that row's
 * cells from the file, and on each tick those cells choose the rule that may excuse a difference.
 * A rule can outlast its row, so each channel keeps state between ticks, one Track for the period
 * and one for the volume. Once the rows part under a rule, libxmp is no longer advanced and the
 * remaining ticks are only counted as skipped. Describe turns the finished result into text.
 */
#include "xmp_oracle.h"

#include <xmp.h>

#include <cmath>
#include <iomanip>
#include <sstream>

#include "music_rig.h"

namespace music_oracle {
namespace {

// Indexed by Rule, so the order must be that of the enum. A rule added there needs its text at the
// same place here; a missing last one would leave a null pointer.
const char* const RuleNames[kRuleCount] = {
    "no note yet (libxmp: no period, no volume)",
    "one-shot sample played out (libxmp: volume 0)",
    "AxF/AFx (libxmp: slides on the first tick)",
    "vibrato (4xy, 6xy): half the depth, Period unmodulated",
    "5xy/6xy act on the row's first tick",
    "arpeggio (0xy): from the note's table period, Period unchanged",
    "periods limited to 20..1000",
    "sample numbers 32-255",
    "ECy silences the card only",
    "EDy takes the row's volume at once",
    "7xy (tremolo) has no effect",
    "E5y changes the sample's finetune",
    "no pattern loop (E6y)",
    "no pattern delay (EEy)",
    "F00 halts the song",
    "F20 is a speed",
    "Bxx at or past the pattern count ignored",
    "Dxy past row 63",
    "Bxx and Dxy in one row",
    "song restarts at position 0",
};

// Limits the stored texts only, for periods, volumes and the parting together; the tallies go on
// counting past it.
const size_t MaxReported = 12;

// libxmp reports periods in Amiga units times 4096. It computes them from
// equal-tempered note frequencies, where the standard period table rounds
// them: 678 stands for 679.41 (finetune 0, note 5), the widest gap of the
// table. Periods agree when they lie within that rounding.
const double PeriodTolerance = 1.5;

// All zeros is an empty cell: no note, no sample, and effect 0 with parameter 0, which is not an
// arpeggio.
struct Cell {
  int period = 0;
  int sample = 0;
  int effect = 0;
  int param = 0;
};

// The pattern cells as the file holds them.
struct ModuleCells {
  // A reference, not a copy: the module's bytes must outlive this object.
  const std::vector<uint8_t>& bytes;
  int channels = 4;
  size_t orderTable = 952;
  size_t patternData = 1084;
  int patternCount = 0;

  // Needs at least 1084 bytes, since the signature is read from 1080..1083 without a check;
  // CompareWithLibxmp refuses shorter modules first.
  explicit ModuleCells(const std::vector<uint8_t>& b) : bytes(b) {
    std::string sig(bytes.begin() + 1080, bytes.begin() + 1084);
    if (sig == "6CHN") {
      channels = 6;
    } else if (sig == "8CHN") {
      channels = 8;
    } else if (sig != "M.K." && sig != "M!K!") {
      // No known signature means the 15-sample layout: 20 bytes of title, 15 * 30 of samples and 2
      // more put the order table at 472, and its 128 entries put the patterns at 600.
      orderTable = 472;
      patternData = 600;
    }
    // The highest pattern number in all 128 entries plus one, not only in those the song plays.
    // With 5 as the highest the count is 6, and B06 is the first jump that PartingRule takes as
    // past the patterns.
    for (int i = 0; i < 128; i++) patternCount = std::max(patternCount, bytes[orderTable + i] + 1);
  }

  Cell At(int order, int row, int channel) const {
    Cell cell;
    if (order < 0 || order > 127 || row < 0 || row > 63) return cell;
    // With 4 channels a pattern takes 1024 bytes and a row 16: pattern 1, row 2, channel 1 in the
    // 31-sample layout lies at 1084 + 1024 + 32 + 4 = 2144.
    size_t at = patternData + (size_t)bytes[orderTable + order] * 256 * channels +
                (size_t)row * 4 * channels + 4 * channel;
    // A pattern cut off by the end of the file reads as empty cells.
    if (at + 3 >= bytes.size()) return cell;
    const uint8_t* b = &bytes[at];
    // The bytes 21 AC 8C 20 (hex) give period 0x1AC = 428, sample 0x20 | 8 = 40, effect C and
    // parameter 0x20.
    cell.period = ((b[0] & 0x0F) << 8) | b[1];
    cell.sample = (b[0] & 0xF0) | (b[2] >> 4);
    cell.effect = b[2] & 0x0F;
    cell.param = b[3];
    return cell;
  }
};

// Why the row sequences part after a row with these cells; kRuleCount when
// nothing in them explains it.
Rule PartingRule(const ModuleCells& module, const std::vector<Cell>& row) {
  // A jump and a break may stand in different channels, so the pair is judged only after the whole
  // row; any other command that explains the parting returns at once, lowest channel first.
  bool jump = false, brk = false;
  for (const Cell& c : row) {
    if (c.effect == 0xF && c.param == 0) return kSpeedZero;
    if (c.effect == 0xF && c.param == 0x20) return kSpeed32;
    if (c.effect == 0xE && (c.param >> 4) == 0x6) return kPatternLoop;
    if (c.effect == 0xE && (c.param >> 4) == 0xE) return kPatternDelay;
    if (c.effect == 0xB && c.param >= module.patternCount) return kJumpPastPatterns;
    // The parameter is read as two decimal digits: D63 is row 63 and still valid, D64 gives 64 and
    // is past the end.
    if (c.effect == 0xD && 10 * (c.param >> 4) + (c.param & 15) > 63) return kBreakPastRow63;
    if (c.effect == 0xB) jump = true;
    if (c.effect == 0xD) brk = true;
  }
  if (jump && brk) return kJumpAndBreak;
  return kRuleCount;
}

// The rule that may pull a channel's period apart on a tick of a row with
// this cell.
Rule PeriodRule(const Cell& c, double ours, double theirs) {
  // Must come before the limits: a libxmp period of 0 would otherwise count as below PeriodMin.
  if (theirs == 0) return kNoNoteYet;
  // Our own value counts already when it equals a limit, because a period held at the limit has
  // stopped following libxmp's.
  if (theirs < PeriodMin || theirs > PeriodMax || ours <= PeriodMin || ours >= PeriodMax) return kPeriodLimits;
  if (c.sample >= 32) return kSamplesAbove31;
  if (c.effect == 4 || c.effect == 6) return kVibratoDepth;
  if (c.effect == 0 && c.param != 0) return kArpeggioFromTable;
  if (c.effect == 5) return kFirstTickSlides;
  if (c.effect == 0xE && (c.param >> 4) == 0x5) return kFinetuneCommand;
  if (c.effect == 0xE && (c.param >> 4) == 0xD) return kNoteDelay;
  return kRuleCount;
}

// Covers only what the cell and a missing period explain; the caller puts a played-out sample and
// the period limits above this answer.
Rule VolumeRule(const Cell& c, double theirPeriod) {
  if (theirPeriod == 0) return kNoNoteYet;
  if (c.sample >= 32) return kSamplesAbove31;
  if (c.effect == 0xA && ((c.param & 15) == 15 || (c.param >> 4) == 15)) return kFineSlideReading;
  if (c.effect == 5 || c.effect == 6) return kFirstTickSlides;
  if (c.effect == 7) return kTremolo;
  if (c.effect == 0xE && (c.param >> 4) == 0xC) return kNoteCut;
  if (c.effect == 0xE && (c.param >> 4) == 0xD) return kNoteDelay;
  return kRuleCount;
}

// One quantity of one channel: counts a tick and keeps the rule that
// explains a standing difference.
struct Track {
  Rule standing = kRuleCount;

  // describe() gives the difference in words, asked for only when no rule
  // explains it.
  template <typename Describe>
  void Count(Tally& tally, bool agree, Rule now, std::vector<std::string>& differences,
             const Describe& describe) {
    // Agreement ends the standing rule, so a later difference needs a rule of its own.
    if (agree) {
      standing = kRuleCount;
      tally.agree++;
      return;
    }
    // A difference may outlast the row that made it. After a 5xy row has slid one step further,
    // the next row's plain cell names no rule, yet its ticks are still counted under the 5xy rule.
    if (now != kRuleCount) standing = now;
    if (standing != kRuleCount) {
      tally.removed[standing]++;
      return;
    }
    tally.differ++;
    if (differences.size() < MaxReported) differences.push_back(describe());
  }
};

struct Xmp {
  xmp_context context = xmp_create_context();
  bool loaded = false;
  ~Xmp() {
    // The module is released only when one was loaded, and before the context that holds it is
    // freed.
    if (loaded) {
      xmp_end_player(context);
      xmp_release_module(context);
    }
    xmp_free_context(context);
  }
};

}  // namespace

// kRuleCount, which stands for no rule, lies outside the table and gives "?".
const char* RuleName(Rule rule) { return rule >= 0 && rule < kRuleCount ? RuleNames[rule] : "?"; }

uint64_t Tally::Removed() const {
  uint64_t sum = 0;
  for (uint64_t r : removed) sum += r;
  return sum;
}

double OracleResult::ComparedShare() const {
  uint64_t total = period.Total() + volume.Total();
  // With nothing counted the share is 0, so an empty run falls below any positive floor instead of
  // dividing by zero. 90 of 100 periods and 70 of 100 volumes compared give 160 / 200 = 0.8.
  return total == 0 ? 0.0 : double(period.Compared() + volume.Compared()) / double(total);
}

OracleResult CompareWithLibxmp(const std::vector<uint8_t>& module, double seconds) {
  OracleResult result;
  if (module.size() < 1084) {
    result.error = "shorter than a module header";
    return result;
  }
  ModuleCells cells(module);
  result.channels = cells.channels;

  Xmp xmp;
  if (xmp_load_module_from_memory(xmp.context, module.data(), (long)module.size()) != 0) {
    result.error = "libxmp cannot load it";
    return result;
  }
  // Set before the player starts, so that a failed start still releases the module.
  xmp.loaded = true;
  // Only the channel information is read; the sound is rendered as cheaply
  // as libxmp allows.
  if (xmp_start_player(xmp.context, 8000, XMP_FORMAT_MONO) != 0) {
    result.error = "libxmp cannot play it";
    return result;
  }
  xmp_set_player(xmp.context, XMP_PLAYER_INTERP, XMP_INTERP_NEAREST);
  xmp_module_info moduleInfo;
  xmp_get_module_info(xmp.context, &moduleInfo);
  // libxmp's channel volume is its voice's: 0 once a sample without a loop
  // has played to its end, where the tracker's channel keeps its volume.
  auto playedOut = [&](const xmp_channel_info& ci) {
    // The sample number must name an entry of xxs before it is used as an index.
    if (ci.sample >= moduleInfo.mod->smp) return false;
    const xmp_sample& s = moduleInfo.mod->xxs[ci.sample];
    return (s.flg & XMP_SAMPLE_LOOP) == 0 && (int)ci.position >= s.len;
  };

  music_test::Rig rig(module);
  rig.RunToExit([&] {
    music_test::StartUp();
    if (LoadError != 0) {
      result.error = "our loader refuses it (LoadError " + std::to_string(LoadError) + ")";
      // Leaves only the callback; the result with its error is still returned at the end.
      return;
    }
    music_test::StartForManualTicks();
    std::vector<Track> periods(cells.channels), volumes(cells.channels);
    std::vector<Cell> row(cells.channels);
    // Once set it stays set: every later tick takes the skipping branch below, which lowers
    // ComparedShare.
    Rule parted = kRuleCount;
    int lastLoop = 0;
    double elapsed = 0;
    while (elapsed < seconds) {
      PlayerTick();
      // Read after the tick, so a tempo change made by it already counts. Tempo 125 gives 50 ticks
      // a second, about 3000 in a minute.
      elapsed += TimerDivisor / (double)TimerInputHz;
      result.ticks++;
      if (parted != kRuleCount) {
        result.period.removed[parted] += cells.channels;
        result.volume.removed[parted] += cells.channels;
        continue;
      }
      if (xmp_play_frame(xmp.context) != 0) {
        result.parted = "libxmp ended the song";
        // This tick has no libxmp frame to stand against, so its count is taken back.
        result.ticks--;
        break;
      }
      xmp_frame_info info;
      xmp_get_frame_info(xmp.context, &info);
      bool restarted = info.loop_count != lastLoop;
      lastLoop = info.loop_count;

      bool ourRowStart = TickCounter == 1;
      bool theirRowStart = info.frame == 0;
      // When either player begins a row the other must begin the same one; within a row only the
      // values are compared.
      if (ourRowStart || theirRowStart) {
        bool samePlace = ourRowStart && theirRowStart && info.pos == OrderPos && info.row == PlayRow;
        if (!samePlace) {
          // The row vector still holds the cells of the row just played, whose commands caused the
          // parting; it is refilled only further down. A restart of the song goes before any
          // command.
          parted = restarted ? kSongRestart : PartingRule(cells, row);
          std::ostringstream why;
          why << "rows part at ours (" << (int)OrderPos << "," << (int)PlayRow << ") tick "
              << (int)TickCounter << ", libxmp (" << info.pos << "," << info.row << ") frame "
              << info.frame << ": " << (parted == kRuleCount ? "no deliberate difference" : RuleName(parted));
          result.parted = why.str();
          if (parted == kRuleCount) {
            // Nothing explains it: the rest of the minute cannot be compared.
            result.period.differ += cells.channels;
            result.volume.differ += cells.channels;
            if (result.differences.size() < MaxReported) result.differences.push_back(result.parted);
            break;
          }
          result.period.removed[parted] += cells.channels;
          result.volume.removed[parted] += cells.channels;
          continue;
        }
        for (int k = 0; k < cells.channels; k++) {
          row[k] = cells.At(OrderPos, PlayRow, k);
          // A note resets the period, a sample number or Cxx the volume: a
          // difference standing from earlier rows ends there.
          if (row[k].period != 0 && row[k].effect != 3 && row[k].effect != 5) periods[k].standing = kRuleCount;
          if (row[k].sample != 0 || row[k].effect == 0xC) volumes[k].standing = kRuleCount;
        }
      }

      for (int k = 0; k < cells.channels; k++) {
        const xmp_channel_info& ci = info.channel_info[k];
        const ChannelRecord& ch = ChannelState[k];
        double theirPeriod = ci.period / 4096.0;
        auto where = [&](const char* what, double ours, double theirs) {
          std::ostringstream out;
          out << "(" << (int)OrderPos << "," << (int)PlayRow << ") tick " << (int)TickCounter << " channel "
              << k << ": " << what << " " << ours << ", libxmp " << theirs;
          return out.str();
        };
        // A libxmp period of 0 means no note yet; without this test our own 0 would count as
        // agreeing.
        bool periodAgrees = theirPeriod != 0 && std::fabs(ch.Period - theirPeriod) <= PeriodTolerance;
        periods[k].Count(result.period, periodAgrees, PeriodRule(row[k], ch.Period, theirPeriod),
                         result.differences, [&] { return where("period", ch.Period, theirPeriod); });
        Rule volumeRule = playedOut(ci) ? kSamplePlayedOut : VolumeRule(row[k], theirPeriod);
        // Past the tracker's period limits libxmp silences the channel.
        if (periods[k].standing == kPeriodLimits) volumeRule = kPeriodLimits;
        // Volumes are whole numbers on both sides and must be equal, without a tolerance.
        volumes[k].Count(result.volume, ch.Volume == ci.volume, volumeRule, result.differences,
                         [&] { return where("volume", ch.Volume, ci.volume); });
      }
    }
  });
  return result;
}

std::string Describe(const std::string& name, const OracleResult& r) {
  std::ostringstream out;
  out << name << ": ";
  // A module that could not be played gets a single line and no tallies.
  if (!r.error.empty()) {
    out << r.error << "\n";
    return out.str();
  }
  auto line = [&](const char* what, const Tally& t) {
    out << "  " << what << ": " << t.agree << " of " << t.Total() << " channel-ticks agree, " << t.differ
        << " differ, " << t.Removed() << " skipped";
    for (int i = 0; i < kRuleCount; i++) {
      if (t.removed[i] != 0) out << "; " << RuleName((Rule)i) << " " << t.removed[i];
    }
    out << "\n";
  };
  // A sum over several modules has no channel count of its own, so 0 leaves this part out.
  if (r.channels != 0) out << r.channels << " channels, " << r.ticks << " ticks";
  out << ", " << std::fixed << std::setprecision(1) << 100 * r.ComparedShare() << " % of the channel-ticks compared"
      << std::defaultfloat << "\n";
  line("period", r.period);
  line("volume", r.volume);
  if (!r.parted.empty()) out << "  " << r.parted << "\n";
  for (const std::string& d : r.differences) out << "  differs at " << d << "\n";
  return out.str();
}

}  // namespace music_oracle
