// The UltraSound's rendering cost: seconds of audio rendered per CPU second
// with 8 voices playing looped samples, as a MOD of 8 channels keeps them,
// and the cost of one voice's sample, through each mixing kernel the
// processor has (the scalar one is the card's arithmetic written plainly):
// at a MOD's usual pitches (under two samples a frame) and at higher ones,
// with the other 6 active voices stopped and with them running silently
// (volume 0), which should cost nothing a frame; and the cost of the
// program's upload of sample bytes into the card.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/gus/gus.h"
#include "music/gus.h"
#include "platform/host/machine.h"

namespace {

constexpr uint16_t kBase = 0x240;

void Reg8(host::Gus& gus, uint8_t reg, uint8_t value) {
  gus.Write8(kBase + 0x103, reg, 0);
  gus.Write8(kBase + 0x105, value, 0);
}

void Reg16(host::Gus& gus, uint8_t reg, uint16_t value) {
  gus.Write8(kBase + 0x103, reg, 0);
  gus.Write16(kBase + 0x104, value, 0);
}

void BM_RenderEightVoices(benchmark::State& state) {
  const auto mixer = static_cast<host::GusMixer>(state.range(0));
  if (!host::GusMixerAvailable(mixer)) {
    state.SkipWithError("this processor or build lacks the kernel");
    return;
  }
  const bool othersSilent = state.range(1) != 0;
  const bool highPitches = state.range(2) != 0;
  state.SetLabel(std::string(host::GusMixerName(mixer)) + (highPitches ? ", high pitches" : "") +
                 (othersSilent ? ", 6 silent voices" : ""));
  size_t frames = 0;
  host::Gus gus(kBase, [&](const int16_t*, size_t count, uint32_t) {
    frames += count;
  });
  gus.UseMixer(mixer);
  Reg8(gus, 0x4C, 0x07);
  Reg8(gus, 0x0E, 0xCD);
  for (uint32_t a = 0; a < 8 * 8192; a++) {
    Reg16(gus, 0x43, (uint16_t)a);
    Reg8(gus, 0x44, (uint8_t)(a >> 16));
    gus.Write8(kBase + 0x107, (uint8_t)(a * 37), 0);
  }
  // Voices 1 to 8 are heard; 0 and 9 to 13 are stopped, or run at volume 0.
  for (uint8_t v = 0; v < 14; v++) {
    const bool heard = v >= 1 && v <= 8;
    if (!heard && !othersSilent) continue;
    uint32_t start = (v % 8) * 8192u;
    uint32_t end = start + 8000;
    gus.Write8(kBase + 0x102, v, 0);
    // The heard voices step 95 to 235 512ths of a sample a frame, or 1045
    // to 1185.
    Reg16(gus, 0x01, (uint16_t)((highPitches ? 2050 : 150) + 40 * v));
    Reg16(gus, 0x09, heard ? 0xE000 : 0x0000);
    Reg8(gus, 0x0C, (uint8_t)(v * 2 - 1));
    Reg16(gus, 0x0A, (uint16_t)(start >> 7));
    Reg16(gus, 0x0B, (uint16_t)((start & 0x7F) << 9));
    Reg16(gus, 0x02, (uint16_t)(start >> 7));
    Reg16(gus, 0x03, (uint16_t)((start & 0x7F) << 9));
    Reg16(gus, 0x04, (uint16_t)(end >> 7));
    Reg16(gus, 0x05, (uint16_t)((end & 0x7F) << 9));
    Reg8(gus, 0x00, 0x08);
  }
  uint64_t now = 0;
  // One iteration: four frames of the 70 Hz display, one call each.
  for (auto _ : state) {
    for (int i = 0; i < 4; i++) {
      now += host::kPitHz / 70;
      gus.AdvanceTo(now);
    }
  }
  state.counters["audio_s_per_cpu_s"] = benchmark::Counter(
      double(frames) / 44100.0, benchmark::Counter::kIsRate);
  state.counters["ns_per_frame"] = benchmark::Counter(
      double(frames) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["ns_per_voice_sample"] = benchmark::Counter(
      double(frames) * 8e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void RenderCases(benchmark::internal::Benchmark* b) {
  b->ArgNames({"mixer", "silent", "high"});
  for (host::GusMixer m : {host::GusMixer::kScalar, host::GusMixer::kSse2, host::GusMixer::kAvx2}) {
    for (int silent : {0, 1}) b->Args({static_cast<int>(m), silent, 0});
    b->Args({static_cast<int>(m), 0, 1});
  }
}
BENCHMARK(BM_RenderEightVoices)->Apply(RenderCases);

// The program's upload of samples into the card's memory: GusPokeBlock's
// five port accesses a byte through the emulated PC's port dispatch.
void BM_UploadThroughPorts(benchmark::State& state) {
  host::Machine machine;
  machine.Run([] { GusDetect(); });
  std::vector<uint8_t> bytes(16384);
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = (uint8_t)(i * 37);
  size_t uploaded = 0;
  for (auto _ : state) {
    machine.Run([&] { GusPokeBlock(0x10000, bytes.data(), (uint16_t)bytes.size()); });
    uploaded += bytes.size();
  }
  state.counters["ns_per_byte"] = benchmark::Counter(
      double(uploaded) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UploadThroughPorts);

}  // namespace

BENCHMARK_MAIN();
