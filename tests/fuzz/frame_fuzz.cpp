// The frame picture Data.004 through the magazine screen set-up: the input
// is the file, read plane by plane into video memory (a short file leaves
// the rest black, a long one is read only as far as the four planes go),
// and the screen is then rendered as a front end would show it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "browser/input.h"
#include "content/magazine_screen.h"
#include "platform/host/machine.h"
#include "shell/frame_step.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  host::MachineConfig config;
  config.gusPresent = false;
  config.mousePresent = size % 2 == 0;
  config.files.push_back({"DATA.004", std::vector<uint8_t>(data, data + size), true});
  config.consoleOut = [](const std::string&) {};
  host::Machine machine(std::move(config));
  machine.Run([] {
    DetectMouse();
    SetUpMagazineScreen();
    RemoveFrameEffects();
  });
  host::Frame frame = machine.RenderFrame();
  if (frame.pixels.size() != static_cast<size_t>(frame.width) * frame.height) __builtin_trap();
  return 0;
}
