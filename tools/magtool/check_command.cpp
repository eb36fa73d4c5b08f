#include <cstdio>

#include "commands.h"

namespace magtool {

int RunCheckCommand(Args args) {
  (void)args;
  std::fprintf(stderr, "magtool check: not available yet\n");
  return 2;
}

}  // namespace magtool
