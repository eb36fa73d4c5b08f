// The SDL2 window front end: the magazine in a window with sound, paced to
// real time by the virtual clock.
#pragma once

#include "frontends/options.h"

namespace frontends {

// Runs the magazine in a window as `options` ask (issueDir, noMouse, noGus,
// noSound, scale, fullscreen; the headless options are not set). Returns the
// process exit code: the program's own, or non-zero with a message on
// standard error when the window or the issue cannot be opened.
int RunWindow(const FrontEndOptions& options);

}  // namespace frontends
