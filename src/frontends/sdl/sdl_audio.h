// The window front end's sound: the card's frames, resampled to the host
// audio device's rate and queued on it.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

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

// The host audio device, fed by queueing. The front end keeps the virtual
// clock in step with it by waiting while more than the target is queued.
class AudioOutput {
 public:
  AudioOutput() = default;
  ~AudioOutput();
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // Opens the default device, stereo 16-bit at a rate near 44.1 kHz. False
  // (with the reason in error()) when there is no usable device.
  bool Open();
  bool IsOpen() const { return device_ != 0; }
  const char* error() const { return error_; }

  // Queues a block of the card's output; playback starts with the first.
  void Push(const int16_t* frames, size_t count, uint32_t rate);
  // Milliseconds of sound queued and not yet played.
  uint32_t QueuedMilliseconds() const;

 private:
  SDL_AudioDeviceID device_ = 0;
  uint32_t deviceRate_ = 44100;
  std::optional<Resampler> resampler_;
  std::vector<int16_t> converted_;
  const char* error_ = "";
  bool started_ = false;
};

}  // namespace frontends
