// Words that more than one stage of the score compiler reads.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "score_stages.h"

namespace magtool::score {

bool IsName(const std::string& s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

bool ParseInt(const std::string& s, long& value) {
  if (s.empty()) return false;
  size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
  if (i == s.size()) return false;
  for (size_t j = i; j < s.size(); ++j) {
    if (!std::isdigit(static_cast<unsigned char>(s[j]))) return false;
  }
  // A number too large for a long is no number the score can mean.
  errno = 0;
  value = std::strtol(s.c_str(), nullptr, 10);
  return errno != ERANGE;
}

int InstrumentNumber(const ScoreDefinition& score, const std::string& name) {
  for (size_t i = 0; i < score.instruments.size(); ++i) {
    if (score.instruments[i].name == name) return static_cast<int>(i + 1);
  }
  return 0;
}

}  // namespace magtool::score
