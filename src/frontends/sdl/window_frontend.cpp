// The magazine in an SDL window with sound.
#include "frontends/sdl/window_frontend.h"

#include <cstdio>
#include <string>

#include "frontends/machine_setup.h"
#include "frontends/sdl/window_run.h"

namespace frontends {

int RunWindow(const FrontEndOptions& options) {
  host::MachineConfig config;
  std::string error;
  if (!MakeMachineConfig(options, config, error)) {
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
  return RunInWindow(std::move(config), window,
                     [](host::Machine& machine) { return RunMagazine(machine); });
}

}  // namespace frontends
