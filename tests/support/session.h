// Drives a machine from a test as a front end would: keys at given moments
// of virtual time and an observer called at a fixed period.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/issue_files.h"
#include "support/keys.h"
#include "platform/host/machine.h"

namespace finale_test {

constexpr uint64_t Milliseconds(uint64_t ms) { return host::kPitHz * ms / 1000; }

// One displayed frame of the 400-line modes: 449 lines at 31.46875 kHz.
constexpr double kFrameTicks = host::kPitHz * 449.0 / 31468.75;
inline int FramesBetween(uint64_t from, uint64_t to) { return (int)((to - from) / kFrameTicks + 0.5); }

using test_support::Key;
using test_support::KeyEscape;
using test_support::KeyEnter;
using test_support::KeySpace;
using test_support::KeyRight;
using test_support::KeyLeft;
using test_support::KeyF1;
using test_support::KeyF2;
using test_support::KeyF3;
using test_support::KeyF4;
using test_support::Digit;

class Driver {
 public:
  explicit Driver(host::Machine& machine) : machine_(machine) {}
  Driver(const Driver&) = delete;

  // Presses key at the virtual time `at` (in PIT ticks since power-on).
  void KeyAt(uint64_t at, Key key) { events_.push_back({at, key}); }
  // Calls observe every `period` ticks from the first Start on.
  void Observe(uint64_t period, std::function<void()> observe) {
    period_ = period;
    observe_ = std::move(observe);
  }
  void Start() { ScheduleNext(); }

 private:
  struct Event {
    uint64_t at;
    Key key;
  };

  void ScheduleNext() {
    uint64_t next = UINT64_MAX;
    for (const Event& e : events_) next = std::min(next, e.at);
    if (observe_) next = std::min(next, machine_.Now() + period_);
    if (next == UINT64_MAX) return;
    machine_.ScheduleFrontEnd(std::max(next, machine_.Now()), [this] { Fire(); });
  }

  void Fire() {
    uint64_t now = machine_.Now();
    for (size_t i = 0; i < events_.size();) {
      if (events_[i].at <= now) {
        machine_.PressKey(events_[i].key.scan, events_[i].key.character);
        events_.erase(events_.begin() + i);
      } else {
        ++i;
      }
    }
    if (observe_ && now >= lastObserved_ + period_) {
      lastObserved_ = now;
      observe_();
    }
    ScheduleNext();
  }

  host::Machine& machine_;
  std::vector<Event> events_;
  uint64_t period_ = 0;
  uint64_t lastObserved_ = 0;
  std::function<void()> observe_;
};

// A machine with a whole small issue in its DOS directory: the article file,
// the frame picture and two tunes ("Data.003" is missing on purpose unless
// asked for).
inline host::MachineConfig IssueConfig(bool gus = true, bool mouse = true, bool thirdTune = false) {
  host::MachineConfig config;
  config.gusPresent = gus;
  config.mousePresent = mouse;
  config.files.push_back({"DATA.000", BuildArticleFile()});
  config.files.push_back({"DATA.004", BuildFramePicture()});
  config.files.push_back({"DATA.001", BuildModule("Tune one")});
  config.files.push_back({"DATA.002", BuildModule("Tune two, longer one")});
  if (thirdTune) config.files.push_back({"DATA.003", BuildModule("3")});
  return config;
}

}  // namespace finale_test
