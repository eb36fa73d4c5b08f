// A small issue made for the reader's tests: a contents menu of six pages
// (three page pairs) with headings, spacer lines, inactive "!" lines, lines
// marked with 201, an empty line and a 40-character line, and one article
// per menu line, the one of item 27 running over four page pairs with block
// characters 219-223 and 225, a heading, a 201 line and an over-long line.
//
// The expected screens are computed here from the font and the text alone,
// by the page layout of the magazine (character k of an entry at byte column
// k + 2 on the left page, k + 42 on the right; cells 15 rows tall on a
// 19-row pitch, 25-row stretched cells for headings, blocks on a 15-row
// pitch in articles; an inverted bar over columns 2-38 or 42-78).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace reader_fixture {

const uint8_t Heading = 200;
const uint8_t Marked = 201;

// The menu section as the author wrote it, one entry per file line.
std::vector<std::string> MenuFileLines();
// The menu as the magazine shows it: the file lines with a "!" spacer after
// every heading and the closing 127 on the line after the last; table line t
// (1-based) is element t - 1.
std::vector<std::string> MenuTableLines();
// The text of the article of menu item k (1-based), without its '~' and its
// closing 127, lines ended by CR LF.
std::string ArticleText(int item);
// The number of articles in the file (one per table line).
int ArticleCount();
// The decoded contents of Data.000 and the stored (complemented) file.
std::vector<uint8_t> DecodedArticleFile();
std::vector<uint8_t> StoredArticleFile();
// A frame picture of four full plane blocks.
std::vector<uint8_t> FramePicture();

// The article of an item laid out as the reader does: 11 lines of up to 40
// characters a page, CR ends a line, LF is dropped; page p is element p - 1.
std::vector<std::vector<std::string>> ArticlePages(int item);

// One bit-plane of the 640x400 screen, 80 bytes a row.
struct Plane {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(32000, 0);
};

// The font as the video BIOS gives it (glyph 255 is drawn blank).
struct Font {
  uint8_t glyphs[256][16] = {};
};

// The font the emulated PC's video BIOS hands out (int 10h AX=1130h, BH=06h),
// read once.
const Font& BiosFont();

// Plane 0 of the page band as the contents menu shows pages left and
// left + 1 with the bar on `selected` (none when outside 1..22): characters
// 1..leftChars of the left page and 1..rightChars of the right page.
Plane ExpectedMenu(const Font& font, const std::vector<std::string>& table, int left,
                   int selected, int leftChars = 40, int rightChars = 40);
// The same for the article reader showing pages left and left + 1.
Plane ExpectedArticle(const Font& font, const std::vector<std::vector<std::string>>& pages,
                      int left, int leftChars = 40, int rightChars = 40);

// Rows of the page band that reach the screen.
const int FirstBandRow = 80;
const int LastBandRow = 294;

}  // namespace reader_fixture
