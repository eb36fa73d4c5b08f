#include "frontends/headless/script.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "platform/host/machine.h"

namespace frontends {
namespace {

bool ParseInt(const std::string& s, long long low, long long high, long long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (*end != '\0' || v < low || v > high) return false;
  out = v;
  return true;
}

bool ParseLine(const std::string& line, ScriptAction& a, std::string& why) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  long long ms;
  if (words[0].find_first_not_of("0123456789") != std::string::npos ||
      !ParseInt(words[0], 0, 1000LL * 1000 * 1000, ms)) {
    why = "expected a time in milliseconds first, found '" + words[0] + "'";
    return false;
  }
  a.atTicks = static_cast<uint64_t>(ms) * host::kPitHz / 1000;
  if (words.size() < 2) {
    why = "an action must follow the time";
    return false;
  }
  const std::string& action = words[1];
  size_t args = words.size() - 2;
  if (action == "key") {
    a.kind = ScriptAction::Kind::kKey;
    if (args != 1 || !KeyByName(words[2], a.key)) {
      why = args != 1 ? "key needs one key name" : "unknown key '" + words[2] + "'";
      return false;
    }
  } else if (action == "mouse") {
    a.kind = ScriptAction::Kind::kMouse;
    long long x, y;
    if (args != 2 || !ParseInt(words[2], -32768, 32767, x) || !ParseInt(words[3], -32768, 32767, y)) {
      why = "mouse needs two whole numbers X Y";
      return false;
    }
    a.x = static_cast<int>(x);
    a.y = static_cast<int>(y);
  } else if (action == "press" || action == "release") {
    a.kind = action == "press" ? ScriptAction::Kind::kPress : ScriptAction::Kind::kRelease;
    if (args != 1 || (words[2] != "left" && words[2] != "right")) {
      why = action + " needs left or right";
      return false;
    }
    a.left = words[2] == "left";
  } else if (action == "shot") {
    a.kind = ScriptAction::Kind::kShot;
    const std::string& name = args == 1 ? words[2] : std::string();
    bool png = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
    if (args != 1 || !png || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name[0] == '.') {
      why = "shot needs a file name ending in .png, without a directory";
      return false;
    }
    a.shotName = name;
  } else if (action == "end") {
    a.kind = ScriptAction::Kind::kEnd;
    if (args != 0) {
      why = "end takes nothing after it";
      return false;
    }
  } else {
    why = "unknown action '" + action + "' (key, mouse, press, release, shot, end)";
    return false;
  }
  return true;
}

}  // namespace

bool ParseScript(const std::string& text, std::vector<ScriptAction>& actions, std::string& error) {
  actions.clear();
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank means only the white space that splits words, so that every
    // other line has a first word.
    size_t first = line.find_first_not_of(" \t\v\f\r");
    if (first == std::string::npos || line[first] == '#') continue;
    ScriptAction a;
    a.line = number;
    std::string why;
    if (!ParseLine(line, a, why)) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    }
    actions.push_back(a);
  }
  std::stable_sort(actions.begin(), actions.end(),
                   [](const ScriptAction& a, const ScriptAction& b) { return a.atTicks < b.atTicks; });
  return true;
}

}  // namespace frontends
