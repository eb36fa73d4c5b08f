// The author's UTF-8 source of the article text: read and written.
#include <algorithm>
#include <cstdio>
#include <string_view>

#include "article_text.h"
#include "article_text_internal.h"
#include "platform/host/cp437.h"

namespace magtool {
namespace {

// Items: the menu lines the bar can stop on, in table order.
std::vector<size_t> ItemLines(const MenuLayout& m, const IssueText& text) {
  std::vector<size_t> items;
  for (size_t i = 0; i < text.menu.size(); ++i) {
    int position = m.positionOfLine[i];
    if (position <= kMenuPages * kLinesPerPage && m.Selectable(position)) items.push_back(i);
  }
  return items;
}

int ArticlesNeeded(const MenuLayout& m, const IssueText& text) {
  int n = std::min(m.lastItem, kMenuPages * kLinesPerPage);
  for (size_t i : ItemLines(m, text)) n = std::max(n, m.positionOfLine[i]);
  return n;
}

std::string ItemLabel(const std::string& bytes) {
  if (!bytes.empty() && static_cast<uint8_t>(bytes[0]) == kHiddenMark) return host::Cp437ToUtf8(bytes.substr(1));
  return host::Cp437ToUtf8(bytes);
}

std::string Hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// Names the byte at text[at] that does not begin a UTF-8 character. Such
// bytes mostly come from an editor that saved the file as Latin-1 or as
// Windows' code page 1252, where each byte is one character.
std::string NotUtf8(std::string_view text, size_t at) {
  uint8_t b = static_cast<uint8_t>(text[at]);
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", b);
  std::string latin1;
  if (b >= 0xA0) host::AppendUtf8(latin1, static_cast<char32_t>(b));
  return "byte " + std::string(hex) + " (" + Num(b) + ") is not UTF-8" +
         (latin1.empty() ? "" : " (in Latin-1 it is '" + latin1 + "')") +
         ": the file seems to be saved in another encoding; save it as UTF-8";
}

// What to write for a character the magazine's font lacks: the nearest
// character of code page 437 or of ASCII, "" when there is none to offer.
std::string Replacement(char32_t c) {
  switch (c) {
    case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: return "-";
    case 0x201C: case 0x201D: case 0x201E: case 0x201F: case 0x2033: return "\"";
    case 0x2018: case 0x2019: case 0x201A: case 0x201B: case 0x2032: case 0x00B4: return "'";
    case 0x2026: return "...";
    case 0x2022: case 0x00B7: return "∙";
    case 0x00A0: case 0x2002: case 0x2003: case 0x2009: case 0x202F: return " ";
    case 0x00D7: return "x";
    case 0x00A9: return "(c)";
    case 0x00AE: return "(R)";
    case 0x2122: return "TM";
    case 0x20AC: return "EUR";
    case 0x00DF: return "ß";
    default: break;
  }
  // Latin-1 letters the font lacks: the letter without its accent.
  static const char kBase[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYPsaaaaaaaceeeeiiiidnooooo/ouuuuypy";
  if (c >= 0xC0 && c <= 0xFF && kBase[c - 0xC0] != 'x' && kBase[c - 0xC0] != '/') {
    return std::string(1, kBase[c - 0xC0]);
  }
  return "";
}

// A source line's text (after any markup) in code page 437, after what
// bytes holds already; column: the source column of text's first
// character, for the messages.
std::string ToBytes(std::string_view text, const Place& where, Problems& problems, std::string bytes = {},
                    int column = 1) {
  bytes.reserve(bytes.size() + text.size());
  size_t pos = 0;
  int characters = 0;  // characters of text before pos
  bool badByteSeen = false;
  while (pos < text.size()) {
    // Printable ASCII is itself in code page 437: a run of it is copied
    // in one go.
    size_t run = pos;
    while (run < text.size() && text[run] >= 0x20 && text[run] < 0x7F) ++run;
    if (run > pos) {
      bytes.append(text.data() + pos, run - pos);
      characters += static_cast<int>(run - pos);
      pos = run;
      continue;
    }
    size_t at = pos;
    const Place here = where.AtColumn(column + characters);
    ++characters;
    long c = host::DecodeUtf8(text, pos);
    if (c < 0) {
      // Once a line: a file in another encoding has such bytes everywhere.
      if (!badByteSeen) problems.push_back({here, NotUtf8(text, at)});
      badByteSeen = true;
      continue;
    }
    if (c == '\t') {
      problems.push_back({here, "control character U+0009, a tab: the magazine has no tab stops; write spaces"});
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      problems.push_back({here, Cat("control character ", Hex(c), " (write code page 437 characters as they look, e.g. '♫')")});
      continue;
    }
    int b = host::UnicodeToCp437(static_cast<char32_t>(c));
    if (b < 0) {
      std::string shown;
      host::AppendUtf8(shown, static_cast<char32_t>(c));
      const std::string instead = Replacement(static_cast<char32_t>(c));
      // An apostrophe is quoted with double quotes, so that it reads as one.
      const char* quote = instead == "'" ? "\"" : "'";
      problems.push_back({here, Cat("character '", shown, "' (", Hex(c), ") is not in the magazine's font (code page 437)",
                                    instead.empty() ? "" : Cat("; write ", quote, instead, quote, " instead"))});
      continue;
    }
    bytes += static_cast<char>(b);
  }
  return bytes;
}

// Markup of a body line: "## " heading, "@@ " hidden mark, "\" literal.
std::string BodyLine(std::string_view text, const Place& where, Problems& problems) {
  auto marked = [&](const char* tag, uint8_t mark) {
    if (text.size() > 2 && text[2] != ' ') {
      problems.push_back({where, std::string("write '") + tag + " TEXT' for a marked line, or '\\" + tag + "...' for text that starts with " + tag});
    }
    std::string_view rest = text.size() > 3 ? text.substr(3) : std::string_view();
    return ToBytes(rest, where, problems, std::string(1, static_cast<char>(mark)), 4);
  };
  if (text.rfind("\\", 0) == 0) return ToBytes(text.substr(1), where, problems, {}, 2);
  if (text.rfind("##", 0) == 0) return marked("##", kHeadingMark);
  if (text.rfind("@@", 0) == 0) return marked("@@", kHiddenMark);
  std::string bytes = ToBytes(text, where, problems);
  if (!bytes.empty() && (static_cast<uint8_t>(bytes[0]) == kHeadingMark ||
                         static_cast<uint8_t>(bytes[0]) == kHiddenMark)) {
    problems.push_back({where, "a line starting with '╚' or '╔' is read as a mark: write '## ' for a heading, '@@ ' for the hidden mark"});
  }
  return bytes;
}

std::string SourceLine(const std::string& bytes) {
  if (!bytes.empty()) {
    uint8_t f = static_cast<uint8_t>(bytes[0]);
    if (f == kHeadingMark || f == kHiddenMark) {
      std::string tag = f == kHeadingMark ? "##" : "@@";
      return bytes.size() == 1 ? tag : tag + " " + host::Cp437ToUtf8(bytes.substr(1));
    }
  }
  std::string text = host::Cp437ToUtf8(bytes);
  if (text.rfind("##", 0) == 0 || text.rfind("@@", 0) == 0 || text.rfind("\\", 0) == 0 ||
      text.rfind("===", 0) == 0) {
    return "\\" + text;
  }
  return text;
}

// The source's lines, without their line ends; views into source, which
// outlives them. A byte-order mark, as some editors put at the start of
// UTF-8 files, is no text of the issue.
std::vector<std::string_view> SourceLines(const std::string& source) {
  std::vector<std::string_view> lines;
  size_t start = source.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  while (start < source.size()) {
    size_t nl = source.find('\n', start);
    if (nl == std::string::npos) nl = source.size();
    std::string_view line = std::string_view(source).substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = nl + 1;
  }
  return lines;
}

std::string_view TrimmedView(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// How a line of an article takes part in wrapping.
enum class LineRole {
  kKept,      // stays as written: a heading, a mark, '\', indented, a picture, empty
  kFlowing,   // a line of a paragraph: its words are laid out again
  kListItem,  // "- ", "* ", "1. ": wrapped on its own, under its first word
};

// The width of a list item's marker with its space ("- " 2, "12. " 4), 0
// for a line that is no list item.
size_t ListMarkerWidth(std::string_view line) {
  if (line.size() >= 2 && (line[0] == '-' || line[0] == '*') && line[1] == ' ') return 2;
  size_t digits = 0;
  while (digits < line.size() && digits < 3 && line[digits] >= '0' && line[digits] <= '9') ++digits;
  if (digits > 0 && digits + 1 < line.size() && (line[digits] == '.' || line[digits] == ')') && line[digits + 1] == ' ') {
    return digits + 2;
  }
  return 0;
}

bool HasPictureBytes(const std::string& bytes) {
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b >= 176 && b <= 223 && b != kHeadingMark && b != kHiddenMark) return true;
  }
  return false;
}

LineRole RoleOf(std::string_view source, const std::string& bytes) {
  if (source.empty() || source[0] == ' ' || source[0] == '\\' || source.rfind("##", 0) == 0 ||
      source.rfind("@@", 0) == 0 || HasPictureBytes(bytes) || TrimmedView(source).empty()) {
    return LineRole::kKept;
  }
  return ListMarkerWidth(source) > 0 ? LineRole::kListItem : LineRole::kFlowing;
}

struct Word {
  std::string bytes;
  Place where;
};

// Lays out the words of one paragraph (or list item) as lines of at most
// the width the page of each line allows, from out.size() on; a list
// item's lines after the first are indented under its first word. A word
// longer than a line stands alone (and is reported as too long).
void LayOutWords(const std::vector<Word>& words, size_t indent, int rightWidth, std::vector<Line>& out) {
  auto width = [&] {
    size_t page = out.size() / kLinesPerPage + 1;
    return static_cast<size_t>(page % 2 == 0 ? rightWidth : kMaxArticleLine);
  };
  Line line;
  bool empty = true;  // no word on line yet
  for (const Word& w : words) {
    if (!empty && line.bytes.size() + 1 + w.bytes.size() > width()) {
      out.push_back(std::move(line));
      line = Line();
      line.bytes.assign(indent, ' ');
      line.continues = true;
      line.columnShift = -1;
      empty = true;
    }
    if (empty) {
      line.where = w.where;
      empty = false;
    } else {
      line.bytes += ' ';
    }
    line.bytes += w.bytes;
  }
  if (!empty) out.push_back(std::move(line));
}

std::vector<Word> WordsOf(const Line& line) {
  std::vector<Word> words;
  size_t at = 0;
  while (at < line.bytes.size()) {
    size_t end = line.bytes.find(' ', at);
    if (end == std::string::npos) end = line.bytes.size();
    if (end > at) words.push_back({line.bytes.substr(at, end - at), line.where});
    at = end + 1;
  }
  return words;
}

std::vector<Line> WrapWithRightWidth(const std::vector<Line>& lines, const std::vector<LineRole>& roles,
                                     int rightWidth) {
  std::vector<Line> out;
  for (size_t i = 0; i < lines.size();) {
    if (roles[i] == LineRole::kKept) {
      out.push_back(lines[i++]);
      continue;
    }
    std::vector<Word> words = WordsOf(lines[i]);
    size_t indent = roles[i] == LineRole::kListItem ? ListMarkerWidth(lines[i].bytes) : 0;
    const bool item = roles[i] == LineRole::kListItem;
    ++i;
    // A paragraph runs on over the flowing lines after it; a list item is one line.
    while (!item && i < lines.size() && roles[i] == LineRole::kFlowing) {
      std::vector<Word> more = WordsOf(lines[i++]);
      words.insert(words.end(), more.begin(), more.end());
    }
    LayOutWords(words, indent, rightWidth, out);
  }
  return out;
}

// An article's lines with its paragraphs and list items wrapped to the
// page. Right-hand pages of an article that turns (three pages or more)
// take a column less (article_layout.cpp says why); wrapping to 37 there
// can only make the article longer, so the second layout turns as well.
std::vector<Line> WrapArticle(const std::vector<Line>& lines, const std::vector<LineRole>& roles) {
  std::vector<Line> wrapped = WrapWithRightWidth(lines, roles, kMaxArticleLine);
  if (wrapped.size() > static_cast<size_t>(2 * kLinesPerPage)) {
    wrapped = WrapWithRightWidth(lines, roles, kMaxArticleLine - 1);
  }
  return wrapped;
}

bool IsSettingsStart(std::string_view line) { return line == "=== issue"; }

}  // namespace

IssueSettings ParseIssueSettings(const std::string& source, const std::string& name, Problems* problems,
                                 size_t* menuLine) {
  IssueSettings settings;
  std::vector<std::string_view> lines = SourceLines(source);
  if (menuLine) *menuLine = 0;
  if (lines.empty() || !IsSettingsStart(lines[0])) return settings;
  auto report = [&](size_t i, const std::string& message) {
    if (problems) problems->push_back({Place(name, static_cast<int>(i) + 1), message});
  };
  size_t i = 1;
  for (; i < lines.size() && lines[i].rfind("===", 0) != 0; ++i) {
    std::string_view line = TrimmedView(lines[i]);
    if (line.empty() || line[0] == '#') continue;
    size_t colon = line.find(':');
    std::string key(TrimmedView(line.substr(0, colon == std::string_view::npos ? line.size() : colon)));
    std::string value(colon == std::string_view::npos ? std::string_view() : TrimmedView(line.substr(colon + 1)));
    size_t at = 0;
    bool utf8 = true;
    size_t bad = 0;
    while (utf8 && at < value.size()) {
      bad = at;
      utf8 = host::DecodeUtf8(value, at) >= 0;
    }
    if (!utf8) {
      report(i, NotUtf8(value, bad));
    } else if (key == "title") {
      settings.title = value;
    } else if (key == "description") {
      settings.description = value;
    } else if (key == "address" && (value.rfind("https://", 0) == 0 || value.rfind("http://", 0) == 0) &&
               value.find_first_of(" \"<>") == std::string::npos) {
      settings.address = value.back() == '/' ? value : value + "/";
    } else if (key == "address") {
      report(i, "write the address the page is published at, as 'address: https://example.org/issue/'");
    } else if (key == "frame" && (value == "screen" || value == "stored")) {
      settings.frame = value == "screen" ? FrameLayout::kScreen : FrameLayout::kStored;
    } else if (key == "frame") {
      report(i, "write 'frame: screen' for a frame.png drawn as the screen shows it (640x57), or 'frame: stored' for "
                "one in the file's own rows (640x56)");
    } else if (key == "paragraphs" && (value == "wrap" || value == "as typed")) {
      settings.wrap = value == "wrap";
    } else if (key == "paragraphs") {
      report(i, "write 'paragraphs: wrap' to have paragraphs laid out to the page, or 'paragraphs: as typed' to "
                "keep every line as written");
    } else {
      report(i, "unknown setting '" + key + "'; the section '=== issue' takes 'title:', 'description:', 'address:', "
                "'frame:' and 'paragraphs:'");
    }
  }
  if (i < lines.size() && lines[i] == "=== menu") {
    if (menuLine) *menuLine = i;
  } else {
    report(std::min(i, lines.size() - 1), "the section '=== issue' is followed by '=== menu'");
    if (menuLine) *menuLine = std::min(i, lines.size());
  }
  return settings;
}

IssueText ParseSource(const std::string& source, const std::string& name, Problems& problems) {
  std::vector<std::string_view> lines = SourceLines(source);
  IssueText text;
  size_t menuStart = 0;
  text.settings = ParseIssueSettings(source, name, &problems, &menuStart);
  struct Block {
    std::string label;
    Place where;
    std::vector<Line> lines;
    std::vector<LineRole> roles;
    bool unreadableLabel = false;  // not UTF-8: reported as such, not compared
  };
  std::vector<Block> blocks;
  bool inMenu = false;
  for (size_t i = menuStart; i < lines.size(); ++i) {
    Place where(name, static_cast<int>(i) + 1);
    std::string_view line = lines[i];
    if (line.rfind("===", 0) == 0) {
      if (line == "=== menu" && i == menuStart) {
        inMenu = true;
      } else if (line.rfind("=== article:", 0) == 0) {
        inMenu = false;
        std::string label(line.size() > 13 ? line.substr(13) : std::string_view());
        if (line.size() > 12 && line[12] != ' ') {
          problems.push_back({where, "write '=== article: LABEL'"});
        }
        size_t before = problems.size();
        ToBytes(label, where, problems, {}, 14);
        blocks.push_back({label, where, {}, {}, problems.size() != before});
      } else {
        problems.push_back({where, "unknown section line: the source starts with '=== menu' and each article with '=== article: LABEL' (write '\\===' for text)"});
      }
      continue;
    }
    if (i == menuStart) {
      problems.push_back({where, "the first line of the source must be '=== menu'"});
      inMenu = true;
    }
    Line body;
    body.bytes = BodyLine(line, where, problems);
    body.where = std::move(where);
    // "## " and "@@ " stand for one mark byte, "\" for none.
    body.columnShift = line.rfind("##", 0) == 0 || line.rfind("@@", 0) == 0 ? 2 : line.rfind("\\", 0) == 0 ? 1 : 0;
    if (inMenu) {
      text.menu.push_back(std::move(body));
    } else if (!blocks.empty()) {
      blocks.back().roles.push_back(text.settings.wrap ? RoleOf(line, body.bytes) : LineRole::kKept);
      blocks.back().lines.push_back(std::move(body));
    }
  }
  if (text.settings.wrap) {
    for (Block& b : blocks) b.lines = WrapArticle(b.lines, b.roles);
  }
  if (lines.empty()) problems.push_back({name + ":1", "the source is empty; it starts with '=== menu'"});
  text.menuTail = {"", Place(name, static_cast<int>(lines.size()))};

  MenuLayout m = LayOutMenu(text);
  std::vector<size_t> items = ItemLines(m, text);
  size_t matched = std::min(items.size(), blocks.size());
  for (size_t i = 0; i < matched; ++i) {
    std::string label = ItemLabel(text.menu[items[i]].bytes);
    if (blocks[i].label != label && !blocks[i].unreadableLabel) {
      problems.push_back({blocks[i].where, "this article is labelled '" + blocks[i].label + "' but the menu item in its place (" +
                                               text.menu[items[i]].where.Text() + ") is '" + label + "'"});
      break;
    }
  }
  if (items.size() > blocks.size()) {
    const Line& item = text.menu[items[blocks.size()]];
    problems.push_back({item.where, "menu item '" + ItemLabel(item.bytes) + "' has no article (the source has " +
                                        Count(blocks.size(), "article", "articles") + " for " + Count(items.size(), "item", "items") + ")"});
  } else if (blocks.size() > items.size()) {
    problems.push_back({blocks[items.size()].where, "article '" + blocks[items.size()].label + "' has no menu item (the menu has " +
                                                        Count(items.size(), "item", "items") + ")"});
  }
  int needed = ArticlesNeeded(m, text);
  text.articles.resize(needed);
  for (int n = 1; n <= needed; ++n) {
    text.articles[n - 1].placeholder = true;
    text.articles[n - 1].where = Place(name, 0, "placeholder article " + Num(n));
  }
  for (size_t i = 0; i < matched; ++i) {
    Article& article = text.articles[m.positionOfLine[items[i]] - 1];
    article.placeholder = false;
    article.where = blocks[i].where;
    article.lines = std::move(blocks[i].lines);
    if (article.lines.size() == 1 && article.lines[0].bytes.empty()) article.lines.clear();
  }
  return text;
}

bool WriteSource(const IssueText& text, std::string& source, std::string& reason) {
  MenuLayout m = LayOutMenu(text);
  if (!text.menuTail.bytes.empty()) {
    reason = "the menu's last line is not ended by a line feed";
    return false;
  }
  int needed = ArticlesNeeded(m, text);
  if (static_cast<int>(text.articles.size()) != needed) {
    reason = "the file holds " + Count(text.articles.size(), "article", "articles") + " where its menu has " +
             Count(needed, "line that takes", "lines that take") + " one";
    return false;
  }
  std::vector<size_t> items = ItemLines(m, text);
  std::vector<bool> isItem(needed + 1, false);
  for (size_t i : items) isItem[m.positionOfLine[i]] = true;
  for (int n = 1; n <= needed; ++n) {
    if (!isItem[n] && !text.articles[n - 1].lines.empty()) {
      reason = "article " + Num(n) + " belongs to a menu line that cannot be chosen, yet holds text";
      return false;
    }
  }
  source = "=== menu\n";
  for (const Line& line : text.menu) source += SourceLine(line.bytes) + "\n";
  for (size_t i : items) {
    source += "=== article: " + ItemLabel(text.menu[i].bytes) + "\n";
    for (const Line& line : text.articles[m.positionOfLine[i] - 1].lines) source += SourceLine(line.bytes) + "\n";
  }
  return true;
}

}  // namespace magtool
