// Reading a score's text: lines, then words. A line is cut into words at
// spaces; a double-quoted text is one word (quotes kept); a word that
// begins with '#' starts a comment (inside a word, as in C#2, it is a sharp).
#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>

#include "score_stages.h"

namespace magtool::score {
namespace {

// Adds line's words to words (cleared first).
void Words(std::string_view line, std::vector<std::string>& words, std::string& error) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '#') {
      break;
    } else if (c == '"') {
      const size_t end = line.find('"', i + 1);
      if (end == std::string_view::npos) {
        error = "text in quotes has no closing quote";
        return;
      }
      words.emplace_back(line.substr(i, end - i + 1));
      i = end + 1;
    } else {
      size_t end = i;
      while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
      words.emplace_back(line.substr(i, end - i));
      i = end;
    }
  }
}

}  // namespace

std::vector<ScoreLine> ReadScoreLines(const std::string& text, std::vector<ScoreError>& errors) {
  // A byte-order mark, as some editors put at the start of UTF-8 files,
  // is no part of the score.
  std::string_view rest(text);
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
  std::vector<ScoreLine> lines;
  lines.reserve(static_cast<size_t>(std::count(rest.begin(), rest.end(), '\n')) + 1);
  std::vector<std::string> words;  // one line's, reused; each line keeps an exact copy
  int lineNo = 0;
  // Lines end at '\n' (a last line may lack it); a '\r' before it is dropped.
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    std::string_view raw = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    ++lineNo;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string wordError;
    Words(raw, words, wordError);
    if (!wordError.empty()) {
      errors.push_back({lineNo, wordError});
      continue;
    }
    if (!words.empty()) {
      lines.push_back({lineNo, std::vector<std::string>(std::make_move_iterator(words.begin()),
                                                        std::make_move_iterator(words.end()))});
    }
  }
  return lines;
}

}  // namespace magtool::score
