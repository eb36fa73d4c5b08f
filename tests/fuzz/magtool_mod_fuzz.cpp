// magtool's module reader (`magtool mod info`, `check`): the input is a
// module file. One that reads is listed and timed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "mod_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace magtool;
  std::string error;
  std::optional<ModModule> module = ReadMod(std::vector<uint8_t>(data, data + size), error);
  if (!module) return 0;
  FormatModInfo(*module);  // which times the song too
  return 0;
}
