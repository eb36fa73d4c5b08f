// diskmag-window: the magazine in an SDL window, started by diskmag with
// its command line.
#include <cstdio>
#include <string>

#include "frontends/options.h"
#include "frontends/sdl/window_frontend.h"

int main(int argc, char** argv) {
  frontends::FrontEndOptions options;
  std::string error;
  if (frontends::ParseOptions(argc, argv, options, error) != frontends::ParseOutcome::kRun || options.headless) {
    std::fprintf(stderr, "diskmag-window: run it as diskmag\n");
    return 2;
  }
  return frontends::RunWindow(options);
}
