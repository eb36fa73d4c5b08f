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
      "area1-game2.mod",  // 15 samples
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

inline bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

}  // namespace music_test
