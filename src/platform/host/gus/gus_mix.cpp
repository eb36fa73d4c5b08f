// The mixing kernels (see gus_mix.h).
//
// The scalar kernel rounds sample * gain (up to 2^54) in 64 bits. The vector
// kernels get the same integer in 32-bit lanes: with the gain written as
// q << e (q = volume base * pan gain, below 2^24) and q split into
// qh * 2^12 + ql,
//   (s * (q << e) + 2^38) >> 39
//     = (s * qh + ((s * ql) >> 12) + 2^(26 - e)) >> (27 - e)
// exactly, because floor(floor(x / a) / b) = floor(x / ab) and both
// products of a 16-bit sample with a 12-bit factor fit in 32 bits.
#include "platform/host/gus/gus_mix.h"

#include <initializer_list>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define GUS_MIX_X86 1
#endif
#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

namespace host {
namespace {

constexpr uint32_t kAddressMask = (1u << 20) - 1;
// Each side's gain is the volume (2^-24) times the pan (2^-15), in 2^-39;
// a sample times it is rounded to the nearest output step.
constexpr int64_t kHalf = int64_t{1} << 38;

// A 16-bit sample: the GF1 doubles the address inside its 256 KiB bank.
inline int32_t SixteenBitSampleAt(const uint8_t* memory, uint32_t address) {
  uint32_t physical = (address & 0xC0000) | ((address & 0x1FFFF) << 1);
  return (int16_t)(memory[physical & kAddressMask] |
                   (memory[(physical + 1) & kAddressMask] << 8));
}

// The sample at a 20.9 position, interpolated linearly between its two
// neighbours by the 9-bit fraction. Positions never pass 1FFFFFFFh, so the
// address is inside memory and its neighbour at most the mirror byte past
// the end. The result fits in 16 bits.
template <bool kSixteen>
inline int32_t InterpolatedAt(const uint8_t* memory, uint32_t position) {
  const uint32_t address = position >> 9;
  const int32_t fraction = (int32_t)(position & 0x1FF);
  if constexpr (kSixteen) {
    const int32_t a = SixteenBitSampleAt(memory, address);
    const int32_t b = SixteenBitSampleAt(memory, address + 1);
    return a + (((b - a) * fraction) >> 9);
  } else {
    // 8-bit data is the same scaled by 256: (256 d f) >> 9 is (d f) >> 1.
    const int8_t* bytes = reinterpret_cast<const int8_t*>(memory);
    const int32_t a = bytes[address];
    const int32_t b = bytes[address + 1];
    return a * 256 + (((b - a) * fraction) >> 1);
  }
}

template <bool kSixteen>
void MixScalarFrom(const GusMixRun& run, uint32_t position, int32_t* __restrict mix,
                   size_t count) {
  const int64_t gain = (int64_t)(run.volumeBase << run.volumeExponent);
  const int64_t gainLeft = gain * run.panLeft;
  const int64_t gainRight = gain * run.panRight;
  const uint8_t* __restrict memory = run.memory;
  for (size_t i = 0; i < count; i++) {
    const int64_t sample = InterpolatedAt<kSixteen>(memory, position);
    mix[2 * i] += (int32_t)((sample * gainLeft + kHalf) >> 39);
    mix[2 * i + 1] += (int32_t)((sample * gainRight + kHalf) >> 39);
    position += run.delta;
  }
}

void MixScalarTail(const GusMixRun& run, size_t done, int32_t* mix, size_t count) {
  if (done == count) return;
  const uint32_t position = run.position + (uint32_t)done * run.delta;
  if (run.sixteenBit) {
    MixScalarFrom<true>(run, position, mix + 2 * done, count - done);
  } else {
    MixScalarFrom<false>(run, position, mix + 2 * done, count - done);
  }
}

// One side's gain as the vector kernels take it.
struct SideGain {
  int32_t high;   // qh
  int32_t low;    // ql
  int32_t round;  // 2^(26 - e)
  int shift;      // 27 - e
};

SideGain SideGainOf(const GusMixRun& run, int32_t pan) {
  const uint32_t q = run.volumeBase * (uint32_t)pan;
  return {(int32_t)(q >> 12), (int32_t)(q & 0xFFF),
          (int32_t)1 << (26 - run.volumeExponent), 27 - (int)run.volumeExponent};
}

#if defined(__SSE2__)
struct Sse2Gain {
  __m128i high, low, round, shift;
  explicit Sse2Gain(const SideGain& g)
      : high(_mm_set1_epi32(g.high)),
        low(_mm_set1_epi32(g.low)),
        round(_mm_set1_epi32(g.round)),
        shift(_mm_cvtsi32_si128(g.shift)) {}
};

// Samples in 16-bit range, sign-extended: pmaddwd with (factor, 0) in each
// lane is the 32-bit product sample * factor.
inline __m128i ScaleSse2(__m128i samples, const Sse2Gain& g) {
  const __m128i a = _mm_madd_epi16(samples, g.high);
  const __m128i b = _mm_srai_epi32(_mm_madd_epi16(samples, g.low), 12);
  return _mm_sra_epi32(_mm_add_epi32(_mm_add_epi32(a, b), g.round), g.shift);
}

// SSE2 has no gather: four samples are fetched one by one, then scaled and
// added four frames at a time.
template <bool kSixteen>
void MixSse2(const GusMixRun& run, int32_t* mix, size_t count) {
  const Sse2Gain left(SideGainOf(run, run.panLeft));
  const Sse2Gain right(SideGainOf(run, run.panRight));
  uint32_t position = run.position;
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    // Built in registers: four stores and a wide load would stall on the
    // store forwarding.
    const int32_t s0 = InterpolatedAt<kSixteen>(run.memory, position);
    const int32_t s1 = InterpolatedAt<kSixteen>(run.memory, position + run.delta);
    const int32_t s2 = InterpolatedAt<kSixteen>(run.memory, position + 2 * run.delta);
    const int32_t s3 = InterpolatedAt<kSixteen>(run.memory, position + 3 * run.delta);
    position += 4 * run.delta;
    const __m128i samples = _mm_setr_epi32(s0, s1, s2, s3);
    const __m128i l = ScaleSse2(samples, left);
    const __m128i r = ScaleSse2(samples, right);
    __m128i* out = reinterpret_cast<__m128i*>(mix + 2 * i);
    _mm_storeu_si128(out, _mm_add_epi32(_mm_loadu_si128(out), _mm_unpacklo_epi32(l, r)));
    _mm_storeu_si128(out + 1,
                     _mm_add_epi32(_mm_loadu_si128(out + 1), _mm_unpackhi_epi32(l, r)));
  }
  MixScalarTail(run, i, mix, count);
}
#endif

#if defined(GUS_MIX_X86)
struct Avx2Gain {
  __m256i high, low, round;
  __m128i shift;
};

[[gnu::target("avx2")]] inline Avx2Gain Avx2GainOf(const SideGain& g) {
  return {_mm256_set1_epi32(g.high), _mm256_set1_epi32(g.low), _mm256_set1_epi32(g.round),
          _mm_cvtsi32_si128(g.shift)};
}

// The byte at a 20.9 position and its neighbour, little-endian.
inline int32_t PairAt(const uint8_t* memory, uint32_t position) {
  const uint8_t* at = memory + (position >> 9);
  return at[0] | at[1] << 8;
}

[[gnu::target("avx2")]] inline __m256i ScaleAvx2(__m256i samples, const Avx2Gain& g) {
  const __m256i a = _mm256_madd_epi16(samples, g.high);
  const __m256i b = _mm256_srai_epi32(_mm256_madd_epi16(samples, g.low), 12);
  return _mm256_sra_epi32(_mm256_add_epi32(_mm256_add_epi32(a, b), g.round), g.shift);
}

// How a run's 8-bit voice fetches the two neighbours of its eight frames.
enum class Avx2Fetch {
  kLoads,   // eight plain 16-bit loads: quicker than a gather on many processors
  kWindow,  // one 16-byte load and a byte shuffle (steps of two samples a frame at most)
};

// A step of at most 1024 (two samples a frame) keeps the eight frames'
// addresses within 14 bytes of the lowest: each frame's byte and its
// neighbour lie in the 16 bytes from there.
constexpr uint32_t kWindowStepLimit = 1024;

// The interpolation takes each frame's two neighbours as the 16-bit words
// of its lane, the sample at the position low and the next one high, 8-bit
// data times 256 (the byte in the word's high half). Byte shuffles put them
// there: an index with its top bit set gives a zero byte.
//
// From the 16 bytes at the lowest of the eight addresses: lane i takes
// bytes o and o + 1 of the window, o its address's offset.
[[gnu::target("avx2")]] inline __m256i WordsFromWindow(const uint8_t* bytes, uint32_t lowest,
                                                        __m256i address) {
  const __m256i window = _mm256_broadcastsi128_si256(
      _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + lowest)));
  const __m256i offset = _mm256_slli_epi32(
      _mm256_sub_epi32(address, _mm256_set1_epi32((int)lowest)), 8);
  const __m256i control = _mm256_add_epi32(_mm256_or_si256(offset, _mm256_slli_epi32(offset, 16)),
                                           _mm256_set1_epi32(0x01800080));
  return _mm256_shuffle_epi8(window, control);
}

// From a lane holding the byte and its neighbour in its low 16 bits.
[[gnu::target("avx2")]] inline __m256i WordsFromPairs(__m256i pairs) {
  const __m256i control = _mm256_setr_epi8(
      -128, 0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9, -128, 12, -128, 13,
      -128, 0, -128, 1, -128, 4, -128, 5, -128, 8, -128, 9, -128, 12, -128, 13);
  return _mm256_shuffle_epi8(pairs, control);
}

// a + ((b - a) f) >> 9 for the words (a, b) and the 9-bit fraction f is
// (a (512 - f) + b f) >> 9, one pmaddwd with the weights (512 - f, f); for
// 8-bit data (256 a, 256 b) it is 256 a + ((b - a) f) >> 1, as the scalar
// kernel has it.
[[gnu::target("avx2")]] inline __m256i InterpolateAvx2(__m256i words, __m256i position) {
  const __m256i f = _mm256_and_si256(position, _mm256_set1_epi32(0x1FF));
  // f << 16 - f + 512: 512 - f in the low word, f in the high one.
  const __m256i weights = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(f, 16), f),
                                           _mm256_set1_epi32(512));
  return _mm256_srai_epi32(_mm256_madd_epi16(words, weights), 9);
}

// Eight frames at a time: the positions in lanes; a 16-bit voice's two
// neighbours fetched by a 4-byte gather each (the memory's padding covers
// the last address), an 8-bit voice's as kFetch says.
template <bool kSixteen, Avx2Fetch kFetch>
[[gnu::target("avx2")]] void MixAvx2Lanes(const GusMixRun& run, int32_t* mix, size_t count) {
  const Avx2Gain left = Avx2GainOf(SideGainOf(run, run.panLeft));
  const Avx2Gain right = Avx2GainOf(SideGainOf(run, run.panRight));
  const int* memory = reinterpret_cast<const int*>(run.memory);
  const uint8_t* bytes = run.memory;
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  __m256i position = _mm256_add_epi32(_mm256_set1_epi32((int)run.position),
                                      _mm256_mullo_epi32(lanes, _mm256_set1_epi32((int)run.delta)));
  const __m256i advance = _mm256_set1_epi32((int)(run.delta * 8));
  // The frame of the eight with the lowest address: the first going
  // forward, the last going back.
  const uint32_t lowestLane = (run.delta & 0x80000000u) ? 7 * run.delta : 0;
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i address = _mm256_srli_epi32(position, 9);
    __m256i words;
    if constexpr (kSixteen) {
      const __m256i bank = _mm256_set1_epi32(0xC0000);
      const __m256i inBank = _mm256_set1_epi32(0x1FFFF);
      const __m256i next = _mm256_add_epi32(address, _mm256_set1_epi32(1));
      const __m256i at = _mm256_or_si256(_mm256_and_si256(address, bank),
                                         _mm256_slli_epi32(_mm256_and_si256(address, inBank), 1));
      const __m256i atNext = _mm256_or_si256(_mm256_and_si256(next, bank),
                                             _mm256_slli_epi32(_mm256_and_si256(next, inBank), 1));
      const __m256i a = _mm256_i32gather_epi32(memory, at, 1);
      const __m256i b = _mm256_i32gather_epi32(memory, atNext, 1);
      words = _mm256_blend_epi16(a, _mm256_slli_epi32(b, 16), 0xAA);
    } else {
      const uint32_t p = run.position + (uint32_t)i * run.delta;
      if constexpr (kFetch == Avx2Fetch::kWindow) {
        words = WordsFromWindow(bytes, (p + lowestLane) >> 9, address);
      } else {
        const uint32_t d = run.delta;
        words = WordsFromPairs(_mm256_setr_epi32(
            PairAt(bytes, p), PairAt(bytes, p + d), PairAt(bytes, p + 2 * d), PairAt(bytes, p + 3 * d),
            PairAt(bytes, p + 4 * d), PairAt(bytes, p + 5 * d), PairAt(bytes, p + 6 * d),
            PairAt(bytes, p + 7 * d)));
      }
    }
    const __m256i samples = InterpolateAvx2(words, position);
    const __m256i l = ScaleAvx2(samples, left);
    const __m256i r = ScaleAvx2(samples, right);
    // unpack interleaves within each 128-bit half; the permutes put the
    // frames back in order.
    const __m256i low = _mm256_unpacklo_epi32(l, r);
    const __m256i high = _mm256_unpackhi_epi32(l, r);
    __m256i* out = reinterpret_cast<__m256i*>(mix + 2 * i);
    _mm256_storeu_si256(out, _mm256_add_epi32(_mm256_loadu_si256(out),
                                              _mm256_permute2x128_si256(low, high, 0x20)));
    _mm256_storeu_si256(out + 1, _mm256_add_epi32(_mm256_loadu_si256(out + 1),
                                                  _mm256_permute2x128_si256(low, high, 0x31)));
    position = _mm256_add_epi32(position, advance);
  }
  MixScalarTail(run, i, mix, count);
}

template <bool kSixteen>
void MixAvx2(const GusMixRun& run, int32_t* mix, size_t count) {
  if constexpr (!kSixteen) {
    const uint32_t step = (run.delta & 0x80000000u) ? 0u - run.delta : run.delta;
    if (step <= kWindowStepLimit) {
      MixAvx2Lanes<false, Avx2Fetch::kWindow>(run, mix, count);
      return;
    }
  }
  MixAvx2Lanes<kSixteen, Avx2Fetch::kLoads>(run, mix, count);
}
#endif

#if defined(__wasm_simd128__)
struct Simd128Gain {
  v128_t high, low, round;
  uint32_t shift;
  explicit Simd128Gain(const SideGain& g)
      : high(wasm_i32x4_splat(g.high)),
        low(wasm_i32x4_splat(g.low)),
        round(wasm_i32x4_splat(g.round)),
        shift((uint32_t)g.shift) {}
};

inline v128_t ScaleSimd128(v128_t samples, const Simd128Gain& g) {
  const v128_t a = wasm_i32x4_mul(samples, g.high);
  const v128_t b = wasm_i32x4_shr(wasm_i32x4_mul(samples, g.low), 12);
  return wasm_i32x4_shr(wasm_i32x4_add(wasm_i32x4_add(a, b), g.round), g.shift);
}

// Four frames' words (as the AVX2 kernel's) from the 16 bytes at the
// lowest of their addresses; a step of at most 2048 (four samples a frame)
// keeps the four within 14 bytes of it. swizzle gives 0 for an index past
// 15.
constexpr uint32_t kSimd128WindowStepLimit = 2048;

inline v128_t InterpolatedFromWindow(const uint8_t* bytes, uint32_t lowest, v128_t position) {
  const v128_t window = wasm_v128_load(bytes + lowest);
  const v128_t offset =
      wasm_i32x4_shl(wasm_i32x4_sub(wasm_u32x4_shr(position, 9), wasm_i32x4_splat((int32_t)lowest)), 8);
  const v128_t control =
      wasm_i32x4_add(wasm_v128_or(offset, wasm_i32x4_shl(offset, 16)), wasm_i32x4_splat(0x01800080));
  const v128_t words = wasm_i8x16_swizzle(window, control);
  // (a (512 - f) + b f) >> 9 in one dot product, as in the AVX2 kernel.
  const v128_t f = wasm_v128_and(position, wasm_i32x4_splat(0x1FF));
  const v128_t weights =
      wasm_i32x4_add(wasm_i32x4_sub(wasm_i32x4_shl(f, 16), f), wasm_i32x4_splat(512));
  return wasm_i32x4_shr(wasm_i32x4_dot_i16x8(words, weights), 9);
}

// The page's kernel: wasm has no gather, so four frames' samples are
// interpolated one by one, or an 8-bit voice's at low pitches from one
// window.
template <bool kSixteen, bool kWindow>
void MixSimd128Lanes(const GusMixRun& run, int32_t* mix, size_t count) {
  const Simd128Gain left(SideGainOf(run, run.panLeft));
  const Simd128Gain right(SideGainOf(run, run.panRight));
  const uint32_t lowestLane = (run.delta & 0x80000000u) ? 3 * run.delta : 0;
  v128_t lanes = wasm_i32x4_add(wasm_i32x4_splat((int32_t)run.position),
                                wasm_i32x4_mul(wasm_i32x4_make(0, 1, 2, 3), wasm_i32x4_splat((int32_t)run.delta)));
  const v128_t advance = wasm_i32x4_splat((int32_t)(4 * run.delta));
  uint32_t position = run.position;
  size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    v128_t samples;
    if constexpr (kWindow) {
      samples = InterpolatedFromWindow(run.memory, (position + lowestLane) >> 9, lanes);
      lanes = wasm_i32x4_add(lanes, advance);
      position += 4 * run.delta;
    } else {
      int32_t s[4];
      for (int k = 0; k < 4; k++) {
        s[k] = InterpolatedAt<kSixteen>(run.memory, position);
        position += run.delta;
      }
      samples = wasm_v128_load(s);
    }
    const v128_t l = ScaleSimd128(samples, left);
    const v128_t r = ScaleSimd128(samples, right);
    int32_t* out = mix + 2 * i;
    wasm_v128_store(out, wasm_i32x4_add(wasm_v128_load(out), wasm_i32x4_shuffle(l, r, 0, 4, 1, 5)));
    wasm_v128_store(out + 4,
                    wasm_i32x4_add(wasm_v128_load(out + 4), wasm_i32x4_shuffle(l, r, 2, 6, 3, 7)));
  }
  MixScalarTail(run, i, mix, count);
}

template <bool kSixteen>
void MixSimd128(const GusMixRun& run, int32_t* mix, size_t count) {
  if constexpr (!kSixteen) {
    const uint32_t step = (run.delta & 0x80000000u) ? 0u - run.delta : run.delta;
    if (step <= kSimd128WindowStepLimit) {
      MixSimd128Lanes<false, true>(run, mix, count);
      return;
    }
  }
  MixSimd128Lanes<kSixteen, false>(run, mix, count);
}
#endif

template <bool kSixteen>
void MixWith(GusMixer mixer, const GusMixRun& run, int32_t* mix, size_t count) {
  switch (mixer) {
#if defined(__SSE2__)
    case GusMixer::kSse2:
      MixSse2<kSixteen>(run, mix, count);
      return;
#endif
#if defined(GUS_MIX_X86)
    case GusMixer::kAvx2:
      MixAvx2<kSixteen>(run, mix, count);
      return;
#endif
#if defined(__wasm_simd128__)
    case GusMixer::kSimd128:
      MixSimd128<kSixteen>(run, mix, count);
      return;
#endif
    default:
      MixScalarFrom<kSixteen>(run, run.position, mix, count);
      return;
  }
}

#if defined(GUS_MIX_X86)
// AVX2 in the processor and its registers saved by the system. Asked here,
// once, rather than with __builtin_cpu_supports, whose start-up routine
// asks the processor a dozen questions at every start (each one a trip to
// the hypervisor on a virtual machine).
bool ProcessorHasAvx2() {
  static const bool has = [] {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE) || !(c & bit_AVX)) return false;
    unsigned low, high;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    if ((low & 0x6) != 0x6) return false;  // the XMM and YMM state
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2);
  }();
  return has;
}
#endif

}  // namespace

void MixVoiceRun(GusMixer mixer, const GusMixRun& run, int32_t* mix, size_t count) {
  if (run.sixteenBit) {
    MixWith<true>(mixer, run, mix, count);
  } else {
    MixWith<false>(mixer, run, mix, count);
  }
}

namespace {

void ClipScalar(const int32_t* mix, int16_t* out, size_t from, size_t count) {
  for (size_t i = from; i < count; i++) {
    const int32_t v = mix[i];
    out[i] = (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
  }
}

// packssdw is exactly the clip; its 256-bit form packs within each 128-bit
// half, and the permute puts the values back in order.
#if defined(GUS_MIX_X86)
[[gnu::target("avx2")]] void ClipAvx2(const int32_t* mix, int16_t* out, size_t count) {
  size_t i = 0;
  for (; i + 16 <= count; i += 16) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix + i));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mix + i + 8));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_permute4x64_epi64(_mm256_packs_epi32(low, high), 0xD8));
  }
  ClipScalar(mix, out, i, count);
}
#endif

#if defined(__SSE2__)
void ClipSse2(const int32_t* mix, int16_t* out, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + i));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mix + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packs_epi32(low, high));
  }
  ClipScalar(mix, out, i, count);
}
#endif

#if defined(__wasm_simd128__)
void ClipSimd128(const int32_t* mix, int16_t* out, size_t count) {
  size_t i = 0;
  for (; i + 8 <= count; i += 8) {
    wasm_v128_store(out + i, wasm_i16x8_narrow_i32x4(wasm_v128_load(mix + i), wasm_v128_load(mix + i + 4)));
  }
  ClipScalar(mix, out, i, count);
}
#endif

}  // namespace

void ClipMix(GusMixer mixer, const int32_t* mix, int16_t* out, size_t count) {
#if defined(GUS_MIX_X86)
  if (mixer == GusMixer::kAvx2) {
    ClipAvx2(mix, out, count);
    return;
  }
#endif
#if defined(__wasm_simd128__)
  if (mixer == GusMixer::kSimd128) {
    ClipSimd128(mix, out, count);
    return;
  }
#endif
  (void)mixer;
#if defined(__SSE2__)
  // Every x86-64 processor has SSE2: its pack serves the scalar kernel too.
  ClipSse2(mix, out, count);
#else
  ClipScalar(mix, out, 0, count);
#endif
}

bool GusMixerAvailable(GusMixer mixer) {
  switch (mixer) {
    case GusMixer::kScalar:
      return true;
    case GusMixer::kSse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case GusMixer::kAvx2:
#if defined(GUS_MIX_X86)
      return ProcessorHasAvx2();
#else
      return false;
#endif
    case GusMixer::kSimd128:
#if defined(__wasm_simd128__)
      return true;
#else
      return false;
#endif
  }
  return false;
}

GusMixer BestGusMixer() {
  static const GusMixer best = [] {
    for (GusMixer m : {GusMixer::kAvx2, GusMixer::kSimd128, GusMixer::kSse2}) {
      if (GusMixerAvailable(m)) return m;
    }
    return GusMixer::kScalar;
  }();
  return best;
}

const char* GusMixerName(GusMixer mixer) {
  switch (mixer) {
    case GusMixer::kScalar:
      return "scalar";
    case GusMixer::kSse2:
      return "sse2";
    case GusMixer::kAvx2:
      return "avx2";
    case GusMixer::kSimd128:
      return "simd128";
  }
  return "?";
}

}  // namespace host
