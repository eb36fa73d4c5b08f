// Build step: turns the readable end screen (src/shell/end_screen.txt) into
// the 4000-byte EndScreen table of the program.
//
//   make_end_screen INPUT.txt OUTPUT.cpp
//
// The input holds three sections: [legend] maps one-character keys to
// attribute bytes, [glyphs] gives each row as code page 437 glyphs in UTF-8,
// [attributes] gives each row as legend keys. Rows are written "NN|cells".
// Any fault (unknown glyph, unknown key, a row too long, missing or repeated)
// is reported with its line number and no output is written.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;

// Unicode code point of every code page 437 character as the VGA draws it.
constexpr char32_t kCodePage437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

struct Fault {
  int line;
  std::string message;
};

// Decodes UTF-8 into code points; nullopt on a malformed sequence.
std::optional<std::u32string> DecodeUtf8(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    unsigned char lead = text[i];
    int extra = lead < 0x80 ? 0 : (lead >> 5) == 6 ? 1 : (lead >> 4) == 14 ? 2 : (lead >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= text.size()) return std::nullopt;
    char32_t cp = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      unsigned char c = text[i + k];
      if ((c & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (c & 0x3F);
    }
    out.push_back(cp);
    i += extra + 1;
  }
  return out;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

class Parser {
 public:
  bool Parse(std::istream& in) {
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (Trim(line).empty() || line[0] == ';') continue;
      if (line[0] == '[') {
        section_ = Trim(line);
        if (section_ != "[legend]" && section_ != "[glyphs]" && section_ != "[attributes]")
          Fail(number, "unknown section " + section_);
        continue;
      }
      if (section_ == "[legend]") {
        ParseLegend(number, line);
      } else if (section_ == "[glyphs]" || section_ == "[attributes]") {
        ParseRow(number, line);
      } else {
        Fail(number, "text outside a section");
      }
    }
    for (int r = 0; r < kRows; ++r) {
      if (!glyphSeen_[r]) Fail(number, "glyph row " + std::to_string(r) + " missing");
      if (!attributeSeen_[r]) Fail(number, "attribute row " + std::to_string(r) + " missing");
    }
    if (!legend_.count('.')) Fail(number, "the legend lacks the padding key '.'");
    return faults_.empty();
  }

  // Cells in text-memory order: character, attribute.
  std::vector<uint8_t> Cells() const {
    std::vector<uint8_t> cells;
    for (int r = 0; r < kRows; ++r) {
      for (int c = 0; c < kColumns; ++c) {
        cells.push_back(c < (int)glyphRows_[r].size() ? glyphRows_[r][c] : 0x20);
        char key = c < (int)attributeRows_[r].size() ? attributeRows_[r][c] : '.';
        cells.push_back(legend_.at(key));
      }
    }
    return cells;
  }

  const std::vector<Fault>& faults() const { return faults_; }

 private:
  void Fail(int line, const std::string& message) { faults_.push_back({line, message}); }

  void ParseLegend(int number, std::string line) {
    size_t comment = line.find(';');
    if (comment != std::string::npos) line.resize(comment);
    size_t eq = line.find('=');
    std::string key = eq == std::string::npos ? "" : Trim(line.substr(0, eq));
    std::string value = eq == std::string::npos ? "" : Trim(line.substr(eq + 1));
    if (key.size() != 1 || value.empty() || value.size() > 2 ||
        value.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      Fail(number, "legend line must read \"key = hex attribute\"");
      return;
    }
    if (legend_.count(key[0])) Fail(number, std::string("legend key '") + key + "' defined twice");
    legend_[key[0]] = (uint8_t)std::stoul(value, nullptr, 16);
  }

  void ParseRow(int number, const std::string& line) {
    if (line.size() < 3 || !isdigit((unsigned char)line[0]) || !isdigit((unsigned char)line[1]) || line[2] != '|') {
      Fail(number, "a row must start with its two-digit number and '|'");
      return;
    }
    int row = (line[0] - '0') * 10 + (line[1] - '0');
    if (row >= kRows) {
      Fail(number, "row number " + std::to_string(row) + " is beyond row 24");
      return;
    }
    std::string body = line.substr(3);
    if (section_ == "[glyphs]") {
      if (glyphSeen_[row]) Fail(number, "glyph row " + std::to_string(row) + " given twice");
      glyphSeen_[row] = true;
      auto decoded = DecodeUtf8(body);
      if (!decoded) {
        Fail(number, "not valid UTF-8");
        return;
      }
      if (decoded->size() > (size_t)kColumns) Fail(number, "more than 80 cells");
      std::vector<uint8_t> cells;
      for (size_t i = 0; i < decoded->size() && i < (size_t)kColumns; ++i) {
        int code = Lookup((*decoded)[i]);
        if (code < 0) {
          Fail(number, "column " + std::to_string(i) + ": character U+" + Hex((*decoded)[i]) +
                           " has no code page 437 glyph");
          code = 0x20;
        }
        cells.push_back((uint8_t)code);
      }
      glyphRows_[row] = cells;
    } else {
      if (attributeSeen_[row]) Fail(number, "attribute row " + std::to_string(row) + " given twice");
      attributeSeen_[row] = true;
      if (body.size() > (size_t)kColumns) Fail(number, "more than 80 cells");
      for (size_t i = 0; i < body.size(); ++i) {
        if (!legend_.count(body[i])) {
          Fail(number, "column " + std::to_string(i) + ": key '" + std::string(1, body[i]) +
                           "' is not in the legend (give the legend first)");
          body[i] = '.';
        }
      }
      if (body.size() > (size_t)kColumns) body.resize(kColumns);
      attributeRows_[row] = body;
    }
  }

  static int Lookup(char32_t cp) {
    for (int code = 1; code < 256; ++code)
      if (kCodePage437[code] == cp) return code;
    return -1;
  }

  static std::string Hex(char32_t cp) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04X", (unsigned)cp);
    return buffer;
  }

  std::string section_;
  std::map<char, uint8_t> legend_;
  std::vector<uint8_t> glyphRows_[kRows];
  std::string attributeRows_[kRows];
  bool glyphSeen_[kRows] = {};
  bool attributeSeen_[kRows] = {};
  std::vector<Fault> faults_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_end_screen INPUT.txt OUTPUT.cpp\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  Parser parser;
  if (!parser.Parse(in)) {
    const std::vector<Fault>& faults = parser.faults();
    const size_t shown = 20;
    for (size_t i = 0; i < faults.size() && i < shown; ++i)
      std::cerr << argv[1] << ":" << faults[i].line << ": " << faults[i].message << "\n";
    if (faults.size() > shown) std::cerr << "... and " << faults.size() - shown << " more\n";
    return 1;
  }
  std::vector<uint8_t> cells = parser.Cells();
  std::ostringstream out;
  out << "// Made by make_end_screen from end_screen.txt: edit that file, not this one.\n"
      << "#include \"shell/end_screen.h\"\n\n"
      << "const uint8_t EndScreen[EndScreenSize] = {\n";
  for (size_t i = 0; i < cells.size(); ++i) {
    if (i % 16 == 0) out << "    ";
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02X,", cells[i]);
    out << buffer << (i % 16 == 15 ? "\n" : " ");
  }
  out << "};\n";
  std::ofstream file(argv[2], std::ios::binary);
  file << out.str();
  if (!file) {
    std::cerr << argv[2] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
