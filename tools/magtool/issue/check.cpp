#include "issue/check.h"

#include <dirent.h>

#include <cerrno>

#include "file_io.h"

namespace magtool {

IssueCheck CheckIssue(const std::string& dir) {
  IssueCheck result;
  result.checkedDir = dir;
  if (DIR* d = opendir(dir.c_str())) {
    closedir(d);
  } else {
    result.folderError = errno;
    return result;
  }
  if (ChooseIssueInput(dir) == IssueInput::kSources) {
    // A folder of sources: check what they build.
    result.fromSources = true;
    result.checkedDir = BuildFolder(dir);
    std::string error;
    if (!MakeOutputFolder(result.checkedDir, error)) {
      result.buildFolderError = error;
      return result;
    }
    result.build = BuildIssue(dir, result.checkedDir);
    if (!result.build.Built()) return result;
    result.unusedDataFiles = FindIssueDataFiles(dir).Any();
  }
  result.check = CheckDataFiles(result.checkedDir, result.fromSources);
  return result;
}

}  // namespace magtool
