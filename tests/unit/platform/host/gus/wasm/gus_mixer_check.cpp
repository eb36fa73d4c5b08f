// The page's mixing kernel (wasm SIMD128) against the scalar one, run under
// node from the emscripten build: the same voice runs, every sum compared.
// Exits 0 when all agree.
#include <cstdio>
#include <vector>

#include "platform/host/gus/gus_mix.h"

int main() {
  using host::GusMixer;
  if (!host::GusMixerAvailable(GusMixer::kSimd128)) {
    std::puts("this build has no SIMD128 kernel");
    return 1;
  }
  // Noise over the whole memory and its padding.
  std::vector<uint8_t> memory((1u << 20) + host::kGusMemoryPadding);
  uint32_t seed = 7;
  for (uint8_t& b : memory) {
    seed = seed * 1103515245u + 12345u;
    b = (uint8_t)(seed >> 16);
  }
  long differing = 0, compared = 0;
  for (int sixteen = 0; sixteen < 2; sixteen++) {
    for (uint32_t e = 0; e < 16; e++) {
      for (int pan = 0; pan < 16; pan++) {
        // Forward and backward steps, short and long; the last addresses
        // of memory; every volume exponent and pan.
        const uint32_t step = 37 + e * 211 + (uint32_t)pan * 13;
        const uint32_t delta = (e + (uint32_t)pan) & 1 ? 0u - step : step;
        const uint32_t position = pan == 15 ? 0x1FFFFFFFu - 999 * step : (0x12345u + e * 977) << 9 | 77;
        const int32_t panLeft = pan == 0 ? 32768 : 32768 * (15 - pan) / 15;
        host::GusMixRun run{memory.data(), position, delta, sixteen != 0, 256 + e * 17, e, panLeft,
                            32768 * pan / 15};
        std::vector<int32_t> scalar(2 * 999, 5), simd(2 * 999, 5);
        host::MixVoiceRun(GusMixer::kScalar, run, scalar.data(), 999);
        host::MixVoiceRun(GusMixer::kSimd128, run, simd.data(), 999);
        for (size_t i = 0; i < scalar.size(); i++) {
          differing += scalar[i] != simd[i];
          compared++;
        }
      }
    }
  }
  // Steps on both sides of the 8-bit window's limit and past the largest
  // whose four frames fit in 16 bytes (2389), runs to the last
  // address and back to address 0.
  for (uint32_t step : {0u, 1u, 511u, 512u, 2047u, 2048u, 2049u, 2390u, 2600u}) {
    for (int where = 0; where < 3; where++) {
      const uint32_t position = where == 0 ? 0x23456u << 9 | 301 : where == 1 ? 0x1FFFFFFFu - 998 * step : 998 * step;
      host::GusMixRun run{memory.data(), position, where == 2 ? 0u - step : step, false, 256 + step % 256, step % 16,
                          23170, 30000};
      std::vector<int32_t> scalar(2 * 999, -3), simd(2 * 999, -3);
      host::MixVoiceRun(GusMixer::kScalar, run, scalar.data(), 999);
      host::MixVoiceRun(GusMixer::kSimd128, run, simd.data(), 999);
      for (size_t i = 0; i < scalar.size(); i++) {
        differing += scalar[i] != simd[i];
        compared++;
      }
    }
  }
  std::printf("simd128 against scalar: %ld of %ld sums differ\n", differing, compared);
  // The clip to 16 bits: sums within, at and past both ends, in a count
  // that leaves a tail.
  std::vector<int32_t> sums(1003);
  for (size_t i = 0; i < sums.size(); i++) sums[i] = (int32_t)(i * 2654435761u) >> (i % 17);
  sums[0] = 32767, sums[1] = 32768, sums[2] = -32768, sums[3] = -32769;
  std::vector<int16_t> scalarOut(sums.size()), simdOut(sums.size());
  host::ClipMix(GusMixer::kScalar, sums.data(), scalarOut.data(), sums.size());
  host::ClipMix(GusMixer::kSimd128, sums.data(), simdOut.data(), sums.size());
  long clipDiffering = 0;
  for (size_t i = 0; i < sums.size(); i++) clipDiffering += scalarOut[i] != simdOut[i];
  std::printf("simd128 clip against scalar: %ld of %zu values differ\n", clipDiffering, sums.size());
  return differing == 0 && clipDiffering == 0 ? 0 : 1;
}
