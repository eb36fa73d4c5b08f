#include "frontends/live_pacing.h"

#include <algorithm>

#include "platform/host/machine.h"
#include "platform/host/vga.h"

namespace frontends {
namespace {

// While behind, the picture is still shown at least this often.
constexpr double kMinPresentMs = 250;

}  // namespace

double FrameMs() { return host::Vga::FrameTicks() * 1000.0 / double(host::kPitHz); }

LivePacing::LivePacing(RealTime time) : time_(std::move(time)), clock_(FrameMs()) {}

void LivePacing::Begin(uint64_t at, double refreshHz, bool device, uint32_t rate, uint32_t period,
                       const char* noSound) {
  virtualStart_ = at;
  if (refreshHz > 0) refreshMs_ = 1000.0 / refreshHz;
  if (device) {
    clock_.UseDevice(rate, period);
  } else if (noSound != nullptr) {
    clock_.NoDevice(noSound);
  }
}

double LivePacing::VirtualMs(uint64_t now) const {
  return double(now - virtualStart_) * 1000.0 / double(host::kPitHz);
}

// A retrace is looked at when a display refresh has passed since the last
// picture was shown, and shown if it changed. When showing costs more than
// the sound queued ahead (a slow host) or the run lags the wall clock,
// retraces go by unshown so that the sound keeps flowing; the picture
// still changes a few times a second.
bool LivePacing::ShouldPresent(uint64_t now) {
  double nowMs = time_.nowMs();
  if (nowMs - lastPresentMs_ >= kMinPresentMs) return true;
  if (nowMs < nextPresentMs_) return false;
  return clock_.MayPresent(nowMs, VirtualMs(now), time_.sound());
}

void LivePacing::Presented(double costMs) {
  clock_.Presented(costMs);
  double nowMs = time_.nowMs();
  lastPresentMs_ = nowMs;
  // At most once per display refresh, on average: the next chance comes a
  // refresh after this one was due.
  nextPresentMs_ = std::max(nextPresentMs_ + refreshMs_, nowMs - refreshMs_);
}

void LivePacing::Pace(uint64_t now) {
  double waitMs;
  while ((waitMs = clock_.WaitMs(time_.nowMs(), VirtualMs(now), time_.sound())) > 0) time_.sleep(waitMs);
}

}  // namespace frontends
