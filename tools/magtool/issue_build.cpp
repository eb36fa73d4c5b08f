#include "issue_build.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "commands.h"
#include "file_io.h"

namespace magtool {

namespace fs = std::filesystem;

const char* const kDataFileNames[5] = {"Data.000", "Data.001", "Data.002", "Data.003", "Data.004"};

bool HasIssueSources(const std::string& dir) { return fs::is_regular_file(fs::path(dir) / "issue.txt"); }

std::string BuildFolder(const std::string& dir) { return (fs::path(dir) / "build").string(); }

bool BuildIssue(const std::string& dir, const std::string& out) {
  const fs::path src(dir), to(out);
  auto run = [](int (*command)(Args), std::vector<std::string> args) { return command(args) == 0; };
  bool ok = run(RunTextCommand, {"pack", (src / "issue.txt").string(), "-o", (to / kDataFileNames[0]).string()});
  bool tuneOne = run(RunModCommand, {"compose", (src / "tunes" / "data001.score").string(), "-o",
                                     (to / kDataFileNames[1]).string()});
  ok = ok && tuneOne;
  for (int tune = 2; tune <= 3; ++tune) {
    fs::path score = src / "tunes" / ("data00" + std::to_string(tune) + ".score");
    fs::path file = to / kDataFileNames[tune];
    if (fs::exists(score)) {
      ok = run(RunModCommand, {"compose", score.string(), "-o", file.string()}) && ok;
    } else if (tuneOne) {
      // No score of its own: the key plays tune 1 again.
      std::string data, error;
      bool copied = ReadWholeFile((to / kDataFileNames[1]).string(), data, error) &&
                    WriteWholeFile(file.string(), data, error);
      if (!copied) std::fprintf(stderr, "magtool: %s\n", error.c_str());
      ok = ok && copied;
    }
  }
  ok = run(RunFrameCommand, {"pack", (src / "frame.png").string(), "-o", (to / kDataFileNames[4]).string()}) && ok;
  return ok;
}

}  // namespace magtool
