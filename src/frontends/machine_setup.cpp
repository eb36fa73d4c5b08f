#include "frontends/machine_setup.h"

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "issue/bundled_issue.h"
#include "platform/pc.h"

// The program's entry point. Declared weak only while the program does not
// define it yet, so that the front ends build and say so instead of failing.
void MagazineMain() __attribute__((weak));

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
  if (!MagazineMain) {
    std::fputs("diskmag: this build holds no magazine program yet (MagazineMain is missing)\n", stderr);
    return 1;
  }
  return machine.Run([] { MagazineMain(); });
}

}  // namespace frontends
