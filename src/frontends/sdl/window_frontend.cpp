// The magazine in an SDL window with sound.
#include "frontends/sdl/window_frontend.h"

#include <cstdio>
#include <string>

#include "frontends/issue_check.h"
#include "frontends/machine_setup.h"
#include "frontends/sdl/window_run.h"

namespace frontends {

int RunWindow(const FrontEndOptions& options) {
  host::MachineConfig config;
  std::string error;
  std::vector<std::string> problems;
  if (!MakeMachineConfig(options, config, error, &problems)) {
    std::fprintf(stderr, "diskmag: %s\n", error.c_str());
    return 1;
  }
  WindowRunOptions window;
  window.sound = !options.noSound;
  window.scale = options.scale;
  window.fullscreen = options.fullscreen;
  if (options.open) window.open = OpenTarget(options);
  window.placeFile = options.placeFile;
  window.titleFile = options.titleFile;
  window.recordPath = options.recordPath;
  window.holdEnd = true;
  std::string name = IssueName(config);
  if (!name.empty()) window.title = name;
  window.titleNotice = ProblemsForTitle(problems);
  return RunInWindow(std::move(config), window,
                     [](host::Machine& machine) { return RunMagazine(machine); });
}

}  // namespace frontends
