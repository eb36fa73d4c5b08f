// A module through the loader and the player: the input is data.001, loaded
// by LoadModule onto the emulated card and played for two seconds of virtual
// time by the timer interrupt, the card rendering every sample of it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "display/primitives.h"
#include "music/gus.h"
#include "music/mod_loader.h"
#include "music/playback.h"
#include "music/player.h"
#include "platform/host/machine.h"

namespace {

constexpr uint64_t kPlayTime = host::kPitHz * 2;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::MachineConfig config;
  config.files.push_back({"DATA.001", std::vector<uint8_t>(data, data + size), true});
  config.consoleOut = [](const std::string&) {};
  // Every rendered frame is looked at, so a sample read from outside the
  // mix buffer would be seen by the address sanitizer here too.
  int64_t sum = 0;
  config.audioOut = [&sum](const int16_t* frames, size_t count, uint32_t) {
    for (size_t i = 0; i < 2 * count; ++i) sum += frames[i];
  };
  host::Machine machine(std::move(config));

  machine.Run([&] {
    GusDetect();
    GusReset();
    PlayerInit();
    LoadModule("data.001", false);
    VolumeScale = 17;
    if (LoadError != 0) return;
    StartMusic();
    uint64_t end = machine.Now() + kPlayTime;
    while (machine.Now() < end) WaitRetrace();
    StopMusic();
    UnloadModule();
  });
  return 0;
}
