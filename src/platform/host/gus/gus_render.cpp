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
//
// Without a sink nobody hears the card, and it does not mix at all: the
// voices' positions, loop turns, stops and interrupt bits move exactly as
// they would, brought up to the time of each access.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/host/gus/gus.h"
#include "platform/host/gus/gus_laws.h"
#include "platform/host/gus/gus_mix.h"
#include "platform/host/machine.h"

namespace host {

namespace {

constexpr uint32_t kPositionMask = 0x1FFFFFFF;  // 20.9 fixed point

// At or below this gain (volume 2^-24 times pan 2^-15) even a full-scale
// sample rounds to 0.
constexpr int64_t kSilentGain = int64_t{1} << 23;

}  // namespace

void Gus::AdvanceTo(uint64_t now) {
  RenderTo(now);
  Flush();
  UpdateQuietUntil();
}

bool Gus::VoicesMove() const {
  if (!(reset_ & 0x01)) return false;
  for (int v = 0; v < activeVoices_; v++) {
    if (voices_[v].Running()) return true;
  }
  return false;
}

void Gus::UpdateQuietUntil() {
  if (trace_)
    quietUntil_ = 0;
  else if (Heard())
    quietUntil_ = nextFrameTime_;
  else
    quietUntil_ = UINT64_MAX;
}

void Gus::RenderDueFrames(uint64_t now) {
  // Frame n is due at epochTime_ + ceil(n * kPitHz / rate_). Mostly one
  // frame is due, or a few: the clock steps on by whole and remainder
  // ticks, as exact as the division; far behind, the division finds them.
  uint64_t count = 0;
  while (now >= nextFrameTime_ && count < kClockSteps) {
    framesSinceEpoch_++;
    frameTicks_ += ticksPerFrame_;
    frameRemainder_ += remainderPerFrame_;
    if (frameRemainder_ >= rate_) {
      frameRemainder_ -= rate_;
      frameTicks_++;
    }
    nextFrameTime_ = epochTime_ + frameTicks_ + (frameRemainder_ != 0);
    count++;
  }
  if (now >= nextFrameTime_) {
    const uint64_t due = (now - epochTime_) * rate_ / kPitHz;
    count += due - framesSinceEpoch_;
    framesSinceEpoch_ = due;
    SetFrameClock();
  }
  while (count > 0) {
    size_t chunk = (size_t)std::min<uint64_t>(count, kChunkFrames);
    RenderFrames(chunk);
    count -= chunk;
  }
}

void Gus::SetFrameClock() {
  const uint64_t next = (framesSinceEpoch_ + 1) * kPitHz;
  frameTicks_ = next / rate_;
  frameRemainder_ = (uint32_t)(next % rate_);
  ticksPerFrame_ = kPitHz / rate_;
  remainderPerFrame_ = (uint32_t)(kPitHz % rate_);
  nextFrameTime_ = epochTime_ + frameTicks_ + (frameRemainder_ != 0);
}

void Gus::RenderFrames(size_t count) {
  // Voices move only while the synthesizer runs (reset bit 0).
  const bool moving = VoicesMove();
  // Nobody takes the sound, the DAC is off or no voice plays: the voices
  // only move, as they would while heard, so that every register the
  // program reads is the same, and the output (if anyone takes it) is
  // silence.
  const bool heard = moving && sink_ && OutputEnabled();
  if (!heard) {
    if (moving) {
      for (int v = 0; v < activeVoices_; v++) {
        if (voices_[v].Running()) AdvanceSilently(voices_[v], count);
      }
    }
    if (!sink_) return;
    std::memset(pending_.data() + 2 * pendingFrames_, 0, 2 * count * sizeof(int16_t));
  } else {
    int32_t* mix = mix_.data();
    // (memset: the sanitizers check it as one range, not element by element.)
    std::memset(mix, 0, 2 * count * sizeof(int32_t));
    for (int v = 0; v < activeVoices_; v++) {
      GusVoice& voice = voices_[v];
      if (voice.Running()) RenderVoice(voice, mix, count);
    }
    ClipMix(mixer_, mix, pending_.data() + 2 * pendingFrames_, 2 * count);
  }
  pendingFrames_ += count;
  if (pendingFrames_ >= kBlockFrames) Flush();
}

// How many frames from the voice's position on only move the position: a
// plain step forward stays below the end and inside the position range, a
// plain step back stays above the loop start.
size_t Gus::PlainSteps(const GusVoice& voice) {
  const uint32_t step = voice.frequency >> 1;
  const uint32_t position = voice.position;
  if (!(voice.control & GusVoice::kDecreasing)) {
    const uint32_t limit = std::min(voice.end, kPositionMask + 1);
    if (position >= limit) return 0;
    return step == 0 ? SIZE_MAX : (limit - 1 - position) / step;
  }
  if (position <= voice.loopStart || position > kPositionMask) return 0;
  return step == 0 ? SIZE_MAX : (position - voice.loopStart - 1) / step;
}

// One voice's frames in runs between the loop points: within a run the
// position just moves by the step; a frame that reaches a loop point goes
// through the full Step. hear(frame, count, delta) mixes count frames from
// the voice's position on, before it moves.
template <typename Hear>
void Gus::PlayVoice(GusVoice& voice, size_t count, Hear hear) {
  size_t i = 0;
  while (i < count) {
    const size_t run = std::min(PlainSteps(voice), count - i);
    const uint32_t step = voice.frequency >> 1;
    const uint32_t delta =
        (voice.control & GusVoice::kDecreasing) ? 0u - step : step;
    hear(i, run, delta);
    voice.position += (uint32_t)run * delta;
    i += run;
    if (i == count) break;
    hear(i, 1, 0u);
    i++;
    Step(voice);
    if (!voice.Running()) break;
  }
}

// A voice too quiet to reach the output only moves: the same positions,
// loop turns and stops as if it were heard.
void Gus::RenderVoice(GusVoice& voice, int32_t* mix, size_t count) {
  GusMixRun run;
  run.memory = memory_.data();
  run.sixteenBit = (voice.control & GusVoice::kSixteenBit) != 0;
  run.volumeBase = 256 + ((voice.volume >> 4) & 0xFF);
  run.volumeExponent = voice.volume >> 12;
  run.panLeft = PanGain(voice.pan, false);
  run.panRight = PanGain(voice.pan, true);
  const int64_t gain = VolumeGain(voice.volume);
  if (gain * run.panLeft <= kSilentGain && gain * run.panRight <= kSilentGain) {
    AdvanceSilently(voice, count);
    return;
  }
  PlayVoice(voice, count, [&](size_t frame, size_t frames, uint32_t delta) {
    run.position = voice.position;
    run.delta = delta;
    MixVoiceRun(mixer_, run, mix + 2 * frame, frames);
  });
}

void Gus::AdvanceSilently(GusVoice& voice, size_t count) {
  PlayVoice(voice, count, [](size_t, size_t, uint32_t) {});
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
  if (pendingFrames_ == 0) return;
  if (sink_) sink_(pending_.data(), pendingFrames_, rate_);
  pendingFrames_ = 0;
}

}  // namespace host
