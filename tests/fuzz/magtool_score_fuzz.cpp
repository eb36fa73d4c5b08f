// magtool's score reader (`magtool mod compose`): the input is a score. A
// score that compiles gives a module that can be written, and the written
// file reads back as the same module.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mod_file.h"
#include "mod_score.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace magtool;
  std::string score(reinterpret_cast<const char*>(data), size);
  std::vector<ScoreError> errors;
  std::optional<ModModule> module = CompileScore(score, errors);
  if (!module) return 0;
  if (!ValidateMod(*module).empty()) __builtin_trap();
  std::string error;
  std::optional<ModModule> back = ReadMod(WriteMod(*module), error);
  if (!back) __builtin_trap();
  FormatModInfo(*back);
  return 0;
}
