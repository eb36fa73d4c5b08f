// diskmag: the magazine on the emulated PC, in a window or headless.
#include <cstdio>
#include <string>

#include "frontends/headless/headless_frontend.h"
#include "frontends/options.h"
#include "frontends/sdl/window_frontend.h"

int main(int argc, char** argv) {
  frontends::FrontEndOptions options;
  std::string error;
  switch (frontends::ParseOptions(argc, argv, options, error)) {
    case frontends::ParseOutcome::kHelp:
      std::fputs(frontends::HelpText().c_str(), stdout);
      return 0;
    case frontends::ParseOutcome::kError:
      std::fprintf(stderr, "diskmag: %s\nTry 'diskmag --help'.\n", error.c_str());
      return 2;
    case frontends::ParseOutcome::kRun:
      break;
  }
  return options.headless ? frontends::RunHeadless(options) : frontends::RunWindow(options);
}
