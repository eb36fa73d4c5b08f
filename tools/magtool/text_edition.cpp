#include "text_edition.h"

#include "issue/issue_folder.h"
#include "issue/share.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "article_text_internal.h"
#include "commands.h"
#include "file_io.h"
#include "issue/build.h"
#include "platform/host/host_files.h"
#include "platform/host/cp437.h"

namespace magtool {
namespace {

namespace fs = std::filesystem;

// Characters of block pictures and frames: shades, box lines and blocks.
bool IsPictureByte(uint8_t c) { return c >= 176 && c <= 223; }

// Code page 437 bytes as HTML text: every character converted, the five
// with a meaning in markup escaped.
std::string Text(const std::string& bytes) { return EscapeHtml(host::Cp437ToUtf8(bytes)); }

// A line without its marker byte (heading or invisible first character).
std::string Visible(const std::string& bytes) {
  if (!bytes.empty()) {
    uint8_t first = static_cast<uint8_t>(bytes[0]);
    if (first == kHeadingMark || first == kHiddenMark) return bytes.substr(1);
  }
  return bytes;
}

bool IsHeading(const std::string& bytes) { return !bytes.empty() && static_cast<uint8_t>(bytes[0]) == kHeadingMark; }

std::string Trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// Laid out with spaces (a table, a signature): its lines keep their places.
bool IsLaidOut(const std::string& line) {
  return line.rfind("  ", 0) == 0 || line.find("   ") != std::string::npos;
}

// The line of an article that names it: its first line with text, when
// that is a heading; article.lines.size() when there is none.
size_t TitleLine(const Article& article) {
  for (size_t i = 0; i < article.lines.size(); ++i) {
    if (Trimmed(Visible(article.lines[i].bytes)).empty()) continue;
    return IsHeading(article.lines[i].bytes) ? i : article.lines.size();
  }
  return article.lines.size();
}

// The width of a list item's marker with its space ("- " 2, "12. " 4),
// 0 for a line that is no list item; numbered: "1." or "1)".
size_t ListMarker(const std::string& line, bool* numbered = nullptr) {
  if (numbered) *numbered = false;
  if (line.size() >= 2 && (line[0] == '-' || line[0] == '*') && line[1] == ' ') return 2;
  size_t digits = 0;
  while (digits < line.size() && digits < 3 && line[digits] >= '0' && line[digits] <= '9') ++digits;
  if (digits > 0 && digits + 1 < line.size() && (line[digits] == '.' || line[digits] == ')') && line[digits + 1] == ' ') {
    if (numbered) *numbered = true;
    return digits + 2;
  }
  return 0;
}

// One article's lines in reading order from skipLine on: headings,
// paragraphs, lists, and preformatted blocks. A wrapped source says where
// its paragraphs run on (Line::continues); lines as typed are joined into
// paragraphs up to an empty line, a list item or a line laid out with
// spaces. A list item's own lines (indented under its first word, or
// marked as running on) stay in the item.
void WriteArticleBody(const Article& article, size_t skipLine, bool wrapped, std::string& html) {
  enum class Kind { kParagraph, kItem, kLaidOut };
  struct Unit {
    Kind kind;
    bool numbered = false;
    size_t marker = 0;
    std::vector<std::string> lines;
  };
  std::vector<Unit> units;
  std::string list;  // "ul" or "ol" while a list is open
  auto closeList = [&] {
    if (!list.empty()) html += "</" + list + ">\n";
    list.clear();
  };
  auto flush = [&] {
    for (const Unit& u : units) {
      if (u.kind == Kind::kItem) {
        std::string want = u.numbered ? "ol" : "ul";
        if (list != want) closeList(), html += "<" + want + ">\n", list = want;
        html += "<li>";
        for (size_t i = 0; i < u.lines.size(); ++i) {
          html += (i ? " " : "") + Text(Trimmed(i ? u.lines[i] : u.lines[i].substr(u.marker)));
        }
        html += "</li>\n";
        continue;
      }
      closeList();
      if (u.kind == Kind::kLaidOut) {
        html += "<pre>";
        for (size_t i = 0; i < u.lines.size(); ++i) html += (i ? "\n" : "") + Text(u.lines[i]);
        html += "</pre>\n";
      } else {
        html += "<p>";
        for (size_t i = 0; i < u.lines.size(); ++i) html += (i ? " " : "") + Text(Trimmed(u.lines[i]));
        html += "</p>\n";
      }
    }
    closeList();
    units.clear();
  };
  auto add = [&](const Line& line, const std::string& visible) {
    bool numbered = false;
    const size_t marker = ListMarker(visible, &numbered);
    Unit* last = units.empty() ? nullptr : &units.back();
    if (marker > 0) {
      units.push_back({Kind::kItem, numbered, marker, {visible}});
    } else if (last && line.continues) {
      last->lines.push_back(visible);
    } else if (last && last->kind == Kind::kItem && !wrapped &&
               visible.find_first_not_of(' ') == last->marker) {
      last->lines.push_back(visible);  // typed under the item's first word
    } else if (IsLaidOut(visible)) {
      if (last && last->kind == Kind::kLaidOut) {
        last->lines.push_back(visible);
      } else if (last && last->kind == Kind::kParagraph && !wrapped) {
        last->kind = Kind::kLaidOut;  // a table's lines keep their places, its first among them
        last->lines.push_back(visible);
      } else {
        units.push_back({Kind::kLaidOut, false, 0, {visible}});
      }
    } else if (last && !wrapped && (last->kind == Kind::kParagraph || last->kind == Kind::kLaidOut)) {
      last->lines.push_back(visible);
    } else {
      units.push_back({Kind::kParagraph, false, 0, {visible}});
    }
  };
  std::vector<std::string> picture;
  auto flushPicture = [&] {
    if (picture.empty()) return;
    html += "<pre class=\"picture\" role=\"img\">";
    for (size_t i = 0; i < picture.size(); ++i) html += (i ? "\n" : "") + Text(picture[i]);
    html += "</pre>\n";
    picture.clear();
  };
  for (size_t i = skipLine; i < article.lines.size(); ++i) {
    const Line& line = article.lines[i];
    std::string visible = Visible(line.bytes);
    bool isPicture = false;
    for (char c : visible) isPicture = isPicture || IsPictureByte(static_cast<uint8_t>(c));
    if (isPicture) {
      flush();
      picture.push_back(visible);
      continue;
    }
    flushPicture();
    if (IsHeading(line.bytes)) {
      flush();
      html += "<h3>" + Text(Trimmed(visible)) + "</h3>\n";
    } else if (Trimmed(visible).empty()) {
      flush();
    } else {
      add(line, visible);
    }
  }
  flush();
  flushPicture();
}

}  // namespace

// The edition's only style, and its policy: no scripts, nothing fetched
// but its icon beside it, no style but this one, allowed by its SHA-256 (which must follow any
// change to kStyle: `printf %s "$STYLE" | openssl dgst -sha256 -binary |
// base64`). Framing is the server's to refuse (frame-ancestors is a
// header's only). A block picture is at most 40 characters wide: its
// letters shrink with a narrow window, so that it fits without a scroll
// bar (its blocks reach past their line box, which would give a scrolling
// box one).
const char kStyle[] =
    "\nbody { max-width: 42em; margin: 0 auto; padding: 1em; font: 1rem/1.5 sans-serif; }\n"
    "pre { font-family: monospace; line-height: 1.2; overflow-x: auto; }\n"
    "pre.picture { line-height: 1; overflow: visible; font-size: min(1rem, 3.6vw); }\n";
const char kPolicy[] =
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'sha256-dmKv6klU1WP+nuYsM8PGNm+cw+SWVv4dZprXf1kxFMs='; img-src 'self'; "
    "base-uri 'none'; form-action 'none'\">\n";

std::string TextEditionHtml(const IssueText& text) {
  const MenuLayout menu = LayOutMenu(text);
  const int items = std::min<int>(static_cast<int>(text.articles.size()), kMenuPages * kLinesPerPage);
  auto label = [&](int n) { return n <= static_cast<int>(menu.table.size()) ? Visible(menu.table[n - 1]) : ""; };
  // Items the reader can open: a line of the menu the bar stops on, with an
  // article that has text (the menu's end mark and the empty lines after it
  // are no items, nor is a line whose article is empty).
  auto hasText = [&](const Article& a) {
    for (const Line& l : a.lines)
      if (!Trimmed(Visible(l.bytes)).empty()) return true;
    return false;
  };
  auto isItem = [&](int n) {
    return n >= 1 && n <= items && n < menu.tailPosition && !text.articles[n - 1].placeholder && menu.Selectable(n) &&
           !Trimmed(label(n)).empty() && hasText(text.articles[n - 1]);
  };
  const ShareText share = ShareTextOf(text);
  const std::string title = EscapeHtml(share.title);

  std::string html =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n" + std::string(kPolicy) + "<title>" +
      title + " (text edition)</title>\n<meta name=\"description\" content=\"" + EscapeHtml(share.description) +
      "\">\n<link rel=\"icon\" href=\"favicon.png\">\n" +
      "<style>" + kStyle + "</style>\n</head>\n<body>\n"
      "<header>\n<h1>" + title + "</h1>\n"
      "<p>The whole issue as text. <a href=\"index.html\">Open the magazine</a></p>\n</header>\n"
      "<nav aria-label=\"Contents\">\n<h2>Contents</h2>\n";
  // The contents in the menu's order: its headings and its items.
  bool listOpen = false;
  for (int n = 1; n <= static_cast<int>(menu.table.size()) && n <= kMenuPages * kLinesPerPage; ++n) {
    const std::string& line = menu.table[n - 1];
    if (IsHeading(line)) {
      if (listOpen) html += "</ul>\n";
      listOpen = false;
      html += "<h3>" + Text(Trimmed(Visible(line))) + "</h3>\n";
    } else if (isItem(n)) {
      if (!listOpen) html += "<ul>\n";
      listOpen = true;
      html += "<li><a href=\"#article-" + std::to_string(n) + "\">" + Text(Trimmed(label(n))) + "</a></li>\n";
    }
  }
  if (listOpen) html += "</ul>\n";
  html += "</nav>\n<main>\n";
  for (int n = 1; n <= items; ++n) {
    if (!isItem(n)) continue;
    std::string id = std::to_string(n);
    // The article's own heading names it; without one, its menu line does.
    const Article& article = text.articles[n - 1];
    size_t titleLine = TitleLine(article);
    std::string heading = titleLine < article.lines.size() ? Visible(article.lines[titleLine].bytes) : label(n);
    html += "<article id=\"article-" + id + "\">\n<h2>" + Text(Trimmed(heading)) + "</h2>\n";
    html += "<p><a href=\"index.html#article=" + id + "&amp;page=1\">Open in the magazine</a></p>\n";
    WriteArticleBody(article, titleLine < article.lines.size() ? titleLine + 1 : 0, text.settings.wrap, html);
    html += "</article>\n";
  }
  html += "</main>\n</body>\n</html>\n";
  return html;
}

bool WriteTextEdition(const std::string& issue, const std::string& out, std::string& error) {
  std::string path = issue;
  bool source = false;
  std::error_code ec;
  if (fs::is_directory(issue, ec)) {
    // The folder as check and publish read it: its sources when it has
    // them, else its Data.000 as the magazine picks it.
    if (ChooseIssueInput(issue) == IssueInput::kSources) {
      path = IssueSources{issue}.Text();
      source = true;
      if (host::KindInFolder(issue, "issue.txt") != host::FolderEntry::kRegular) {
        error = path + ": a link leading out of the folder; an issue is made of its folder's own files";
        return false;
      }
    } else {
      path = host::MatchDosFile(issue, kDataFileNames[0]).path;
    }
    if (path.empty()) {
      error = issue + ": no Data.000 and no issue.txt in this folder";
      return false;
    }
  }
  std::string data;
  if (!ReadWholeFile(path, data, error, source ? kLargestSourceFile : kMaxFileSize)) return false;
  // Refused as text pack and check refuse it: no edition of an issue the
  // magazine would not show.
  Problems problems;
  IssueText text = source ? ParseSource(data, path, problems) : DecodeArticleFile(data, problems);
  Problems more = PackingProblems(text);
  problems.insert(problems.end(), more.begin(), more.end());
  if (source) SortBySourceLine(problems);
  if (HasErrors(problems)) {
    // Every problem, as text pack names it; an article file under its path.
    for (Problem& p : problems) {
      if (!source) p.where.file = path;
    }
    PrintProblems(problems);
    const long errors = std::count_if(problems.begin(), problems.end(), [](const Problem& p) { return !p.warning; });
    error = Count(errors, "problem", "problems") + "; " + out + " not written";
    return false;
  }
  return WriteWholeFile(out, TextEditionHtml(text), error);
}

int RunTextHtml(Args args) {
  if (args.size() != 2 || args[0].empty() || args[1].empty()) {
    std::fprintf(stderr, "usage: magtool text html ISSUE OUT.html\n");
    return 2;
  }
  std::string error;
  if (!WriteTextEdition(args[0], args[1], error)) {
    std::fprintf(stderr, "magtool text html: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace magtool
