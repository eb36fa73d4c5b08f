// The pacing clock against a simulated sound device and machine on
// simulated time: the device takes a period at every callback and plays it
// out at its rate; the machine draws 14.3 ms frames (449 lines of 31.469
// kHz) and shows each one it may. Sound behind picture is when the device
// takes the last sample of a frame minus when its picture was shown (what
// the outside measurement sees with SDL's disk driver). The bounds
// are the ones asked of the window: 40 ms (median), 60 ms (95th
// percentile), back under 40 ms within 5 s of a 300 ms stall.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "frontends/av_clock.h"

namespace {

constexpr double kFrameMs = 1000.0 * 449 / 31469;

struct Device {
  uint32_t rate = 44100;
  uint32_t period = frontends::AvClock::kWantedPeriod;
  double nextCallbackMs = 0;
  bool playing = false;   // starts once a lead is queued
  bool stopped = false;   // stops calling back
  // The window's device tells when it last took a period; the page's audio
  // output tells only its position (the audio clock).
  bool tellsCallbackTime = true;
  uint64_t written = 0;   // frames the machine wrote
  uint64_t read = 0;      // frames the callbacks took out of the queue
  uint64_t requested = 0;
  uint64_t shortCallbacks = 0;
  uint64_t gaps = 0;  // runs of short callbacks: what the listener hears
  bool lastShort = false;
  double lastCallbackMs = -1;
  struct Take { double atMs; uint64_t from, to; };
  std::vector<Take> takes;

  double periodMs() const { return period * 1000.0 / rate; }
  void RunTo(double nowMs) {
    while (playing && !stopped && nextCallbackMs <= nowMs) {
      uint64_t got = std::min<uint64_t>(period, written - read);
      if (got < period) {
        ++shortCallbacks;
        if (!lastShort) ++gaps;
      }
      lastShort = got < period;
      takes.push_back({nextCallbackMs, read, read + got});
      read += got;
      requested += period;
      lastCallbackMs = nextCallbackMs;
      nextCallbackMs += periodMs();
    }
  }
  frontends::SoundState State() const {
    return {written - read, requested, shortCallbacks, tellsCallbackTime ? lastCallbackMs : -1};
  }
  // When the device took the frame before position, or -1 if not yet.
  double TakenMs(uint64_t position) const {
    auto it = std::lower_bound(takes.begin(), takes.end(), position,
                               [](const Take& t, uint64_t p) { return t.to < p; });
    if (it == takes.end() || position <= it->from) return -1;
    return it->atMs;
  }
};

struct Host {
  double runMs = 1.5;      // emulating a frame
  double presentMs = 2;    // showing one
  double lateMs = 0.1;     // a wake-up comes this late (plus jitter)
  double jitterMs = 0;     // uniformly up to this much later still
  int slowEvery = 0;       // every so many frames one costs slowFrameMs
  double slowFrameMs = 0;
  double stallFromMs = -1, stallMs = 0;  // the process stopped (the device plays on)
  double slowOnceAtMs = -1, slowOnceMs = 0;  // one frame that takes long
  // The page: woken only at animation frames (every so many ms), not when
  // the clock asks.
  double animationFrameMs = 0;
};

struct Shown { double atMs; uint64_t position; };

struct SimRun {
  std::vector<Shown> shown;
  std::vector<double> virtualAt;  // virtual ms at every whole second of the run
  double nowMs = 0, virtualMs = 0;
  bool stalled = false;
  bool slowOnceDone = false;
  uint64_t frames = 0;
};

// Drives clock, device and machine for seconds of simulated time.
void Simulate(frontends::AvClock& clock, Device& device, const Host& host, double seconds, SimRun& run,
              bool withDevice = true) {
  uint32_t seed = 12345;
  auto jitter = [&] {
    seed = seed * 1103515245u + 12345u;
    return host.jitterMs * double((seed >> 8) & 0xFFFF) / 65536.0;
  };
  double framesDue = 0;
  double endMs = run.nowMs + seconds * 1000;
  double nextSecond = run.nowMs;
  while (run.nowMs < endMs) {
    if (!run.stalled && host.stallFromMs >= 0 && run.nowMs >= host.stallFromMs) {
      run.stalled = true;
      run.nowMs += host.stallMs;
    }
    while (run.nowMs >= nextSecond) {
      run.virtualAt.push_back(run.virtualMs);
      nextSecond += 1000;
    }
    device.RunTo(run.nowMs);
    double wait = clock.WaitMs(run.nowMs, run.virtualMs, withDevice ? device.State() : frontends::SoundState{});
    ASSERT_LT(wait, 300) << "the clock asked to wait " << wait << " ms";
    if (wait > 0) {
      if (host.animationFrameMs > 0) {
        run.nowMs = (std::floor(run.nowMs / host.animationFrameMs) + 1) * host.animationFrameMs + host.lateMs + jitter();
      } else {
        run.nowMs += wait + host.lateMs + jitter();
      }
      continue;
    }
    ++run.frames;
    run.nowMs += host.slowEvery > 0 && run.frames % host.slowEvery == 0 ? host.slowFrameMs : host.runMs;
    if (host.slowOnceAtMs >= 0 && run.nowMs >= host.slowOnceAtMs && !run.slowOnceDone) {
      run.slowOnceDone = true;
      run.nowMs += host.slowOnceMs;
    }
    device.RunTo(run.nowMs);
    run.virtualMs += kFrameMs;
    framesDue += kFrameMs * device.rate / 1000;
    if (withDevice) {
      // The front end's ring holds a second; what does not fit is lost.
      device.written = std::min<uint64_t>(device.written + uint64_t(framesDue), device.read + device.rate);
      framesDue -= uint64_t(framesDue);
      if (!device.playing && device.written - device.read >= clock.leadMs() * device.rate / 1000) {
        device.playing = true;
        device.nextCallbackMs = run.nowMs;
      }
    }
    if (clock.MayPresent(run.nowMs, run.virtualMs, withDevice ? device.State() : frontends::SoundState{})) {
      run.nowMs += host.presentMs;
      clock.Presented(host.presentMs);
      run.shown.push_back({run.nowMs, device.written});
    }
  }
}

// Sound behind picture of the frames shown between fromMs and toMs.
std::vector<double> Behind(const SimRun& run, const Device& device, double fromMs, double toMs) {
  std::vector<double> behind;
  for (const Shown& s : run.shown) {
    if (s.atMs < fromMs || s.atMs >= toMs) continue;
    double taken = device.TakenMs(s.position);
    if (taken >= 0) behind.push_back(taken - s.atMs);
  }
  std::sort(behind.begin(), behind.end());
  return behind;
}

double Median(const std::vector<double>& v) { return v.empty() ? 1e9 : v[v.size() / 2]; }
double P95(const std::vector<double>& v) { return v.empty() ? 1e9 : v[v.size() * 95 / 100]; }

struct SteadyCase {
  const char* name;
  uint32_t rate, period;
  Host host;
  double medianBoundMs, p95BoundMs;
};

// Steady hosts: no gap in the sound once it plays, and the sound no further
// behind the picture than asked. A device that takes large blocks cannot
// be closer than its period; its bounds are a period more.
TEST(AvClock, SteadyDevicesPlayWithoutGapsCloseBehindThePicture) {
  const SteadyCase cases[] = {
      {"512-frame periods at 44.1 kHz", 44100, 512, {}, 40, 60},
      {"1024-frame periods at 44.1 kHz", 44100, 1024, {}, 40, 60},
      {"jittery wake-ups (up to 8 ms late)", 44100, 512, {1.5, 2, 0.1, 8}, 40, 60},
      {"jittery wake-ups, 1024-frame periods", 44100, 1024, {1.5, 2, 0.1, 8}, 40, 60},
      {"slow presents (12 ms a frame)", 44100, 512, {1.5, 12, 0.1, 0}, 60, 80},
      {"a device taking 4096 frames at 48 kHz", 48000, 4096, {}, 40 + 85, 60 + 85},
      {"a device giving 22.05 kHz, 512 frames", 22050, 512, {}, 40, 60},
  };
  for (const SteadyCase& c : cases) {
    SCOPED_TRACE(c.name);
    frontends::AvClock clock(kFrameMs);
    clock.UseDevice(c.rate, c.period);
    Device device;
    device.rate = c.rate;
    device.period = c.period;
    SimRun run;
    Simulate(clock, device, c.host, 30, run);
    EXPECT_EQ(device.shortCallbacks, 0u);
    std::vector<double> behind = Behind(run, device, 1000, 30000);
    ASSERT_GT(behind.size(), 1000u);
    EXPECT_LE(Median(behind), c.medianBoundMs);
    EXPECT_LE(P95(behind), c.p95BoundMs);
    // The picture follows: the virtual clock keeps real time.
    EXPECT_NEAR(run.virtualMs, run.nowMs, 150);
  }
}

// The page: the machine runs only at animation frames (60 Hz), against an
// audio output that renders 512 frames at once and tells only its position.
// It must hold an animation frame's sound more than the window; no gaps.
TEST(AvClock, ThePagePacedAtAnimationFramesPlaysWithoutGaps) {
  Host page;
  page.animationFrameMs = 1000.0 / 60;
  Host busyPage = page;
  busyPage.jitterMs = 8;  // animation frames up to 8 ms late
  for (const Host& host : {page, busyPage}) {
    SCOPED_TRACE(host.jitterMs);
    frontends::AvClock clock(kFrameMs);
    clock.UseDevice(44100, 512);
    Device device;
    device.period = 512;
    device.tellsCallbackTime = false;
    SimRun run;
    Simulate(clock, device, host, 30, run);
    EXPECT_EQ(device.shortCallbacks, 0u);
    std::vector<double> behind = Behind(run, device, 1000, 30000);
    ASSERT_GT(behind.size(), 1000u);
    EXPECT_LE(Median(behind), 40 + page.animationFrameMs);
    EXPECT_LE(P95(behind), 60 + page.animationFrameMs);
    EXPECT_NEAR(run.virtualMs, run.nowMs, 150);
  }
}

// A stall (the process stopped while the device plays on) is longer than
// any lead could cover: the gap is heard whatever the lead. The clock keeps
// a little more for a moment and is back within 5 s, also when the device
// ran short once a few seconds before (which must not make the stall look
// like a busy host, whose lead grows by what the device missed).
TEST(AvClock, AStallThatEmptiesTheDeviceIsForgottenWithinFiveSeconds) {
  Host quiet;
  Host troubledBefore;
  troubledBefore.slowOnceAtMs = 9000;  // one 60 ms frame, six seconds before the stall
  troubledBefore.slowOnceMs = 60;
  for (Host host : {quiet, troubledBefore}) {
    SCOPED_TRACE(host.slowOnceAtMs >= 0 ? "a short callback before the stall" : "quiet before the stall");
    frontends::AvClock clock(kFrameMs);
    clock.UseDevice(44100, frontends::AvClock::kWantedPeriod);
    Device device;
    host.stallFromMs = 15000;
    host.stallMs = 300;
    SimRun run;
    Simulate(clock, device, host, 14, run);
    if (host.slowOnceAtMs >= 0) ASSERT_GT(device.shortCallbacks, 0u) << "the slow frame left the device short";
    double settledLead = clock.leadMs();
    uint64_t shortBefore = device.shortCallbacks;
    Simulate(clock, device, host, 1.5, run);
    EXPECT_GT(device.shortCallbacks, shortBefore + 5);  // the queue ran dry during the stall
    EXPECT_GT(clock.leadMs(), settledLead + 10);  // and the clock keeps more for a while
    Simulate(clock, device, host, 10, run);
    EXPECT_LE(Median(Behind(run, device, 15300 + 4500, 15300 + 5000)), 40) << "not back within 5 s";
    EXPECT_LE(Median(Behind(run, device, 20300, 25500)), 40);
    EXPECT_NEAR(clock.leadMs(), settledLead, 1);
    uint64_t shortAfterStall = device.shortCallbacks;
    Simulate(clock, device, host, 10, run);
    EXPECT_EQ(device.shortCallbacks, shortAfterStall);
  }
}

// A busy host wakes the front end late, or gives a frame no processor for
// a while now and then: the lead grows until the device rarely runs short,
// and stays while the host is busy (it is tried smaller after a hold that
// doubles at each trouble, up to two minutes: at most one gap a minute).
TEST(AvClock, OnABusyHostTheLeadGrowsUntilTheSoundRunsWithoutGaps) {
  Host late;
  late.jitterMs = 45;  // wake-ups up to 45 ms late
  Host slowFrames;
  slowFrames.slowEvery = 97;  // a frame in 97 takes 45 ms
  slowFrames.slowFrameMs = 45;
  Host stalls;
  stalls.slowEvery = 350;  // about every 6 s the front end gets no processor for 150 ms
  stalls.slowFrameMs = 150;
  for (const Host& host : {late, slowFrames, stalls}) {
    SCOPED_TRACE(host.slowEvery == 0 ? "late wake-ups" : host.slowFrameMs > 100 ? "stalls" : "slow frames");
    frontends::AvClock clock(kFrameMs);
    clock.UseDevice(44100, frontends::AvClock::kWantedPeriod);
    Device device;
    SimRun run;
    Simulate(clock, device, host, 180, run);
    const double periodMs = device.periodMs();
    EXPECT_GT(clock.leadMs(), periodMs + 30);
    uint64_t settled = device.gaps;
    Simulate(clock, device, host, 60, run);
    EXPECT_LE(device.gaps - settled, 1u) << "gaps in the fourth minute";
    double worstMs = host.slowEvery > 0 ? host.slowFrameMs : host.jitterMs;
    EXPECT_LE(clock.leadMs(), periodMs + worstMs + 60);
  }
}

// Rate and period other than asked for, and no device at all: said once.
TEST(AvClock, ADeviceOtherThanAskedForOrNoneIsReportedOnce) {
  frontends::AvClock asked(kFrameMs);
  asked.UseDevice(frontends::AvClock::kWantedRate, frontends::AvClock::kWantedPeriod);
  EXPECT_EQ(asked.TakeNotice(), "");

  frontends::AvClock other(kFrameMs);
  other.UseDevice(48000, 2048);
  std::string notice = other.TakeNotice();
  EXPECT_NE(notice.find("48000 Hz"), std::string::npos) << notice;
  EXPECT_NE(notice.find("2048 frames"), std::string::npos) << notice;
  EXPECT_EQ(other.TakeNotice(), "");

  frontends::AvClock none(kFrameMs);
  none.NoDevice("no audio driver");
  notice = none.TakeNotice();
  EXPECT_NE(notice.find("no audio driver"), std::string::npos) << notice;
  EXPECT_FALSE(none.pacedBySound());
  Device device;
  SimRun run;
  Simulate(none, device, Host{}, 10, run, false);
  EXPECT_EQ(none.TakeNotice(), "");
  // Paced by the wall clock: a second of virtual time each second.
  ASSERT_GE(run.virtualAt.size(), 10u);
  for (size_t s = 1; s < run.virtualAt.size(); ++s) {
    EXPECT_NEAR(run.virtualAt[s] - run.virtualAt[s - 1], 1000, 20) << "second " << s;
  }
}

// A device that stops calling back: the window runs on by the wall clock,
// says so once, never waits long; when the device comes back it paces again.
TEST(AvClock, ADeviceThatStopsCallingBackHandsThePacingToTheWallClock) {
  frontends::AvClock clock(kFrameMs);
  clock.UseDevice(44100, frontends::AvClock::kWantedPeriod);
  Device device;
  SimRun run;
  Simulate(clock, device, Host{}, 3, run);
  EXPECT_EQ(clock.TakeNotice(), "");
  device.stopped = true;
  size_t from = run.virtualAt.size();
  Simulate(clock, device, Host{}, 5, run);  // Simulate fails on a long wait
  EXPECT_FALSE(clock.pacedBySound());
  std::string notice = clock.TakeNotice();
  EXPECT_NE(notice.find("stopped"), std::string::npos) << notice;
  for (size_t s = from + 2; s < run.virtualAt.size(); ++s) {
    EXPECT_NEAR(run.virtualAt[s] - run.virtualAt[s - 1], 1000, 20) << "second " << s;
  }
  device.stopped = false;
  device.nextCallbackMs = run.nowMs;
  Simulate(clock, device, Host{}, 3, run);
  EXPECT_TRUE(clock.pacedBySound());
  EXPECT_EQ(clock.TakeNotice(), "");
}

}  // namespace
