// The article file Data.000: written and read as the loader reads it.
#include <algorithm>
#include <cstdio>

#include "article_text.h"
#include "article_text_internal.h"
#include "platform/host/cp437.h"

namespace magtool {
namespace {

void AppendLines(std::string& out, const std::vector<Line>& lines) {
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\r\n";
    out += lines[i].bytes;
  }
}

}  // namespace

std::string EncodeArticleFile(const IssueText& text) {
  std::string out;
  for (const Line& line : text.menu) {
    out += line.bytes;
    out += "\r\n";
  }
  out += text.menuTail.bytes;
  out += static_cast<char>(kEndMark);
  for (const Article& article : text.articles) {
    out += static_cast<char>(kArticleMark);
    AppendLines(out, article.lines);
    out += static_cast<char>(kEndMark);
  }
  for (char& ch : out) ch = static_cast<char>(255 - static_cast<uint8_t>(ch));
  return out;
}

IssueText DecodeArticleFile(const std::string& stored, Problems& problems) {
  const std::string file = "Data.000";
  std::string b = stored;
  for (char& ch : b) ch = static_cast<char>(255 - static_cast<uint8_t>(ch));
  if (b.size() > kMaxFileSize) {
    problems.push_back({file, "the file has " + Num(b.size()) + " bytes; the magazine reads at most 60000"});
  }
  IssueText text;
  size_t end = b.find(static_cast<char>(kEndMark));
  if (end == std::string::npos) {
    problems.push_back({file, "no end of the menu (byte 127): the whole file would be read as menu"});
    end = b.size();
  }
  size_t start = 0;
  int lineNo = 1;
  for (size_t p = 0; p < end; ++p) {
    if (b[p] != '\n') continue;
    size_t length = p - start;
    if (length > 0 && b[p - 1] == '\r') --length;
    text.menu.push_back({b.substr(start, length), Place(file, 0, Cat("menu line ", Num(lineNo++)))});
    start = p + 1;
  }
  text.menuTail = {b.substr(start, end - start), Place(file, 0, "menu end")};
  if (end >= b.size()) return text;

  // The magazine's scan: the byte after the 127 always, then up to the last
  // byte but one.
  // Marks past the 500th are not indexed; one more is kept so that the
  // check can say so. (Every mark's article runs on to the next 127, so
  // keeping them all would copy a file of marks quadratically.)
  std::vector<size_t> marks;
  size_t p = end + 1;
  if (p < b.size()) {
    do {
      if (static_cast<uint8_t>(b[p]) == kArticleMark) marks.push_back(p);
      ++p;
    } while (p + 1 < b.size() && marks.size() <= static_cast<size_t>(kMaxArticles));
  }
  for (size_t k = 0; k < marks.size(); ++k) {
    Article article;
    article.where = Place(file, 0, "article " + Num(k + 1));
    size_t from = marks[k] + 1;
    size_t stop = b.find(static_cast<char>(kEndMark), from);
    if (stop == std::string::npos) {
      problems.push_back({article.where, "no end mark (byte 127): the reader runs on to the end of its buffer"});
      stop = b.size();
    }
    // The reader runs on through later marks to the 127; the text after the
    // next mark is checked once, as that mark's own article, not again for
    // every mark before it (a file of marks would be checked quadratically).
    if (k + 1 < marks.size() && marks[k + 1] < stop) stop = marks[k + 1] + 1;
    // The body is b[from, stop); its lines end at each CR, a LF right after
    // one is dropped.
    size_t lineStart = from;
    for (size_t q = from; q <= stop; ++q) {
      if (q < stop && b[q] != '\r') continue;
      article.lines.push_back({b.substr(lineStart, q - lineStart),
                               Place(file, 0, Cat(article.where.part, " line ", Num(article.lines.size() + 1)))});
      lineStart = q + 1;
      if (lineStart < stop && b[lineStart] == '\n') ++lineStart;
    }
    if (article.lines.size() == 1 && article.lines[0].bytes.empty()) article.lines.clear();
    text.articles.push_back(std::move(article));
  }
  return text;
}

}  // namespace magtool
