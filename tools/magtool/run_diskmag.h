// Running the magazine from magtool: the diskmag program to run, starting it
// without a shell, and the first steps of a script that brings a headless
// run to the contents menu. preview shows an issue with it; publish takes
// its picture of the menu for link previews.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace magtool {

// diskmag in ownFolder (where the running magtool lies), or "diskmag" to be
// looked for on PATH.
std::string FindDiskmag(const std::filesystem::path& ownFolder);
// The folder holding the running magtool; empty when it cannot be told.
std::filesystem::path OwnFolder();

// Starts args[0] with args (every argument reaches it as it stands; a path
// with a slash is run as it stands, a bare name looked for on PATH);
// standard output to /dev/null when quietOutput. -1 with error when it
// cannot be started.
pid_t StartProgram(const std::vector<std::string>& args, bool quietOutput, std::string& error);
// Its exit code, or 128 + the signal that ended it.
int WaitProgram(pid_t pid);
// Both: the exit code, or -1 with error.
int RunProgram(const std::vector<std::string>& args, bool quietOutput, std::string& error);

// Virtual time between two steps of a script: longer than a page turn (39
// frames at 70 a second) or the opening of an article.
constexpr long kScriptStepMs = 1000;

// A script's first lines: keys that cut the intro short, then, once the
// contents are up, the two Ups that bring the bar from line 3 to the first
// item. t: the virtual time of the next step.
std::string ScriptToFirstItem(long& t);

}  // namespace magtool
