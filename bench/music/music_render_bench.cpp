// Real modules rendered offline, as fast as the host allows: our player
// driving the emulated UltraSound from the timer interrupt, libopenmpt with
// its default resampler and with linear interpolation, and libxmp. Each
// engine is timed twice over the same modules: rendering alone ("render",
// every engine's set-up outside the timed part) and set-up plus rendering
// ("whole": ours builds the machine, finds the card and loads the module
// into it through its ports; the others create and load their module).
// Both count only the audio played from the start of the music on (the
// frames the card puts out while a module loads are not music). The summary
// gives our ratio to each of the others with and without set-up, per module
// and as a median; "kernel" gives the cost of one voice's sample through
// each of the card's mixing kernels.
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.hpp>
#include <xmp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "music/gus.h"
#include "music/mod_loader.h"
#include "music/playback.h"
#include "music/player.h"
#include "platform/host/gus/gus.h"
#include "platform/host/machine.h"
#include "real_modules.h"

namespace {

const double RenderSeconds = 20.0;
const int Rate = 44100;

// kind ("render" or "whole") -> module -> engine -> rate
std::map<std::string, std::map<std::string, std::map<std::string, double>>> Results;

std::string ModulePath(const std::string& name) {
  return std::string(MUSIC_TEST_DATA) + "/" + name;
}

void Report(benchmark::State& state, const std::string& module, const char* engine,
            double audioSeconds) {
  state.counters["audio_s_per_cpu_s"] =
      benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
  state.SetLabel(module);
  (void)engine;
}

void BM_Ours(benchmark::State& state, std::string name, bool withSetUp, host::GusMixer mixer) {
  std::vector<uint8_t> bytes;
  if (!music_test::ReadWholeFile(ModulePath(name), bytes)) {
    state.SkipWithError("module missing");
    return;
  }
  if (!host::GusMixerAvailable(mixer)) {
    state.SkipWithError("this processor or build lacks the kernel");
    return;
  }
  double audio = 0;
  for (auto _ : state) {
    if (!withSetUp) state.PauseTiming();
    host::MachineConfig config;
    config.files.push_back(host::HostFile{"DATA.001", bytes, true});
    size_t frames = 0;
    uint32_t rate = Rate;
    config.audioOut = [&](const int16_t*, size_t count, uint32_t r) {
      frames += count;
      rate = r;
    };
    auto owned = std::make_unique<host::Machine>(config);
    host::Machine& machine = *owned;
    machine.gus()->UseMixer(mixer);
    machine.Run([&] {
      GusDetect();
      GusReset();
      PlayerInit();
      LoadModule("data.001", false);
      VolumeScale = 17;
      // What the card put out so far was the load's silence.
      machine.gus()->AdvanceTo(machine.Now());
      frames = 0;
      if (!withSetUp) state.ResumeTiming();
      StartMusic();
      uint64_t end = machine.Now() + (uint64_t)(RenderSeconds * host::kPitHz);
      while (machine.Now() < end) InPort8(0x3DA);
      StopMusic();
      machine.gus()->AdvanceTo(machine.Now());
      if (!withSetUp) state.PauseTiming();
    });
    audio += double(frames) / rate;
    owned.reset();
    if (!withSetUp) state.ResumeTiming();
  }
  Report(state, name, "ours", audio);
}

// The card's mixing kernel alone: eight looped voices of a MOD's kind, in
// nanoseconds a voice's sample.
void BM_Kernel(benchmark::State& state, host::GusMixer mixer) {
  if (!host::GusMixerAvailable(mixer)) {
    state.SkipWithError("this processor or build lacks the kernel");
    return;
  }
  std::vector<uint8_t> memory(host::Gus::kMemorySize + host::kGusMemoryPadding);
  for (size_t i = 0; i < memory.size(); i++) memory[i] = (uint8_t)(i * 37 + (i >> 7));
  std::vector<int32_t> mix(2 * 1024);
  uint32_t position[8];
  for (int v = 0; v < 8; v++) position[v] = (uint32_t)(v * 0x8000) << 9;
  size_t samples = 0;
  for (auto _ : state) {
    for (int v = 0; v < 8; v++) {
      host::GusMixRun run{memory.data(), position[v], (uint32_t)(150 + 40 * v) / 2, false,
                          256 + 0xC0, 14, 23170, 23170};
      host::MixVoiceRun(mixer, run, mix.data(), 1024);
      position[v] = (position[v] + 1024 * run.delta) & 0x1FFFFFF;
    }
    samples += 8 * 1024;
    benchmark::DoNotOptimize(mix.data());
  }
  state.counters["ns_per_voice_sample"] = benchmark::Counter(
      double(samples) * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel(host::GusMixerName(mixer));
}

void BM_Openmpt(benchmark::State& state, std::string name, int filter, bool withSetUp) {
  std::vector<uint8_t> bytes;
  if (!music_test::ReadWholeFile(ModulePath(name), bytes)) {
    state.SkipWithError("module missing");
    return;
  }
  std::vector<int16_t> buffer(2 * 1024);
  double audio = 0;
  for (auto _ : state) {
    if (!withSetUp) state.PauseTiming();
    auto mod = std::make_unique<openmpt::module>(bytes);
    mod->set_repeat_count(-1);
    if (filter != 0) mod->set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, filter);
    if (!withSetUp) state.ResumeTiming();
    size_t want = (size_t)(RenderSeconds * Rate), got = 0;
    while (got < want) got += mod->read_interleaved_stereo(Rate, 1024, buffer.data());
    audio += double(got) / Rate;
    // The module's release is set-up too.
    if (!withSetUp) state.PauseTiming();
    mod.reset();
    if (!withSetUp) state.ResumeTiming();
  }
  Report(state, name, filter == 0 ? "openmpt" : "openmpt-linear", audio);
}

void BM_Xmp(benchmark::State& state, std::string name, bool withSetUp) {
  std::vector<uint8_t> bytes;
  if (!music_test::ReadWholeFile(ModulePath(name), bytes)) {
    state.SkipWithError("module missing");
    return;
  }
  std::vector<int16_t> buffer(2 * 1024);
  double audio = 0;
  for (auto _ : state) {
    if (!withSetUp) state.PauseTiming();
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module_from_memory(ctx, bytes.data(), (long)bytes.size()) != 0) {
      xmp_free_context(ctx);
      state.SkipWithError("libxmp cannot load it");
      return;
    }
    xmp_start_player(ctx, Rate, 0);
    if (!withSetUp) state.ResumeTiming();
    size_t want = (size_t)(RenderSeconds * Rate), got = 0;
    while (got < want) {
      xmp_play_buffer(ctx, buffer.data(), (int)(buffer.size() * sizeof(int16_t)), 0);
      got += 1024;
    }
    if (!withSetUp) state.PauseTiming();
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    audio += double(got) / Rate;
    if (!withSetUp) state.ResumeTiming();
  }
  Report(state, name, "libxmp", audio);
}

// Collects each run's rate for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto counter = run.counters.find("audio_s_per_cpu_s");
      if (counter == run.counters.end() || run.error_occurred) continue;
      // "KIND/ENGINE/MODULE"
      std::string name = run.run_name.function_name;
      size_t first = name.find('/'), second = name.find('/', first + 1);
      std::string kind = name.substr(0, first);
      std::string engine = name.substr(first + 1, second - first - 1);
      Results[kind][run.report_label][engine] = counter->second.value;
    }
  }
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void PrintSummary(const std::string& kind, const char* title) {
  const char* others[] = {"openmpt", "openmpt-linear", "libxmp"};
  std::map<std::string, std::vector<double>> rates, ratios;
  std::printf("\n%s: seconds of audio per CPU second (x real time), and ours / theirs\n", title);
  std::printf("%-34s %9s %9s %9s %9s %8s %8s %8s\n", "module", "ours", "openmpt", "linear",
              "libxmp", "/mpt", "/linear", "/xmp");
  for (auto& [module, engines] : Results[kind]) {
    double ours = engines["ours"];
    rates["ours"].push_back(ours);
    std::printf("%-34s %9.0f", module.c_str(), ours);
    for (const char* o : others) {
      rates[o].push_back(engines[o]);
      std::printf(" %9.0f", engines[o]);
    }
    for (const char* o : others) {
      double ratio = engines[o] > 0 ? ours / engines[o] : 0;
      ratios[o].push_back(ratio);
      std::printf(" %8.2f", ratio);
    }
    std::printf("\n");
  }
  std::printf("%-34s %9.0f", "median", Median(rates["ours"]));
  for (const char* o : others) std::printf(" %9.0f", Median(rates[o]));
  for (const char* o : others) std::printf(" %8.2f", Median(ratios[o]));
  std::printf("\n");
  std::vector<double> scalar;
  for (auto& [module, engines] : Results[kind]) {
    if (engines.count("ours-scalar")) scalar.push_back(engines["ours-scalar"]);
  }
  if (!scalar.empty()) std::printf("%-34s %9.0f\n", "median, ours with the scalar kernel", Median(scalar));
}

}  // namespace

int main(int argc, char** argv) {
  std::string fetch = std::string(FETCH_MODULES) + " " + MUSIC_TEST_DATA;
  if (std::system(fetch.c_str()) != 0) {
    std::fprintf(stderr, "bench_music: the real modules could not be fetched\n");
    return 1;
  }
  const host::GusMixer best = host::BestGusMixer();
  for (host::GusMixer mixer : {host::GusMixer::kScalar, host::GusMixer::kSse2, host::GusMixer::kAvx2}) {
    benchmark::RegisterBenchmark((std::string("kernel/") + host::GusMixerName(mixer)).c_str(), BM_Kernel,
                                 mixer);
  }
  for (const std::string& name : music_test::RealModuleNames()) {
    for (bool whole : {false, true}) {
      const std::string kind = whole ? "whole/" : "render/";
      benchmark::RegisterBenchmark((kind + "ours/" + name).c_str(), BM_Ours, name, whole, best)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((kind + "openmpt/" + name).c_str(), BM_Openmpt, name, 0, whole)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((kind + "openmpt-linear/" + name).c_str(), BM_Openmpt, name, 2, whole)
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((kind + "libxmp/" + name).c_str(), BM_Xmp, name, whole)
          ->Unit(benchmark::kMillisecond);
    }
    // Ours through the scalar kernel: what the vector kernels gain.
    benchmark::RegisterBenchmark(("render/ours-scalar/" + name).c_str(), BM_Ours, name, false,
                                 host::GusMixer::kScalar)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nour mixing kernel: %s\n", host::GusMixerName(best));
  PrintSummary("render", "rendering alone");
  PrintSummary("whole", "set-up and rendering");
  benchmark::Shutdown();
  return 0;
}
