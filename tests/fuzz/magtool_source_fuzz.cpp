// magtool's reader of article sources (`magtool text pack`): the input is an
// author's UTF-8 source. It is parsed, checked, laid out as the magazine's
// menu and encoded; a source that packs without problems must decode back
// to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "article_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace magtool;
  std::string source(reinterpret_cast<const char*>(data), size);
  Problems problems;
  IssueText text = ParseSource(source, "issue.txt", problems);
  Problems more = CheckIssueText(text);
  MenuLayout layout = LayOutMenu(text);
  for (size_t n = 1; n <= layout.table.size() + 1; ++n) {
    layout.Selectable(static_cast<int>(n));
    layout.FirstChar(static_cast<int>(n));
  }
  std::string stored = EncodeArticleFile(text);
  if (problems.empty() && more.empty()) {
    Problems fileProblems;
    IssueText again = DecodeArticleFile(stored, fileProblems);
    if (EncodeArticleFile(again) != stored) __builtin_trap();
  }
  return 0;
}
