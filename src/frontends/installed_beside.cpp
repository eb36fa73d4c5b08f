/*
 * Finds companion files from the running executable's own location, so the working directory plays
 * no part.
 */
#include "frontends/installed_beside.h"

#include <unistd.h>

#include <climits>

namespace frontends {

std::string InstalledBeside(const std::string& name) {
  char self[PATH_MAX];
  // readlink adds no terminator; one byte stays free for it.
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return name;
  self[length] = 0;
  std::string dir(self);
  dir.erase(dir.rfind('/') + 1);
  std::string beside = dir + name;
  if (access(beside.c_str(), F_OK) == 0) return beside;
  return dir + "../libexec/diskmag/" + name;
}

}  // namespace frontends
