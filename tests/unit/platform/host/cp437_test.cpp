// Code page 437 and UTF-8: the table the console, the ROM font, the end
// screen and the author's tool all read.
#include "platform/host/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Cp437, EveryCodeMapsToOneCharacterAndBack) {
  for (int code = 1; code < 256; ++code) {
    char32_t c = host::Cp437ToUnicode(static_cast<uint8_t>(code));
    EXPECT_EQ(host::UnicodeToCp437(c), code) << "code " << code;
    std::string utf8;
    host::AppendUtf8(utf8, c);
    size_t pos = 0;
    EXPECT_EQ(host::DecodeUtf8(utf8, pos), static_cast<long>(c));
    EXPECT_EQ(pos, utf8.size());
  }
  // Code 0 is blank on screen; the space stands for it, and is code 32.
  EXPECT_EQ(host::Cp437ToUnicode(0), U' ');
  EXPECT_EQ(host::UnicodeToCp437(U' '), 32);
  EXPECT_EQ(host::Cp437ToUnicode(1), U'\u263A');
  EXPECT_EQ(host::Cp437ToUnicode(127), U'\u2302');
  EXPECT_EQ(host::Cp437ToUnicode(219), U'\u2588');
  EXPECT_EQ(host::Cp437ToUtf8("\x01 \xDB"), "\u263A \u2588");
  EXPECT_EQ(host::UnicodeToCp437(U'\u20AC'), -1);  // the euro sign came later
}

TEST(Cp437, OnlyTheGlyphsOfThePageHaveACode) {
  // Every character up to U+FFFF: a code exactly when some code shows it.
  // The control characters and DEL are not glyphs (their codes show others).
  int found = 0;
  for (char32_t c = 0; c <= 0xFFFF; ++c) {
    int code = host::UnicodeToCp437(c);
    if (code < 0) continue;
    ++found;
    ASSERT_GE(code, 1) << std::hex << static_cast<unsigned>(c);
    ASSERT_LE(code, 255) << std::hex << static_cast<unsigned>(c);
    EXPECT_EQ(host::Cp437ToUnicode(static_cast<uint8_t>(code)), c) << std::hex << static_cast<unsigned>(c);
  }
  EXPECT_EQ(found, 255);
  for (char32_t c : {U'\0', U'\t', U'\n', U'\x1F', U'\x7F', U'\x80', U'\x9F'}) {
    EXPECT_EQ(host::UnicodeToCp437(c), -1) << static_cast<unsigned>(c);
  }
  EXPECT_EQ(host::UnicodeToCp437(U'~'), 126);
  EXPECT_EQ(host::UnicodeToCp437(U'\u2302'), 127);
  EXPECT_EQ(host::UnicodeToCp437(U'\u00A0'), 255);
  EXPECT_EQ(host::UnicodeToCp437(U'\U0001F600'), -1);
}

// Every length of UTF-8 encoding, at the edges of its range (the bytes as
// RFC 3629 gives them, checked against Python's encoder).
TEST(Cp437, Utf8OfEveryLength) {
  const struct {
    char32_t c;
    const char* bytes;
  } cases[] = {
      {0x41, "\x41"},
      {0xE9, "\xC3\xA9"},
      {0x7FF, "\xDF\xBF"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xFFFD, "\xEF\xBF\xBD"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x1F600, "\xF0\x9F\x98\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string out;
    host::AppendUtf8(out, c.c);
    EXPECT_EQ(out, c.bytes) << std::hex << uint32_t(c.c);
    size_t pos = 0;
    EXPECT_EQ(host::DecodeUtf8(out, pos), long(c.c)) << std::hex << uint32_t(c.c);
    EXPECT_EQ(pos, out.size());
  }
}

TEST(Cp437, MalformedUtf8IsRefused) {
  const struct {
    const char* bytes;
    const char* why;
  } cases[] = {
      {"\x80", "a continuation byte alone"},
      {"\xC3", "a lead byte at the end"},
      {"\xC3(", "a lead byte without its continuation"},
      {"\xC0\xA0", "an overlong space"},
      {"\xED\xA0\x80", "a surrogate"},
      {"\xF4\x90\x80\x80", "past U+10FFFF"},
      {"\xFF", "no lead byte at all"},
  };
  for (const auto& c : cases) {
    size_t pos = 0;
    EXPECT_EQ(host::DecodeUtf8(c.bytes, pos), -1) << c.why;
    EXPECT_GT(pos, 0u) << c.why;
  }
}

}  // namespace
