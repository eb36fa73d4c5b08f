// Code page 437, the character set of the adapter's ROM font, and UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace magtool {

// The character the ROM font shows for byte b (byte 0 has none: returns 0).
char32_t Cp437ToUnicode(uint8_t b);
// The byte whose glyph is c, or -1 when code page 437 has no such glyph.
int UnicodeToCp437(char32_t c);

void AppendUtf8(std::string& out, char32_t c);
// Decodes the UTF-8 character at text[pos], advancing pos; returns -1 for a
// malformed sequence (pos then moves past the bad byte).
long DecodeUtf8(const std::string& text, size_t& pos);

// A byte string in code page 437 shown as UTF-8.
std::string Cp437ToUtf8(const std::string& bytes);

}  // namespace magtool
