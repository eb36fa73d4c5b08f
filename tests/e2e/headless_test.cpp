// The whole program headless: data.001 plays from the intro on, and the
// recorded audio has its note onsets exactly on the module's rows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "support/module_builder.h"
#include "unit/music/real_modules.h"

namespace music_test {
namespace {

using test_support::ModuleBuilder;

namespace fs = std::filesystem;

struct Wav {
  uint32_t rate = 0;
  std::vector<int16_t> left;
};

bool ReadWav(const std::string& path, Wav& wav) {
  std::vector<uint8_t> b;
  if (!ReadWholeFile(path, b) || b.size() < 44) return false;
  auto u32 = [&](size_t at) { return (uint32_t)(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); };
  auto u16 = [&](size_t at) { return (uint16_t)(b[at] | b[at + 1] << 8); };
  size_t at = 12;
  uint16_t channels = 0;
  while (at + 8 <= b.size()) {
    uint32_t size = u32(at + 4);
    if (std::string(b.begin() + at, b.begin() + at + 4) == "fmt ") {
      channels = u16(at + 10);
      wav.rate = u32(at + 12);
    } else if (std::string(b.begin() + at, b.begin() + at + 4) == "data") {
      for (size_t i = at + 8; i + 2 * channels <= at + 8 + size && i + 1 < b.size(); i += 2 * channels) {
        wav.left.push_back((int16_t)u16(i));
      }
    }
    at += 8 + size + (size & 1);
  }
  return wav.rate != 0 && channels != 0;
}

TEST(Headless, MusicOnsetsFallOnTheRows) {
  // One note every fourth row at speed 6, tempo 125: 24 ticks of 23863
  // timer clocks apart. The sample is shorter than that, so silence
  // separates the notes.
  ModuleBuilder mod;
  mod.samples[0].lengthWords = 1000;
  mod.samples[0].data.resize(2000);
  for (size_t i = 0; i < 2000; i++) mod.samples[0].data[i] = (uint8_t)((i / 8) % 2 ? 100 : -100);
  for (int row = 0; row < 64; row += 4) mod.Set(0, row, 0, 428, 1);
  fs::path dir = fs::temp_directory_path() / ("music_headless_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::vector<uint8_t> bytes = mod.Build();
  std::ofstream(dir / "data.001", std::ios::binary).write((const char*)bytes.data(), bytes.size());
  std::string wavPath = (dir / "out.wav").string();
  std::string command = std::string(DISKMAG_BINARY_DIR) + "/diskmag --headless --no-mouse --issue " +
                        dir.string() + " --wav " + wavPath + " --max-seconds 8 > /dev/null 2>&1";
  std::system(command.c_str());
  Wav wav;
  ASSERT_TRUE(ReadWav(wavPath, wav)) << command;
  fs::remove_all(dir);

  // Onsets: the first loud sample after at least 50 ms of silence.
  std::vector<size_t> onsets;
  size_t quiet = 0;
  int peak = 0;
  for (size_t i = 0; i < wav.left.size(); i++) {
    int a = std::abs((int)wav.left[i]);
    peak = std::max(peak, a);
    if (a > 300) {
      if (quiet >= wav.rate / 20) onsets.push_back(i);
      quiet = 0;
    } else {
      quiet++;
    }
  }
  EXPECT_GT(peak, 2000);
  ASSERT_GE(onsets.size(), 5u);
  double row = 6 * 23863.0 / 1193182.0;
  for (size_t k = 1; k < onsets.size(); k++) {
    double gap = double(onsets[k] - onsets[k - 1]) / wav.rate;
    EXPECT_NEAR(gap, 4 * row, 0.002) << "onset " << k;
  }
}

}  // namespace
}  // namespace music_test
