// magtool's module readers: the input is a module file, checked as
// `magtool check` checks a tune, and read as `magtool mod info` reads it. One
// that reads is listed and timed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "issue/check.h"
#include "mod_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace magtool;
  Problems problems;
  CheckModule("Data.002", "tune F2", std::string(reinterpret_cast<const char*>(data), size), problems);
  std::string error;
  std::optional<ModModule> module = ReadMod(std::vector<uint8_t>(data, data + size), error);
  if (!module) return 0;
  FormatModInfo(*module);  // which times the song too
  return 0;
}
