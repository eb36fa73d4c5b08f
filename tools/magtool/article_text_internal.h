// Helpers shared by the parts of the article text (layout and checks,
// the Data.000 file, the author's source).
#pragma once

#include <string>
#include <string_view>

namespace magtool {

inline std::string Num(long n) { return std::to_string(n); }

// "1 line", "2 lines": a count with its noun.
inline std::string Count(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The parts joined in one allocation: a message is built for every problem,
// and a damaged file can have thousands.
template <typename... Parts>
std::string Cat(const Parts&... parts) {
  std::string out;
  out.reserve((std::string_view(parts).size() + ...));
  (out.append(std::string_view(parts)), ...);
  return out;
}

}  // namespace magtool
