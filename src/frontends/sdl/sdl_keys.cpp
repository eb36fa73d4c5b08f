#include "frontends/sdl/sdl_keys.h"

#include <cctype>

namespace frontend {

namespace {

// A key of the typewriter block: scan code, plain and shifted character.
struct TypewriterKey {
  SDL_Scancode key;
  uint8_t scan;
  char plain;
  char shifted;
};

const TypewriterKey kTypewriterKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, 0x1B, 0x1B},
    {SDL_SCANCODE_1, 0x02, '1', '!'},
    {SDL_SCANCODE_2, 0x03, '2', '@'},
    {SDL_SCANCODE_3, 0x04, '3', '#'},
    {SDL_SCANCODE_4, 0x05, '4', '$'},
    {SDL_SCANCODE_5, 0x06, '5', '%'},
    {SDL_SCANCODE_6, 0x07, '6', '^'},
    {SDL_SCANCODE_7, 0x08, '7', '&'},
    {SDL_SCANCODE_8, 0x09, '8', '*'},
    {SDL_SCANCODE_9, 0x0A, '9', '('},
    {SDL_SCANCODE_0, 0x0B, '0', ')'},
    {SDL_SCANCODE_MINUS, 0x0C, '-', '_'},
    {SDL_SCANCODE_EQUALS, 0x0D, '=', '+'},
    {SDL_SCANCODE_BACKSPACE, 0x0E, 0x08, 0x08},
    {SDL_SCANCODE_TAB, 0x0F, 0x09, 0x00},
    {SDL_SCANCODE_Q, 0x10, 'q', 'Q'},
    {SDL_SCANCODE_W, 0x11, 'w', 'W'},
    {SDL_SCANCODE_E, 0x12, 'e', 'E'},
    {SDL_SCANCODE_R, 0x13, 'r', 'R'},
    {SDL_SCANCODE_T, 0x14, 't', 'T'},
    {SDL_SCANCODE_Y, 0x15, 'y', 'Y'},
    {SDL_SCANCODE_U, 0x16, 'u', 'U'},
    {SDL_SCANCODE_I, 0x17, 'i', 'I'},
    {SDL_SCANCODE_O, 0x18, 'o', 'O'},
    {SDL_SCANCODE_P, 0x19, 'p', 'P'},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{'},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}'},
    {SDL_SCANCODE_RETURN, 0x1C, 0x0D, 0x0D},
    {SDL_SCANCODE_A, 0x1E, 'a', 'A'},
    {SDL_SCANCODE_S, 0x1F, 's', 'S'},
    {SDL_SCANCODE_D, 0x20, 'd', 'D'},
    {SDL_SCANCODE_F, 0x21, 'f', 'F'},
    {SDL_SCANCODE_G, 0x22, 'g', 'G'},
    {SDL_SCANCODE_H, 0x23, 'h', 'H'},
    {SDL_SCANCODE_J, 0x24, 'j', 'J'},
    {SDL_SCANCODE_K, 0x25, 'k', 'K'},
    {SDL_SCANCODE_L, 0x26, 'l', 'L'},
    {SDL_SCANCODE_SEMICOLON, 0x27, ';', ':'},
    {SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"'},
    {SDL_SCANCODE_GRAVE, 0x29, '`', '~'},
    {SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|'},
    {SDL_SCANCODE_Z, 0x2C, 'z', 'Z'},
    {SDL_SCANCODE_X, 0x2D, 'x', 'X'},
    {SDL_SCANCODE_C, 0x2E, 'c', 'C'},
    {SDL_SCANCODE_V, 0x2F, 'v', 'V'},
    {SDL_SCANCODE_B, 0x30, 'b', 'B'},
    {SDL_SCANCODE_N, 0x31, 'n', 'N'},
    {SDL_SCANCODE_M, 0x32, 'm', 'M'},
    {SDL_SCANCODE_COMMA, 0x33, ',', '<'},
    {SDL_SCANCODE_PERIOD, 0x34, '.', '>'},
    {SDL_SCANCODE_SLASH, 0x35, '/', '?'},
    {SDL_SCANCODE_SPACE, 0x39, ' ', ' '},
    // Keys of the keypad that do not depend on NumLock.
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, '*', '*'},
    {SDL_SCANCODE_KP_MINUS, 0x4A, '-', '-'},
    {SDL_SCANCODE_KP_PLUS, 0x4E, '+', '+'},
    {SDL_SCANCODE_KP_ENTER, 0x1C, 0x0D, 0x0D},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, '/', '/'},
};

// The cursor block: grey keys and the keypad with NumLock off share scan
// codes; function 00h reports both with character 0. The keypad gives its
// digit instead while NumLock is on.
struct CursorKey {
  SDL_Scancode grey;
  SDL_Scancode keypad;
  uint8_t scan;
  char digit;
};

const CursorKey kCursorKeys[] = {
    {SDL_SCANCODE_HOME, SDL_SCANCODE_KP_7, 0x47, '7'},
    {SDL_SCANCODE_UP, SDL_SCANCODE_KP_8, 0x48, '8'},
    {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_KP_9, 0x49, '9'},
    {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4, 0x4B, '4'},
    {SDL_SCANCODE_UNKNOWN, SDL_SCANCODE_KP_5, 0x4C, '5'},
    {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6, 0x4D, '6'},
    {SDL_SCANCODE_END, SDL_SCANCODE_KP_1, 0x4F, '1'},
    {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2, 0x50, '2'},
    {SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_KP_3, 0x51, '3'},
    {SDL_SCANCODE_INSERT, SDL_SCANCODE_KP_0, 0x52, '0'},
    {SDL_SCANCODE_DELETE, SDL_SCANCODE_KP_PERIOD, 0x53, '.'},
};

// Scan codes of F1..F12, plain and with Shift, Ctrl and Alt.
const uint8_t kFunctionScan[4][12] = {
    {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86},
    {0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88},
    {0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x89, 0x8A},
    {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C},
};

}  // namespace

std::optional<BiosKey> TranslateKey(SDL_Scancode key, uint16_t modifiers) {
  const bool shift = modifiers & KMOD_SHIFT;
  const bool ctrl = modifiers & KMOD_CTRL;
  const bool alt = modifiers & KMOD_ALT;
  const bool numLock = modifiers & KMOD_NUM;
  const bool capsLock = modifiers & KMOD_CAPS;

  if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F12) {
    int row = alt ? 3 : ctrl ? 2 : shift ? 1 : 0;
    return BiosKey{kFunctionScan[row][key - SDL_SCANCODE_F1], 0};
  }
  for (const CursorKey& c : kCursorKeys) {
    if (key == c.keypad && numLock && !shift) {
      return BiosKey{c.scan, (uint8_t)c.digit};
    }
    if (key == c.grey || key == c.keypad) {
      if (c.grey == SDL_SCANCODE_UNKNOWN) return std::nullopt;  // keypad 5
      return BiosKey{c.scan, 0};
    }
  }
  for (const TypewriterKey& k : kTypewriterKeys) {
    if (k.key != key) continue;
    bool letter = std::isalpha((unsigned char)k.plain);
    if (alt) return BiosKey{k.scan, 0};
    if (ctrl && letter) return BiosKey{k.scan, (uint8_t)(k.plain & 0x1F)};
    bool upper = shift != (letter && capsLock);
    return BiosKey{k.scan, (uint8_t)(upper ? k.shifted : k.plain)};
  }
  return std::nullopt;
}

}  // namespace frontend
