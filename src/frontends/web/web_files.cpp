// What the page asks of the emulated DOS's file rules, so that "Open
// issue…" takes from a picked folder the very files the magazine would open.
#include <emscripten.h>

#include <string>
#include <vector>

#include "platform/host/dos_file_match.h"

extern "C" {

// Which of `names` (one folder's file names, separated by '\n') the
// emulated DOS opens for `wanted`: its index, -1 when none matches.
EMSCRIPTEN_KEEPALIVE int web_match_dos_file(const char* names, const char* wanted) {
  std::vector<std::string> list;
  std::string all = names;
  size_t at = 0;
  while (at <= all.size() && !all.empty()) {
    size_t end = all.find('\n', at);
    if (end == std::string::npos) end = all.size();
    list.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return host::ChooseDosFile(list, wanted);
}

}  // extern "C"
