// Collects the sound card's output and writes it as a standard RIFF WAV
// file: 16-bit signed little-endian stereo PCM at the card's output rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace frontends {

class WavRecorder {
 public:
  // A block of interleaved stereo frames as host::MachineConfig::audioOut
  // delivers it. The file takes the rate of the first block; later blocks
  // at another rate are kept as they are (and counted in rateChanges()).
  void Add(const int16_t* frames, size_t count, uint32_t rate);
  // Writes the file; an empty recording gives a valid file of no samples at
  // 44 100 Hz.
  bool Write(const std::string& path, std::string& error) const;

  size_t frameCount() const { return samples_.size() / 2; }
  uint32_t rate() const { return rate_ ? rate_ : 44100; }
  int rateChanges() const { return rateChanges_; }

 private:
  std::vector<int16_t> samples_;
  uint32_t rate_ = 0;
  int rateChanges_ = 0;
};

}  // namespace frontends
