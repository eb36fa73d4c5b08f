// The score language of "magtool mod compose": instruments synthesized from
// simple waveforms, phrases and patterns of notes and effect commands, an
// order list. SCORE-LANGUAGE.md describes it for authors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mod_file.h"

namespace magtool {

enum class Wave { Sine, Triangle, Saw, Square, Pulse, Noise };

struct WaveLayer {
  Wave wave = Wave::Sine;
  double level = 1.0;       // relative loudness of the layer
  double pulseWidth = 0.5;  // share of the cycle that is high (pulse only)
};

struct InstrumentRecipe {
  std::string sampleName;
  std::vector<WaveLayer> layers;
  int rootNote = 13;         // tracker note (1..36) at which the sample sounds as rootHz
  double rootHz = 130.8128;  // C3 by default
  double attackMs = 2, holdMs = 0, decayMs = 300;
  double sustain = 0;        // 0..1; 0 = the sound ends after the decay, no loop
  double cutoffHz = 0;       // gentle low-pass, 0 = none
  double highpassHz = 0;     // noise only, 0 = none
  double chorus = 0;         // 0..1: level of a second voice, a few cents apart
  double sweepFromHz = 0, sweepToHz = 0, sweepMs = 0;  // pitch glide (drums)
  double gain = 1.0;         // peak level, 1 = full scale
  int volume = 64;
  uint32_t seed = 1;
};

// Renders the instrument as 8-bit sample data: two silent lead-in bytes, the
// attack, hold and decay, then (with sustain) a loop of whole cycles.
// On failure returns nothing and sets the message.
std::optional<ModSample> SynthesizeInstrument(const InstrumentRecipe& recipe, std::string& error);

// The same sample laid out silent: its name, volume, length and loop as
// SynthesizeInstrument makes them, and the same refusals, without the sound.
std::optional<ModSample> LayOutInstrument(const InstrumentRecipe& recipe, std::string& error);

// What makes an instrument's sample from its recipe.
using Synthesizer = std::optional<ModSample> (*)(const InstrumentRecipe& recipe, std::string& error);

// Playback rate of a tracker note on the reference machine (PAL clock).
double NoteRate(int note);

struct ScoreError {
  int line = 0;  // 1-based; 0 = the score as a whole
  std::string message;
};

// Compiles a score into a module. Errors carry their line numbers; the
// module is returned only when there are none.
std::optional<ModModule> CompileScore(const std::string& text, std::vector<ScoreError>& errors);

// The same with the samples made by synthesize (the score's fuzz target lays
// them out silent, as synthesis is the bulk of the time).
std::optional<ModModule> CompileScore(const std::string& text, std::vector<ScoreError>& errors,
                                      Synthesizer synthesize);

}  // namespace magtool
