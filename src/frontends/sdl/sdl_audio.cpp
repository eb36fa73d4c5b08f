#include "frontends/sdl/sdl_audio.h"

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
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 512;  // about 12 ms a period: low latency
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (device_ == 0) {
    error_ = SDL_GetError();
    return false;
  }
  deviceRate_ = (uint32_t)have.freq;
  resampler_.emplace(deviceRate_);
  return true;
}

void AudioOutput::Push(const int16_t* frames, size_t count, uint32_t rate) {
  if (device_ == 0 || count == 0) return;
  converted_.clear();
  resampler_->Convert(frames, count, rate, converted_);
  SDL_QueueAudio(device_, converted_.data(),
                 (Uint32)(converted_.size() * sizeof(int16_t)));
  if (!started_) {
    SDL_PauseAudioDevice(device_, 0);
    started_ = true;
  }
}

uint32_t AudioOutput::QueuedMilliseconds() const {
  if (device_ == 0) return 0;
  uint32_t bytes = SDL_GetQueuedAudioSize(device_);
  return (uint32_t)((uint64_t)bytes / 4 * 1000 / deviceRate_);
}

}  // namespace frontends
