// A machine with the reader's test issue, brought up to the point where the
// shell's main loop starts: page buffers, article file, magazine screen,
// frame effects. Frames are counted on interrupt 99h.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

// The 15 rows of the cell at (column, pixel row) in plane 0 of the screen:
// the ROM font's glyph of ch, or nothing for ch 0; complemented under the
// highlight bar.
::testing::AssertionResult CellShown(const host::Vga& vga, uint16_t column, uint16_t row, uint8_t ch,
                                     bool underBar = false);

// Character k (1..40) of line l (1..11) of page p in the pages of the tests
// that follow the cells through a page turn: letters only, different on
// every page, line and column around.
uint8_t PageChar(int p, int l, int k);

// Which characters of a page should stand on the screen: 1 to `last`, the
// ones after it up to 40 empty (`last` 0: the page is not checked).
struct PageCheck {
  int page;
  int last;
};

// The pair as it stands in plane 0: character k of an ordinary line l of
// the left page at column k + offset, of the right page at k + offset + 40,
// pixel row 19 l + 70 (cells past column 79 are not looked at). barLine
// (1..22, 0 for none) is the line of the pair under the bar, which covers
// columns 2 to 38 or 42 to 78 of its row.
::testing::AssertionResult PairShown(const host::Vga& vga, int offset, PageCheck left, PageCheck right,
                                     int barLine = 0);

// The menu's and the reader's screen edges are the outermost pixel columns:
// x 0 and 1 at the left, 639 at the right, where a touched edge puts the
// pointer back at x = 12 or 625.
struct EdgeCase {
  int x;
  int pointerX;
};
extern const std::vector<EdgeCase> OuterColumnEdges;

// Where the pointer stands after body ran with it moved to (x, y) 200 ms in
// and Escape pressed 1500 ms in.
int PointerXAfterMovingTo(int x, int y, const std::function<void()>& body);

}  // namespace browser_test
