// Placeholder until the SDL window lands: says so and fails.
#include "frontends/sdl/window_frontend.h"

#include <cstdio>

namespace frontends {

int RunWindow(const FrontEndOptions&) {
  std::fputs("diskmag: the window front end is not built yet; use --headless\n", stderr);
  return 1;
}

}  // namespace frontends
