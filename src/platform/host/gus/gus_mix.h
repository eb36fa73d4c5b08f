// The card's mixing kernels: one voice's run of output frames between its
// loop points, added to the 32-bit stereo mix; and the mix's clip to the
// 16-bit output.
//
// Every kernel computes the same integers: the sample interpolated linearly
// by the 9-bit fraction, times the volume and the pan of each side, rounded
// to the nearest output step. The scalar kernel is the definition; the
// vector ones (SSE2, AVX2 chosen at run time, wasm SIMD128) give its sums
// bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

enum class GusMixer : uint8_t { kScalar, kSse2, kAvx2, kSimd128 };

// One voice's run: count frames from the position on, the position moving
// by delta (two's complement when it decreases) after each, no frame
// reaching a loop point.
struct GusMixRun {
  // The card's memory, with at least kMemoryPadding readable bytes past
  // its end (the first mirrors address 0).
  const uint8_t* memory;
  uint32_t position;  // 20.9 fixed point
  uint32_t delta;
  bool sixteenBit;
  // The gain of a side is volumeBase << volumeExponent (the current-volume
  // register's mantissa and exponent, 2^-24 of full scale) times its pan
  // gain (Q15).
  uint32_t volumeBase;      // 256 + mantissa, below 512
  uint32_t volumeExponent;  // 0..15
  int32_t panLeft;
  int32_t panRight;
};

// Bytes the kernels may read past the end of the card's memory: the mirror
// of address 0 and what a 16-byte load at the last address reaches.
constexpr uint32_t kGusMemoryPadding = 16;

// Adds the run to mix (interleaved left/right, 2 * count values).
void MixVoiceRun(GusMixer mixer, const GusMixRun& run, int32_t* mix, size_t count);

// The 32-bit sums clipped to 16 bits, never wrapped (count values), with
// the kernel's instructions.
void ClipMix(GusMixer mixer, const int32_t* mix, int16_t* out, size_t count);

// Whether this build and this processor can run the kernel.
bool GusMixerAvailable(GusMixer mixer);
// The fastest kernel available, decided once from the processor.
GusMixer BestGusMixer();
const char* GusMixerName(GusMixer mixer);

}  // namespace host
