// The whole program on the emulated PC: start-up, intro, magazine, exit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/screen.h"
#include "support/session.h"
#include "platform/host/dos.h"
#include "platform/host/machine.h"
#include "platform/host/vga.h"
#include "platform/pc.h"
#include "shell/end_screen.h"
#include "shell/program.h"

namespace {

using finale_test::Dac;
using finale_test::Key;
using finale_test::Milliseconds;
using finale_test::Rgb;

// Keys for the magazine, each given a while after the previous one; the
// first comes once the magazine screen with its status bar is up.
struct SessionRun {
  int exitCode = -1;
  std::string console;
  uint64_t magazineUp = 0;   // when the main loop was first seen
  bool leftEarly = false;    // the magazine screen went away before the last key
  std::vector<Rgb> paletteAtStart, paletteAtEnd;
  uint32_t freeAtStart = 0, freeAtEnd = 0;
  std::vector<uint8_t> textAtEnd;
};

SessionRun RunSession(host::MachineConfig config, const std::vector<Key>& keys, uint64_t introKeyAt = 0) {
  SessionRun run;
  config.consoleOut = [&](const std::string& text) { run.console += text; };
  host::Machine machine(std::move(config));
  for (int k = 0; k < 256; ++k) run.paletteAtStart.push_back(Dac(machine.vga(), (uint8_t)k));
  run.freeAtStart = machine.dos().LargestFree();

  finale_test::Driver driver(machine);
  if (introKeyAt) driver.KeyAt(introKeyAt, finale_test::KeyEscape);
  size_t next = 0;
  uint64_t lastKey = 0;
  driver.Observe(Milliseconds(10), [&] {
    // The magazine is up, and its exit has not begun to dim colour 13.
    bool magazine = machine.vga().mode() == 0x0E && ColourScheme != 0 && BackBuffer != 0 &&
                    Dac(machine.vga(), 21) == (Rgb{63, 63, 63});
    if (!run.magazineUp) {
      if (magazine) run.magazineUp = lastKey = machine.Now();
      return;
    }
    if (next < keys.size()) {
      if (!magazine) run.leftEarly = true;
      if (machine.Now() >= lastKey + Milliseconds(2000)) {
        machine.PressKey(keys[next].scan, keys[next].character);
        ++next;
        lastKey = machine.Now();
      }
    }
  });
  ColourScheme = 0;
  BackBuffer = 0;
  run.exitCode = machine.Run([&] {
    driver.Start();
    MagazineMain();
  });
  for (int k = 0; k < 256; ++k) run.paletteAtEnd.push_back(Dac(machine.vga(), (uint8_t)k));
  run.freeAtEnd = machine.dos().LargestFree();
  run.textAtEnd.assign(machine.vga().textMemory(), machine.vga().textMemory() + 4000);
  return run;
}

struct SessionCase {
  const char* name;
  bool mouse;
  bool gus;
};

void ExpectCleanEnd(const SessionRun& run) {
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.magazineUp, 0u);
  EXPECT_FALSE(run.leftEarly);
  EXPECT_EQ(run.textAtEnd, std::vector<uint8_t>(EndScreen, EndScreen + EndScreenSize));
  EXPECT_EQ(run.paletteAtEnd[0], (Rgb{0, 0, 0}));
  for (int k = 1; k < 256; ++k) EXPECT_EQ(run.paletteAtEnd[k], run.paletteAtStart[k]) << "DAC " << k;
  // Every block the program took is free again.
  EXPECT_EQ(run.freeAtEnd, run.freeAtStart);
}

TEST(ProgramFlow, WholeSessionsFromTheKeyboardEndOnTheEndScreenWithEverythingGivenBack) {
  const SessionCase cases[] = {
      {"mouse and card", true, true},
      {"no mouse", false, true},
      {"no card", true, false},
  };
  const std::vector<Key> keys = {
      finale_test::KeyEnter,  finale_test::KeyRight,  finale_test::KeyLeft,   finale_test::KeyF2,
      finale_test::Digit(3),  finale_test::Digit(5),  finale_test::Digit(1),  finale_test::KeyF4,
      finale_test::KeyF1,     finale_test::KeyEscape, finale_test::KeyEscape,
  };
  for (const SessionCase& c : cases) {
    SCOPED_TRACE(c.name);
    SessionRun run = RunSession(finale_test::IssueConfig(c.gus, c.mouse), keys);
    ExpectCleanEnd(run);
    EXPECT_NE(run.console.find("DRAV diskmag implementation v0.91\u00DF (or something!)"), std::string::npos)
        << run.console;
    EXPECT_NE(run.console.find(c.mouse ? "  Mouse v.7++ found!" : "  Mouse not found or driver too old!"),
              std::string::npos);
  }
}

TEST(ProgramFlow, AKeyPressedDuringTheIntroNeverReachesTheMenu) {
  // Escape during the melt: were it left for the menu, the magazine would
  // end as soon as it is up.
  SessionRun run = RunSession(finale_test::IssueConfig(), {finale_test::KeyEscape}, Milliseconds(1000));
  ExpectCleanEnd(run);
}

}  // namespace
