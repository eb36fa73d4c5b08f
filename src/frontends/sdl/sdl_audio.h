// The window front end's sound: the card's frames, resampled to the host
// audio device's rate, put into a ring that the device's callback empties.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "frontends/av_clock.h"

namespace frontends {

// Linear-interpolating sample-rate converter for interleaved stereo 16-bit
// frames. It keeps its phase and last frame between blocks, so a stream fed
// in blocks of any size comes out as if converted in one piece.
class Resampler {
 public:
  explicit Resampler(uint32_t outputRate) : outputRate_(outputRate) {}
  // Appends the converted frames of the block to out.
  void Convert(const int16_t* frames, size_t count, uint32_t inputRate,
               std::vector<int16_t>& out);
  uint32_t outputRate() const { return outputRate_; }

 private:
  uint32_t outputRate_;
  // Position of the next output frame in input frames from the start of
  // the next block, 32.32 fixed point; from -1 to 0 it lies between the
  // previous block's last frame (previous_) and the next block's first.
  int64_t phase_ = 0;
  int16_t previous_[2] = {0, 0};
};

// Interleaved stereo frames passed from one thread (the emulation) to one
// other (the audio device's callback) without a lock.
class SoundRing {
 public:
  explicit SoundRing(size_t capacityFrames) : samples_(2 * capacityFrames), capacity_(capacityFrames) {}
  // Appends as many of the frames as fit; returns how many did.
  size_t Write(const int16_t* frames, size_t count);
  // Takes up to count frames into out; returns how many there were.
  size_t Read(int16_t* out, size_t count);
  size_t Available() const { return written_.load() - read_.load(); }
  size_t capacity() const { return capacity_; }

 private:
  std::vector<int16_t> samples_;
  size_t capacity_;
  std::atomic<uint64_t> written_{0};  // frames ever written and read
  std::atomic<uint64_t> read_{0};
};

// SDL's performance counter in milliseconds: the window's one clock, which
// its pacing and the audio device's callbacks share. (A double from the
// start: the counter times 1000 would overflow after hours of uptime.)
double PerformanceMs(uint64_t counter);
inline double PerformanceMs() { return PerformanceMs(SDL_GetPerformanceCounter()); }

// The host audio device. Its callback, on SDL's audio thread, takes the
// sound from a ring that the emulation fills ahead; the front end keeps the
// virtual clock in step with the device (AvClock) by waiting while the ring
// holds more than the lead. A callback that finds the ring short plays
// silence for the rest and counts an underrun: a gap the listener hears.
class AudioOutput {
 public:
  AudioOutput() = default;
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Opens the default device, stereo 16-bit, asking for 44.1 kHz in
  // periods of 1024 frames but taking the rate and period it gives. False
  // (with the reason in error()) when there is no usable device.
  bool Open();
  uint32_t rate() const { return deviceRate_; }
  uint32_t periodFrames() const { return periodFrames_; }
  // Playback starts once this much sound is queued.
  void StartWhenQueued(double milliseconds) { startFrames_ = size_t(milliseconds * deviceRate_ / 1000); }
  bool IsOpen() const { return device_ != 0; }
  const char* error() const { return error_; }

  // Adds a block of the card's output, converted to the device's rate.
  void Push(const int16_t* frames, size_t count, uint32_t rate);
  // The ring and the device's callbacks as they are now (times on
  // PerformanceMs's clock).
  SoundState State() const;
  // Stops playback (and the counting of underruns) before the run ends.
  void Stop();
  // Callbacks since playback started, and those that found the ring short.
  uint64_t callbacks() const { return callbacks_.load(); }
  uint64_t underruns() const { return underruns_.load(); }

 private:
  static void Callback(void* self, Uint8* stream, int bytes);

  SDL_AudioDeviceID device_ = 0;
  uint32_t deviceRate_ = 44100;
  uint32_t periodFrames_ = AvClock::kWantedPeriod;
  size_t startFrames_ = 44100 / 25;
  std::optional<Resampler> resampler_;
  std::optional<SoundRing> ring_;
  std::vector<int16_t> converted_;
  const char* error_ = "";
  bool started_ = false;
  std::atomic<uint64_t> callbacks_{0};
  std::atomic<uint64_t> underruns_{0};
  std::atomic<uint64_t> requested_{0};  // frames the callbacks asked for
  std::atomic<uint64_t> lastCallback_{0};  // SDL_GetPerformanceCounter()
};

}  // namespace frontends
