// Host keys to the BIOS keyboard's (scan code, character) pairs, as int 16h
// function 00h returns them on a US keyboard.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>

namespace frontends {

struct BiosKey {
  uint8_t scan;
  uint8_t character;
};

// The BIOS code of a key pressed with the given modifiers (SDL's KMOD_*
// bits, NumLock included), or nothing for keys the BIOS does not report
// (modifier keys alone, NumLock itself, keys of no PC keyboard).
std::optional<BiosKey> TranslateKey(SDL_Scancode key, uint16_t modifiers);

}  // namespace frontends
