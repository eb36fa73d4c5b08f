#include <cstdio>

#include "commands.h"

namespace magtool {

int RunFrameCommand(Args args) {
  (void)args;
  std::fprintf(stderr, "magtool frame: not available yet\n");
  return 2;
}

}  // namespace magtool
