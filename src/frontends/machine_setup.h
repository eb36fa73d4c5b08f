// Builds the emulated PC's configuration from the command line: where its
// files come from (an issue directory or the bundled issue) and which
// devices it has.
#pragma once

#include <string>
#include <vector>

#include "frontends/open_position.h"
#include "frontends/options.h"
#include "platform/host/machine.h"

namespace frontends {

// Returns false with a message for the user when the issue directory is
// missing or cannot be read. What is missing or damaged among the issue's
// data files goes to standard error, a line each (and into problems when
// given); the issue runs all the same.
bool MakeMachineConfig(const FrontEndOptions& options, host::MachineConfig& config, std::string& error,
                       std::vector<std::string>* problems = nullptr);

// The data files the magazine opens and does not find in the issue
// directory dir (names matched without regard to case, as DOS does): one
// line each for the user, naming the file and what its absence does.
// MakeMachineConfig writes them to standard error before the program starts.
std::vector<std::string> MissingIssueFiles(const std::string& dir);

// The place --open asks for; a value that is not a place gives the contents
// (item 0) and one line on standard error.
Position OpenTarget(const FrontEndOptions& options);
// One line on standard error when the drive opened another place than the
// one asked for.
void ReportOpened(const PositionDriver& driver);

// Runs the magazine program on the machine; returns its exit code (1, with
// the reason on standard error, when the emulated PC itself failed).
int RunMagazine(host::Machine& machine);

}  // namespace frontends
