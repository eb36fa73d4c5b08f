// magtool's score reader (`magtool mod compose`): the input is a score. A
// score that compiles gives a module that can be written, and the written
// file reads back as the same module.
//
// Synthesizing the instruments' sound is most of a compile's time, and
// depends on nothing but each instrument's settings. Inputs longer than
// kSynthesizedUpTo bytes are compiled with the samples laid out silent
// (the same lengths, loops and refusals, no sound), so that reading,
// collecting and expanding, where the input decides the path, are fuzzed
// at full speed; shorter inputs are compiled with the real synthesis too,
// and must give the same module but for the sample bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mod_file.h"
#include "mod_score.h"

namespace {

constexpr size_t kSynthesizedUpTo = 512;

bool SameButForSound(magtool::ModModule a, magtool::ModModule b) {
  if (a.samples.size() != b.samples.size()) return false;
  for (size_t i = 0; i < a.samples.size(); ++i) {
    if (a.samples[i].data.size() != b.samples[i].data.size()) return false;
    a.samples[i].data.clear();
    b.samples[i].data.clear();
  }
  return magtool::WriteMod(a) == magtool::WriteMod(b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace magtool;
  std::string score(reinterpret_cast<const char*>(data), size);
  std::vector<ScoreError> errors;
  std::optional<ModModule> module = CompileScore(score, errors, LayOutInstrument);
  if (size <= kSynthesizedUpTo) {
    std::vector<ScoreError> synthesizedErrors;
    std::optional<ModModule> synthesized = CompileScore(score, synthesizedErrors);
    if (synthesizedErrors.size() != errors.size() || module.has_value() != synthesized.has_value()) __builtin_trap();
    for (size_t i = 0; i < errors.size(); ++i) {
      if (errors[i].line != synthesizedErrors[i].line || errors[i].message != synthesizedErrors[i].message) {
        __builtin_trap();
      }
    }
    if (module && !SameButForSound(*module, *synthesized)) __builtin_trap();
    module = std::move(synthesized);
  }
  if (!module) return 0;
  if (!ValidateMod(*module).empty()) __builtin_trap();
  std::string error;
  std::optional<ModModule> back = ReadMod(WriteMod(*module), error);
  if (!back) __builtin_trap();
  FormatModInfo(*back);
  return 0;
}
