// Renders and reads modules through libopenmpt, the reference MOD player.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace reference {

struct Levels {
  double seconds = 0;
  double peak = 0;            // of the float output, 1.0 = full scale
  int clipped = 0;            // output samples at or beyond full scale
  std::vector<double> rms;    // one value per second
};

// Renders the first `seconds` of the module at 44100 Hz stereo; when wavPath
// is not empty the output is also written there as 16-bit WAV.
Levels Render(const std::vector<uint8_t>& module, double seconds, const std::string& wavPath);

}  // namespace reference
