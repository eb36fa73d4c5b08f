// An issue's folder: its sources, its five data files, and which of the two
// a command works from. Check, publish and preview decide alike here.
//
// The sources lie in one folder, laid out as `magtool new` writes them and
// as the bundled issue keeps them:
//
//   issue.txt            the menu and the articles        -> Data.000
//   tunes/data001.score  the start-up tune and tune F1    -> Data.001
//   tunes/data002.score  tune F2 (optional)               -> Data.002
//   tunes/data003.score  tune F3 (optional)               -> Data.003
//   frame.png            the frame picture                -> Data.004
//
// A missing data002.score or data003.score repeats tune 1 for that key.
#pragma once

#include <cstdint>
#include <string>

#include "article_text.h"
#include "platform/host/dos_file_match.h"

namespace magtool {

extern const char* const kDataFileNames[5];

struct IssueSources {
  std::string dir;
  std::string Text() const;               // issue.txt
  std::string Frame() const;              // frame.png
  std::string Score(int tune) const;      // tunes/data00N.score, tune 1 to 3
};

// The five data files of a folder, each picked as the magazine's DOS picks
// it (dos_file_match.h): regular files only, the exact spelling first, then
// the first in byte order.
struct IssueDataFiles {
  std::string dir;  // empty for files in memory
  host::DosFileMatch files[5];
  // data.001 as the program opens it for the start-up tune.
  host::DosFileMatch startUp;
  bool Any() const;
  // Where a data file of the issue is or would be: DIR/NAME, or NAME alone
  // for files in memory.
  std::string Where(const std::string& name) const;
};

IssueDataFiles FindIssueDataFiles(const std::string& dir);

// The same choice among the names of files in memory (the page's issue):
// a match's path is the chosen name itself.
IssueDataFiles MatchIssueDataFiles(const std::vector<std::string>& names);

// The most the magazine reads of each data file: the article file's 60000
// bytes, the largest module, the frame picture's 17920 bytes.
extern const uint64_t kDataFileLimits[5];

// Reads data file i of the folder, at most its limit: false with the reason
// when it is missing, is not one of the folder's own regular files, or is
// larger than its limit (the frame picture is cut there instead); size is
// the file's whole size.
bool ReadDataFile(const IssueDataFiles& files, int i, std::string& data, uint64_t& size, std::string& error);

// The sources a build reads that are there but are not the folder's own
// regular files (a link leading out of it, a FIFO, a folder), each a problem.
Problems SourcesOutsideTheFolder(const std::string& dir);

// A warning for each data file whose name several files of the folder
// answer to, naming the one that is used.
Problems AmbiguousNames(const IssueDataFiles& files);

// True when dir holds an issue's sources (its issue.txt).
bool HasIssueSources(const std::string& dir);

// What a folder is worked from: a folder with sources is always built from
// them, even when data files lie beside them (they may be stale); a folder
// without sources is taken as its data files.
enum class IssueInput { kSources, kDataFiles };
IssueInput ChooseIssueInput(const std::string& dir);

// The folder where check and preview build an issue: DIR/build.
std::string BuildFolder(const std::string& dir);

}  // namespace magtool
