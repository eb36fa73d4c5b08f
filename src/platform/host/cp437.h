// Code page 437 as text: the Unicode character each of the 256 codes shows
// on a PC screen (the control codes as their glyphs: 1 is U+263A), and UTF-8
// both ways. Shared by the emulated PC's console output, the ROM font
// converter, the end screen's generator and the author's tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace host {

// The character the ROM font shows for a code. Code 0 has a blank glyph
// and gives U+0020, like the space.
char32_t Cp437ToUnicode(uint8_t code);
// The code whose glyph is c, or -1 when code page 437 has no such glyph.
// Never 0: the space is 32.
int UnicodeToCp437(char32_t c);

void AppendUtf8(std::string& out, char32_t c);
// Decodes the UTF-8 character at text[pos], advancing pos; returns -1 for a
// malformed, overlong or surrogate sequence (pos then stands past the bytes
// read).
long DecodeUtf8(std::string_view text, size_t& pos);

// A byte string in code page 437 shown as UTF-8.
std::string Cp437ToUtf8(const std::string& bytes);

}  // namespace host
