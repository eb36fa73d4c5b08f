// Which host file a DOS file name means in a folder. DOS matches names
// without regard to case, but a Linux folder can hold several spellings of
// one name (Data.000 beside DATA.000). The emulated DOS, the front ends and
// magtool all decide with this one rule, so the file an author checks is the
// file that is published and the file the magazine loads:
//   - only the folder's own regular files count: a folder, a FIFO, a device
//     or a link leading out of the folder named Data.000 is not one (it is
//     named in `refused`, and DOS answers access denied for it);
//   - the exact spelling wins;
//   - otherwise the first spelling in byte order ("DATA.000" before "data.000"),
//     so the choice never depends on the order the folder lists its entries.
#pragma once

#include <string>
#include <vector>

#include "platform/host/host_files.h"

namespace host {

struct DosFileMatch {
  std::string path;                    // folder + "/" + the chosen name; "" when nothing matches
  std::string name;                    // the chosen spelling
  std::string target;                  // the file itself (a link in the folder resolved); open this one
  std::vector<std::string> passedOver;  // the other spellings that match, in byte order
  // When no file matches: the first name in byte order that matches but is
  // not one of the folder's own files, and what it is.
  std::string refused;
  FolderEntry refusedKind = FolderEntry::kMissing;

  bool found() const { return !path.empty(); }
  bool ambiguous() const { return !passedOver.empty(); }
};

DosFileMatch MatchDosFile(const std::string& folder, const std::string& name);

// The rule itself, on the names of a folder's regular files: the index in
// `names` of the spelling chosen for `name`, -1 when none matches.
int ChooseDosFile(const std::vector<std::string>& names, const std::string& name);

// True when a and b are one DOS name (letters compared without case).
bool SameDosName(const std::string& a, const std::string& b);

}  // namespace host
