#include "frontends/sdl/sdl_keys.h"

#include <cctype>

#include "frontends/keys.h"

namespace frontends {

namespace {

// Host keys that scripts also know by name: their BIOS codes come from the
// shared key table. `shifted` is the character with Shift held (0: the
// same as without).
struct NamedHostKey {
  SDL_Scancode key;
  const char* name;
  char shifted;
};

const NamedHostKey kNamedHostKeys[] = {
    {SDL_SCANCODE_RETURN, "Enter", 0},
    {SDL_SCANCODE_KP_ENTER, "Enter", 0},
    {SDL_SCANCODE_ESCAPE, "Escape", 0},
    {SDL_SCANCODE_SPACE, "Space", 0},
    {SDL_SCANCODE_BACKSPACE, "Backspace", 0},
    {SDL_SCANCODE_TAB, "Tab", 0},
    {SDL_SCANCODE_1, "1", '!'},
    {SDL_SCANCODE_2, "2", '@'},
    {SDL_SCANCODE_3, "3", '#'},
    {SDL_SCANCODE_4, "4", '$'},
    {SDL_SCANCODE_5, "5", '%'},
    {SDL_SCANCODE_6, "6", '^'},
    {SDL_SCANCODE_7, "7", '&'},
    {SDL_SCANCODE_8, "8", '*'},
    {SDL_SCANCODE_9, "9", '('},
    {SDL_SCANCODE_0, "0", ')'},
};

// The typewriter keys without a name: scan code, plain and shifted.
struct PunctuationKey {
  SDL_Scancode key;
  uint8_t scan;
  char plain;
  char shifted;
};

const PunctuationKey kPunctuationKeys[] = {
    {SDL_SCANCODE_MINUS, 0x0C, '-', '_'},
    {SDL_SCANCODE_EQUALS, 0x0D, '=', '+'},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{'},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}'},
    {SDL_SCANCODE_SEMICOLON, 0x27, ';', ':'},
    {SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"'},
    {SDL_SCANCODE_GRAVE, 0x29, '`', '~'},
    {SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|'},
    {SDL_SCANCODE_COMMA, 0x33, ',', '<'},
    {SDL_SCANCODE_PERIOD, 0x34, '.', '>'},
    {SDL_SCANCODE_SLASH, 0x35, '/', '?'},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, '/', '/'},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, '*', '*'},
    {SDL_SCANCODE_KP_MINUS, 0x4A, '-', '-'},
    {SDL_SCANCODE_KP_PLUS, 0x4E, '+', '+'},
};

// The cursor block: the grey key and the keypad key of one name share the
// scan code. The grey keys, and the keypad with NumLock off (or Shift held),
// come with character 0; the keypad with NumLock on gives its digit, as
// the shared table's "KPn" has it.
struct CursorKey {
  SDL_Scancode grey;
  SDL_Scancode keypad;
  const char* greyName;
  const char* keypadName;  // with NumLock on
};

const CursorKey kCursorKeys[] = {
    {SDL_SCANCODE_HOME, SDL_SCANCODE_KP_7, "Home", "KP7"},
    {SDL_SCANCODE_UP, SDL_SCANCODE_KP_8, "Up", "KP8"},
    {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_KP_9, "PageUp", "KP9"},
    {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4, "Left", "KP4"},
    {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6, "Right", "KP6"},
    {SDL_SCANCODE_END, SDL_SCANCODE_KP_1, "End", "KP1"},
    {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2, "Down", "KP2"},
    {SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_KP_3, "PageDown", "KP3"},
    {SDL_SCANCODE_INSERT, SDL_SCANCODE_KP_0, "Insert", "KP0"},
    {SDL_SCANCODE_DELETE, SDL_SCANCODE_KP_PERIOD, "Delete", nullptr},
};

// Function keys with Shift, Ctrl and Alt: scan codes of F1..F12 (without
// a modifier they come from the shared table).
const uint8_t kFunctionScan[3][12] = {
    {0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88},
    {0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x89, 0x8A},
    {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C},
};

std::optional<BiosKey> Named(const char* name) {
  KeyCode code;
  if (!KeyByName(name, code)) return std::nullopt;
  return BiosKey{code.scan, code.character};
}

}  // namespace

std::optional<BiosKey> TranslateKey(SDL_Scancode key, uint16_t modifiers) {
  const bool shift = modifiers & KMOD_SHIFT;
  const bool ctrl = modifiers & KMOD_CTRL;
  const bool alt = modifiers & KMOD_ALT;
  const bool numLock = modifiers & KMOD_NUM;
  const bool capsLock = modifiers & KMOD_CAPS;

  if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F12) {
    int index = key - SDL_SCANCODE_F1;
    if (alt || ctrl || shift) {
      int row = alt ? 2 : ctrl ? 1 : 0;
      return BiosKey{kFunctionScan[row][index], 0};
    }
    char name[4] = {'F', 0, 0, 0};
    if (index < 9) {
      name[1] = (char)('1' + index);
    } else {
      name[1] = '1';
      name[2] = (char)('0' + index - 9);
    }
    return Named(name);
  }
  if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) {
    const char name[2] = {(char)('A' + (key - SDL_SCANCODE_A)), 0};
    auto code = Named(name);
    if (!code) return std::nullopt;
    if (alt) {
      code->character = 0;
    } else if (ctrl) {
      code->character &= 0x1F;
    } else if (shift != capsLock) {
      code->character = (uint8_t)std::toupper(code->character);
    }
    return code;
  }
  for (const CursorKey& c : kCursorKeys) {
    if (key == c.keypad && numLock && !shift) {
      if (c.keypadName) return Named(c.keypadName);
      auto code = Named(c.greyName);  // keypad '.': Delete's scan code
      if (code) code->character = '.';
      return code;
    }
    if (key == c.grey || key == c.keypad) return Named(c.greyName);
  }
  for (const NamedHostKey& k : kNamedHostKeys) {
    if (k.key != key) continue;
    auto code = Named(k.name);
    if (code && alt) code->character = 0;
    if (code && shift && k.shifted) code->character = (uint8_t)k.shifted;
    if (code && shift && key == SDL_SCANCODE_TAB) code->character = 0;
    return code;
  }
  for (const PunctuationKey& k : kPunctuationKeys) {
    if (k.key != key) continue;
    if (alt) return BiosKey{k.scan, 0};
    return BiosKey{k.scan, (uint8_t)(shift ? k.shifted : k.plain)};
  }
  return std::nullopt;  // modifiers alone, NumLock, keypad 5, host-only keys
}

}  // namespace frontends
