// The headless front end's script reader: the input is a script. It is
// either refused with the number of a line it has, or read into actions in
// time order, each from a line of the script.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "frontends/headless/script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<frontends::ScriptAction> actions;
  std::string error;
  if (!frontends::ParseScript(text, actions, error)) {
    if (error.compare(0, 5, "line ") != 0) __builtin_trap();
    return 0;
  }
  int lines = 1;
  for (char c : text) lines += c == '\n';
  for (size_t i = 0; i < actions.size(); ++i) {
    if (actions[i].line < 1 || actions[i].line > lines) __builtin_trap();
    if (i > 0 && actions[i - 1].atTicks > actions[i].atTicks) __builtin_trap();
  }
  return 0;
}
