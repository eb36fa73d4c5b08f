#include <cstdio>

#include "commands.h"

namespace magtool {

int RunTextCommand(Args args) {
  (void)args;
  std::fprintf(stderr, "magtool text: not available yet\n");
  return 2;
}

}  // namespace magtool
