#include "platform/host/dos_file_match.h"

#include <dirent.h>

#include <algorithm>

namespace host {

bool SameDosName(const std::string& a, const std::string& b) {
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

int ChooseDosFile(const std::vector<std::string>& names, const std::string& name) {
  int chosen = -1;
  for (int i = 0; i < static_cast<int>(names.size()); ++i) {
    if (!SameDosName(names[i], name)) continue;
    if (names[i] == name) return i;
    if (chosen < 0 || names[i] < names[chosen]) chosen = i;
  }
  return chosen;
}

DosFileMatch MatchDosFile(const std::string& folder, const std::string& name) {
  DosFileMatch match;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return match;
  std::vector<std::string> candidates, refused;
  while (dirent* entry = readdir(dir)) {
    std::string candidate = entry->d_name;
    if (!SameDosName(candidate, name)) continue;
    // A link to a regular file of the folder counts as that file.
    FolderEntry kind = KindInFolder(folder, candidate);
    if (kind == FolderEntry::kRegular) {
      candidates.push_back(candidate);
    } else if (kind != FolderEntry::kMissing) {
      refused.push_back(candidate);
    }
  }
  closedir(dir);
  if (candidates.empty()) {
    if (!refused.empty()) {
      match.refused = *std::min_element(refused.begin(), refused.end());
      match.refusedKind = KindInFolder(folder, match.refused);
    }
    return match;
  }
  int chosen = ChooseDosFile(candidates, name);
  match.name = candidates[chosen];
  match.path = folder + "/" + match.name;
  if (KindInFolder(folder, match.name, &match.target) != FolderEntry::kRegular) match.target = match.path;
  candidates.erase(candidates.begin() + chosen);
  std::sort(candidates.begin(), candidates.end());
  match.passedOver = std::move(candidates);
  return match;
}

}  // namespace host
