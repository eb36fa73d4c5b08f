// A module through the loader and the player: the input is data.001, loaded
// by LoadModule onto the emulated card and played for two seconds of virtual
// time by the timer interrupt, the card rendering every sample of it. A
// module that fails to load is played all the same, as a tune key starts
// whatever the load left (the player's rows without a pattern block), but
// only for a quarter second: a few rows of silence show all there is.
//
// The card is found, reset and the player set up once; the machine and the
// program's variables are put back to that moment before each input.
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__has_feature) && __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif

#include "display/primitives.h"
#include "music/gus.h"
#include "music/mod_loader.h"
#include "music/playback.h"
#include "music/player.h"
#include "platform/host/machine.h"
#include "program_snapshot.h"

namespace {

constexpr uint64_t kPlayTime = host::kPitHz * 2;
constexpr uint64_t kPlayTimeAfterFailedLoad = host::kPitHz / 4;

// Every block of output is checked whole by the address sanitizer, so that
// a block handed out from outside the card's buffer is reported here too.
// (One check of the block: loading every sample took a twentieth of a run.)
__attribute__((no_sanitize("coverage"))) void LookAtOutput(const int16_t* frames, size_t count, uint32_t) {
#if defined(__has_feature) && __has_feature(address_sanitizer)
  if (void* bad = __asan_region_is_poisoned(const_cast<int16_t*>(frames), 2 * count * sizeof(int16_t))) {
    __asan_describe_address(bad);
    __builtin_trap();
  }
#else
  (void)frames;
  (void)count;
#endif
}

fuzz::SetUpMachine& CardReady() {
  static fuzz::SetUpMachine* machine = [] {
    host::MachineConfig config;
    config.consoleOut = [](const std::string&) {};
    config.audioOut = LookAtOutput;
    return new fuzz::SetUpMachine(std::move(config), [] {
      GusDetect();
      GusReset();
      PlayerInit();
    });
  }();
  return *machine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::Machine& machine = CardReady().Start();
  machine.PutFile({"DATA.001", std::vector<uint8_t>(data, data + size), true});
  machine.Run([&] {
    LoadModule("data.001", false);
    VolumeScale = 17;
    StartMusic();
    uint64_t end = machine.Now() + (LoadError == 0 ? kPlayTime : kPlayTimeAfterFailedLoad);
    while (machine.Now() < end) WaitRetrace();
    StopMusic();
    UnloadModule();
  });
  return 0;
}
