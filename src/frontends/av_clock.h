// How far the machine's virtual clock may run ahead of real time, so that
// picture and sound stay in step. The front end shows a frame as soon as
// the machine has drawn it, while the sound of that frame is heard only
// once the device has played what is queued before it: the sound ahead of
// the listener (the queue and the rest of the period the device is playing)
// is how far the sound runs behind the picture. The clock keeps that lead
// small (a period and a little) and adapts it: it grows when the device
// finds the queue short and shrinks back while it does not, so one bad
// moment does not leave the sound late for the rest of the run.
//
// The sound ahead shrinks smoothly as the device plays, so the machine runs
// a frame whenever it falls to the lead, evenly, rather than refilling a
// whole period at once after each callback (which would keep sound queued
// for a period longer than needed).
//
// Without sound (no device, no card, or a device that stopped taking sound)
// the wall clock paces the machine instead. Plain C++ with the time passed
// in, so that it runs against a simulated device in the tests and is
// shared by the window and the page.
#pragma once

#include <cstdint>
#include <string>

namespace frontends {

// What the sound device has done, as seen at one moment.
struct SoundState {
  uint64_t queuedFrames = 0;    // written for the device, not yet taken
  uint64_t takenFrames = 0;     // taken by the device's callbacks so far
  uint64_t shortCallbacks = 0;  // callbacks that found too little queued
  // When the device last took a period (on the caller's clock), or < 0.
  double lastCallbackMs = -1;
};

class AvClock {
 public:
  // Frames the device is asked for: 44.1 kHz in periods of 1024 frames
  // (23.2 ms). The period is the largest part of the lead: 512 frames kept
  // the sound about 6 ms closer to the picture, but with two busy processes
  // beside the window it left gaps (two a minute) where 1024 left none.
  static constexpr uint32_t kWantedRate = 44100;
  static constexpr uint32_t kWantedPeriod = 1024;

  // frameMs: the virtual time the machine runs between two looks.
  explicit AvClock(double frameMs) : frameMs_(frameMs) {}

  // The device as it was opened. A rate or period other than the wanted
  // one is reported once (TakeNotice).
  void UseDevice(uint32_t rate, uint32_t periodFrames);
  // No device (why: the reason, reported once); the wall clock paces.
  void NoDevice(const std::string& why);

  // How long to wait, in milliseconds, before the machine may run its next
  // frame; 0 when it may run now. Called again after each wait, it never
  // asks to wait for ever: a device that stops taking sound hands the pacing
  // to the wall clock.
  double WaitMs(double nowMs, double virtualMs, const SoundState& sound);
  // Whether a frame that costs what showing one has cost lately may be
  // shown now without the device running short or the run falling behind.
  bool MayPresent(double nowMs, double virtualMs, const SoundState& sound) const;
  // What showing the last frame cost.
  void Presented(double costMs);

  // The sound queued ahead that the clock keeps, in milliseconds, and its
  // parts (for the window's pacing log).
  double leadMs() const;
  struct LeadParts {
    double periodMs, presentMs, lateMs, troubleMs;
  };
  LeadParts leadParts() const { return {periodMs(), presentMs_, lateMs_, extraMs_}; }
  // The sound ahead of the listener now: the queue and the rest of the
  // period the device is playing.
  double AheadMs(double nowMs, const SoundState& sound) const;
  bool pacedBySound() const { return mode_ == Mode::kSound; }
  // A line for standard error about the device, once per event, or "".
  std::string TakeNotice();

 private:
  enum class Mode { kWall, kSound };
  double QueuedMs(const SoundState& sound) const { return double(sound.queuedFrames) * 1000.0 / rate_; }
  double periodMs() const { return double(period_) * 1000.0 / rate_; }
  void Look(double nowMs, const SoundState& sound);
  void ToWallClock(double nowMs, double virtualMs);

  double frameMs_;
  Mode mode_ = Mode::kWall;
  bool hasDevice_ = false;
  uint32_t rate_ = kWantedRate;
  uint32_t period_ = kWantedPeriod;
  double presentMs_ = 2;  // running average of the cost of showing a frame
  // The lead's adaptive part, when the device last ran short and when the
  // lead last grew for it.
  double extraMs_ = 0;
  double holdMs_ = 0;  // how long it stays before shrinking back
  double lastShortMs_ = -1e9;
  double lastStepMs_ = -1e9;
  bool lastTroubleWasStall_ = false;
  // The lead's allowance for late wake-ups; it starts with some, as the
  // first seconds (the program loading, the host's caches cold) are the
  // bumpiest, and gives it back at the same pace.
  double lateMs_ = 20;
  double wakeDueMs_ = -1;  // when the last wait asked for should end
  bool looked_ = false;
  double lastLookMs_ = 0;
  bool tookNow_ = false;  // the device took sound since the last look
  uint64_t shortSeen_ = 0;
  uint64_t takenSeen_ = 0;
  double lastTakenMs_ = 0;  // when the device last took sound
  double wallStartMs_ = 0;  // wall time at virtual time 0, when paced by the wall clock
  bool wallStarted_ = false;
  bool silentReported_ = false;
  std::string notice_;
};

}  // namespace frontends
