// Real modules rendered offline, as fast as the host allows: our player
// driving the emulated UltraSound from the timer interrupt, libopenmpt with
// its default resampler and with linear interpolation, and libxmp. Each
// reports seconds of audio per CPU second (ours without the load of the
// module into the emulated card, which is set-up, not rendering, and is
// timed on its own as load/ours); the summary at the end gives our ratio to
// each of the others per module and as a median.
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.hpp>
#include <xmp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "music/gus.h"
#include "music/mod_loader.h"
#include "music/playback.h"
#include "music/player.h"
#include "platform/host/machine.h"
#include "real_modules.h"

namespace {

const double RenderSeconds = 20.0;
const int Rate = 44100;

std::map<std::string, std::map<std::string, double>> Results;  // module -> engine -> rate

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

void BM_Ours(benchmark::State& state, std::string name) {
  std::vector<uint8_t> bytes;
  if (!music_test::ReadWholeFile(ModulePath(name), bytes)) {
    state.SkipWithError("module missing");
    return;
  }
  double audio = 0;
  for (auto _ : state) {
    // Loading (every sample byte goes to the card through its ports) is not
    // rendering: only the playing is timed.
    state.PauseTiming();
    host::MachineConfig config;
    config.files.push_back(host::HostFile{"DATA.001", bytes, true});
    size_t frames = 0;
    uint32_t rate = Rate;
    config.audioOut = [&](const int16_t*, size_t count, uint32_t r) {
      frames += count;
      rate = r;
    };
    host::Machine machine(config);
    machine.Run([&] {
      GusDetect();
      GusReset();
      PlayerInit();
      LoadModule("data.001", false);
      VolumeScale = 17;
      state.ResumeTiming();
      StartMusic();
      uint64_t end = machine.Now() + (uint64_t)(RenderSeconds * host::kPitHz);
      while (machine.Now() < end) InPort8(0x3DA);
      StopMusic();
    });
    audio += double(frames) / rate;
  }
  Report(state, name, "ours", audio);
}

// Loading alone: the file read and every sample byte poked into the card
// through its ports, as the program does at start-up.
void BM_OursLoad(benchmark::State& state, std::string name) {
  std::vector<uint8_t> bytes;
  if (!music_test::ReadWholeFile(ModulePath(name), bytes)) {
    state.SkipWithError("module missing");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    host::MachineConfig config;
    config.files.push_back(host::HostFile{"DATA.001", bytes, true});
    host::Machine machine(config);
    machine.Run([&] {
      GusDetect();
      GusReset();
      PlayerInit();
      state.ResumeTiming();
      LoadModule("data.001", false);
      state.PauseTiming();
    });
    state.ResumeTiming();
  }
  state.SetLabel(name);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}

void BM_Openmpt(benchmark::State& state, std::string name, int filter) {
  std::vector<uint8_t> bytes;
  if (!music_test::ReadWholeFile(ModulePath(name), bytes)) {
    state.SkipWithError("module missing");
    return;
  }
  std::vector<int16_t> buffer(2 * 1024);
  double audio = 0;
  for (auto _ : state) {
    openmpt::module mod(bytes);
    mod.set_repeat_count(-1);
    if (filter != 0) mod.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, filter);
    size_t want = (size_t)(RenderSeconds * Rate), got = 0;
    while (got < want) got += mod.read_interleaved_stereo(Rate, 1024, buffer.data());
    audio += double(got) / Rate;
  }
  Report(state, name, filter == 0 ? "openmpt" : "openmpt-linear", audio);
}

void BM_Xmp(benchmark::State& state, std::string name) {
  std::vector<uint8_t> bytes;
  if (!music_test::ReadWholeFile(ModulePath(name), bytes)) {
    state.SkipWithError("module missing");
    return;
  }
  std::vector<int16_t> buffer(2 * 1024);
  double audio = 0;
  for (auto _ : state) {
    xmp_context ctx = xmp_create_context();
    if (xmp_load_module_from_memory(ctx, bytes.data(), (long)bytes.size()) != 0) {
      xmp_free_context(ctx);
      state.SkipWithError("libxmp cannot load it");
      return;
    }
    xmp_start_player(ctx, Rate, 0);
    size_t want = (size_t)(RenderSeconds * Rate), got = 0;
    while (got < want) {
      xmp_play_buffer(ctx, buffer.data(), (int)(buffer.size() * sizeof(int16_t)), 0);
      got += 1024;
    }
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
    audio += double(got) / Rate;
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
      // "render/ENGINE/MODULE"
      std::string name = run.run_name.function_name;
      size_t first = name.find('/'), second = name.find('/', first + 1);
      std::string engine = name.substr(first + 1, second - first - 1);
      std::string module = run.report_label;
      Results[module][engine] = counter->second.value;
    }
  }
};

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void PrintSummary() {
  const char* others[] = {"openmpt", "openmpt-linear", "libxmp"};
  std::map<std::string, std::vector<double>> rates, ratios;
  std::printf("\nseconds of audio per CPU second (x real time), and ours / theirs\n");
  std::printf("%-34s %9s %9s %9s %9s %8s %8s %8s\n", "module", "ours", "openmpt", "linear",
              "libxmp", "/mpt", "/linear", "/xmp");
  for (auto& [module, engines] : Results) {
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
}

}  // namespace

int main(int argc, char** argv) {
  std::string fetch = std::string(FETCH_MODULES) + " " + MUSIC_TEST_DATA;
  if (std::system(fetch.c_str()) != 0) {
    std::fprintf(stderr, "bench_music: the real modules could not be fetched\n");
    return 1;
  }
  for (const std::string& name : music_test::RealModuleNames()) {
    benchmark::RegisterBenchmark(("render/ours/" + name).c_str(), BM_Ours, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("load/ours/" + name).c_str(), BM_OursLoad, name)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("render/openmpt/" + name).c_str(), BM_Openmpt, name, 0)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("render/openmpt-linear/" + name).c_str(), BM_Openmpt, name, 2)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("render/libxmp/" + name).c_str(), BM_Xmp, name)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary();
  benchmark::Shutdown();
  return 0;
}
