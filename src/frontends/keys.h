// The keys a front end can type into the emulated PC, as the keyboard BIOS
// reports them (int 16h AH=00h): scan code and character. NumLock is on, so
// the keypad digits give their digits together with their cursor scan codes
// (keypad 2: character 32h, scan code 50h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace frontends {

struct KeyCode {
  uint8_t scan;
  uint8_t character;
};

struct NamedKey {
  const char* name;  // as scripts write it: "Enter", "F1", "A", "KP2"
  KeyCode code;
};

// Looks a key up by its script name, without regard to case.
bool KeyByName(std::string_view name, KeyCode& code);
// Every key with a name, for help texts and front ends.
const std::vector<NamedKey>& NamedKeys();

}  // namespace frontends
