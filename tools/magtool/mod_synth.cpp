// Instruments from simple waveforms. Tonal waves are summed from their
// harmonics below half the sample rate, so they do not alias when the sample
// plays at its root note; a sustained sound loops over a whole number of
// cycles, tuned to within a cent, so the loop is seamless.
#include <algorithm>
#include <cmath>

#include "mod_score.h"

namespace magtool {
namespace {

constexpr double kPi = 3.14159265358979323846;
// Half the PAL colour clock of the machines the format comes from: a period
// of p plays kPeriodClock / p sample bytes a second.
constexpr double kPeriodClock = 3546894.6;
constexpr size_t kMaxSampleBytes = 65534;  // the magazine keeps lengths in 16 bits

struct Loop {
  int length = 0;   // samples
  int cycles = 0;   // whole cycles of the main voice in the loop
};

double CentsBetween(double a, double b) { return std::fabs(1200.0 * std::log2(a / b)); }

// The shortest even loop with a whole number of cycles within half a cent of
// the wanted pitch (or the closest one up to 8192 samples).
Loop FindLoop(double hz, double rate) {
  Loop best;
  double bestCents = 1e9;
  for (int length = 64; length <= 8192; length += 2) {
    const int cycles = static_cast<int>(std::lround(length * hz / rate));
    if (cycles < 1) continue;
    const double cents = CentsBetween(cycles * rate / length, hz);
    if (cents < bestCents) bestCents = cents, best = {length, cycles};
    if (cents < 0.5) break;
  }
  return best;
}

// A loop for two voices of k and k + 1 cycles whose mean is the wanted
// pitch: they beat rate / length times a second, between about 1.5 and 4 Hz.
Loop FindChorusLoop(double hz, double rate) {
  Loop best;
  double bestCents = 1e9;
  for (int length = static_cast<int>(rate / 4) & ~1; length <= static_cast<int>(rate / 1.5); length += 2) {
    const int cycles = static_cast<int>(std::lround(length * hz / rate - 0.5));
    if (cycles < 1) continue;
    const double cents = CentsBetween((cycles + 0.5) * rate / length, hz);
    if (cents < bestCents) bestCents = cents, best = {length, cycles};
  }
  return best;
}

// One tonal layer at phase (in cycles) with harmonics up to maxHarmonic.
double Tone(const WaveLayer& layer, double phase, int maxHarmonic, double hz, double cutoffHz) {
  if (layer.wave == Wave::Sine) return std::sin(2 * kPi * phase);
  double sum = 0;
  for (int n = 1; n <= maxHarmonic; ++n) {
    double a = 0;
    switch (layer.wave) {
      case Wave::Saw: a = 2 / (kPi * n); break;
      case Wave::Square: a = (n % 2) ? 4 / (kPi * n) : 0; break;
      case Wave::Triangle: a = (n % 2) ? 8 / (kPi * kPi * n * n) * ((n / 2) % 2 ? -1 : 1) : 0; break;
      default: break;
    }
    if (cutoffHz > 0) a /= std::sqrt(1 + (n * hz / cutoffHz) * (n * hz / cutoffHz));
    if (layer.wave == Wave::Pulse) {
      double b = 2 / (kPi * n);
      if (cutoffHz > 0) b /= std::sqrt(1 + (n * hz / cutoffHz) * (n * hz / cutoffHz));
      sum += b * (std::sin(2 * kPi * n * phase) - std::sin(2 * kPi * n * (phase - layer.pulseWidth)));
    } else if (a != 0) {
      sum += a * std::sin(2 * kPi * n * phase);
    }
  }
  return sum;
}


// What the sound is rendered from: the sample laid out silent, the
// envelope's lengths, the pitch the loop tunes it to.
struct Plan {
  ModSample sample;
  int attack = 0, hold = 0, decay = 0;
  double rate = 0, hz = 0;
  Loop loop;
};

std::optional<Plan> PlanInstrument(const InstrumentRecipe& recipe, std::string& error) {
  if (recipe.layers.empty()) {
    error = "instrument has no wave";
    return std::nullopt;
  }
  const bool sweeps = recipe.sweepMs > 0;
  if (sweeps && recipe.sustain > 0) {
    error = "a pitch sweep needs sustain 0: a sweeping sound cannot loop";
    return std::nullopt;
  }
  const double rate = NoteRate(recipe.rootNote);
  const auto samplesOf = [&](double ms) { return static_cast<int>(std::lround(ms * rate / 1000)); };
  const int attack = samplesOf(recipe.attackMs), hold = samplesOf(recipe.holdMs), decay = samplesOf(recipe.decayMs);
  int body = attack + hold + decay;
  body += body % 2;
  if (body < 2) body = 2;

  double hz = recipe.rootHz;
  Loop loop;
  if (recipe.sustain > 0) {
    loop = recipe.chorus > 0 ? FindChorusLoop(hz, rate) : FindLoop(hz, rate);
    if (loop.cycles == 0) {
      error = "no loop fits this pitch at this root note";
      return std::nullopt;
    }
    hz = (loop.cycles + (recipe.chorus > 0 ? 0.5 : 0.0)) * rate / loop.length;
  }
  const size_t total = 2 + static_cast<size_t>(body) + static_cast<size_t>(loop.length);
  if (total > kMaxSampleBytes) {
    error = "sample would be " + std::to_string(total) + " bytes; the most is " +
            std::to_string(kMaxSampleBytes) + " (shorten the envelope or choose a lower root note)";
    return std::nullopt;
  }

  Plan plan;
  plan.sample.name = recipe.sampleName;
  plan.sample.volume = static_cast<uint8_t>(recipe.volume);
  plan.sample.data.assign(total, 0);
  if (recipe.sustain > 0) {
    plan.sample.loopStart = static_cast<uint32_t>(2 + body);
    plan.sample.loopLength = static_cast<uint32_t>(loop.length);
  }
  plan.attack = attack, plan.hold = hold, plan.decay = decay;
  plan.rate = rate, plan.hz = hz, plan.loop = loop;
  return plan;
}

}  // namespace

double NoteRate(int note) { return kPeriodClock / kNotePeriods[note - 1]; }

std::optional<ModSample> LayOutInstrument(const InstrumentRecipe& recipe, std::string& error) {
  std::optional<Plan> plan = PlanInstrument(recipe, error);
  if (!plan) return std::nullopt;
  return std::move(plan->sample);
}

std::optional<ModSample> SynthesizeInstrument(const InstrumentRecipe& recipe, std::string& error) {
  std::optional<Plan> plan = PlanInstrument(recipe, error);
  if (!plan) return std::nullopt;
  const bool sweeps = recipe.sweepMs > 0;
  const double rate = plan->rate, hz = plan->hz;
  const int attack = plan->attack, hold = plan->hold, decay = plan->decay;
  const Loop loop = plan->loop;
  ModSample& sample = plan->sample;
  std::vector<double> signal(sample.data.size() - 2, 0.0);
  // Noise: a fixed-seed xorshift generator, then one-pole filters.
  uint32_t state = recipe.seed ? recipe.seed * 2654435761u : 0x9E3779B9u;
  double low = 0, highIn = 0, highOut = 0;
  const double lowCoeff = recipe.cutoffHz > 0 ? 1 - std::exp(-2 * kPi * recipe.cutoffHz / rate) : 1;
  const double highCoeff = recipe.highpassHz > 0 ? std::exp(-2 * kPi * recipe.highpassHz / rate) : 0;
  double phase = 0, phase2 = 0;
  for (size_t i = 0; i < signal.size(); ++i) {
    const double t = i / rate;
    double f = hz;
    if (sweeps) {
      const double u = std::min(1.0, t * 1000 / recipe.sweepMs);
      f = recipe.sweepFromHz * std::pow(recipe.sweepToHz / recipe.sweepFromHz, u);
    }
    const int maxHarmonic = std::max(1, static_cast<int>(rate / 2 / f));
    double v = 0;
    for (const WaveLayer& layer : recipe.layers) {
      if (layer.wave == Wave::Noise) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        double n = static_cast<double>(state) / 2147483648.0 - 1.0;
        low += lowCoeff * (n - low);
        n = low;
        if (highCoeff > 0) {
          highOut = highCoeff * (highOut + n - highIn);
          highIn = n;
          n = highOut;
        }
        v += layer.level * n;
        continue;
      }
      double tone = Tone(layer, phase, maxHarmonic, f, recipe.cutoffHz);
      if (recipe.chorus > 0) {
        tone = (tone + recipe.chorus * Tone(layer, phase2, maxHarmonic, f, recipe.cutoffHz)) / (1 + recipe.chorus);
      }
      v += layer.level * tone;
    }
    // Envelope: linear attack, hold, a decay that meets the sustain level
    // exactly, then the sustain level through the loop.
    const double k = std::exp(-5.0);
    double env;
    if (static_cast<int>(i) < attack) {
      env = static_cast<double>(i) / attack;
    } else if (static_cast<int>(i) < attack + hold) {
      env = 1;
    } else if (static_cast<int>(i) < attack + hold + decay) {
      const double u = static_cast<double>(static_cast<int>(i) - attack - hold) / decay;
      env = recipe.sustain + (1 - recipe.sustain) * (std::exp(-5 * u) - k) / (1 - k);
    } else {
      env = recipe.sustain;
    }
    signal[i] = v * env;
    if (recipe.sustain > 0) {
      // Phases from whole numbers, so that they repeat exactly every loop;
      // the second voice runs one cycle more per loop than the first.
      const long next = static_cast<long>(i) + 1;
      phase = static_cast<double>(loop.cycles * next % loop.length) / loop.length;
      phase2 = static_cast<double>((loop.cycles + 1) * next % loop.length) / loop.length;
    } else {
      phase += f / rate;
      phase -= std::floor(phase);
      phase2 += f * 1.006 / rate;  // about ten cents sharp
      phase2 -= std::floor(phase2);
    }
  }
  double peak = 0;
  for (double v : signal) peak = std::max(peak, std::fabs(v));
  const double scale = peak > 0 ? 127.0 * recipe.gain / peak : 0;
  for (size_t i = 0; i < signal.size(); ++i) {
    sample.data[i + 2] = static_cast<int8_t>(std::clamp<long>(std::lround(signal[i] * scale), -127, 127));
  }
  return std::move(sample);
}

}  // namespace magtool
