// The tunes as the magazine itself plays them: its loader and player on the
// emulated UltraSound, whose voices add up without any attenuation, so a
// tune that is fine in a reference player can still clip on the card.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "music/gus.h"
#include "music/mod_loader.h"
#include "music/playback.h"
#include "music/player.h"
#include "platform/host/machine.h"
#include "platform/pc.h"

namespace {

std::vector<uint8_t> BuiltTune(const char* name) {
  std::ifstream in(std::string(DISKMAG_BINARY_DIR) + "/issue/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MagazinePlayerTest : public ::testing::TestWithParam<const char*> {};

TEST_P(MagazinePlayerTest, TuneNeverClipsNorFallsSilentOnTheCard) {
  host::MachineConfig config;
  host::HostFile file;
  file.name = "DATA.001";
  file.data = BuiltTune(GetParam());
  ASSERT_FALSE(file.data.empty()) << GetParam();
  config.files.push_back(file);
  std::vector<int16_t> audio;
  uint32_t rate = 0;
  config.audioOut = [&](const int16_t* frames, size_t count, uint32_t r) {
    audio.insert(audio.end(), frames, frames + 2 * count);
    rate = r;
  };
  host::Machine machine(config);
  const double seconds = 30;
  machine.Run([&] {
    // As the shell starts the music, then 30 seconds of waiting for a key.
    GusDetect();
    GusReset();
    PlayerInit();
    LoadModule("data.001", false);
    VolumeScale = 17;
    StartMusic();
    const uint64_t end = machine.Now() + static_cast<uint64_t>(seconds * host::kPitHz);
    while (machine.Now() < end) {
      Registers regs{};
      regs.ax = 0x0100;
      CallInterrupt(0x16, regs);
    }
    StopMusic();
  });
  ASSERT_GT(rate, 0u);
  ASSERT_GE(audio.size(), static_cast<size_t>(2 * rate * (seconds - 1)));
  int peak = 0;
  double sum = 0;
  for (size_t i = 0; i < audio.size(); ++i) {
    const int v = std::abs(static_cast<int>(audio[i]));
    peak = std::max(peak, v);
    sum += static_cast<double>(v) * v;
    if ((i + 1) % (2 * rate) == 0) {
      const double db = 10 * std::log10(sum / (2.0 * rate) / (32768.0 * 32768.0) + 1e-20);
      EXPECT_GT(db, -40.0) << GetParam() << ", second " << i / (2 * rate);
      sum = 0;
    }
  }
  // Headroom: the card clips hard at full scale.
  EXPECT_LT(peak, 0.85 * 32768) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Issue, MagazinePlayerTest, ::testing::Values("Data.001", "Data.002", "Data.003"),
                         [](const auto& info) { return std::string(info.param).substr(5); });

}  // namespace
