// Rendering the UltraSound's output, frame by frame against the virtual
// clock.
//
// Each output frame, every active voice that runs (control bits 0 and 1
// clear) plays the sample at its position, interpolated linearly between the
// two neighbouring samples by the 9-bit fraction, scaled by its current
// volume and its pan, and then steps its position by the frequency control.
// A stopped voice puts out nothing (the real card keeps putting out its last
// sample times its volume, a constant offset; leaving it out keeps silence
// at zero). The voices are summed in 32 bits and clipped to 16 bits, never
// wrapped. Sound reaches the output only while the reset register has bits
// 0 (run) and 1 (DAC enable) set; otherwise the card delivers silent frames,
// so its output stays a continuous stream at its rate.
//
// Volume ramps, wave-table interrupts and DMA are not modelled: the program
// never starts a ramp and polls nothing.
#include <algorithm>

#include "platform/host/gus/gus.h"
#include "platform/host/gus/gus_laws.h"
#include "platform/host/machine.h"

namespace host {

namespace {

constexpr uint32_t kPositionMask = 0x1FFFFFFF;  // 20.9 fixed point
constexpr size_t kChunkFrames = 4096;
constexpr size_t kBlockFrames = 1024;  // about 23 ms at 44.1 kHz

}  // namespace

void Gus::AdvanceTo(uint64_t now) {
  RenderTo(now);
  Flush();
}

void Gus::RenderTo(uint64_t now) {
  // Most accesses come before the next frame is due: one compare.
  if (now < nextFrameTime_) return;
  if (now > epochTime_) {
    uint64_t due = (now - epochTime_) * rate_ / kPitHz;
    if (due > framesSinceEpoch_) {
      uint64_t count = due - framesSinceEpoch_;
      framesSinceEpoch_ = due;
      while (count > 0) {
        size_t chunk = (size_t)std::min<uint64_t>(count, kChunkFrames);
        RenderFrames(chunk);
        count -= chunk;
      }
    }
  }
  // The first time at which one more frame is due.
  nextFrameTime_ =
      epochTime_ + ((framesSinceEpoch_ + 1) * kPitHz + rate_ - 1) / rate_;
}

void Gus::RenderFrames(size_t count) {
  mixLeft_.assign(count, 0);
  mixRight_.assign(count, 0);
  if (reset_ & 0x01) {
    for (int v = 0; v < activeVoices_; v++) {
      if (voices_[v].Running()) {
        RenderVoice(voices_[v], mixLeft_.data(), mixRight_.data(), count);
      }
    }
  }
  size_t first = pending_.size();
  pending_.resize(first + 2 * count, 0);
  if (OutputEnabled()) {
    int16_t* out = pending_.data() + first;
    for (size_t i = 0; i < count; i++) {
      out[2 * i] = (int16_t)std::clamp(mixLeft_[i], -32768, 32767);
      out[2 * i + 1] = (int16_t)std::clamp(mixRight_[i], -32768, 32767);
    }
  }
  if (pending_.size() >= 2 * kBlockFrames) Flush();
}

void Gus::RenderVoice(GusVoice& voice, int32_t* left, int32_t* right,
                      size_t count) {
  if (voice.control & GusVoice::kSixteenBit) {
    RenderVoiceAs<true>(voice, left, right, count);
  } else {
    RenderVoiceAs<false>(voice, left, right, count);
  }
}

// The per-frame loop with the sample width fixed: between the loop points
// the position just moves by the step; only a frame that reaches an end
// goes through the full Step.
template <bool kSixteen>
void Gus::RenderVoiceAs(GusVoice& voice, int32_t* left, int32_t* right,
                        size_t count) {
  // Volume in 2^-24 times pan in 2^-15: each side's gain in 2^-39.
  const int64_t gain = VolumeGain(voice.volume);
  const int64_t gainLeft = gain * PanGain(voice.pan, false);
  const int64_t gainRight = gain * PanGain(voice.pan, true);
  constexpr int64_t kHalf = int64_t{1} << 38;
  constexpr uint32_t kMask = kMemorySize - 1;
  const uint8_t* memory = memory_.data();
  const int64_t step = voice.frequency >> 1;
  // A plain step forward must stay below the end and inside the position
  // range; a plain step back must stay above the loop start.
  const int64_t forwardLimit =
      std::min<int64_t>(voice.end, int64_t{kPositionMask} + 1);
  const int64_t backLimit = voice.loopStart;
  int64_t position = voice.position;
  for (size_t i = 0; i < count; i++) {
    const uint32_t address = (uint32_t)position >> 9;
    const int32_t fraction = (int32_t)(position & 0x1FF);
    int32_t a, b;
    if constexpr (kSixteen) {
      // 16-bit data: the GF1 doubles the address inside its 256 KiB bank.
      auto at = [memory](uint32_t addr) {
        uint32_t physical = (addr & 0xC0000) | ((addr & 0x1FFFF) << 1);
        return (int32_t)(int16_t)(memory[physical & kMask] |
                                  (memory[(physical + 1) & kMask] << 8));
      };
      a = at(address);
      b = at(address + 1);
    } else {
      a = (int8_t)memory[address & kMask] * 256;
      b = (int8_t)memory[(address + 1) & kMask] * 256;
    }
    const int64_t sample = a + (((b - a) * fraction) >> 9);
    left[i] += (int32_t)((sample * gainLeft + kHalf) >> 39);
    right[i] += (int32_t)((sample * gainRight + kHalf) >> 39);
    if (!(voice.control & GusVoice::kDecreasing)) {
      if (position + step < forwardLimit) {
        position += step;
        continue;
      }
    } else if (position - step > backLimit && position <= kPositionMask) {
      position -= step;
      continue;
    }
    voice.position = (uint32_t)position;
    Step(voice);
    position = voice.position;
    if (!voice.Running()) break;
  }
  voice.position = (uint32_t)position;
}

// One output frame's step: the position moves (FC >> 1) / 512 samples; at
// the end a looping voice goes on at the loop start plus the overshoot (or
// turns round, bidirectionally), a one-shot voice stops at the end.
void Gus::Step(GusVoice& voice) {
  const int64_t step = voice.frequency >> 1;
  const int64_t start = voice.loopStart;
  const int64_t end = voice.end;
  const int64_t length = end - start;
  int64_t position = voice.position;
  bool hit = false;
  if (!(voice.control & GusVoice::kDecreasing)) {
    position += step;
    if (position >= end) {
      hit = true;
      int64_t over = position - end;
      if (voice.control & GusVoice::kLoop) {
        if (length > 0) over %= length;
        if (voice.control & GusVoice::kBidirectional) {
          voice.control |= GusVoice::kDecreasing;
          position = end - over;
        } else {
          position = start + over;
        }
      } else {
        voice.control |= GusVoice::kStopped;
        position = end;
      }
    }
  } else {
    position -= step;
    if (position <= start) {
      hit = true;
      int64_t over = start - position;
      if (voice.control & GusVoice::kLoop) {
        if (length > 0) over %= length;
        if (voice.control & GusVoice::kBidirectional) {
          voice.control &= ~GusVoice::kDecreasing;
          position = start + over;
        } else {
          position = end - over;
        }
      } else {
        voice.control |= GusVoice::kStopped;
        position = start;
      }
    }
  }
  if (hit && (voice.control & GusVoice::kWaveIrqEnable)) {
    voice.control |= GusVoice::kWaveIrqPending;
  }
  voice.position = (uint32_t)std::clamp<int64_t>(position, 0, kPositionMask);
}

void Gus::Flush() {
  if (pending_.empty()) return;
  if (sink_) sink_(pending_.data(), pending_.size() / 2, rate_);
  pending_.clear();
}

}  // namespace host
