// Builds the emulated PC's configuration from the command line: where its
// files come from (an issue directory or the bundled issue) and which
// devices it has.
#pragma once

#include <string>

#include "frontends/options.h"
#include "platform/host/machine.h"

namespace frontends {

// Returns false with a message for the user when the issue directory is
// missing or cannot be read.
bool MakeMachineConfig(const FrontEndOptions& options, host::MachineConfig& config, std::string& error);

// Runs the magazine program on the machine; returns its exit code.
int RunMagazine(host::Machine& machine);

}  // namespace frontends
