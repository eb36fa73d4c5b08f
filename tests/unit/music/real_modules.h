// The real modules the oracle test and the benchmark play: Debian game data
// (fetched by fetch-modules.sh) and the composed 8-channel tune.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace music_test {

inline const std::vector<std::string>& RealModuleNames() {
  static const std::vector<std::string> names = {
      "starpaws.mod",  // 6 channels
      "The_Last_V8.mod",
      "kollaps-tron.mod",
      "dreamfish-sanxion.mod",
      "tecnoballz.mod",
      "fridge-in-space_from_reg-zbb.mod",
      "kaupunki.mod",
      "hiscore.mod",
      "magic.mod",
      "getzznew.mod",
      "corpses.mod",
      "titlesong.mod",
  };
  return names;
}

// Modules that use samples 1..15 only, also played rewritten into the
// 15-sample layout (no signature; song length, order table and patterns
// 480 bytes earlier).
inline const std::vector<std::string>& FifteenSampleNames() {
  static const std::vector<std::string> names = {"getzznew.mod", "kollaps-tron.mod",
                                                 "corpses.mod"};
  return names;
}

inline std::vector<uint8_t> ToFifteenSamples(const std::vector<uint8_t>& mk) {
  std::vector<uint8_t> out(mk.begin(), mk.begin() + 20 + 15 * 30);
  out.insert(out.end(), mk.begin() + 950, mk.begin() + 1080);  // length, restart, orders
  out.insert(out.end(), mk.begin() + 1084, mk.end());          // patterns and samples
  // Samples 16..31 are dropped with their headers: their data follows the
  // first 15 samples' and is cut off here.
  size_t samples15 = 0, all = 0;
  for (int i = 0; i < 31; i++) {
    size_t bytes = 2 * (size_t)((mk[20 + 30 * i + 22] << 8) | mk[20 + 30 * i + 23]);
    all += bytes;
    if (i < 15) samples15 += bytes;
  }
  out.resize(out.size() - (all - samples15));
  return out;
}

inline bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace music_test
