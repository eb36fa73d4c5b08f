// Code page 437 as text: the Unicode character each of the 256 codes shows
// on a PC screen (the control codes as their glyphs: 1 is U+263A), and a
// converter for console output.
#pragma once

#include <cstdint>
#include <string>

namespace host {

char32_t Cp437ToUnicode(uint8_t code);
void AppendUtf8(std::string& out, char32_t c);

}  // namespace host
