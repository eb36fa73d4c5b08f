// magtool check DIR: the five files of an issue, checked as the magazine
// would load them; every problem is reported in one run.
#include <cstdio>
#include <cstring>
#include <string>

#include "article_text_internal.h"
#include "commands.h"
#include "issue/check.h"

namespace magtool {
namespace {

const char kCheckHelp[] =
    "usage: magtool check DIR\n"
    "\n"
    "Checks the issue in DIR as the magazine would load it: the article file\n"
    "Data.000 (everything `magtool text pack` refuses), the three tunes\n"
    "Data.001 to Data.003 (Data.001 is also the start-up tune data.001) and\n"
    "the frame picture Data.004. File names are matched without regard to\n"
    "case, as DOS does. Reports every problem and exits with 1 if there is\n"
    "any, 0 otherwise (warnings alone do not count).\n"
    "\n"
    "A folder of sources (issue.txt, frame.png, tunes/; see `magtool new`)\n"
    "is first built into DIR/build, which is then checked; data files lying\n"
    "beside the sources are not used, as `magtool publish` does not ship them.\n"
    "When several files answer to one name (Data.000 and DATA.000), the one\n"
    "the magazine opens is checked and named: the exact spelling, else the\n"
    "first in byte order.\n";

}  // namespace

int RunCheckCommand(Args args) {
  if (WantsHelp(args)) return std::printf("%s", kCheckHelp), 0;
  if (args.size() != 1 || args[0].empty() || args[0][0] == '-') return UsageError("magtool check", args, {}, kCheckHelp);
  const std::string& dir = args[0];
  const IssueCheck c = CheckIssue(dir);
  if (c.folderError != 0) {
    std::fprintf(stderr, "magtool check: cannot read the folder %s: %s\n", dir.c_str(), std::strerror(c.folderError));
    return 1;
  }
  if (c.fromSources) {
    std::printf("magtool check: building the sources in %s into %s\n", dir.c_str(), c.checkedDir.c_str());
    std::fflush(stdout);  // before the build's problems on standard error
    PrintProblems(c.build.problems);
    if (!c.Built()) {
      std::fprintf(stderr, "magtool check: the sources in %s do not build%s\n", dir.c_str(),
                   c.buildFolderError.empty() ? " (problems above)" : (": " + c.buildFolderError).c_str());
      return 1;
    }
    if (c.unusedDataFiles) {
      std::printf("magtool check: the data files beside the sources in %s are not used; what the sources build is "
                  "checked, as publish ships it\n",
                  dir.c_str());
    }
  }
  return PrintCheckResult(c.check, c.checkedDir);
}

int PrintCheckResult(const CheckResult& result, const std::string& dir) {
  PrintProblems(result.problems);
  if (!result.Passed()) {
    std::fprintf(stderr, "magtool check: %s in %s\n",
                 Count(static_cast<long>(result.ErrorCount()), "problem", "problems").c_str(), dir.c_str());
    return 1;
  }
  std::printf("magtool check: %s is a complete issue\n", dir.c_str());
  return 0;
}

}  // namespace magtool
