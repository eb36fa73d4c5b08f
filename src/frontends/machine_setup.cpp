#include "frontends/machine_setup.h"

#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "frontends/issue_check.h"
#include "issue/bundled_issue.h"
#include "shell/dos_services.h"
#include "platform/host/dos_file_match.h"
#include "platform/pc.h"

namespace frontends {

std::vector<std::string> MissingIssueFiles(const std::string& dir) {
  // The program's own error number for a data file it cannot open.
  const std::string stops = "the magazine stops with run-time error " + std::to_string(ErrorFileNotFound);
  const std::string kFiles[][2] = {
      {"Data.000", "the article file; " + stops},
      {"Data.001", "the start-up tune and tune F1; no music plays"},
      {"Data.002", "tune F2; F2 plays nothing"},
      {"Data.003", "tune F3; F3 plays nothing"},
      {"Data.004", "the frame picture; " + stops},
  };
  std::vector<std::string> missing;
  for (const auto& file : kFiles) {
    if (!host::MatchDosFile(dir, file[0]).found()) missing.push_back("'" + dir + "' has no " + file[0] + " (" + file[1] + ")");
  }
  return missing;
}

bool MakeMachineConfig(const FrontEndOptions& options, host::MachineConfig& config, std::string& error,
                       std::vector<std::string>* problems) {
  if (!options.issueDir.empty()) {
    DIR* dir = opendir(options.issueDir.c_str());
    if (!dir) {
      error = "cannot read the issue directory '" + options.issueDir + "': " + std::strerror(errno);
      return false;
    }
    closedir(dir);
    std::vector<std::string> lines = MissingIssueFiles(options.issueDir);
    std::vector<std::string> damaged = DamagedIssueFiles(options.issueDir);
    lines.insert(lines.end(), damaged.begin(), damaged.end());
    for (const std::string& line : lines) std::fprintf(stderr, "diskmag: %s\n", line.c_str());
    if (problems) *problems = lines;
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

Position OpenTarget(const FrontEndOptions& options) {
  Position target;
  std::string error;
  if (!ParsePosition(options.openText, target, error)) {
    std::fprintf(stderr, "diskmag: --open: %s\n", error.c_str());
    return Position{};
  }
  return target;
}

void ReportOpened(const PositionDriver& driver) {
  if (!driver.message().empty()) std::fprintf(stderr, "diskmag: --open: %s\n", driver.message().c_str());
}

int RunMagazine(host::Machine& machine) {
  int code = machine.Run([] { MagazineMain(); });
  if (code != host::Machine::kMachineFaultExit) return code;
  std::fprintf(stderr, "diskmag: the emulated PC stopped: %s\n", machine.fault().c_str());
  return 1;
}

}  // namespace frontends
