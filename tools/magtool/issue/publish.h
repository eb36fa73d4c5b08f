// Publishing an issue: its five data files beside the DOS executable, and
// the web page with the issue as its default. A publication is written into
// a fresh folder beside OUT and renamed to OUT at the end, so a failure
// leaves nothing behind: not the folder, and not the parent folders made
// for it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "issue/build.h"
#include "issue/check.h"
#include "issue/issue_folder.h"

namespace magtool {

extern const char kDosExecutable[];

// The parts that come with magtool; an empty path: not installed.
struct PublishParts {
  std::filesystem::path dosExecutable;  // .../dos/DISKMAG.EXE
  std::filesystem::path webPage;        // the folder holding index.html
};

// The parts of the magtool whose executable lies in ownFolder: the
// installed layout (PREFIX/share/diskmag/ for PREFIX/bin) first, then a
// build folder's (dos/ and web/ beside magtool).
PublishParts FindPublishParts(const std::filesystem::path& ownFolder);

struct Publication {
  std::filesystem::path out;    // where it ends up
  std::filesystem::path stage;  // the fresh folder beside out
  std::vector<std::filesystem::path> madeFolders;  // out's parents made for it, outermost first
};

// Makes out's missing parents and the stage folder; false with error.
bool StartPublication(const std::filesystem::path& out, Publication& publication, std::string& error);
// Writes the parts that are installed into the stage, the issue's files
// named as the build names them (DOS matches names without regard to case).
bool WritePublication(const PublishParts& parts, const CheckResult& issue, const Publication& publication,
                      std::string& error);
// Renames the stage to out (an empty folder out is replaced; a link in its
// place is not).
bool FinishPublication(const Publication& publication, std::string& error);
// Removes the stage and every parent folder made for it that is still empty.
void AbandonPublication(const Publication& publication);

bool IsEmptyFolder(const std::filesystem::path& p);

// Why a publication was not written.
enum class PublishFailure {
  kNone,
  kNoIssueFolder,  // dir is not a folder
  kOutNotEmpty,    // out exists and is not an empty folder
  kOutIsLink,      // out is a link (to a folder or anything else)
  kNoParts,        // neither the DOS executable nor the web page is installed
  kCannotStart,    // out's parents or the stage folder cannot be made (error)
  kDoesNotBuild,   // the sources have errors (build)
  kFailsCheck,     // the data files fail the check (check)
  kCannotWrite,    // a part cannot be written (error)
  kCannotFinish,   // the stage cannot become out (error)
};

// The whole publication, as `magtool publish` runs it: a folder of sources is
// built into the stage first; what is checked is what is shipped; when
// anything fails, nothing is left behind.
struct PublishResult {
  PublishFailure failure = PublishFailure::kNone;
  std::string error;             // what the system said, for the failures that name it
  PublishParts parts;            // those installed, written when nothing failed
  bool fromSources = false;
  bool unusedDataFiles = false;  // data files lie beside the sources
  std::string builtDir;          // the folder inside the stage the sources were built in
  BuildResult build;
  std::string shareWarning;      // why the page has no picture for link previews, "" when it has
  bool checked = false;
  std::string checkedDir;
  CheckResult check;
};

// dir and out absolute; ownFolder: where the running magtool lies.
PublishResult PublishIssue(const std::filesystem::path& dir, const std::filesystem::path& out,
                           const std::filesystem::path& ownFolder);

}  // namespace magtool
