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
  size_t column = 1;
  for (size_t i = 0; i < at; ++i) column += (static_cast<uint8_t>(text[i]) & 0xC0) != 0x80 ? 1 : 0;
  return "byte " + std::string(hex) + " (" + Num(b) + ") at character " + Num(column) + " is not UTF-8" +
         (latin1.empty() ? "" : " (in Latin-1 it is '" + latin1 + "')") +
         ": the file seems to be saved in another encoding; save it as UTF-8";
}

// A source line's text (after any markup) in code page 437, after what
// bytes holds already.
std::string ToBytes(std::string_view text, const Place& where, Problems& problems, std::string bytes = {}) {
  bytes.reserve(bytes.size() + text.size());
  size_t pos = 0;
  bool badByteSeen = false;
  while (pos < text.size()) {
    // Printable ASCII is itself in code page 437: a run of it is copied
    // in one go.
    size_t run = pos;
    while (run < text.size() && text[run] >= 0x20 && text[run] < 0x7F) ++run;
    if (run > pos) {
      bytes.append(text.data() + pos, run - pos);
      pos = run;
      continue;
    }
    size_t at = pos;
    long c = host::DecodeUtf8(text, pos);
    if (c < 0) {
      // Once a line: a file in another encoding has such bytes everywhere.
      if (!badByteSeen) problems.push_back({where, NotUtf8(text, at)});
      badByteSeen = true;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      problems.push_back({where, Cat("control character ", Hex(c), " (write code page 437 characters as they look, e.g. '♫')")});
      continue;
    }
    int b = host::UnicodeToCp437(static_cast<char32_t>(c));
    if (b < 0) {
      std::string shown;
      host::AppendUtf8(shown, static_cast<char32_t>(c));
      problems.push_back({where, Cat("character '", shown, "' (", Hex(c), ") is not in the magazine's font (code page 437)")});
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
    return ToBytes(rest, where, problems, std::string(1, static_cast<char>(mark)));
  };
  if (text.rfind("\\", 0) == 0) return ToBytes(text.substr(1), where, problems);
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

}  // namespace

IssueText ParseSource(const std::string& source, const std::string& name, Problems& problems) {
  // Views into source, which outlives them.
  std::vector<std::string_view> lines;
  // A byte-order mark, as some editors put at the start of UTF-8 files, is
  // no text of the issue.
  size_t start = source.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
  while (start < source.size()) {
    size_t nl = source.find('\n', start);
    if (nl == std::string::npos) nl = source.size();
    std::string_view line = std::string_view(source).substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = nl + 1;
  }
  IssueText text;
  struct Block {
    std::string label;
    Place where;
    std::vector<Line> lines;
    bool unreadableLabel = false;  // not UTF-8: reported as such, not compared
  };
  std::vector<Block> blocks;
  bool inMenu = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    Place where(name, static_cast<int>(i) + 1);
    std::string_view line = lines[i];
    if (line.rfind("===", 0) == 0) {
      if (line == "=== menu" && i == 0) {
        inMenu = true;
      } else if (line.rfind("=== article:", 0) == 0) {
        inMenu = false;
        std::string label(line.size() > 13 ? line.substr(13) : std::string_view());
        if (line.size() > 12 && line[12] != ' ') {
          problems.push_back({where, "write '=== article: LABEL'"});
        }
        size_t before = problems.size();
        ToBytes(label, where, problems);
        blocks.push_back({label, where, {}, problems.size() != before});
      } else {
        problems.push_back({where, "unknown section line: the source starts with '=== menu' and each article with '=== article: LABEL' (write '\\===' for text)"});
      }
      continue;
    }
    if (i == 0) {
      problems.push_back({where, "the first line of the source must be '=== menu'"});
      inMenu = true;
    }
    Line body;
    body.bytes = BodyLine(line, where, problems);
    body.where = std::move(where);
    if (inMenu) {
      text.menu.push_back(std::move(body));
    } else if (!blocks.empty()) {
      blocks.back().lines.push_back(std::move(body));
    }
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
                                        Num(blocks.size()) + " articles for " + Num(items.size()) + " items)"});
  } else if (blocks.size() > items.size()) {
    problems.push_back({blocks[items.size()].where, "article '" + blocks[items.size()].label + "' has no menu item (the menu has " +
                                                        Num(items.size()) + " items)"});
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
    reason = "the file holds " + Num(text.articles.size()) + " articles where its menu has " + Num(needed) + " lines that take one";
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
