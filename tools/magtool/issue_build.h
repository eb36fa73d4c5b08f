// An issue's sources and the five data files made from them. The sources
// lie in one folder, laid out as `magtool new` writes them and as the
// bundled issue keeps them:
//
//   issue.txt            the menu and the articles        -> Data.000
//   tunes/data001.score  the start-up tune and tune F1    -> Data.001
//   tunes/data002.score  tune F2 (optional)               -> Data.002
//   tunes/data003.score  tune F3 (optional)               -> Data.003
//   frame.png            the frame picture                -> Data.004
//
// A missing data002.score or data003.score repeats tune 1 for that key.
#pragma once

#include <string>

namespace magtool {

extern const char* const kDataFileNames[5];

// True when dir holds an issue's sources (its issue.txt).
bool HasIssueSources(const std::string& dir);

// Builds the five data files from the sources in dir into out (which must
// exist) with the commands an author would run, which report their own
// problems on standard error. Every part is tried, so one run shows every
// problem; false when any part failed.
bool BuildIssue(const std::string& dir, const std::string& out);

// The folder where the preview builds an issue: DIR/build.
std::string BuildFolder(const std::string& dir);

}  // namespace magtool
