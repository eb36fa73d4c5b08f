#include "frontends/av_clock.h"

#include <algorithm>
#include <cstdio>

namespace frontends {

namespace {

// Queued beyond a period and the cost of showing frames.
constexpr double kMarginMs = 4;
// Added to the lead when the device finds the queue short. Short callbacks
// closer together than kSameTroubleMs are one trouble (a stall empties the
// queue for several callbacks), counted once.
constexpr double kStepMs = 15;
constexpr double kMaxExtraMs = 300;
constexpr double kSameTroubleMs = 1000;
// The lead holds this long after a trouble before it shrinks back. A
// trouble that comes back within the hold and as long again (and 10 s)
// means a busy host, not one bad moment: the hold doubles each time, up to
// two minutes.
constexpr double kFirstHoldMs = 2000;
constexpr double kMaxHoldMs = 120000;
constexpr double kRecentTroubleMs = 10000;
// Shrinking by 1 % of the time that passes: the machine runs 1 % slow
// meanwhile, which nobody sees or hears.
constexpr double kShrinkPerMs = 0.01;
// Wake-ups later than this (or two periods) are stalls, not jitter.
constexpr double kMostLateMs = 100;
// How fast the allowance for late wake-ups shrinks once they stop: 0.5 %
// of the time that passes (a 40 ms late wake-up is forgotten in 8 s). At
// 0.2 % a single late wake-up kept the sound late for half a minute; at
// 1 % a host that wakes the front end up to 45 ms late all the time left
// gaps every twenty seconds.
constexpr double kLateShrinkPerMs = 0.005;
// A frame is still shown when the sound ahead is this much (and the cost of
// showing it) short of the lead.
constexpr double kPresentFloorMs = 5;
// Longer than this behind the wall clock, the run stops catching up.
constexpr double kMaxLagMs = 250;
// A device that takes nothing for this long (and at least four periods)
// while sound waits for it has stopped.
constexpr double kSilentDeviceMs = 250;

}  // namespace

void AvClock::UseDevice(uint32_t rate, uint32_t periodFrames) {
  hasDevice_ = rate > 0 && periodFrames > 0;
  if (!hasDevice_) {
    NoDevice("the device reports no rate or period");
    return;
  }
  rate_ = rate;
  period_ = periodFrames;
  mode_ = Mode::kSound;
  if (rate != kWantedRate || periodFrames != kWantedPeriod) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "diskmag: the sound device plays %u Hz in periods of %u frames "
                  "(asked for %u Hz, %u): the sound runs about %.0f ms behind the picture",
                  rate, periodFrames, kWantedRate, kWantedPeriod, leadMs());
    notice_ += line;
    notice_ += '\n';
  }
}

void AvClock::NoDevice(const std::string& why) {
  hasDevice_ = false;
  mode_ = Mode::kWall;
  notice_ += "diskmag: no sound (" + why + "): the window keeps time by the wall clock\n";
}

double AvClock::leadMs() const {
  // The device takes a period at once: that much must be queued when it
  // calls. After a call the machine has a period's time to refill, less
  // what showing a frame or two takes.
  return periodMs() + 2 * presentMs_ + kMarginMs + lateMs_ + extraMs_;
}

void AvClock::Look(double nowMs, const SoundState& sound) {
  if (!looked_) {
    looked_ = true;
    lastLookMs_ = nowMs;
    lastTakenMs_ = nowMs;
  }
  double passed = std::max(0.0, nowMs - lastLookMs_);
  lastLookMs_ = nowMs;
  tookNow_ = sound.takenFrames != takenSeen_;
  if (tookNow_) {
    takenSeen_ = sound.takenFrames;
    lastTakenMs_ = nowMs;
  }
  if (sound.shortCallbacks != shortSeen_) {
    // The sound the device missed: a period for each short callback, at most.
    double missedMs = double(sound.shortCallbacks - shortSeen_) * periodMs();
    shortSeen_ = sound.shortCallbacks;
    double since = nowMs - lastStepMs_;
    if (since > kSameTroubleMs) {
      // One bad moment costs a small step; a host that keeps starving the
      // front end gets a lead as long as what the device missed. A stall
      // (the front end stopped for longer than a lead is meant to cover)
      // is heard whatever the lead: it costs a small step and its hold,
      // never the length it missed, and a short trouble before it is no
      // sign of a busy host. Stalls that come back are one: that host gets
      // the lead they need.
      bool stall = missedMs > std::max(kMostLateMs, 2 * periodMs());
      bool recent = since < 2 * holdMs_ + kRecentTroubleMs;
      bool recurring = recent && (!stall || lastTroubleWasStall_);
      lastTroubleWasStall_ = stall;
      if (recurring) {
        holdMs_ = std::min(2 * holdMs_, kMaxHoldMs);
      } else if (!recent) {
        holdMs_ = kFirstHoldMs;
      }
      double step = recurring ? std::max(kStepMs, missedMs) : kStepMs;
      extraMs_ = std::min(extraMs_ + step, kMaxExtraMs);
      lastStepMs_ = nowMs;
    }
    lastShortMs_ = nowMs;
  } else if (nowMs - lastShortMs_ > holdMs_) {
    extraMs_ = std::max(0.0, extraMs_ - kShrinkPerMs * passed);
  }
  lateMs_ = std::max(0.0, lateMs_ - kLateShrinkPerMs * passed);
}

void AvClock::ToWallClock(double nowMs, double virtualMs) {
  mode_ = Mode::kWall;
  wallStartMs_ = nowMs - virtualMs;
  wallStarted_ = true;
}

double AvClock::WaitMs(double nowMs, double virtualMs, const SoundState& sound) {
  Look(nowMs, sound);
  if (mode_ == Mode::kWall && hasDevice_ && tookNow_) mode_ = Mode::kSound;  // the device is back
  if (mode_ == Mode::kSound) {
    // How late the host woke the front end from its last wait is kept in
    // the lead, so that a jittery host is covered before the device runs
    // short. Later than that is a stall, for the rule in Look.
    if (wakeDueMs_ >= 0) {
      double late = nowMs - wakeDueMs_;
      if (late <= std::max(kMostLateMs, 2 * periodMs())) lateMs_ = std::max(lateMs_, late);
      wakeDueMs_ = -1;
    }
    double excess = AheadMs(nowMs, sound) - leadMs();
    if (excess <= 0) return 0;
    if (nowMs - lastTakenMs_ <= std::max(kSilentDeviceMs, 4 * periodMs())) {
      // A late callback leaves the sound ahead where it is: look again soon.
      double wait = std::clamp(excess, 1.0, periodMs());
      wakeDueMs_ = nowMs + wait;
      return wait;
    }
    if (!silentReported_) {
      silentReported_ = true;
      notice_ += "diskmag: the sound device stopped taking sound: the window keeps time by the wall clock\n";
    }
    ToWallClock(nowMs, virtualMs);
  }
  if (!wallStarted_) {
    wallStartMs_ = nowMs - virtualMs;
    wallStarted_ = true;
  }
  double wallMs = nowMs - wallStartMs_;
  if (virtualMs > wallMs) return virtualMs - wallMs;
  if (wallMs - virtualMs > kMaxLagMs) wallStartMs_ = nowMs - virtualMs;  // too slow: drop the lag
  return 0;
}

double AvClock::AheadMs(double nowMs, const SoundState& sound) const {
  double playing = 0;  // of the period the device took last
  if (sound.lastCallbackMs >= 0) playing = std::clamp(periodMs() - (nowMs - sound.lastCallbackMs), 0.0, periodMs());
  return QueuedMs(sound) + playing;
}

bool AvClock::MayPresent(double nowMs, double virtualMs, const SoundState& sound) const {
  // Behind (after a stall, or on a slow host), frames go by unshown until
  // the sound ahead is back at the lead.
  if (mode_ == Mode::kSound) return AheadMs(nowMs, sound) + presentMs_ + kPresentFloorMs >= leadMs();
  double wallMs = nowMs - wallStartMs_;
  return !wallStarted_ || wallMs + presentMs_ <= virtualMs + frameMs_;
}

void AvClock::Presented(double costMs) { presentMs_ += (costMs - presentMs_) / 8; }

std::string AvClock::TakeNotice() {
  std::string notice;
  notice.swap(notice_);
  return notice;
}

}  // namespace frontends
