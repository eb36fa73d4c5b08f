// magtool: makes and checks the data files of a magazine issue.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"

namespace {

void PrintUsage(FILE* out) {
  std::fprintf(out,
               "usage: magtool COMMAND [ARGS...]\n"
               "Makes and checks the five data files of a magazine issue.\n\n"
               "commands:\n");
  for (size_t i = 0; i < magtool::kCommandGroupCount; ++i) {
    std::fprintf(out, "  %-8s %s\n", magtool::kCommandGroups[i].name,
                 magtool::kCommandGroups[i].summary);
  }
  std::fprintf(out, "\n`magtool COMMAND --help` describes a command; `magtool --version` shows the version.\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    PrintUsage(stderr);
    return 2;
  }
  if (args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
    PrintUsage(stdout);
    return 0;
  }
  if (args[0] == "--version") {
    std::printf("magtool %s\n", DISKMAG_VERSION);
    return 0;
  }
  for (size_t i = 0; i < magtool::kCommandGroupCount; ++i) {
    if (args[0] == magtool::kCommandGroups[i].name) {
      return magtool::kCommandGroups[i].run(magtool::Args(args).subspan(1));
    }
  }
  std::fprintf(stderr, "magtool: unknown command '%s'\n", args[0].c_str());
  PrintUsage(stderr);
  return 2;
}
