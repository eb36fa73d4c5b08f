// The live run on virtual time: its callbacks stay on the VGA's retrace for
// as long as the run lasts, the opening's sound is held back, and a side's
// own wake-ups come in between.
#include <gtest/gtest.h>

#include <vector>

#include "frontends/live_run.h"
#include "platform/host/vga.h"
#include "platform/pc.h"

namespace {

// Line timing of the 400-line modes from the VGA's dot clock: 25.175 MHz /
// 800 dots a line, 449 lines a frame, retrace from line 412; the PIT runs
// at 1 193 182 Hz. A retrace begins at ceil(line * 1193182 * 800 / 25175000).
uint64_t RetraceStart(uint64_t frame) {
  unsigned __int128 line = frame * 449 + 412;
  unsigned __int128 num = line * 1193182 * 800, den = 25175000;
  return static_cast<uint64_t>((num + den - 1) / den);
}

class Recorder : public frontends::LiveSide, public frontends::FrameSink {
 public:
  void Retrace(host::Machine& machine, uint64_t retrace, uint64_t at) override {
    if (retraces.empty()) first = retrace;
    retraces.push_back({retrace, at, machine.Now()});
  }
  void Retrace(host::Machine&) override {
    if (retraces.back().now >= stopAt) run->Stop(0);
  }
  struct Seen {
    uint64_t retrace, at, now;
  };
  std::vector<Seen> retraces;
  uint64_t first = 0;
  uint64_t stopAt = 0;
  frontends::LiveRun* run = nullptr;
};

int RetraceLoop(host::Machine& machine) {
  return machine.Run([] {
    for (;;) WaitVerticalRetrace();
  });
}

TEST(LiveRun, AfterAnHourTheCallbackIsStillAtTheRetrace) {
  Recorder side;
  side.stopAt = uint64_t(3600) * host::kPitHz;
  frontends::LiveRun run({}, {}, side);
  side.run = &run;
  run.AddFrameSink(side);
  EXPECT_EQ(run.Run(RetraceLoop), 0);
  ASSERT_FALSE(side.retraces.empty());
  const Recorder::Seen& last = side.retraces.back();
  EXPECT_GE(last.now, side.stopAt);
  // Every frame, each at its retrace's start (the clock a tick at most past it).
  for (size_t i = 0; i < side.retraces.size(); ++i) {
    const Recorder::Seen& s = side.retraces[i];
    ASSERT_EQ(s.retrace, side.first + i) << "callback " << i;
    ASSERT_EQ(s.at, RetraceStart(s.retrace)) << "callback " << i;
    ASSERT_LE(s.now - s.at, 1u) << "callback " << i;
  }
}

}  // namespace
