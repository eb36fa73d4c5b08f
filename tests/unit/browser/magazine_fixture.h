// A machine with the reader's test issue, brought up to the point where the
// shell's main loop starts: page buffers, article file, magazine screen,
// frame effects. Frames are counted on interrupt 99h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "support/keys.h"

namespace browser_test {

// The shared key table under the short names the tests' tables of cases use.
using test_support::Key;
constexpr Key Up = test_support::KeyUp;
constexpr Key Down = test_support::KeyDown;
constexpr Key Left = test_support::KeyLeft;
constexpr Key Right = test_support::KeyRight;
constexpr Key Enter = test_support::KeyEnter;
constexpr Key Escape = test_support::KeyEscape;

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
