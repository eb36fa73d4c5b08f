#include "commands.h"

namespace magtool {

const CommandGroup kCommandGroups[] = {
    {"text", "pack and unpack the article file (Data.000)", RunTextCommand},
    {"frame", "pack and unpack the frame picture (Data.004)", RunFrameCommand},
    {"mod", "list a MOD module, or compose one from a score", RunModCommand},
    {"check", "check a whole issue folder as the magazine would load it", RunCheckCommand},
    {"new", "write a small, complete starter issue to build on", RunNewCommand},
    {"preview", "build an issue from its sources and show it in the magazine", RunPreviewCommand},
    {"publish", "make an issue a folder for DOS and a web page", RunPublishCommand},
};
const size_t kCommandGroupCount = sizeof(kCommandGroups) / sizeof(kCommandGroups[0]);

bool WantsHelp(Args args) {
  for (const std::string& a : args) {
    if (a == "-h" || a == "--help") return true;
  }
  return false;
}

}  // namespace magtool
