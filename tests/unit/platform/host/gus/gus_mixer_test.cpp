// Every mixing kernel against the scalar one, which renders today's output
// (pinned by MixedVoicesRenderTheSameOutputAsBefore): the same voices, the
// same samples, every one of them; and the AVX2 kernel offered where the
// kernel (/proc/cpuinfo) says the processor and the system have AVX2.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/gus/gus.h"
#include "platform/host/machine.h"

namespace {

constexpr uint16_t kMixerCardBase = 0x240;

struct VoiceCase {
  uint8_t mode;
  uint32_t start, loop, end;
  uint16_t fc, volume;
  uint8_t pan;
};

// Renders the voices through `mixer` and returns the whole output.
std::vector<int16_t> RenderWith(host::GusMixer mixer, const std::vector<VoiceCase>& voices,
                                uint64_t frames) {
  std::vector<int16_t> out;
  host::Gus gus(kMixerCardBase, [&](const int16_t* f, size_t count, uint32_t) {
    out.insert(out.end(), f, f + 2 * count);
  });
  gus.UseMixer(mixer);
  auto reg8 = [&](uint8_t reg, uint8_t value) {
    gus.Write8(kMixerCardBase + 0x103, reg, 0);
    gus.Write8(kMixerCardBase + 0x105, value, 0);
  };
  auto reg16 = [&](uint8_t reg, uint16_t value) {
    gus.Write8(kMixerCardBase + 0x103, reg, 0);
    gus.Write16(kMixerCardBase + 0x104, value, 0);
  };
  auto address = [&](uint8_t high, uint8_t low, uint32_t a) {
    reg16(high, (uint16_t)((a >> 7) & 0x1FFF));
    reg16(low, (uint16_t)((a & 0x7F) << 9));
  };
  reg8(0x4C, 0x07);
  reg8(0x0E, 0xDF);  // 32 voices
  // Noise over the whole memory, full-scale bytes among it, so that every
  // bank, the last byte and its mirror are heard.
  uint32_t seed = 99;
  for (uint32_t a = 0; a < host::Gus::kMemorySize; a++) {
    seed = seed * 1103515245u + 12345u;
    uint8_t b = (uint8_t)(seed >> 16);
    if (a % 61 == 0) b = (a & 1) ? 0x80 : 0x7F;
    reg16(0x43, (uint16_t)a);
    reg8(0x44, (uint8_t)(a >> 16));
    gus.Write8(kMixerCardBase + 0x107, b, 0);
  }
  uint8_t v = 0;
  for (const VoiceCase& c : voices) {
    gus.Write8(kMixerCardBase + 0x102, v++, 0);
    reg16(0x09, c.volume);
    reg16(0x01, c.fc);
    reg8(0x0C, c.pan);
    address(0x0A, 0x0B, c.start);
    address(0x02, 0x03, c.loop);
    address(0x04, 0x05, c.end);
    reg8(0x00, c.mode);
  }
  const uint32_t rate = gus.OutputRate();
  gus.AdvanceTo((frames * host::kPitHz + rate - 1) / rate);
  return out;
}

TEST(GusMixer, EveryKernelRendersTheScalarOutputSampleForSample) {
  // 8 and 16 bits; forward, backward, bidirectional and one-shot; steps
  // from a fraction of a sample to several; every volume exponent, silent
  // and full; every pan; the last address of memory and the 16-bit banks'
  // edges; fractional loop points.
  std::vector<VoiceCase> voices = {
      {0x08, 0x10000, 0x10100, 0x10800, 1024, 0xC000, 0},
      {0x18, 0x10400, 0x10400, 0x10480, 3001, 0xB800, 15},
      {0x00, 0x11000, 0x11000, 0x11F00, 777, 0xCFF0, 5},
      {0x48, 0x11F00, 0x11000, 0x11F00, 2047, 0xA000, 9},
      {0x0C, 0x08000, 0x08010, 0x08100, 1500, 0xC800, 3},
      {0x1C, 0x08100, 0x08100, 0x08104, 0xFFFE, 0xC400, 12},
      {0x08, 0xFFF00, 0xFFF00, 0x100000, 333, 0xDFF0, 7},
      {0x0C, 0x3FF00, 0x3FF00, 0x40000, 5000, 0xCFF0, 14},
      {0x0C, 0x1FF80, 0x1FF80, 0x20040, 900, 0xBEE0, 1},
      {0x4C, 0xFFF80, 0xFFF00, 0xFFFFF, 2222, 0xCFF0, 8},
      {0x18, 0x20000, 0x20003, 0x23000, 64, 0xC7F0, 2},
      {0x08, 0x30000, 0x30000, 0x30001, 1, 0xCCC0, 13},
      {0x08, 0x40000, 0x40000, 0x48000, 0xFFFE, 0x0000, 4},
  };
  for (int e = 0; e < 16; e++) {
    const uint16_t volume = (uint16_t)(e << 12 | ((e * 37) & 0xFF) << 4);
    const uint32_t start = 0x50000 + (uint32_t)e * 0x2000;
    voices.push_back({(uint8_t)(e % 3 == 0 ? 0x0C : 0x08), start, start + 0x100,
                      start + 0x1F00, (uint16_t)(200 + 301 * e), volume, (uint8_t)e});
  }
  const std::vector<int16_t> scalar = RenderWith(host::GusMixer::kScalar, voices, 9000);
  ASSERT_EQ(scalar.size(), 2u * 9000);
  for (host::GusMixer mixer : {host::GusMixer::kSse2, host::GusMixer::kAvx2, host::GusMixer::kSimd128,
                               host::BestGusMixer()}) {
    if (!host::GusMixerAvailable(mixer)) continue;
    SCOPED_TRACE(host::GusMixerName(mixer));
    const std::vector<int16_t> out = RenderWith(mixer, voices, 9000);
    ASSERT_EQ(out.size(), scalar.size());
    size_t differing = 0, first = out.size();
    for (size_t i = 0; i < out.size(); i++) {
      if (out[i] != scalar[i]) {
        if (differing++ == 0) first = i;
      }
    }
    EXPECT_EQ(differing, 0u) << "first at value " << first << ": " << out[first] << " for "
                             << scalar[first];
  }
}

#if defined(__x86_64__) && defined(__linux__)
TEST(GusMixers, Avx2IsOfferedWhereTheKernelSeesIt) {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line;
  bool kernelHasAvx2 = false;
  while (std::getline(cpuinfo, line)) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream flags(line.substr(line.find(':') + 1));
    for (std::string flag; flags >> flag;) kernelHasAvx2 |= flag == "avx2";
    break;
  }
  EXPECT_EQ(host::GusMixerAvailable(host::GusMixer::kAvx2), kernelHasAvx2);
  if (kernelHasAvx2) EXPECT_EQ(host::BestGusMixer(), host::GusMixer::kAvx2);
}
#endif

// One voice's runs straight through the kernels: steps on both sides of
// the fetches' limits (a fraction of a sample, one, two and more a frame),
// both directions, runs ending at the last address of memory and starting
// at address 0, and lengths around the kernels' lane counts; sums added to
// what the mix already holds.
TEST(GusMixer, EveryKernelAddsTheScalarSumsForEachRun) {
  std::vector<uint8_t> memory(host::Gus::kMemorySize + host::kGusMemoryPadding);
  uint32_t seed = 7;
  for (size_t a = 0; a < host::Gus::kMemorySize; a++) {
    seed = seed * 1103515245u + 12345u;
    memory[a] = a % 53 == 0 ? ((a & 1) ? 0x80 : 0x7F) : (uint8_t)(seed >> 16);
  }
  memory[host::Gus::kMemorySize] = memory[0];
  constexpr uint32_t kLast = 0x1FFFFFFF;
  const uint32_t steps[] = {0, 1, 200, 511, 512, 513, 1023, 1024, 1025, 1500, 2047, 4096, 32767};
  const size_t counts[] = {1, 7, 8, 9, 17, 1000};
  for (host::GusMixer mixer : {host::GusMixer::kSse2, host::GusMixer::kAvx2, host::GusMixer::kSimd128}) {
    if (!host::GusMixerAvailable(mixer)) continue;
    for (bool sixteen : {false, true}) {
      for (uint32_t step : steps) {
        for (size_t count : counts) {
          for (int where = 0; where < 4; where++) {
            SCOPED_TRACE(testing::Message() << host::GusMixerName(mixer) << (sixteen ? " 16-bit" : " 8-bit")
                                            << " step " << step << " count " << count << " case " << where);
            const uint32_t span = step * (uint32_t)(count - 1);
            // Forward in the middle, forward to the last address, back in the
            // middle, back to address 0.
            const bool back = where >= 2;
            if ((where == 1 || where == 3) && span > kLast) continue;
            const uint32_t position = where == 0   ? 0x23456u << 9 | 301
                                      : where == 1 ? kLast - span
                                      : where == 2 ? 0x81234u << 9 | 77
                                                   : span;
            const uint32_t e = (step + (uint32_t)count) % 16;
            const host::GusMixRun run{memory.data(), position, back ? 0u - step : step, sixteen,
                                      256 + (step * 7 + 13) % 256, e, 32768 - (int32_t)(count % 11) * 2900,
                                      (int32_t)(step % 9) * 3600};
            std::vector<int32_t> scalar(2 * count), vector(2 * count);
            for (size_t i = 0; i < scalar.size(); i++) scalar[i] = vector[i] = (int32_t)(i * 7919 % 4001) - 2000;
            host::MixVoiceRun(host::GusMixer::kScalar, run, scalar.data(), count);
            host::MixVoiceRun(mixer, run, vector.data(), count);
            ASSERT_EQ(vector, scalar);
          }
        }
      }
    }
  }
}

}  // namespace
