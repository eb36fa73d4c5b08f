#include "commands.h"

#include <cstdio>

namespace magtool {

const CommandGroup kCommandGroups[] = {
    {"text", "pack and unpack the article file (Data.000)", RunTextCommand},
    {"frame", "pack and unpack the frame picture (Data.004)", RunFrameCommand},
    {"mod", "list a MOD module, or compose one from a score", RunModCommand},
    {"check", "check a whole issue folder as the magazine would load it", RunCheckCommand},
    {"new", "write a small, complete starter issue to build on", RunNewCommand},
    {"preview", "build an issue from its sources and show it in the magazine", RunPreviewCommand},
    {"publish", "make an issue a folder for DOS and a web page", RunPublishCommand},
    {"tune", "render or play a tune as the magazine plays it", RunTuneCommand},
};
const size_t kCommandGroupCount = sizeof(kCommandGroups) / sizeof(kCommandGroups[0]);

void PrintProblems(const Problems& problems, const char* errorWord) {
  for (const Problem& p : problems) {
    if (p.namesSeverity) {
      std::fprintf(stderr, "%s: %s: %s\n", p.where.Text().c_str(), p.warning ? "warning" : errorWord, p.message.c_str());
    } else {
      std::fprintf(stderr, "%s: %s\n", p.where.Text().c_str(), p.message.c_str());
    }
  }
}

int UsageError(const char* command, Args args, std::initializer_list<const char*> options, const char* help) {
  for (const std::string& a : args) {
    if (a.size() < 2 || a[0] != '-') continue;
    bool known = false;
    for (const char* o : options) known = known || a == o;
    if (!known) {
      std::fprintf(stderr, "%s: unknown option '%s'\n%s", command, a.c_str(), help);
      return 2;
    }
  }
  std::fprintf(stderr, "%s: %s\n%s", command, args.empty() ? "arguments missing" : "these arguments do not fit the command",
               help);
  return 2;
}

bool WantsHelp(Args args) {
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") return true;
  }
  return false;
}

}  // namespace magtool
