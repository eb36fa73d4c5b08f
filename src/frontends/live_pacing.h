// A live run on real time: which retraces' pictures are shown and how long
// the machine waits before its next frame, on one clock the front end
// supplies (milliseconds from any origin, monotonic) and its sound device's
// state. The decisions are the pacing clock's (AvClock); this adds what a
// screen needs: at most one picture per display refresh, and a picture at
// least every 250 ms while the run is behind.
//
// Plain C++ with the clock and the sleep passed in, so that it runs against
// a simulated clock in the tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "frontends/av_clock.h"

namespace frontends {

struct RealTime {
  std::function<double()> nowMs;          // the one clock of the front end
  std::function<void(double ms)> sleep;   // waits about that long
  std::function<SoundState()> sound;      // the device as it is now
};

class LivePacing {
 public:
  explicit LivePacing(RealTime time);

  // The live part starts at virtual time `at`. With a device (rate and
  // period as it was opened) the clock follows it; otherwise the wall clock
  // (noSound: why there is no device, for the notice; null: none given).
  void Begin(uint64_t at, double refreshHz, bool device, uint32_t rate, uint32_t period, const char* noSound);
  // Whether the picture of the retrace at virtual time `now` is shown.
  bool ShouldPresent(uint64_t now);
  // It was shown (it had changed) and cost that much.
  void Presented(double costMs);
  // Waits as long as the clock says before the machine runs on from `now`.
  void Pace(uint64_t now);

  std::string TakeNotice() { return clock_.TakeNotice(); }
  const AvClock& clock() const { return clock_; }
  double NowMs() const { return time_.nowMs(); }
  double VirtualMs(uint64_t now) const;

 private:
  RealTime time_;
  AvClock clock_;
  uint64_t virtualStart_ = 0;
  double refreshMs_ = 1000.0 / 60;
  double lastPresentMs_ = -1e18;
  double nextPresentMs_ = -1e18;
};

// One frame of the 400-line modes in milliseconds, from the VGA's timing.
double FrameMs();

}  // namespace frontends
