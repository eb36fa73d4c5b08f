// The live run on virtual time: its callbacks stay on the VGA's retrace for
// as long as the run lasts, a side's input at a retrace's tick is in its
// picture, and the sound of an opening drive is held back.
#include <gtest/gtest.h>

#include <vector>

#include "frontends/live_run.h"
#include "frontends/machine_setup.h"
#include "platform/host/mouse.h"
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

// The bundled magazine's machine, as the front ends set it up.
host::MachineConfig MagazineConfig() {
  frontends::FrontEndOptions options;
  host::MachineConfig config;
  std::string error;
  EXPECT_TRUE(frontends::MakeMachineConfig(options, config, error)) << error;
  return config;
}

frontends::LiveRunOptions OpenedAtAnArticle() {
  frontends::LiveRunOptions live;
  live.open = frontends::Position{3, 1};
  return live;
}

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

// The magazine opened at a place: the sound sinks and the config's own
// sink hear nothing of the drive there, and the card's sound from the
// moment the live part begins.
TEST(LiveRun, SoundStartsWithTheLivePart) {
  struct Side : frontends::LiveSide, frontends::SoundSink {
    void Begin(host::Machine& machine) override { begun = machine.Now(); }
    void Retrace(host::Machine& machine) override {
      if (machine.Now() >= begun + 2 * host::kPitHz) run->Stop(0);
    }
    void Samples(const int16_t*, size_t count, uint32_t) override {
      if (count > 0) heard.push_back(run->machine().Now());
    }
    frontends::LiveRun* run = nullptr;
    uint64_t begun = UINT64_MAX;
    std::vector<uint64_t> heard;
  } side;
  host::MachineConfig config = MagazineConfig();
  std::vector<uint64_t> configHeard;
  config.audioOut = [&](const int16_t*, size_t count, uint32_t) {
    if (count > 0) configHeard.push_back(side.run->machine().Now());
  };
  frontends::LiveRun run(std::move(config), OpenedAtAnArticle(), side);
  side.run = &run;
  run.AddSoundSink(side);
  EXPECT_EQ(run.Run(frontends::RunMagazine), 0);
  ASSERT_NE(side.begun, UINT64_MAX) << "the place was reached";
  EXPECT_GT(side.begun, host::kPitHz) << "the drive took virtual time";
  for (const auto* heard : {&side.heard, &configHeard}) {
    ASSERT_FALSE(heard->empty()) << "the live part is heard";
    EXPECT_GE(heard->front(), side.begun);
  }
}

// Input and pictures at one tick: a side's wake due at the very tick a
// retrace starts goes in before that retrace's picture (a script's mouse
// move at that moment is in the picture), and a live part that begins at a
// retrace start (an opening drive arrives at one) has that retrace first.
TEST(LiveRun, InputAtARetracesTickIsInItsPictureAndTheLivePartsFirstRetraceIsItsStart) {
  struct Side : frontends::LiveSide, frontends::FrameSink {
    void Begin(host::Machine& machine) override { begun = machine.Now(); }
    uint64_t NextWake() const override { return moved ? kNever : moveAt; }
    void Wake(host::Machine& machine) override {
      machine.MoveMouse(5, 7);
      moved = true;
    }
    void Retrace(host::Machine& machine, uint64_t retrace, uint64_t at) override {
      seen.push_back({retrace, at, machine.mouse().x()});
      if (seen.size() == stopAfter) run->Stop(0);
    }
    struct Seen {
      uint64_t retrace, at;
      int mouseX;
    };
    frontends::LiveRun* run = nullptr;
    uint64_t begun = UINT64_MAX, moveAt = kNever;
    size_t stopAfter = 1;
    bool moved = false;
    std::vector<Seen> seen;
  };

  {  // Power-on: the move at the start of frame 4.
    Side side;
    side.stopAfter = 7;
    side.moveAt = RetraceStart(4);
    frontends::LiveRun run({}, {}, side);
    side.run = &run;
    run.AddFrameSink(side);
    EXPECT_EQ(run.Run(RetraceLoop), 0);
    ASSERT_EQ(side.seen.size(), 7u);
    for (const Side::Seen& s : side.seen) {
      EXPECT_EQ(s.at, RetraceStart(s.retrace));
      EXPECT_EQ(s.mouseX, s.retrace >= 4 ? 5 : 320) << "retrace " << s.retrace;
    }
  }
  {  // Opened at a place: the first picture is at the moment it is open.
    Side side;
    frontends::LiveRun run(MagazineConfig(), OpenedAtAnArticle(), side);
    side.run = &run;
    run.AddFrameSink(side);
    EXPECT_EQ(run.Run(frontends::RunMagazine), 0);
    ASSERT_FALSE(side.seen.empty());
    EXPECT_EQ(side.seen.front().at, side.begun);
    EXPECT_EQ(side.seen.front().at, RetraceStart(side.seen.front().retrace));
  }
}

}  // namespace
