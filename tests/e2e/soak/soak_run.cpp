#include "e2e/soak/soak_run.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <deque>
#include <map>
#include <sstream>

#include "browser/article_reader.h"
#include "content/article_file.h"
#include "music/playback.h"
#include "music/player.h"
#include "platform/host/core.h"
#include "platform/host/gus/gus.h"
#include "platform/pc.h"
#include "shell/program.h"
#include "e2e/soak/soak_random.h"
#include "support/keys.h"

namespace soak {

namespace {

constexpr uint64_t Ms(uint64_t ms) { return host::kPitHz * ms / 1000; }

// How often the driver wakes, and how often it looks at what.
constexpr uint64_t kWakeTicks = Ms(10);
constexpr uint64_t kMeterAndMusicPeriod = Ms(100);
constexpr uint64_t kVideoPeriod = Ms(1000);
// A tune switch stops the music and loads a module (a second or two of
// virtual time for a megabyte of samples sent to the card): the music is
// looked at again once this has passed since the program took the key and
// the player has started again, and must have started within the limit.
constexpr uint64_t kMusicGrace = Ms(500);
constexpr uint64_t kTuneLoadLimit = Ms(15000);
// While a tune plays, the card must run a voice and put out a sample other
// than 0 within each of these stretches (a tune may rest for a moment).
constexpr uint64_t kCardWindow = Ms(2000);
// Keys that cut the intro short when it has not ended by then (a tune whose
// rows never reach the intro's cues would hold it for ever).
constexpr uint64_t kIntroPatience = Ms(20000);
// The exit sequence takes a few seconds; far more means the program hangs.
constexpr uint64_t kExitPatience = Ms(120000);
// Failures kept for the report: the first few of each kind.
constexpr int kFailuresKeptPerKind = 5;

// The magazine screen (640x400, 80 bytes a row, four planes).
constexpr int kRowBytes = 80;
constexpr uint32_t kPlaneBytes = 0x10000;
constexpr uint32_t kShownBandStart = 80 * kRowBytes;   // plane 0 rows 80..294:
constexpr uint32_t kShownBandEnd = 295 * kRowBytes;    // the pages
constexpr uint32_t kStatusStart = 320 * kRowBytes;     // rows 320..399: status
constexpr uint32_t kDisplayedEnd = 400 * kRowBytes;    // bar, points, meters
// Rows of the status area below the status text, where only the meters may
// touch planes 1-3; and the rows above the text.
constexpr int kMeterAreaFirstRow = 362;
constexpr int kStatusTextFirstRow = 330;

struct MeterBar {
  int column;
  uint8_t planes;
};
constexpr MeterBar kMeterBars[4] = {{37, 4}, {39, 6}, {41, 8}, {43, 10}};

using test_support::Key;
using test_support::KeyEscape;
using test_support::KeyEnter;
using test_support::KeySpace;
using test_support::KeyUp;
using test_support::KeyDown;
using test_support::KeyLeft;
using test_support::KeyRight;
using test_support::FunctionKey;
using test_support::Digit;
using test_support::KeypadDigit;
// Keys the magazine does nothing with.
constexpr Key kIdleKeys[] = {{0x1E, 'a'}, {0x0F, 9}, {0x44, 0}, {0x3F, 0}, {0x0B, '0'}, {0x07, '6'}, {0x39, ' '}};

// What a key does to the music once the program takes it.
enum class MusicEffect { kNone, kSwitch, kStop };

MusicEffect EffectOf(Key key) {
  if (key.scan >= 0x3B && key.scan <= 0x3D) return MusicEffect::kSwitch;
  if (key.scan == 0x3E) return MusicEffect::kStop;
  return MusicEffect::kNone;
}

bool IsScheme(Key key) { return key.character >= '1' && key.character <= '5'; }

// What the emulated card put out: stereo frames, and those with a sample
// other than 0.
struct CardOutput {
  uint64_t frames = 0;
  uint64_t loudFrames = 0;

  void Take(const int16_t* samples, size_t count) {
    frames += count;
    for (size_t i = 0; i < count; ++i)
      if (samples[2 * i] != 0 || samples[2 * i + 1] != 0) ++loudFrames;
  }
};

class Soak {
 public:
  Soak(host::Machine& machine, const CardOutput& card, const SoakOptions& options, SoakReport& report)
      : machine_(machine), card_(card), options_(options), report_(report),
        random_(options.seed) {
    for (uint32_t i = 0; i < vectorsAtPowerOn_.size(); ++i) vectorsAtPowerOn_[i] = machine_.memory().Read8(i);
    report_.largestFreeAtStart = machine.dos().LargestFree();
  }

  void Start() { machine_.ScheduleFrontEnd(machine_.Now() + kWakeTicks, [this] { Wake(); }); }

  void Finish(int exitCode) {
    atExit_ = true;  // the exit's findings are kept whatever came before
    report_.exitCode = exitCode;
    report_.virtualSeconds = double(machine_.Now()) / host::kPitHz;
    report_.largestFreeAtExit = machine_.dos().LargestFree();
    if (exitCode != 0) Fail("the program ended with exit code " + std::to_string(exitCode));
    if (report_.largestFreeAtExit != report_.largestFreeAtStart)
      Fail("largest free block at exit " + std::to_string(report_.largestFreeAtExit) +
           " paragraphs, at start " + std::to_string(report_.largestFreeAtStart));
    for (uint32_t i = 0; i < vectorsAtPowerOn_.size(); ++i) {
      if (machine_.memory().Read8(i) != vectorsAtPowerOn_[i]) {
        Fail("interrupt vector " + Hex(i / 4) + " not given back at exit");
        i = (i / 4 + 1) * 4 - 1;
      }
    }
    if (machine_.pit().period() < StoppedTimerDivisor)
      Fail("timer left at divisor " + std::to_string(machine_.pit().period()) + " at exit");
    if (machine_.dos().openFileCount() != 0)
      Fail(std::to_string(machine_.dos().openFileCount()) + " files left open at exit");
    if (machine_.memory().Read8(host::kBdaVideoMode) != 0x03) Fail("not in text mode at exit");
  }

 private:
  enum class Phase { kIntro, kMagazine, kLeaving };

  void Wake() {
    uint64_t now = machine_.Now();
    if (phase_ == Phase::kIntro && machine_.InterruptVector(0x99).segment != VectorAtPowerOn(0x99).segment) {
      phase_ = Phase::kMagazine;
      magazineAt_ = now;
      TakeVideoSnapshot();
      // First open the selected item and turn to its end: on the extreme
      // issue, the article of item 3 has the most pages the reader holds.
      queued_.push_back(KeyEnter);
      for (int i = 0; i < 45; ++i) queued_.push_back(KeyRight);
      report_.menuLineCount = MenuLineCount;
      report_.articleMarkers = (int)std::count_if(std::begin(ArticleIndex), std::end(ArticleIndex),
                                                  [](int32_t offset) { return offset != 0; });
    }
    if (!musicExpected_ && !musicEverPlayed_ && MusicPlaying) {
      musicEverPlayed_ = true;
      ExpectMusic(true, now);
    }
    NoteKeyTaken(now);
    if (phase_ == Phase::kMagazine && now >= nextMeterCheck_) {
      nextMeterCheck_ = now + kMeterAndMusicPeriod;
      CheckMeters();
    }
    if (phase_ == Phase::kMagazine && now >= nextVideoCheck_) {
      nextVideoCheck_ = now + kVideoPeriod;
      CheckVideo();
    }
    if (now >= nextMusicCheck_) {
      nextMusicCheck_ = now + kMeterAndMusicPeriod;
      CheckMusic(now);
    }
    report_.articlePagesMax = std::max<int>(report_.articlePagesMax, ArticlePageCount);
    if (phase_ == Phase::kMagazine) report_.menuLeftPageMax = std::max<int>(report_.menuLeftPageMax, LeftPage);
    Drive(now);
    machine_.ScheduleFrontEnd(now + kWakeTicks, [this] { Wake(); });
  }

  // ---- input ---------------------------------------------------------------

  void Drive(uint64_t now) {
    if (releaseAt_ && now >= releaseAt_) {
      releaseAt_ = 0;
      machine_.SetMouseButtons(false, false);
    }
    switch (phase_) {
      case Phase::kIntro:
        if (now >= kIntroPatience + introKeys_ * Ms(10000)) {
          ++introKeys_;
          Type(KeySpace);
        }
        return;
      case Phase::kMagazine:
        if (now - magazineAt_ >= Ms(uint64_t(options_.inputSeconds * 1000))) {
          phase_ = Phase::kLeaving;
          leavingAt_ = now;
          queued_.clear();
          ExpectMusic(false, now);
          return;
        }
        if (!machine_.keyboard().Empty() || keyPending_) return;
        if (!queued_.empty()) {
          Type(queued_.front());
          queued_.pop_front();
          return;
        }
        if (now >= nextAction_) {
          Act();
          nextAction_ = now + Ms(random_.Between(30, 1200));
        }
        return;
      case Phase::kLeaving:
        // Escape leaves the reader, then the menu.
        if (releaseAt_ == 0 && machine_.keyboard().Empty()) Type(KeyEscape);
        if (now - leavingAt_ > kExitPatience) {
          Fail("the program did not end after Escape");
          machine_.Stop(125);
        }
        return;
    }
  }

  void Act() {
    uint32_t roll = random_.Below(100);
    if (roll < 14) return Type(KeyDown);
    if (roll < 22) return Type(KeyUp);
    if (roll < 36) return Type(KeyRight);
    if (roll < 43) return Type(KeyLeft);
    if (roll < 49) return Type(KeyEnter);
    if (roll < 52) return Type(kIdleKeys[random_.Below(std::size(kIdleKeys))]);
    if (roll < 55) {
      int d = random_.Between(1, 9);
      return Type(KeypadDigit(d));
    }
    if (roll < 67) return MovePointer(random_.Between(0, 639), random_.Between(0, 479));
    if (roll < 72) {
      ++report_.edgeTouches;
      return MovePointer(random_.Chance(50) ? 639 : 0, random_.Between(80, 300));
    }
    if (roll < 84) return Click(roll < 78);
    if (roll < 88) return Type(FunctionKey(random_.Between(1, 3)));
    if (roll < 90) return Type(FunctionKey(4));
    if (roll < 96) return Type(Digit(random_.Between(1, 5)));
    // A run of one direction: far into a long article or the menu's last
    // pages, and back.
    static constexpr Key kRuns[] = {KeyRight, KeyRight, KeyLeft, KeyDown, KeyUp};
    Key key = kRuns[random_.Below(std::size(kRuns))];
    for (int i = random_.Between(20, 50); i > 0; --i) queued_.push_back(key);
  }

  void Type(Key key) {
    machine_.PressKey(key.scan, key.character);
    ++report_.keys;
    keyPending_ = true;
    pendingKey_ = key;
  }

  // A key is taken once the BIOS buffer is empty again; the program acts on
  // it in the frame that reads it.
  void NoteKeyTaken(uint64_t now) {
    if (!keyPending_ || !machine_.keyboard().Empty()) return;
    keyPending_ = false;
    if (phase_ != Phase::kMagazine) return;
    switch (EffectOf(pendingKey_)) {
      case MusicEffect::kSwitch:
        ++report_.tuneSwitches;
        ExpectMusic(true, now);
        break;
      case MusicEffect::kStop:
        ++report_.musicStops;
        ExpectMusic(false, now);
        break;
      case MusicEffect::kNone:
        break;
    }
    if (IsScheme(pendingKey_)) ++report_.schemeChanges;
  }

  void MovePointer(int x, int y) {
    ++report_.pointerMoves;
    machine_.MoveMouse(x, y);
  }

  void Click(bool left) {
    if (releaseAt_) return;
    ++report_.clicks;
    if (random_.Chance(50)) MovePointer(random_.Between(0, 639), random_.Between(80, 300));
    machine_.SetMouseButtons(left, !left);
    releaseAt_ = machine_.Now() + Ms(random_.Between(15, 120));
  }

  // ---- checks --------------------------------------------------------------

  void ExpectMusic(bool playing, uint64_t now) {
    musicExpected_ = playing;
    musicExpectedSince_ = now;
    musicStarting_ = playing;
    accumulatorSeen_ = false;
    cardWindowOpen_ = false;
  }

  // The card itself, not the player's variables: within each window some
  // look finds a voice running, and the card's output holds a sample other
  // than 0.
  void CheckCard(uint64_t now) {
    const host::Gus* gus = machine_.gus();
    if (!gus) return Fail("the card, while a tune should play: there is none");
    if (!cardWindowOpen_) {
      cardWindowOpen_ = true;
      cardWindowStart_ = now;
      cardFramesAtStart_ = card_.frames;
      cardLoudAtStart_ = card_.loudFrames;
      voiceSeen_ = false;
    }
    for (int v = 0; v < gus->ActiveVoices() && !voiceSeen_; ++v) voiceSeen_ = gus->PeekVoice(v).Running();
    if (now - cardWindowStart_ < kCardWindow) return;
    ++report_.cardChecks;
    std::string problem;
    if (!voiceSeen_) {
      problem = "no voice of the card runs";
    } else if (card_.frames == cardFramesAtStart_) {
      problem = "the card put out nothing";
    } else if (card_.loudFrames == cardLoudAtStart_) {
      problem = "the card put out only silence (" + std::to_string(card_.frames - cardFramesAtStart_) + " frames)";
    }
    cardWindowOpen_ = false;
    if (!problem.empty()) Fail("the card, while a tune should play for " + std::to_string(kCardWindow / Ms(1)) + " ms: " + problem);
  }

  // The player owns the timer interrupt, the timer runs at its rate, the
  // song is not halted and the handler has run since the last look.
  void CheckMusic(uint64_t now) {
    if (!musicExpected_ || now - musicExpectedSince_ < kMusicGrace) return;
    if (musicStarting_) {
      if (!MusicPlaying) {
        if (now - musicExpectedSince_ > kTuneLoadLimit) {
          Fail("the tune did not start within " + std::to_string(kTuneLoadLimit / host::kPitHz) + " s");
          musicExpected_ = false;
        }
        return;
      }
      musicStarting_ = false;
      report_.longestTuneStartMs =
          std::max<double>(report_.longestTuneStartMs, double(now - musicExpectedSince_) * 1000 / host::kPitHz);
    }
    ++report_.musicChecks;
    std::string problem;
    if (!MusicPlaying) {
      problem = "the music is off";
    } else if (machine_.InterruptVector(0x08).segment == VectorAtPowerOn(0x08).segment &&
               machine_.InterruptVector(0x08).offset == VectorAtPowerOn(0x08).offset) {
      problem = "the BIOS owns the timer interrupt";
    } else if (machine_.pit().period() != TimerDivisor) {
      problem = "the timer runs at divisor " + std::to_string(machine_.pit().period()) + ", the player set " +
                std::to_string(TimerDivisor);
    } else if (Speed == 0) {
      problem = "the song is halted (speed 0)";
    } else if (accumulatorSeen_ && TimerAccumulator == lastAccumulator_) {
      problem = "no timer interrupt reached the player";
    }
    accumulatorSeen_ = true;
    lastAccumulator_ = TimerAccumulator;
    if (!problem.empty()) Fail("while a tune should play: " + problem);
    CheckCard(now);
  }

  void TakeVideoSnapshot() {
    for (int p = 0; p < 4; ++p) {
      snapshot_[p].resize(kPlaneBytes);
      for (uint32_t o = 0; o < kPlaneBytes; ++o) snapshot_[p][o] = machine_.vga().PeekPlane(p, (uint16_t)o);
    }
  }

  static bool MagazineDraws(int plane, uint32_t offset) {
    if (offset >= kStatusStart && offset < kDisplayedEnd) return true;
    return plane == 0 && offset >= kShownBandStart && offset < kShownBandEnd;
  }

  void CheckVideo() {
    ++report_.videoChecks;
    for (int p = 0; p < 4; ++p) {
      for (uint32_t o = 0; o < kPlaneBytes; ++o) {
        if (MagazineDraws(p, o)) continue;
        uint8_t now = machine_.vga().PeekPlane(p, (uint16_t)o);
        if (now != snapshot_[p][o]) {
          Fail("video memory changed outside the magazine's areas: plane " + std::to_string(p) + " offset " +
               std::to_string(o) + " (row " + std::to_string(o / kRowBytes) + ", byte column " +
               std::to_string(o % kRowBytes) + ") " + Hex(snapshot_[p][o]) + " -> " + Hex(now));
          snapshot_[p][o] = now;  // report each change once
        }
      }
    }
  }

  // Planes 1-3 of the status area outside the text rows: only the meters'
  // segment lines in their own columns and planes, each byte all lit or all
  // dark, the same in every plane of a bar.
  void CheckMeters() {
    ++report_.meterChecks;
    for (int row = 320; row < 400; ++row) {
      if (row >= kStatusTextFirstRow && row < kMeterAreaFirstRow) continue;
      for (int column = 0; column < kRowBytes; ++column) {
        const MeterBar* bar = nullptr;
        for (const MeterBar& b : kMeterBars)
          if (b.column == column) bar = &b;
        bool segmentLine = row >= 368 && row <= 398 && row % 2 == 0;
        uint16_t offset = (uint16_t)(row * kRowBytes + column);
        int first = -1;
        for (int p = 1; p < 4; ++p) {
          uint8_t value = machine_.vga().PeekPlane(p, offset);
          bool barPlane = bar && segmentLine && (bar->planes & (1 << p));
          bool ok = barPlane ? (value == 0 || value == 0xFF) && (first < 0 || value == first) : value == 0;
          if (barPlane && first < 0) first = value;
          if (!ok) {
            Fail("level meter area: plane " + std::to_string(p) + " row " + std::to_string(row) +
                 " byte column " + std::to_string(column) + " holds " + Hex(value));
            return;
          }
        }
      }
    }
  }

  // ---- helpers -------------------------------------------------------------

  FarPointer VectorAtPowerOn(int n) const {
    return MakeFarPointer((uint16_t)(vectorsAtPowerOn_[n * 4 + 2] | vectorsAtPowerOn_[n * 4 + 3] << 8),
                          (uint16_t)(vectorsAtPowerOn_[n * 4] | vectorsAtPowerOn_[n * 4 + 1] << 8));
  }

  static std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02Xh", value);
    return text;
  }

  void Fail(const std::string& what) {
    ++report_.failureCount;
    int& seen = failureKinds_[what.substr(0, 24)];
    if (++seen <= kFailuresKeptPerKind || atExit_) {
      char at[32];
      std::snprintf(at, sizeof at, "at %.3f s: ", double(machine_.Now()) / host::kPitHz);
      report_.failures.push_back(at + what);
    }
  }

  host::Machine& machine_;
  const CardOutput& card_;
  const SoakOptions& options_;
  SoakReport& report_;
  Random random_;
  std::array<uint8_t, 1024> vectorsAtPowerOn_{};
  std::array<std::vector<uint8_t>, 4> snapshot_;

  Phase phase_ = Phase::kIntro;
  bool atExit_ = false;
  std::map<std::string, int> failureKinds_;
  uint64_t magazineAt_ = 0;
  uint64_t leavingAt_ = 0;
  int introKeys_ = 0;
  uint64_t nextAction_ = 0;
  uint64_t releaseAt_ = 0;
  std::deque<Key> queued_;
  bool keyPending_ = false;
  Key pendingKey_{};

  uint64_t nextMeterCheck_ = 0;
  uint64_t nextVideoCheck_ = 0;
  uint64_t nextMusicCheck_ = 0;
  bool musicEverPlayed_ = false;
  bool musicExpected_ = false;
  bool musicStarting_ = false;  // stopped, loading, until it plays again
  uint64_t musicExpectedSince_ = 0;
  bool accumulatorSeen_ = false;
  uint16_t lastAccumulator_ = 0;
  bool cardWindowOpen_ = false;
  uint64_t cardWindowStart_ = 0;
  uint64_t cardFramesAtStart_ = 0;
  uint64_t cardLoudAtStart_ = 0;
  bool voiceSeen_ = false;
};

}  // namespace

SoakReport RunSoak(const SoakOptions& options) {
  SoakReport report;
  host::MachineConfig config;
  config.files = options.issue;
  CardOutput card;
  config.audioOut = [&card](const int16_t* frames, size_t count, uint32_t) { card.Take(frames, count); };
  host::Machine machine(std::move(config));
  Soak soak(machine, card, options, report);
  soak.Start();
  int code = machine.Run([] { MagazineMain(); });
  soak.Finish(code);
  return report;
}

std::string Describe(const SoakReport& r) {
  std::ostringstream out;
  out << (r.passed() ? "passed" : "FAILED") << ": exit code " << r.exitCode << " after " << r.virtualSeconds
      << " virtual seconds, " << r.failureCount << " failures\n"
      << "  checks: " << r.videoChecks << " of video memory, " << r.meterChecks << " of the meters, "
      << r.musicChecks << " of the music, " << r.cardChecks << " of the card's voices and output; largest free block " << r.largestFreeAtStart << " -> "
      << r.largestFreeAtExit << " paragraphs\n"
      << "  input: " << r.keys << " keys, " << r.pointerMoves << " pointer moves (" << r.edgeTouches
      << " to an edge), " << r.clicks << " clicks, " << r.tuneSwitches << " tune switches, " << r.musicStops
      << " music stops, " << r.schemeChanges << " scheme changes taken; the longest start of a tune took "
      << r.longestTuneStartMs << " ms\n"
      << "  reach: menu left page up to " << r.menuLeftPageMax << " of a menu of " << r.menuLineCount
      << " line ends, articles of up to " << r.articlePagesMax << " pages, " << r.articleMarkers
      << " article markers\n";
  for (const std::string& f : r.failures) out << "  " << f << "\n";
  return out.str();
}

}  // namespace soak
