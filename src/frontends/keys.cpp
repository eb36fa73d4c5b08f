#include "frontends/keys.h"

#include <algorithm>
#include <cctype>

namespace frontends {
namespace {

std::vector<NamedKey> BuildTable() {
  std::vector<NamedKey> keys = {
      {"Enter", {0x1C, 0x0D}},     {"Escape", {0x01, 0x1B}},    {"Space", {0x39, 0x20}},
      {"Backspace", {0x0E, 0x08}}, {"Tab", {0x0F, 0x09}},       {"Up", {0x48, 0x00}},
      {"Down", {0x50, 0x00}},      {"Left", {0x4B, 0x00}},      {"Right", {0x4D, 0x00}},
      {"Home", {0x47, 0x00}},      {"End", {0x4F, 0x00}},       {"PageUp", {0x49, 0x00}},
      {"PageDown", {0x51, 0x00}},  {"Insert", {0x52, 0x00}},    {"Delete", {0x53, 0x00}},
      {"F1", {0x3B, 0x00}},        {"F2", {0x3C, 0x00}},        {"F3", {0x3D, 0x00}},
      {"F4", {0x3E, 0x00}},        {"F5", {0x3F, 0x00}},        {"F6", {0x40, 0x00}},
      {"F7", {0x41, 0x00}},        {"F8", {0x42, 0x00}},        {"F9", {0x43, 0x00}},
      {"F10", {0x44, 0x00}},       {"F11", {0x85, 0x00}},       {"F12", {0x86, 0x00}},
      // The keypad with NumLock on: the digit with the key's own scan code.
      {"KP0", {0x52, '0'}},        {"KP1", {0x4F, '1'}},        {"KP2", {0x50, '2'}},
      {"KP3", {0x51, '3'}},        {"KP4", {0x4B, '4'}},        {"KP5", {0x4C, '5'}},
      {"KP6", {0x4D, '6'}},        {"KP7", {0x47, '7'}},        {"KP8", {0x48, '8'}},
      {"KP9", {0x49, '9'}},
  };
  // The digit row: 1..9 are scan codes 02h..0Ah, 0 is 0Bh.
  static const char* const kDigits[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
  for (int d = 0; d <= 9; ++d)
    keys.push_back({kDigits[d], {static_cast<uint8_t>(d == 0 ? 0x0B : 0x01 + d), static_cast<uint8_t>('0' + d)}});
  // Letters, unshifted, by their place on the keyboard.
  static const uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                          0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                          0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
  static const char* const kLetters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                         "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
  for (int l = 0; l < 26; ++l) keys.push_back({kLetters[l], {kLetterScan[l], static_cast<uint8_t>('a' + l)}});
  return keys;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

const std::vector<NamedKey>& NamedKeys() {
  static const std::vector<NamedKey> table = BuildTable();
  return table;
}

bool KeyByName(std::string_view name, KeyCode& code) {
  for (const NamedKey& k : NamedKeys())
    if (SameName(k.name, name)) {
      code = k.code;
      return true;
    }
  return false;
}

}  // namespace frontends
