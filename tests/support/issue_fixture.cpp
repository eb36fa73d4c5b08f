#include "support/issue_fixture.h"

#include <cstdio>

#include "platform/host/machine.h"
#include "platform/pc.h"

namespace reader_fixture {

namespace {

std::string Fit(std::string text, size_t length) {
  text.resize(length, ' ');
  return text;
}

std::string Mark(uint8_t mark, const std::string& text) {
  return std::string(1, (char)mark) + text;
}

}  // namespace

const Font& BiosFont() {
  static const Font font = [] {
    Font f;
    host::Machine machine;
    machine.Run([&] {
      Registers regs = ClearRegisters();
      regs.ax = 0x1130;
      regs.bx = 0x0600;
      CallInterrupt(0x10, regs);
      uint8_t bytes[4096];
      FarToNear(bytes, MakeFarPointer(regs.es, regs.bp), 4080);
      for (int c = 0; c < 255; ++c)
        for (int r = 0; r < 16; ++r) f.glyphs[c][r] = bytes[c * 16 + r];
    });
    return f;
  }();
  return font;
}

std::vector<std::string> MenuFileLines() {
  std::vector<std::string> lines = {
      // page 1 (the heading's spacer is line 2)
      Mark(Heading, "MAGAZINE CONTENTS"),
      "Welcome to the first issue",
      "!.........................",
      Mark(Marked, "Marked line with a 201"),
      "Reviews of the month",
      "",
      "!Inactive entry, drawn",
      "Letters to the editors",
      "Coding corner part one",
      "Music disk charts",
      // page 2
      Mark(Heading, "SECOND SECTION"),
      "Interview with a coder",
      "Scene gossip and rumours",
      "!---------------",
      "Party report",
      Mark(Marked, "Marked: the graphics"),
      "Hardware corner",
      // 40 characters: the last three fall past column 79; 33 to 36 are blank
      // (a forward turn leaves the old bytes of columns 75 and 76 behind)
      Fit("A line of forty characters,", 36) + "wrap",
      "Greetings",
      "Next pages",
      // page 3
      "!Inactive first line",
      "!Another inactive line",
      Mark(Heading, "THIRD SECTION"),
      "Demo reviews",
      "Graphics gallery",
      "Tracker tips",
      "!Inactive",
      "Assembler tricks",
      "Modem talk",
      "Software news",
  };
  // page 4
  for (int t = 34; t <= 44; ++t) {
    char text[40];
    std::snprintf(text, sizeof text, "Entry number %d of page four", t);
    lines.push_back(t == 38 ? Mark(Marked, text) : std::string(text));
  }
  // page 5 and 6
  lines.push_back(Mark(Heading, "LAST SECTION"));
  for (int t = 47; t <= 60; ++t) {
    char text[40];
    std::snprintf(text, sizeof text, t == 50 ? "!Quiet line %d" : "Closing entry %d", t);
    lines.push_back(text);
  }
  return lines;
}

std::vector<std::string> MenuTableLines() {
  std::vector<std::string> table;
  for (const std::string& line : MenuFileLines()) {
    table.push_back(line.size() > 40 ? line.substr(0, 40) : line);
    if (!line.empty() && (uint8_t)line[0] == Heading) table.push_back("!");
  }
  table.push_back("\x7F");
  return table;
}

int ArticleCount() { return (int)MenuTableLines().size(); }

std::string ArticleText(int item) {
  const std::string crlf = "\r\n";
  if (item != 27) {
    char text[64];
    std::snprintf(text, sizeof text, "Article %d\r\nof the test issue\r\n", item);
    return text;
  }
  // Blocks and the sharp s stand on the 15-row pitch in byte columns 31 and
  // up, text in columns up to 30 on the lines whose rows they share, so that
  // no two cells overlap and the page looks the same whatever the order of
  // drawing. Line 1 stays empty: the backward turn does not shift pixel row
  // 85, the top row of a block on line 1.
  const std::string blocks = "\xDB\xDB\xDC\xDC\xDD\xDD\xDE\xDE\xDF\xDF";
  std::string text;
  text += crlf;
  text += Fit(Mark(Heading, "DEMO REVIEWS"), 29) + "\xDB" + crlf;
  // A heading's tall cells reach 6 rows into the next line: it stays empty.
  text += crlf;
  text += Fit(Mark(Marked, "Marked, aligned"), 30) + "\xDB\xDC\xDD\xDE\xDF" + crlf;
  text += Fit("A sharp s on the pitch", 29) + "\xE1\xE1\xE1" + crlf;
  text += Fit("Blocks that touch", 29) + blocks + crlf;
  text += Fit("and form a picture", 29) + blocks + crlf;
  text += "A line of forty-five characters, cut at 40!!" + crlf;
  text += "An exclamation mark ! is drawn here" + crlf;
  text += "Line feed alone\ndoes not end a line" + crlf;
  text += "Tab\tand end of page one" + crlf;
  // pages 2 to 8; a right page's line 11 is 40 characters long: the last two
  // fall past column 79 to the left edge one pixel row lower
  for (int page = 2; page <= 8; ++page) {
    for (int line = 1; line <= 11; ++line) {
      char buffer[64];
      if (line == 11 && page % 2 == 0) {
        text += Fit("Right page line of forty characters", 37) + " OK" + crlf;
        continue;
      }
      std::snprintf(buffer, sizeof buffer, "Page %d, line %d of the reviews", page, line);
      text += buffer;
      if (line == 3) text += " " + blocks.substr(0, 6);
      if (line == 4) text += " \xE1";
      text += crlf;
    }
  }
  text += "The end.";
  return text;
}

std::vector<uint8_t> DecodedArticleFile() {
  std::string text;
  int n = 0;
  for (const std::string& line : MenuFileLines()) {
    text += line;
    text += (n++ % 2 == 0) ? "\r\n" : "\n";
  }
  text += '\x7F';
  for (int item = 1; item <= ArticleCount(); ++item) {
    text += '~';
    text += ArticleText(item);
    text += '\x7F';
  }
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> StoredArticleFile() {
  std::vector<uint8_t> bytes = DecodedArticleFile();
  for (uint8_t& b : bytes) b = (uint8_t)(255 - b);
  return bytes;
}

std::vector<uint8_t> FramePicture() {
  std::vector<uint8_t> bytes(4 * 4480);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (uint8_t)((i * 7 + i / 4480) & 0xFF);
  return bytes;
}

std::vector<std::vector<std::string>> ArticlePages(int item) {
  std::string text = ArticleText(item) + "\x7F";
  std::vector<std::vector<std::string>> pages(1, std::vector<std::string>(11));
  int line = 0;
  for (char c : text) {
    if (c == '\n') continue;
    if (c == '\r') {
      if (++line == 11) {
        pages.emplace_back(11);
        line = 0;
      }
      continue;
    }
    std::string& current = pages.back()[line];
    if (current.size() < 40) current += c;
  }
  return pages;
}

namespace {

void PutCell(Plane& plane, const Font& font, int column, int row, uint8_t ch, bool tall) {
  if (ch == 255) ch = 0;  // glyph 255 is blank, like glyph 0
  int rows = tall ? 25 : 15;
  for (int r = 0; r < rows; ++r) {
    int fontRow = r;
    if (tall) fontRow = r <= 8 ? r : (r <= 19 ? 9 : r - 10);
    size_t at = (size_t)(row + r) * 80 + column;
    if (at < plane.bytes.size()) plane.bytes[at] = font.glyphs[ch][fontRow];
  }
}

void InvertBar(Plane& plane, int selected) {
  if (selected < 1 || selected > 22) return;
  int line = selected <= 11 ? selected : selected - 11;
  int column = selected <= 11 ? 2 : 42;
  for (int row = 19 * line + 70; row <= 19 * line + 84; ++row) {
    for (int c = column; c <= column + 36; ++c) plane.bytes[row * 80 + c] ^= 0xFF;
  }
}

// Only the page band reaches the screen.
void KeepBand(Plane& plane) {
  for (size_t i = 0; i < plane.bytes.size(); ++i) {
    int row = (int)(i / 80);
    if (row < FirstBandRow || row > LastBandRow) plane.bytes[i] = 0;
  }
}

}  // namespace

Plane ExpectedMenu(const Font& font, const std::vector<std::string>& table, int left,
                   int selected, int leftChars, int rightChars) {
  Plane plane;
  for (int side = 0; side < 2; ++side) {
    int page = left + side;
    int chars = side == 0 ? leftChars : rightChars;
    for (int k = 1; k <= chars; ++k) {
      for (int l = 1; l <= 11; ++l) {
        size_t t = (size_t)(page - 1) * 11 + l;
        if (t > table.size() || page > 20) continue;
        const std::string& line = table[t - 1];
        if ((size_t)k > line.size()) continue;
        uint8_t ch = (uint8_t)line[k - 1];
        if (ch == Heading || ch == Marked || ch == 127 || ch == '!') continue;
        uint8_t first = (uint8_t)line[0];
        bool marked = first == Heading || first == Marked;
        int column = (marked ? k + 1 : k + 2) + 40 * side;
        PutCell(plane, font, column, 19 * l + 70, ch, first == Heading);
      }
    }
  }
  KeepBand(plane);
  InvertBar(plane, selected);
  return plane;
}

Plane ExpectedArticle(const Font& font, const std::vector<std::vector<std::string>>& pages,
                      int left, int leftChars, int rightChars) {
  Plane plane;
  for (int side = 0; side < 2; ++side) {
    int page = left + side;
    int chars = side == 0 ? leftChars : rightChars;
    if ((size_t)page > pages.size()) continue;
    for (int k = 1; k <= chars; ++k) {
      for (int l = 1; l <= 11; ++l) {
        const std::string& line = pages[page - 1][l - 1];
        if ((size_t)k > line.size()) continue;
        uint8_t ch = (uint8_t)line[k - 1];
        if (ch == Heading || ch == Marked || ch == 127) continue;
        uint8_t first = (uint8_t)line[0];
        if (ch < 219) {
          bool atMark = first == Heading || first == Marked;
          PutCell(plane, font, (atMark ? k : k + 1) + 40 * side, 19 * l + 70, ch,
                  first == Heading);
        } else {
          PutCell(plane, font, (first == Marked ? k : k + 1) + 40 * side, 15 * l + 70, ch,
                  false);
        }
      }
    }
  }
  KeepBand(plane);
  return plane;
}

}  // namespace reader_fixture
