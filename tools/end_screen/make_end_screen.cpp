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

#include "platform/host/cp437.h"

namespace {

constexpr int kColumns = 80;
constexpr int kRows = 25;

struct Fault {
  int line;
  std::string message;
};

// Decodes UTF-8 into code points; nullopt on a malformed sequence.
std::optional<std::u32string> DecodeUtf8(const std::string& text) {
  std::u32string out;
  for (size_t pos = 0; pos < text.size();) {
    long c = host::DecodeUtf8(text, pos);
    if (c < 0) return std::nullopt;
    out.push_back(static_cast<char32_t>(c));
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
        int code = host::UnicodeToCp437((*decoded)[i]);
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
