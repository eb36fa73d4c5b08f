// diskmag: the magazine on the emulated PC, in a window or headless.
//
// A headless run (and --help, and a bad command line) happens in this
// process, which links no window or audio library. A window run becomes
// diskmag-window, the same command line in the program beside this one
// that links SDL.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "frontends/headless/headless_frontend.h"
#include "frontends/options.h"

namespace {

// diskmag-window beside this program (the build tree), or in the
// installation's libexec/diskmag beside its bin.
std::string WindowProgram() {
  char self[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return "diskmag-window";
  self[length] = 0;
  std::string dir(self);
  dir.erase(dir.rfind('/') + 1);
  std::string beside = dir + "diskmag-window";
  if (access(beside.c_str(), X_OK) == 0) return beside;
  return dir + "../libexec/diskmag/diskmag-window";
}

}  // namespace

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
  std::string window = WindowProgram();
  execv(window.c_str(), argv);
  std::fprintf(stderr, "diskmag: cannot start the window (%s): %s\n", window.c_str(), std::strerror(errno));
  return 1;
}
