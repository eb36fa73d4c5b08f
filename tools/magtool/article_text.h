// The article file Data.000: its contents as lines, the contents menu as the
// magazine lays it out, the checks of everything the magazine would show
// wrongly, and the conversions to the file and to the author's UTF-8 source.
// Three parts: article_layout.cpp (menu layout and checks), article_file.cpp
// (the Data.000 encoder and decoder), article_source.cpp (the source reader
// and writer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace magtool {

// Byte values with a meaning of their own in the article file.
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kCarriageReturn = 13;
constexpr uint8_t kArticleMark = 126;  // '~': an article starts
constexpr uint8_t kEndMark = 127;      // ends the menu and each article
constexpr uint8_t kHeadingMark = 200;  // first character of a heading line
constexpr uint8_t kHiddenMark = 201;   // invisible first character

constexpr size_t kMaxFileSize = 60000;
constexpr int kMaxArticles = 500;
constexpr int kMenuPages = 20;
constexpr int kLinesPerPage = 11;
constexpr int kMaxLineLength = 40;     // what the magazine keeps of a line
constexpr int kMaxArticleLine = 38;    // what a page turn draws of an article line
constexpr int kLastTurnSafeColumn = 78;  // a turn leaves byte column 79 behind
constexpr int kBarStartLine = 3;       // the bar's line on the first menu page
constexpr int kMaxMenuLineLeft = 38;   // what page turns draw of a left menu page
constexpr int kMaxMenuLineRight = 34;  // ... and of a right menu page
constexpr int kMaxArticlePages = 88;

// Where something is: a file, a line of it, or a part of it in words (an
// article file has no source lines: "menu line 3", "article 2 line 5").
struct Place {
  std::string file;
  int line = 0;      // 1 up; 0: no line
  std::string part;  // "" for none
  int column = 0;    // character of the line, 1 up; 0: the whole line
  Place() = default;
  Place(std::string f, int l = 0, std::string p = {}) : file(std::move(f)), line(l), part(std::move(p)) {}
  Place(const char* f) : file(f) {}
  Place AtColumn(int c) const {
    Place at = *this;
    at.column = c;
    return at;
  }
  // As messages write it: "issue.txt:12:5", "Data.000 menu line 3", "Data.000".
  std::string Text() const {
    std::string text = file;
    if (line > 0) text += ":" + std::to_string(line);
    if (line > 0 && column > 0) text += ":" + std::to_string(column);
    if (!part.empty()) text += " " + part;
    return text;
  }
};

struct Line {
  std::string bytes;  // code page 437, markers included
  Place where;        // where it came from, for messages
  // Made by wrapping a paragraph of the source: this line goes on with the
  // words of the line before it.
  bool continues = false;
  // Where its characters stand in the source line: character j (from 0,
  // after a mark) is in column j + 1 + columnShift; -1 when they do not
  // follow one source line (a wrapped line, an article file).
  int columnShift = -1;
  // The place of character j of bytes, with its column where there is one.
  Place At(size_t j) const {
    return columnShift < 0 ? where : where.AtColumn(static_cast<int>(j) + 1 + columnShift);
  }
};

struct Article {
  std::vector<Line> lines;  // ended by CR in the file; the last one by the 127
  Place where;
  bool placeholder = false;  // written by magtool for a line that is no item
};

// What an issue.txt says about its issue in the section `=== issue` before
// its menu. A source without the section (or a setting it leaves out) is
// read as before the section existed: paragraphs as typed, the frame
// picture as stored.
enum class FrameLayout { kStored, kScreen };
struct IssueSettings {
  std::string title;        // UTF-8, as written; "" when not given
  std::string description;  // one line, UTF-8
  std::string address;      // where the page is published ("https://.../", ending in '/'), "" when not given
  FrameLayout frame = FrameLayout::kStored;
  bool wrap = false;        // paragraphs are wrapped to the page
};

struct IssueText {
  IssueSettings settings;  // from the source; a file read back has the defaults
  std::vector<Line> menu;  // menu lines, each ended by a line feed
  Line menuTail;           // text between the last line feed and the 127
  std::vector<Article> articles;  // one per '~' the magazine indexes
};

struct Problem {
  Place where;           // the file it is in; "magtool" when the tool could not read or write a file
  std::string message;
  bool warning = false;  // its severity: a warning is a matter of taste, reported but nothing is refused
  // Printed "where: error: message"; the score compiler's problems and a
  // stage that cannot read or write a file are printed "where: message".
  bool namesSeverity = true;
};
using Problems = std::vector<Problem>;

// The contents menu as the loader places it: 220 table lines, numbered from
// 1 like the items the menu returns.
struct MenuLayout {
  std::vector<std::string> table;   // table[n - 1] is table line n (may run past 220)
  std::vector<int> positionOfLine;  // table line of each menu line
  int tailPosition = 0;             // table line that receives the 127
  int menuLineCount = 0;            // line feeds met, as MenuLineCount
  int lastLeftPage = 1;             // the last pair the menu turns to
  int lastItem = 22;                // the highest item the menu can return
  bool Selectable(int n) const;     // as the menu decides it
  uint8_t FirstChar(int n) const;   // 0 for an empty line or one outside the table
};

MenuLayout LayOutMenu(const IssueText& text);

// Everything in text that the magazine would show wrongly or not at all
// (errors), and what it shows as written but an author may not want
// (warnings).
Problems CheckIssueText(const IssueText& text);
// True when problems holds anything but warnings.
bool HasErrors(const Problems& problems);

// The file's bytes, complemented as stored.
std::string EncodeArticleFile(const IssueText& text);
// Reads a stored (complemented) file as the loader does. Problems of the
// file's structure (no end of menu, an article without its end) are added to
// problems; the contents are checked by CheckIssueText.
IssueText DecodeArticleFile(const std::string& stored, Problems& problems);

// The section `=== issue` at the top of a source, if any (problems are
// added only when `problems` is given); where it ends: the index of the
// source line `=== menu` that follows it, 0 without the section.
IssueSettings ParseIssueSettings(const std::string& source, const std::string& name, Problems* problems,
                                 size_t* menuLine = nullptr);

// The author's source: see docs/issue-format.md.
IssueText ParseSource(const std::string& source, const std::string& name, Problems& problems);
// The source of text; false (with a reason) when the source format cannot
// express it.
bool WriteSource(const IssueText& text, std::string& source, std::string& reason);

}  // namespace magtool
