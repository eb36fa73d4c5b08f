// A place in the magazine as text: "N" or "N:P" (the command line, the
// place file) and the page's fragment "article=N&page=P". Plain C++ without
// the machine, so that magtool reads the place file with the same rule.
#pragma once

#include <string>
#include <string_view>

namespace frontends {

// A position. item 0 stands for the contents menu itself.
struct Position {
  int item = 0;
  int page = 1;  // 1-based; the pair shown is (P odd, P + 1)
};

// The largest item the menu can number: 20 menu pages of 11 lines.
constexpr int kMaxMenuItem = 220;

// "N" or "N:P" (decimal digits only). Returns false with a message for text
// that is not a position (letters, signs, 0, more than five digits); such a
// value opens the contents menu. A position that does not exist in the
// issue (item 300, page 99) is still a position: the drive opens the nearest
// valid place.
bool ParsePosition(std::string_view text, Position& position, std::string& error);

// The page's fragment without its '#': "article=N" or "article=N&page=P".
// An empty fragment is the contents menu (true, item 0). Anything else
// (unknown or repeated keys, non-digits) returns false with a message.
bool ParseFragment(std::string_view fragment, Position& position, std::string& error);

// The fragment for a place: "" for the contents menu, else
// "article=N&page=P".
std::string FragmentFor(const Position& position);

}  // namespace frontends
