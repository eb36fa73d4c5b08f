#include "frontends/position.h"

namespace frontends {
namespace {

constexpr size_t kMaxDigits = 5;

// Decimal digits only, 1..99999; false for anything else.
bool ParseNumber(std::string_view text, int& value) {
  if (text.empty() || text.size() > kMaxDigits) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1;
}

// Quotes outside text for a message: printable ASCII without markup or
// quote characters, at most 40 characters, so that nothing it holds can
// pass for markup, a quote's end or a control wherever the message is shown.
std::string Quoted(std::string_view text) {
  std::string out = "'";
  for (size_t i = 0; i < text.size() && i < 40; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    bool plain = c >= 0x20 && c < 0x7F && c != '<' && c != '>' && c != '"' && c != '\'' && c != '`' && c != '\\';
    out += plain ? static_cast<char>(c) : '?';
  }
  if (text.size() > 40) out += "...";
  return out + "'";
}

}  // namespace

bool ParsePosition(std::string_view text, Position& position, std::string& error) {
  size_t colon = text.find(':');
  Position p;
  bool ok = ParseNumber(text.substr(0, colon), p.item);
  if (ok && colon != std::string_view::npos) ok = ParseNumber(text.substr(colon + 1), p.page);
  if (!ok) {
    error = Quoted(text) + " is not a position (N or N:P, whole numbers from 1); showing the contents";
    return false;
  }
  position = p;
  return true;
}

bool ParseFragment(std::string_view fragment, Position& position, std::string& error) {
  if (fragment.empty()) {
    position = Position{};
    return true;
  }
  Position p;
  bool sawArticle = false, sawPage = false, ok = true;
  size_t at = 0;
  while (ok && at <= fragment.size()) {
    size_t end = fragment.find('&', at);
    if (end == std::string_view::npos) end = fragment.size();
    std::string_view pair = fragment.substr(at, end - at);
    size_t eq = pair.find('=');
    std::string_view key = pair.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    if (key == "article" && !sawArticle) {
      sawArticle = ok = ParseNumber(value, p.item);
    } else if (key == "page" && !sawPage) {
      sawPage = ok = ParseNumber(value, p.page);
    } else {
      ok = false;
    }
    at = end + 1;
  }
  if (!ok || !sawArticle) {
    error = "#" + Quoted(fragment).substr(1);
    error.pop_back();
    error = "the link's place " + Quoted(error) +
            " is not a position (#article=N&page=P); showing the contents";
    return false;
  }
  position = p;
  return true;
}

std::string FragmentFor(const Position& position) {
  if (position.item <= 0) return "";
  return "article=" + std::to_string(position.item) + "&page=" + std::to_string(position.page);
}

}  // namespace frontends
