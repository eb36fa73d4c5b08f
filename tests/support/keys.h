// The keys tests press, as the keyboard BIOS reports them: the scan code and
// the character (0 for keys without one). Scan codes are those of the PC/AT
// keyboard's set 1.
#pragma once

#include <cstdint>

namespace test_support {

struct Key {
  uint8_t scan;
  uint8_t character;
};

constexpr Key KeyEscape{0x01, 27};
constexpr Key KeyEnter{0x1C, 13};
constexpr Key KeySpace{0x39, ' '};
constexpr Key KeyUp{0x48, 0};
constexpr Key KeyDown{0x50, 0};
constexpr Key KeyLeft{0x4B, 0};
constexpr Key KeyRight{0x4D, 0};

// F1..F10 follow one another from 0x3B.
constexpr Key FunctionKey(int n) { return Key{(uint8_t)(0x3A + n), 0}; }
constexpr Key KeyF1 = FunctionKey(1);
constexpr Key KeyF2 = FunctionKey(2);
constexpr Key KeyF3 = FunctionKey(3);
constexpr Key KeyF4 = FunctionKey(4);

// The digits of the top row: 1..9 from 0x02, then 0 at 0x0B.
constexpr Key Digit(int d) { return Key{(uint8_t)(d == 0 ? 0x0B : 0x01 + d), (uint8_t)('0' + d)}; }

// Keypad digits with NumLock on: the digit with its cursor-pad scan code.
constexpr Key KeypadDigit(int d) {
  constexpr uint8_t kScan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
  return Key{kScan[d], (uint8_t)('0' + d)};
}

}  // namespace test_support
