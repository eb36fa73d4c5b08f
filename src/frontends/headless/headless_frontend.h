// The headless front end: the magazine on virtual time, driven by a script,
// with screenshots, a WAV recording and a time limit, never sleeping.
#pragma once

#include <functional>
#include <string>

#include "frontends/options.h"
#include "platform/host/machine.h"

namespace frontends {

// Runs the magazine as `options` ask; returns the process exit code (the
// program's own; 2 for a bad script or issue directory, before anything
// runs; 124 when --max-seconds ran out).
int RunHeadless(const FrontEndOptions& options);

// The same with the program given as `body` (tests).
int RunHeadlessWith(const FrontEndOptions& options, const std::function<int(host::Machine&)>& body);

}  // namespace frontends
