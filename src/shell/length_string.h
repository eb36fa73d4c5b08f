// Length-prefixed strings, the program's one string form: byte 0 holds the
// length, bytes 1..length the characters. Menu and article lines keep at
// most 40 characters (41 bytes), a string for DrawString or the console at
// most 255.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A constant length-prefixed string made from a literal at compile time:
//   static const LiteralString title("Hello");  ... title.bytes
// Literals longer than 255 characters do not compile.
template <size_t N>
struct LiteralString {
  static_assert(N >= 1 && N <= 256, "a length-prefixed string holds 0..255 characters");
  uint8_t bytes[N];  // length byte + N - 1 characters (the literal's zero is dropped)
  constexpr LiteralString(const char (&text)[N]) : bytes() {
    bytes[0] = (uint8_t)(N - 1);
    for (size_t i = 0; i + 1 < N; ++i) bytes[i + 1] = (uint8_t)text[i];
  }
};
