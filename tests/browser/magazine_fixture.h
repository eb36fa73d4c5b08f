// A machine with the reader's test issue, brought up to the point where the
// shell's main loop starts: page buffers, article file, magazine screen,
// frame effects. Frames are counted on interrupt 99h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/machine.h"

namespace browser_test {

// Cursor and other keys as the keyboard BIOS reports them (scan, character).
struct Key {
  uint8_t scan;
  uint8_t character;
};
const Key Up{0x48, 0};
const Key Down{0x50, 0};
const Key Left{0x4B, 0};
const Key Right{0x4D, 0};
const Key Enter{0x1C, 13};
const Key Escape{0x01, 27};

class Magazine {
 public:
  explicit Magazine(bool mouse = false);

  // Runs body on the machine after the start-up; frame counting starts
  // with body.
  void Run(const std::function<void()>& body);
  void Press(const std::vector<Key>& keys);
  // Calls action when the virtual clock reaches `ms` milliseconds after the
  // start of body; events must be given in time order.
  void At(double ms, std::function<void()> action);

  host::Machine& machine() { return machine_; }
  int hideCounter();

 private:
  void ArmNext();

  host::Machine machine_;
  uint64_t start_ = 0;
  std::vector<std::pair<uint64_t, std::function<void()>>> events_;
  size_t nextEvent_ = 0;
};

// Frames (interrupt 99h raises) since the last ResetFrames.
int Frames();
void ResetFrames();

// Replaces the menu by the given table lines (table line t is element t - 1)
// and sets MenuLineCount.
void SetMenu(const std::vector<std::string>& table, uint16_t lineCount);

}  // namespace browser_test
