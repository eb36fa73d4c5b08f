// The contents menu as the loader lays it out, and the checks of everything
// the magazine would show wrongly.
#include <algorithm>
#include <array>
#include <cstdio>

#include "article_text.h"
#include "article_text_internal.h"
#include "platform/host/cp437.h"

namespace magtool {
namespace {

// A byte as a message shows it: "'é' (byte 130)".
struct Described {
  char text[24];
  int length;
  operator std::string_view() const { return {text, static_cast<size_t>(length)}; }
};

Described Describe(uint8_t b) {
  std::string glyph;
  if (b == 0) {
    glyph = "NUL";
  } else {
    host::AppendUtf8(glyph, host::Cp437ToUnicode(b));
  }
  Described d;
  d.length = std::snprintf(d.text, sizeof d.text, "'%s' (byte %d)", glyph.c_str(), b);
  return d;
}

// A menu line as the loader keeps it: characters 32..202, at most 40.
std::string LoaderView(const std::string& bytes) {
  const size_t kept = static_cast<size_t>(kMaxLineLength);
  std::string shown;
  shown.reserve(std::min(bytes.size(), kept));
  for (char ch : bytes) {
    if (shown.size() == kept) break;
    uint8_t c = static_cast<uint8_t>(ch);
    if (c >= 32 && c <= 202) shown += ch;
  }
  return shown;
}

bool IsBlock(uint8_t c) { return c >= 219 && c <= 223; }

// What a byte of an article line is, as bits, so that a line's bytes are
// classified in one pass without a test per byte; only a line with a byte
// to report is looked at byte by byte.
enum ByteClass : uint8_t {
  kReported = 1,         // a problem wherever it stands
  kReportedLater = 2,    // a problem past the first character (the marks)
  kTextByte = 4,         // text the line-mix check counts (not the marks as first character)
  kBlockByte = 8,        // a block character 219-223
  kTextCell = 16,        // drawn on the line pitch (spaces too)
};

const std::array<uint8_t, 256> kByteClass = [] {
  std::array<uint8_t, 256> table{};
  for (int c = 0; c < 256; ++c) {
    uint8_t bits = 0;
    if (c == kArticleMark || c == kEndMark || c == kLineFeed || c == 0 || c == 255 || c >= 224) bits |= kReported;
    if (c == kHeadingMark || c == kHiddenMark) bits |= kReportedLater;
    if (c < 219 && c != 32) bits |= kTextByte;
    if (IsBlock(static_cast<uint8_t>(c))) bits |= kBlockByte;
    if (c < 219 && c != kEndMark && c != kHeadingMark && c != kHiddenMark) bits |= kTextCell;
    table[c] = bits;
  }
  return table;
}();

// The classes of a line's bytes together. The marks as first character are
// neither text nor a problem.
uint8_t LineClass(const std::string& b) {
  if (b.empty()) return 0;
  uint8_t first = static_cast<uint8_t>(b[0]);
  uint8_t bits = first == kHeadingMark || first == kHiddenMark ? 0 : kByteClass[first];
  for (size_t j = 1; j < b.size(); ++j) bits |= kByteClass[static_cast<uint8_t>(b[j])];
  return bits;
}

bool IsBlankGlyph(uint8_t c) { return c == 0 || c == 32 || c == 255; }

// The byte column where the reader draws character k (1-based) of a line
// whose first character is f on a left (0) or right (1) page.
int ReaderColumn(int k, uint8_t ch, uint8_t f, int side) {
  bool atMark = f == kHiddenMark || (f == kHeadingMark && ch < 219);
  return (atMark ? k : k + 1) + 40 * side;
}

// Whether a cell of lines[first, last) (one page) can overdraw a cell of
// another line of it. Text cells sit 19 rows apart and are 15 rows tall, so
// they meet only below a heading, whose cells reach 10 rows further down, in
// the line right after it; block cells sit 15 rows apart and are 15 tall, so
// they meet text cells only. A page without either pair needs no look at
// its cells (most pages).
bool MayOverdraw(const std::vector<Line>& lines, const std::vector<uint8_t>& lineClass, size_t first, size_t last) {
  bool text = false, blocks = false;
  for (size_t i = first; i < last; ++i) {
    if (lineClass[i] & kTextCell) text = true;
    if (lineClass[i] & kBlockByte) blocks = true;
    bool heading = !lines[i].bytes.empty() && static_cast<uint8_t>(lines[i].bytes[0]) == kHeadingMark;
    if (heading && i + 1 < last && (lineClass[i + 1] & kTextCell)) return true;
  }
  return text && blocks;
}

// The problems of one article: characters, lengths and, page by page, the
// cells that a later cell of the same page overdraws.
void CheckArticle(const Article& article, const std::string& name, Problems& problems) {
  const auto& lines = article.lines;
  if (lines.empty()) return;  // most articles of a short menu are placeholders
  if (lines.size() > static_cast<size_t>(kMaxArticlePages * kLinesPerPage)) {
    problems.push_back({article.where, name + " has " + Num(lines.size()) +
                                           " lines; the reader holds only 88 pages of 11 lines"});
  }
  // The reader starts a page after every eleventh line end; the last line
  // is ended by the end mark, not by a line end.
  size_t pages = lines.empty() ? 1 : (lines.size() - 1) / kLinesPerPage + 1;
  // With a third page there is a turn away from every pair.
  bool turns = pages >= 3;
  std::vector<uint8_t> lineClass(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& b = lines[i].bytes;
    const Place& where = lines[i].where;
    int lineOnPage = static_cast<int>(i % kLinesPerPage) + 1;
    int page = static_cast<int>(i / kLinesPerPage) + 1;
    const uint8_t bits = LineClass(b);
    lineClass[i] = bits;
    const bool hasBlock = bits & kBlockByte, hasText = bits & kTextByte;
    for (size_t j = 0; (bits & (kReported | kReportedLater)) && j < b.size(); ++j) {
      uint8_t c = static_cast<uint8_t>(b[j]);
      // Plain text (32 up to the '~'): no problem, no block.
      if (c >= 32 && c < kArticleMark) continue;
      // Described only for a problem: most characters have none.
      auto what = [&](auto... rest) { return Cat("character ", Num(j + 1), ", ", Describe(c), rest...); };
      if (c == kArticleMark) {
        problems.push_back({lines[i].At(j), what(": a '~' inside an article starts a new article")});
      } else if (c == kEndMark) {
        problems.push_back({lines[i].At(j), what(": ends the article early")});
      } else if (c == kLineFeed) {
        problems.push_back({lines[i].At(j), what(": the reader drops a line feed that follows no carriage return")});
      } else if ((c == kHeadingMark || c == kHiddenMark) && j > 0) {
        problems.push_back({lines[i].At(j), what(": is never drawn (it is a mark only as a line's first character)")});
      } else if (c == 0 || c == 255) {
        problems.push_back({lines[i].At(j), what(": draws as an empty cell; write a space")});
      } else if (c >= 224) {
        problems.push_back({lines[i].At(j), what(": the reader draws characters from 219 up on the 15-row picture pitch, above their line, so it cannot stand in text; of those only the blocks 219-223 (█ ▄ ▌ ▐ ▀) are for pictures",
                                        c == 225 ? " (write 'ss' for 'ß')" : "")});
      }
    }
    if (b.size() > static_cast<size_t>(kMaxArticleLine)) {
      problems.push_back({lines[i].At(kMaxArticleLine), Cat("article line has ", Num(b.size()),
                                     " characters; the most is 38: page turns draw only 38, and on a right-hand page the rest runs off the screen")});
    } else if (turns && page % 2 == 0 && !b.empty()) {
      // A page turn moves the text two byte columns a frame and clears the
      // two columns it moves into the edge; a cell in column 79 of a
      // right-hand page is moved 78 columns, one short of being cleared, and
      // stays at the left edge of the next pair.
      uint8_t f = static_cast<uint8_t>(b[0]);
      for (size_t j = 0; j < b.size(); ++j) {
        uint8_t c = static_cast<uint8_t>(b[j]);
        if (c == kHeadingMark || c == kHiddenMark || c == kEndMark || IsBlankGlyph(c)) continue;
        if (ReaderColumn(static_cast<int>(j + 1), c, f, 1) > kLastTurnSafeColumn) {
          problems.push_back({lines[i].At(j), Cat("article line has ", Num(b.size()), " characters on a right-hand page (page ",
                                         Num(page), "); a page turn leaves its last character ", Describe(c),
                                         " behind at the left edge of the next pages: the most there is 37 characters (38 for a line that starts with '## ' or '@@ ')")});
          break;
        }
      }
    }
    if (hasBlock && hasText) {
      problems.push_back({where, "line mixes block characters with text: blocks are drawn on the 15-row picture pitch, text on the 19-row line pitch, so they do not line up"});
    }
    if (!b.empty() && static_cast<uint8_t>(b[0]) == kHeadingMark && lineOnPage == kLinesPerPage) {
      problems.push_back({where, "heading on the last line of a page: its tall letters are cut off at the bottom of the page"});
    }
  }

  // A picture (lines of blocks one after another) that a page break cuts.
  for (size_t i = 0; i < lines.size();) {
    auto pictureLine = [&](size_t n) { return (lineClass[n] & kBlockByte) != 0; };
    if (!pictureLine(i)) {
      ++i;
      continue;
    }
    size_t end = i;
    while (end + 1 < lines.size() && pictureLine(end + 1)) ++end;
    size_t firstPage = i / kLinesPerPage + 1, lastPage = end / kLinesPerPage + 1;
    if (firstPage != lastPage) {
      Problem split{lines[i].where, "a picture of " + Count(end - i + 1, "line", "lines") + " (from line " +
                                        Num(i % kLinesPerPage + 1) + " of page " + Num(firstPage) + " to line " +
                                        Num(end % kLinesPerPage + 1) + " of page " + Num(lastPage) +
                                        ") is cut by the page break; move it down " +
                                        Count(kLinesPerPage - i % kLinesPerPage, "line", "lines") + " to start it on page " +
                                        Num(firstPage + 1),
                    true};
      problems.push_back(split);
    }
    i = end + 1;
  }

  // Cells of one page in drawing order (character index, then line), each
  // replacing all pixels of its rows in its byte column. Only cells of one
  // column can overdraw each other, so each column also lists its own cells
  // in drawing order. Character k lands in column k or k + 1: a column holds
  // at most two cells of each line.
  struct Cell {
    int column, slot, top, bottom;  // slot: the cell's place in its column's list
    uint8_t ch;
    size_t line;
  };
  constexpr int kColumns = kMaxLineLength + 2;
  constexpr int kCellsPerColumn = 2 * kLinesPerPage;
  uint16_t byColumn[kColumns][kCellsPerColumn];
  int inColumn[kColumns];
  std::vector<Cell> cells;
  cells.reserve(kMaxLineLength * kLinesPerPage);
  std::vector<bool> reported(lines.size(), false);
  for (size_t first = 0; first < lines.size(); first += kLinesPerPage) {
    size_t last = std::min(lines.size(), first + kLinesPerPage);
    if (!MayOverdraw(lines, lineClass, first, last)) continue;
    cells.clear();
    std::fill(inColumn, inColumn + kColumns, 0);
    size_t longest = 0;
    for (size_t i = first; i < last; ++i) longest = std::max(longest, lines[i].bytes.size());
    const int columns = static_cast<int>(std::min<size_t>(longest, kMaxLineLength));
    for (int k = 1; k <= columns; ++k) {
      for (size_t i = first; i < last; ++i) {
        const std::string& b = lines[i].bytes;
        if (k > static_cast<int>(b.size())) continue;
        uint8_t ch = static_cast<uint8_t>(b[k - 1]);
        if (ch == kHeadingMark || ch == kHiddenMark || ch == kEndMark) continue;
        // Characters from 224 up are refused on their own; where they would
        // land says nothing more.
        if (ch >= 224) continue;
        uint8_t f = static_cast<uint8_t>(b[0]);
        int l = static_cast<int>(i - first) + 1;
        int column = ReaderColumn(k, ch, f, 0);
        Cell cell{column, inColumn[column], 19 * l + 70, 19 * l + 84, ch, i};
        if (ch <= 218 && f == kHeadingMark) cell.bottom = 19 * l + 94;
        if (ch >= 219) cell.top = 15 * l + 70, cell.bottom = 15 * l + 84;
        byColumn[column][inColumn[column]++] = static_cast<uint16_t>(cells.size());
        cells.push_back(cell);
      }
    }
    for (const Cell& early : cells) {
      if (IsBlankGlyph(early.ch) || reported[early.line]) continue;
      for (int z = early.slot + 1; z < inColumn[early.column]; ++z) {
        const Cell& late = cells[byColumn[early.column][z]];
        if (late.line == early.line) continue;
        if (late.top > early.bottom || late.bottom < early.top) continue;
        auto isHeading = [&](size_t i) {
          return !lines[i].bytes.empty() && static_cast<uint8_t>(lines[i].bytes[0]) == kHeadingMark;
        };
        bool heading = isHeading(early.line) || isHeading(late.line);
        const char* advice = heading ? "leave an empty line after a heading"
                                     : "leave more empty lines between text and a picture (blocks sit on a 15-row pitch, text on a 19-row pitch)";
        problems.push_back({lines[early.line].where,
                            Cat(Describe(early.ch), " is partly overdrawn by ", lines[late.line].where.Text(), "; ", advice)});
        reported[early.line] = true;
        break;
      }
    }
  }
}

// The turn to a later pair lands the bar by a fixed sequence of tests.
int LandingLine(const MenuLayout& m, int leftPage) {
  int base = (leftPage - 1) * kLinesPerPage;
  int s = 1;
  for (int i = 0; i < 5; ++i) s += m.FirstChar(base + s) == '!' ? 1 : 0;
  for (int i = 0; i < 3; ++i) s += m.FirstChar(base + s) == kHeadingMark ? 2 : 0;
  s += m.FirstChar(base + s) == '!' ? 1 : 0;
  s += m.FirstChar(base + s) == kHeadingMark ? 2 : 0;
  return s;
}

std::string PageOf(int position) {
  int page = (position - 1) / kLinesPerPage + 1;
  return "page " + Num(page) + ", line " + Num((position - 1) % kLinesPerPage + 1);
}

void CheckMenuLine(const Line& line, int position, bool tail, Problems& problems) {
  const std::string& b = line.bytes;
  for (size_t j = 0; j < b.size(); ++j) {
    uint8_t c = static_cast<uint8_t>(b[j]);
    auto what = [&](const char* rest) { return Cat("character ", Num(j + 1), ", ", Describe(c), rest); };
    if (c < 32 || c > 202) {
      problems.push_back({line.At(j), what(": the menu skips bytes below 32 and above 202")});
    } else if (c == kEndMark) {
      problems.push_back({line.At(j), what(": ends the menu early")});
    } else if (j > 0 && (c == '!' || c == kHeadingMark || c == kHiddenMark)) {
      problems.push_back({line.At(j), what(": is never drawn in the menu (it is a mark only as a line's first character)")});
    }
  }
  int page = (position - 1) / kLinesPerPage + 1;
  bool right = page % 2 == 0;
  int limit = right ? kMaxMenuLineRight : kMaxMenuLineLeft;
  if (b.size() > static_cast<size_t>(kMaxLineLength)) {
    problems.push_back({line.At(kMaxLineLength), "menu line has " + Num(b.size()) +
                                        " characters; the magazine keeps only 40"});
  } else if (b.size() > static_cast<size_t>(limit)) {
    problems.push_back({line.At(limit), "menu line has " + Num(b.size()) + " characters on a " +
                                        (right ? "right" : "left") + "-hand page; page turns draw only " +
                                        Num(limit) + " there (34 on right-hand pages, 38 on left-hand pages, a mark counting as one)"});
  }
  if (b.empty() && !tail) {
    problems.push_back({line.where, "empty menu line: the selection bar stops on it; write '!' for an empty inactive line"});
  }
  if (!b.empty() && static_cast<uint8_t>(b[0]) == kHeadingMark && position % kLinesPerPage == 0) {
    problems.push_back({line.where, "heading on the last line of a page (" + PageOf(position) +
                                        "): its spacer falls on the next page and its tall letters are cut off"});
  }
}

bool HasText(const Article& article) {
  for (const Line& line : article.lines) {
    for (char c : line.bytes) {
      uint8_t b = static_cast<uint8_t>(c);
      if (!IsBlankGlyph(b) && b != kHeadingMark && b != kHiddenMark) return true;
    }
  }
  return false;
}

// Lines the bar can stop on whose article is empty: Enter shows two blank
// pages. Those past the menu's end (the magazine's pages run on to the end
// of the last pair) are named together.
template <typename WhereOf>
void CheckBarLandings(const IssueText& text, const MenuLayout& m, WhereOf whereOf, Problems& problems) {
  const int last = std::min(m.lastItem, kMenuPages * kLinesPerPage);
  int first = 0, count = 0;
  for (int n = 1; n <= last && n <= static_cast<int>(text.articles.size()); ++n) {
    if (!m.Selectable(n) || HasText(text.articles[n - 1])) continue;
    if (n < m.tailPosition) {
      problems.push_back({whereOf(n), "the selection bar stops on this line and Enter opens an empty article: "
                                      "write its article, or make the line inactive with '!'",
                          true});
    } else if (count++ == 0) {
      first = n;
    }
  }
  if (count > 0) {
    problems.push_back({text.menu.empty() ? text.menuTail.where : text.menu.back().where,
                        "Down takes the selection bar past the menu's last line onto " +
                            Count(count, "empty line", "empty lines") + " of the last page pair (from " + PageOf(first) +
                            "), where Enter opens an empty article: fill the pair up to its line 22 with '!' lines "
                            "(a menu of 22 lines or more turns on to a further pair: with a heading, which takes two "
                            "places, 21 lines fill it)",
                        true});
  }
}

}  // namespace

uint8_t MenuLayout::FirstChar(int n) const {
  if (n < 1 || n > kMenuPages * kLinesPerPage || n > static_cast<int>(table.size())) return 0;
  const std::string& line = table[n - 1];
  return line.empty() ? 0 : static_cast<uint8_t>(line[0]);
}

bool MenuLayout::Selectable(int n) const {
  uint8_t f = FirstChar(n);
  return f != '!' && f != kHeadingMark && FirstChar(n - 1) != kHeadingMark;
}

MenuLayout LayOutMenu(const IssueText& text) {
  MenuLayout m;
  size_t pos = 0;
  auto put = [&](std::string s) {
    if (m.table.size() <= pos) m.table.resize(pos + 1);
    m.table[pos] = std::move(s);
  };
  // Each menu line takes a table line, a heading two.
  m.table.reserve(text.menu.size() + 1);
  m.positionOfLine.reserve(text.menu.size());
  for (const Line& line : text.menu) {
    std::string shown = LoaderView(line.bytes);
    m.positionOfLine.push_back(static_cast<int>(pos) + 1);
    bool heading = !shown.empty() && static_cast<uint8_t>(shown[0]) == kHeadingMark;
    put(std::move(shown));
    if (heading) {
      ++pos;
      put("!");
    }
    ++pos;
    ++m.menuLineCount;
  }
  std::string tail = LoaderView(text.menuTail.bytes);
  if (tail.size() < static_cast<size_t>(kMaxLineLength)) tail += static_cast<char>(kEndMark);
  m.tailPosition = static_cast<int>(pos) + 1;
  put(std::move(tail));
  int pairsBound = m.menuLineCount / kLinesPerPage;
  while (pairsBound > m.lastLeftPage) m.lastLeftPage += 2;
  m.lastItem = (m.lastLeftPage + 1) * kLinesPerPage;
  return m;
}

Problems CheckIssueText(const IssueText& text) {
  Problems problems;
  MenuLayout m = LayOutMenu(text);
  const int tableLines = kMenuPages * kLinesPerPage;
  bool pastTable = false;
  for (size_t i = 0; i < text.menu.size(); ++i) {
    int position = m.positionOfLine[i];
    const Line& line = text.menu[i];
    if (position > tableLines) {
      if (!pastTable) {
        problems.push_back({line.where, "the menu runs past its 20 pages of 11 lines (headings take a spacer line each)"});
      }
      pastTable = true;
      continue;
    }
    CheckMenuLine(line, position, false, problems);
    if (position > m.lastItem) {
      problems.push_back({line.where, "menu line on " + PageOf(position) + ", which the menu never turns to (it turns forward only while its line count divided by 11 exceeds the left page number)"});
    }
  }
  if (m.tailPosition > tableLines) {
    if (!pastTable) {
      problems.push_back({text.menuTail.where, "the menu's end mark falls past its 20 pages"});
    }
  } else if (!text.menuTail.bytes.empty()) {
    CheckMenuLine(text.menuTail, m.tailPosition, true, problems);
  }

  auto whereOf = [&](int position) {
    for (size_t i = 0; i < text.menu.size(); ++i) {
      int p = m.positionOfLine[i];
      if (p == position || (p + 1 == position && static_cast<uint8_t>(m.FirstChar(p)) == kHeadingMark)) {
        return text.menu[i].where;
      }
    }
    return text.menuTail.where;
  };
  if (!m.Selectable(kBarStartLine) && kBarStartLine < m.tailPosition) {
    uint8_t f = m.FirstChar(kBarStartLine);
    std::string what = m.FirstChar(kBarStartLine - 1) == kHeadingMark ? "the empty line the magazine puts under a heading"
                       : f == kHeadingMark                               ? "a heading"
                                                                         : "an inactive '!' line";
    problems.push_back({whereOf(kBarStartLine),
                        "the menu starts with the selection bar on line 3 of the first page, and this line is " + what +
                            ": the bar sits on it, Enter opens an empty article, and the bar never comes back to it; "
                            "put an item on line 3 (after a heading and its empty line, the first item)"});
  }
  for (int left = 3; left <= m.lastLeftPage && left < kMenuPages; left += 2) {
    int s = LandingLine(m, left);
    int position = (left - 1) * kLinesPerPage + s;
    if (!m.Selectable(position)) {
      problems.push_back({whereOf(position), "turning forward to pages " + Num(left) + " and " + Num(left + 1) +
                                                 " puts the selection bar on line " + Num(s) +
                                                 ", which cannot be chosen: start a page with an item, a heading, or at most five '!' lines"});
    }
  }

  if (text.articles.size() > static_cast<size_t>(kMaxArticles)) {
    problems.push_back({text.articles[kMaxArticles].where, "more than 500 articles; the magazine indexes only 500"});
  }
  for (int n = 1; n <= std::min(m.lastItem, tableLines); ++n) {
    if (!m.Selectable(n)) continue;
    bool onLine = n < m.tailPosition;
    if (n > static_cast<int>(text.articles.size())) {
      std::string what = onLine ? "menu item has no article" : "line " + Num(n) + " after the menu's end can be chosen but has no article";
      problems.push_back({onLine ? whereOf(n) : text.menuTail.where,
                          what + " (the file holds " + Num(text.articles.size()) + "); opening it shows the menu's own text"});
      continue;
    }
    const Article& article = text.articles[n - 1];
    CheckArticle(article, "article " + Num(n), problems);
  }
  CheckBarLandings(text, m, whereOf, problems);
  return problems;
}

bool HasErrors(const Problems& problems) {
  return std::any_of(problems.begin(), problems.end(), [](const Problem& p) { return !p.warning; });
}

}  // namespace magtool
