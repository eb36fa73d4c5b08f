// The magazine in an SDL window: the machine paced against the wall clock
// or the audio device, its picture presented when it changed (at most once
// per display refresh), host input turned into BIOS keys and mouse driver
// input.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "frontends/open_position.h"
#include "platform/host/machine.h"

namespace frontends {

// What a window run did, for tests and benchmarks.
struct WindowStats {
  uint64_t retraces = 0;  // of the emulated VGA
  uint64_t presents = 0;  // pictures drawn (only changed ones are)
  uint64_t audioCallbacks = 0;
  uint64_t audioUnderruns = 0;  // callbacks that found too little sound
  std::string drawnWith;        // "framebuffer" or SDL's renderer
  uint64_t recordingDropped = 0;  // pictures the last recording's encoder missed
};

struct WindowRunOptions {
  bool sound = true;
  int scale = 0;  // of 640x480; 0: the largest that fits the desktop
  bool fullscreen = false;
  // Where screenshots go (PrintScreen), numbered diskmag-001.png upward, and
  // recordings (Ctrl+F5), diskmag-001.mkv upward.
  std::string shotDirectory = ".";
  // Record from the start into this file (a video file name, see
  // record/video_writer.h); empty: only when Ctrl+F5 asks.
  std::string recordPath;
  // Stop after this much virtual time (0: run until the program ends or the
  // window closes), for tests.
  double maxSeconds = 0;
  // Open this place before the first picture (see open_position.h): the
  // program is driven there on virtual time, silently, and the window's
  // real-time run starts when it is open.
  std::optional<Position> open;
  // Keep this file holding the reader's place (see place_report.h); empty:
  // none.
  std::string placeFile;
  // The window's title (the name); a notice is added for the first
  // few seconds (the data files' problems), and titleFile's first line while
  // it has one (see options.h).
  std::string title = "diskmag";
  std::string titleFile;
  std::string titleNotice;
  // When the program ends by itself, keep its last screen until a key, a
  // click or the window's close (the title says it has ended).
  bool holdEnd = false;
  // Called at every retrace after input is taken, for tests.
  std::function<void(host::Machine&)> onFrame;
  // Filled in when the run ends, when set.
  WindowStats* stats = nullptr;
};

// Builds a machine from config and lets run run the program on it (with
// Machine::Run) in a window. Returns run's result, 0 when the window is
// closed, or 1 with a message on standard error when no window opens.
int RunInWindow(host::MachineConfig config, const WindowRunOptions& options,
                const std::function<int(host::Machine&)>& run);

}  // namespace frontends
