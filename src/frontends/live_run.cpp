#include "frontends/live_run.h"

#include <algorithm>

#include "platform/host/mouse.h"
#include "platform/host/vga.h"

namespace frontends {

LiveRun::LiveRun(host::MachineConfig config, LiveRunOptions options, LiveSide& side)
    : options_(std::move(options)), side_(side), audioOut_(std::move(config.audioOut)) {
  if (audioOut_ || options_.mixForSinks)
    config.audioOut = [this](const int16_t* frames, size_t count, uint32_t rate) {
      if (!live_) return;
      if (audioOut_) audioOut_(frames, count, rate);
      for (SoundSink* sink : soundSinks_) sink->Samples(frames, count, rate);
    };
  machine_ = std::make_unique<host::Machine>(std::move(config));
  if (!options_.placeFile.empty()) placeReport_ = std::make_unique<PlaceReport>(options_.placeFile);
}

int LiveRun::Run(const std::function<int(host::Machine&)>& body) {
  stopped_ = false;
  if (options_.open) {
    // The drive runs on virtual time before the first picture, silently.
    opening_ = std::make_unique<Opening>(*machine_, *options_.open, [this] {
      if (options_.opened) {
        options_.opened(opening_->driver());
      } else {
        message_ = opening_->driver().message();
      }
      tracker_ = opening_->tracker();
      BeginLive();
    });
  } else {
    machine_->ScheduleFrontEnd(machine_->Now(), [this] { BeginLive(); });
  }
  return body(*machine_);
}

void LiveRun::Stop(int exitCode) {
  stopped_ = true;
  machine_->Stop(exitCode);
}

std::string LiveRun::TakeMessage() {
  std::string taken;
  taken.swap(message_);
  return taken;
}

void LiveRun::BeginLive() {
  live_ = true;
  liveSince_ = machine_->Now();
  // A retrace starting the very tick the live part begins is its first (an
  // opening drive arrives at a retrace start).
  nextRetrace_ = NextRetraceStart(liveSince_ > 0 ? liveSince_ - 1 : 0);
  side_.Begin(*machine_);
  Arm();
}

void LiveRun::Arm() {
  uint64_t at = std::min(nextRetrace_, side_.NextWake());
  machine_->ScheduleFrontEnd(std::max(at, machine_->Now()), [this] { OnWake(); });
}

void LiveRun::OnWake() {
  uint64_t now = machine_->Now();
  // The side's input due at this tick goes in before the tick's picture.
  if (now >= side_.NextWake()) side_.Wake(*machine_);
  if (now >= nextRetrace_) {
    uint64_t at = nextRetrace_;
    // The next start from the VGA's own timing: late wakes (a program busy
    // past a retrace) skip frames rather than shift the ones after.
    nextRetrace_ = NextRetraceStart(now);
    OnRetrace(at);
  }
  side_.Woken(*machine_);
  Arm();
}

void LiveRun::OnRetrace(uint64_t at) {
  tracker_.Sample(*machine_);
  if (liveDrive_ && liveDrive_->Step(*machine_, tracker_)) {
    if (!liveDrive_->message().empty()) message_ = liveDrive_->message();
    liveDrive_.reset();
  }
  if (placeReport_) placeReport_->Report(tracker_);
  for (FrameSink* sink : frameSinks_) sink->Retrace(*machine_, host::Vga::FrameNumber(at), at);
  side_.Retrace(*machine_);
}

void MovePointer(host::Machine& machine, double fx, double fy) {
  int rows = machine.mouse().layoutMode() == 0x12 ? 400 : 200;
  int x = static_cast<int>(fx * 640);
  int y = static_cast<int>(fy * rows);
  machine.MoveMouse(std::clamp(x, 0, 639), std::clamp(y, 0, rows - 1));
}

}  // namespace frontends
