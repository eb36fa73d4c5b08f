// Scripts of the headless front end: one action a line,
//
//   <milliseconds of virtual time> <action>
//
// with the actions `key NAME`, `mouse X Y`, `press left|right`,
// `release left|right`, `shot NAME.png` and `end` (the run stops there,
// exit code 0, its files finished). Blank lines and lines starting
// with `#` are skipped. Actions run in the order of their times (lines with
// the same time in file order).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "frontends/keys.h"

namespace frontends {

struct ScriptAction {
  enum class Kind { kKey, kMouse, kPress, kRelease, kShot, kEnd };
  uint64_t atTicks = 0;  // virtual time in PIT ticks
  Kind kind = Kind::kKey;
  KeyCode key{};
  int x = 0, y = 0;           // kMouse
  bool left = false;          // kPress, kRelease: left or right button
  std::string shotName;       // kShot
  int line = 0;
};

// Parses a whole script; on a bad line returns false with
// "line N: what is wrong" in `error`.
bool ParseScript(const std::string& text, std::vector<ScriptAction>& actions, std::string& error);

}  // namespace frontends
