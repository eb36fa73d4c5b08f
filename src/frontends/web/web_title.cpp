// The issue's name for the page's title: the first line of the contents
// menu as the program read it (its state is only read here, never changed).
#include <emscripten.h>

#include <string>

#include "content/article_file.h"

extern "C" {

// The menu's first line as printable ASCII, its marks (a heading's, a
// plain line's) and other bytes left out, spaces trimmed; "" when the line
// is empty (as it is until the program has read the article file).
EMSCRIPTEN_KEEPALIVE const char* web_issue_title() {
  static std::string title;
  const uint8_t* line = MenuTable[0][0];
  title.clear();
  for (int i = 1; i <= line[0] && i <= MenuLineChars; ++i) {
    if (line[i] >= 32 && line[i] < 127) title += static_cast<char>(line[i]);
  }
  size_t first = title.find_first_not_of(' ');
  title = first == std::string::npos ? "" : title.substr(first, title.find_last_not_of(' ') - first + 1);
  return title.c_str();
}

}  // extern "C"
