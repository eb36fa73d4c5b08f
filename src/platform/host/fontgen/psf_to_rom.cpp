// Build-time tool: turns an 8x16 PC console font (PSF1 or PSF2, gzip
// compressed or not) into the video ROM's font table, a C++ source file.
//
//   psf_to_rom FONT.psf.gz OUT.cpp
//
// Glyphs are placed at their code page 437 code: when the font carries a
// Unicode table, code c gets the glyph that the table maps to c's Unicode
// character; codes the table does not name (and every code of a font
// without a table) keep the glyph of the same number.
#include <zlib.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/host/cp437.h"

namespace {

bool Gunzip(const char* path, std::vector<uint8_t>& out) {
  gzFile in = gzopen(path, "rb");  // reads plain files unchanged too
  if (!in) return false;
  uint8_t buffer[65536];
  int got;
  while ((got = gzread(in, buffer, sizeof buffer)) > 0) out.insert(out.end(), buffer, buffer + got);
  gzclose(in);
  return got == 0;
}

uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }

// Decodes one UTF-8 character; returns its length or 0.
int DecodeUtf8(const uint8_t* p, const uint8_t* end, char32_t& c) {
  if (p >= end) return 0;
  if (*p < 0x80) {
    c = *p;
    return 1;
  }
  int length = (*p >= 0xF0) ? 4 : (*p >= 0xE0) ? 3 : (*p >= 0xC0) ? 2 : 0;
  if (length == 0 || p + length > end) return 0;
  c = *p & (0x7F >> length);
  for (int i = 1; i < length; ++i) c = (c << 6) | (p[i] & 0x3F);
  return length;
}

struct Font {
  uint32_t glyphCount = 0;
  uint32_t height = 0;
  uint32_t bytesPerGlyph = 0;
  const uint8_t* glyphs = nullptr;
  std::map<char32_t, uint32_t> unicodeToGlyph;  // the first glyph naming a character
};

bool ParsePsf(const std::vector<uint8_t>& data, Font& font, std::string& error) {
  if (data.size() >= 4 && data[0] == 0x36 && data[1] == 0x04) {  // PSF1
    uint8_t mode = data[2];
    font.glyphCount = (mode & 0x01) ? 512 : 256;
    font.height = data[3];
    font.bytesPerGlyph = font.height;
    size_t tableStart = 4 + size_t{font.glyphCount} * font.bytesPerGlyph;
    if (data.size() < tableStart) return error = "PSF1 font is truncated", false;
    font.glyphs = data.data() + 4;
    if (mode & 0x06) {  // Unicode table: 16-bit entries, FFFEh starts a sequence, FFFFh ends a glyph
      uint32_t glyph = 0;
      bool inSequence = false;
      for (size_t i = tableStart; i + 1 < data.size() && glyph < font.glyphCount; i += 2) {
        char32_t u = data[i] | (data[i + 1] << 8);
        if (u == 0xFFFF) {
          ++glyph;
          inSequence = false;
        } else if (u == 0xFFFE) {
          inSequence = true;
        } else if (!inSequence) {
          font.unicodeToGlyph.emplace(u, glyph);
        }
      }
    }
    return true;
  }
  if (data.size() >= 32 && Le32(data.data()) == 0x864AB572) {  // PSF2
    uint32_t headerSize = Le32(&data[8]);
    uint32_t flags = Le32(&data[12]);
    font.glyphCount = Le32(&data[16]);
    font.bytesPerGlyph = Le32(&data[20]);
    font.height = Le32(&data[24]);
    uint32_t width = Le32(&data[28]);
    if (width != 8) return error = "font is not 8 pixels wide", false;
    size_t tableStart = headerSize + size_t{font.glyphCount} * font.bytesPerGlyph;
    if (data.size() < tableStart) return error = "PSF2 font is truncated", false;
    font.glyphs = data.data() + headerSize;
    if (flags & 1) {  // UTF-8 table: FEh starts a sequence, FFh ends a glyph
      uint32_t glyph = 0;
      bool inSequence = false;
      const uint8_t* p = data.data() + tableStart;
      const uint8_t* end = data.data() + data.size();
      while (p < end && glyph < font.glyphCount) {
        if (*p == 0xFF) {
          ++glyph;
          inSequence = false;
          ++p;
        } else if (*p == 0xFE) {
          inSequence = true;
          ++p;
        } else {
          char32_t c;
          int n = DecodeUtf8(p, end, c);
          if (n == 0) return error = "bad UTF-8 in the Unicode table", false;
          if (!inSequence) font.unicodeToGlyph.emplace(c, glyph);
          p += n;
        }
      }
    }
    return true;
  }
  return error = "not a PSF1 or PSF2 font", false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: psf_to_rom FONT.psf[.gz] OUT.cpp\n");
    return 2;
  }
  std::vector<uint8_t> data;
  if (!Gunzip(argv[1], data)) {
    std::fprintf(stderr, "psf_to_rom: cannot read %s\n", argv[1]);
    return 1;
  }
  Font font;
  std::string error;
  if (!ParsePsf(data, font, error)) {
    std::fprintf(stderr, "psf_to_rom: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (font.height != 16 || font.glyphCount < 256) {
    std::fprintf(stderr, "psf_to_rom: %s: need 256 glyphs of 8x16, found %u of height %u\n", argv[1],
                 font.glyphCount, font.height);
    return 1;
  }

  std::array<uint8_t, 256 * 16> rom{};
  for (int code = 0; code < 256; ++code) {
    uint32_t glyph = static_cast<uint32_t>(code);
    auto found = font.unicodeToGlyph.find(host::Cp437ToUnicode(static_cast<uint8_t>(code)));
    // Code 0 shows as a blank; its table entry (if any) is not a character.
    if (code != 0 && found != font.unicodeToGlyph.end()) glyph = found->second;
    std::memcpy(&rom[code * 16], font.glyphs + size_t{glyph} * font.bytesPerGlyph, 16);
  }

  std::FILE* out = std::fopen(argv[2], "w");
  if (!out) {
    std::fprintf(stderr, "psf_to_rom: cannot write %s\n", argv[2]);
    return 1;
  }
  std::fprintf(out,
               "// Generated at build time by psf_to_rom from %s. Do not edit.\n"
               "#include \"platform/host/rom_font.h\"\n\nnamespace host {\nnamespace {\n"
               "const uint8_t kFont[256 * 16] = {\n",
               argv[1]);
  for (int code = 0; code < 256; ++code) {
    std::fprintf(out, "   ");
    for (int row = 0; row < 16; ++row) std::fprintf(out, " 0x%02X,", rom[code * 16 + row]);
    std::fprintf(out, "  // %d\n", code);
  }
  std::fprintf(out, "};\n}  // namespace\n\nconst uint8_t* romFont8x16() { return kFont; }\n\n}  // namespace host\n");
  bool ok = std::fclose(out) == 0;
  return ok ? 0 : 1;
}
