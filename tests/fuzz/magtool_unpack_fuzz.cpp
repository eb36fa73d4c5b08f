// magtool's `text unpack` of arbitrary Data.000 bytes: the file is decoded
// as the magazine's loader reads it, written as source, the source read
// back and packed again for the command's comparison, and checked.
#include <cstddef>
#include <cstdint>
#include <string>

#include "article_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace magtool;
  std::string stored(reinterpret_cast<const char*>(data), size);
  Problems fileProblems;
  IssueText text = DecodeArticleFile(stored, fileProblems);
  LayOutMenu(text);
  CheckIssueText(text);
  std::string source, reason;
  if (!WriteSource(text, source, reason)) return 0;
  Problems problems;
  IssueText again = ParseSource(source, "out.txt", problems);
  if (EncodeArticleFile(again) != stored) return 0;  // refused by the command
  CheckIssueText(again);
  return 0;
}
