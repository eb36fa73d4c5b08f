// The check of an issue's five data files as the magazine would load them.
// Every problem is returned, none is printed.
#pragma once

#include <string>
#include <vector>

#include "article_text.h"
#include "issue/build.h"
#include "issue/issue_folder.h"
#include "platform/host/machine.h"

namespace magtool {

struct CheckResult {
  IssueDataFiles files;  // what was checked
  Problems problems;     // in the order the files are read
  // What the magazine reads of each file, read once: publish ships exactly
  // these bytes, whatever the folder holds by then.
  std::string bytes[5];
  bool Passed() const { return !HasErrors(problems); }
  size_t ErrorCount() const;
};

// Checks the data files of dir. builtFromSources: they were packed from
// sources just now, so the article file's problems were already reported
// with the source's line numbers and are not repeated.
CheckResult CheckDataFiles(const std::string& dir, bool builtFromSources);

// The same check on an issue's files in memory (the page has no file
// system), picked by name as the emulated DOS picks them and read to the
// same limits as a folder's; problems name the files by their own names.
CheckResult CheckDataFiles(const std::vector<host::HostFile>& files);

// A folder checked as `magtool check` checks it: a folder of sources is
// first built into DIR/build (issue_folder.h), and what it builds is checked.
struct IssueCheck {
  int folderError = 0;           // errno when dir cannot be read; nothing else was done
  bool fromSources = false;      // built from its sources into checkedDir
  bool unusedDataFiles = false;  // data files lie beside the sources
  std::string buildFolderError;  // DIR/build could not be made; nothing was built
  BuildResult build;
  bool Built() const { return buildFolderError.empty() && build.Built(); }
  std::string checkedDir;        // dir, or DIR/build
  CheckResult check;             // when dir's data files were there to check, or the sources built
};

IssueCheck CheckIssue(const std::string& dir);

// The problems of one module (a tune file), what: how the magazine uses it.
// Returns how many of its bytes the magazine reads (its header, patterns
// and samples), or 0 when it does not load and play it whole.
size_t CheckModule(const std::string& file, const std::string& what, const std::string& bytes, Problems& problems);

}  // namespace magtool
