// diskmag: the magazine on the emulated PC, in a window or headless.
//
// A headless run (and --help, and a bad command line) happens in this
// process, which links no window or audio library. A window run becomes
// diskmag-window, the same command line in the program beside this one
// that links SDL.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontends/headless/headless_frontend.h"
#include "frontends/installed_beside.h"
#include "frontends/options.h"

int main(int argc, char** argv) {
  frontends::FrontEndOptions options;
  std::string error;
  switch (frontends::ParseOptions(argc, argv, options, error)) {
    case frontends::ParseOutcome::kHelp:
      std::fputs(frontends::HelpText().c_str(), stdout);
      return 0;
    case frontends::ParseOutcome::kVersion:
      std::printf("diskmag %s\n", DISKMAG_VERSION);
      return 0;
    case frontends::ParseOutcome::kError:
      std::fprintf(stderr, "diskmag: %s\nTry 'diskmag --help'.\n", error.c_str());
      return 2;
    case frontends::ParseOutcome::kRun:
      break;
  }
  if (options.headless) return frontends::RunHeadless(options);
  std::string window = frontends::InstalledBeside("diskmag-window");
  execv(window.c_str(), argv);
  std::fprintf(stderr, "diskmag: cannot start the window (%s): %s\n", window.c_str(), std::strerror(errno));
  return 1;
}
