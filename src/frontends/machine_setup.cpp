#include "frontends/machine_setup.h"

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "issue/bundled_issue.h"
#include "platform/pc.h"

namespace frontends {

bool MakeMachineConfig(const FrontEndOptions& options, host::MachineConfig& config, std::string& error) {
  if (!options.issueDir.empty()) {
    DIR* dir = opendir(options.issueDir.c_str());
    if (!dir) {
      error = "cannot read the issue directory '" + options.issueDir + "': " + std::strerror(errno);
      return false;
    }
    closedir(dir);
    config.directory = options.issueDir;
  } else {
    for (size_t i = 0; i < kBundledIssueCount; ++i) {
      const BundledFile& f = kBundledIssue[i];
      // The bundled issue is read-only, like a copy on a CD.
      config.files.push_back({f.name, std::vector<uint8_t>(f.data, f.data + f.size), true});
    }
  }
  config.mousePresent = !options.noMouse;
  config.gusPresent = !options.noGus;
  return true;
}

int RunMagazine(host::Machine& machine) {
  return machine.Run([] { MagazineMain(); });
}

}  // namespace frontends
