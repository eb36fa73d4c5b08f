// A fresh emulated PC with a module as data.001, and helpers to drive the
// player tick by tick.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/module_builder.h"
#include "music/gus.h"
#include "music/mod_loader.h"
#include "music/playback.h"
#include "music/player.h"
#include "platform/host/gus/gus.h"
#include "platform/host/machine.h"
#include "shell/dos_services.h"

namespace music_test {

using test_support::Cell;
using test_support::ModuleBuilder;
using test_support::SampleDef;

inline host::MachineConfig ConfigWith(const std::vector<uint8_t>& module,
                                      bool readOnly = false) {
  host::MachineConfig config;
  config.files.push_back(host::HostFile{"DATA.001", module, readOnly});
  return config;
}

class Rig {
 public:
  explicit Rig(const std::vector<uint8_t>& module, bool readOnly = false)
      : machine(ConfigWith(module, readOnly)) {}
  explicit Rig(host::MachineConfig config) : machine(std::move(config)) {}

  // The body runs as the program and must run to its end: a program that
  // ends inside it (a runtime error, an exit) fails the test, so that the
  // checks after that point are never skipped unseen. Its exit code.
  int Run(const std::function<void()>& body) {
    bool finished = false;
    int code = machine.Run([&] {
      body();
      finished = true;
    });
    EXPECT_TRUE(finished) << "the program ended inside the test's body with exit code " << code;
    return code;
  }
  // A body the program is expected to end in: its exit code.
  int RunToExit(const std::function<void()>& body) { return machine.Run(body); }

  const host::GusVoice& Voice(int v) { return machine.gus()->PeekVoice(v); }
  uint8_t CardByte(uint32_t address) { return machine.gus()->PeekMemory(address); }
  // Voice registers hold 20.9 fixed-point addresses.
  uint32_t Position(int v) { return Voice(v).position >> 9; }
  uint32_t LoopStart(int v) { return Voice(v).loopStart >> 9; }
  uint32_t End(int v) { return Voice(v).end >> 9; }

  host::Machine machine;
};

// Card found and reset, player prepared, data.001 loaded, volume scale 17.
inline void StartUp() {
  GusDetect();
  GusReset();
  PlayerInit();
  LoadModule("data.001", false);
  VolumeScale = 17;
}

// StartMusic, then the timer vector handed back, so that the test runs the
// ticks itself with PlayerTick.
inline void StartForManualTicks() {
  StartMusic();
  SetInterruptVector(0x08, SavedTimerVector);
}

inline void Ticks(int n) {
  for (int i = 0; i < n; i++) PlayerTick();
}

}  // namespace music_test
