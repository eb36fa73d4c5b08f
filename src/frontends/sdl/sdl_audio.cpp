#include "frontends/sdl/sdl_audio.h"

#include <algorithm>

namespace frontends {

void Resampler::Convert(const int16_t* frames, size_t count,
                        uint32_t inputRate, std::vector<int16_t>& out) {
  if (count == 0) return;
  if (inputRate == outputRate_ && phase_ == 0) {
    out.insert(out.end(), frames, frames + 2 * count);
    previous_[0] = frames[2 * count - 2];
    previous_[1] = frames[2 * count - 1];
    return;
  }
  // Input frames advanced per output frame, 32.32 fixed point.
  const int64_t step = (int64_t)(((uint64_t)inputRate << 32) / outputRate_);
  const int64_t limit = (int64_t)(count - 1) << 32;
  // Every output frame whose two partners have arrived; the rest waits
  // for the next block's first frame.
  while (phase_ < limit) {
    int64_t whole = phase_ >> 32;  // -1 .. count - 2
    int64_t fraction = (phase_ & 0xFFFFFFFF) >> 16;  // 16 bits
    for (int c = 0; c < 2; c++) {
      int32_t a = whole < 0 ? previous_[c] : frames[2 * whole + c];
      int32_t b = frames[2 * (whole + 1) + c];
      out.push_back((int16_t)(a + (((b - a) * fraction) >> 16)));
    }
    phase_ += step;
  }
  phase_ -= (int64_t)count << 32;
  previous_[0] = frames[2 * count - 2];
  previous_[1] = frames[2 * count - 1];
}

size_t SoundRing::Write(const int16_t* frames, size_t count) {
  uint64_t written = written_.load(std::memory_order_relaxed);
  size_t room = capacity_ - (size_t)(written - read_.load(std::memory_order_acquire));
  count = std::min(count, room);
  for (size_t i = 0; i < count; ++i) {
    size_t slot = (size_t)((written + i) % capacity_);
    samples_[2 * slot] = frames[2 * i];
    samples_[2 * slot + 1] = frames[2 * i + 1];
  }
  written_.store(written + count, std::memory_order_release);
  return count;
}

size_t SoundRing::Read(int16_t* out, size_t count) {
  uint64_t read = read_.load(std::memory_order_relaxed);
  count = std::min(count, (size_t)(written_.load(std::memory_order_acquire) - read));
  for (size_t i = 0; i < count; ++i) {
    size_t slot = (size_t)((read + i) % capacity_);
    out[2 * i] = samples_[2 * slot];
    out[2 * i + 1] = samples_[2 * slot + 1];
  }
  read_.store(read + count, std::memory_order_release);
  return count;
}

AudioOutput::~AudioOutput() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
}

bool AudioOutput::Open() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error_ = SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = AvClock::kWantedRate;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  // 23.2 ms a period (see AvClock::kWantedPeriod). A device that wants
  // other periods gets them (rather than SDL re-blocking them, which would
  // add a period of delay), and the clock's lead covers them.
  want.samples = AvClock::kWantedPeriod;
  want.callback = &AudioOutput::Callback;
  want.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (device_ == 0) {
    error_ = SDL_GetError();
    return false;
  }
  deviceRate_ = (uint32_t)have.freq;
  periodFrames_ = have.samples;
  resampler_.emplace(deviceRate_);
  ring_.emplace(deviceRate_);  // a second of sound
  return true;
}

void AudioOutput::Push(const int16_t* frames, size_t count, uint32_t rate) {
  if (device_ == 0 || count == 0) return;
  converted_.clear();
  resampler_->Convert(frames, count, rate, converted_);
  ring_->Write(converted_.data(), converted_.size() / 2);
  if (!started_ && ring_->Available() >= startFrames_) {
    SDL_PauseAudioDevice(device_, 0);
    started_ = true;
  }
}

double PerformanceMs(uint64_t counter) {
  return double(counter) * 1000.0 / double(SDL_GetPerformanceFrequency());
}

SoundState AudioOutput::State() const {
  if (device_ == 0) return {};
  uint64_t at = lastCallback_.load();
  double atMs = at == 0 ? -1 : PerformanceMs(at);
  return {ring_->Available(), requested_.load(), underruns_.load(), atMs};
}

void AudioOutput::Stop() {
  if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
}

void AudioOutput::Callback(void* self, Uint8* stream, int bytes) {
  AudioOutput& audio = *static_cast<AudioOutput*>(self);
  int16_t* out = reinterpret_cast<int16_t*>(stream);
  size_t wanted = (size_t)bytes / 4;
  size_t got = audio.ring_->Read(out, wanted);
  std::fill(out + 2 * got, out + 2 * wanted, int16_t{0});
  audio.callbacks_.fetch_add(1);
  audio.requested_.fetch_add(wanted);
  audio.lastCallback_.store(SDL_GetPerformanceCounter());
  if (got < wanted) audio.underruns_.fetch_add(1);
}

}  // namespace frontends
