// The command groups of magtool. A group is one word on the command line
// (`magtool text pack ...`) and one entry point that gets the words after it.
//
// Adding a group: declare its entry point below and add one line to
// kCommandGroups in commands.cpp. Every group answers `--help` itself, for
// the group and for each of its commands.
#pragma once

#include <initializer_list>
#include <span>
#include <string>

#include "article_text.h"

namespace magtool {

using Args = std::span<const std::string>;

struct CommandGroup {
  const char* name;
  const char* summary;  // one line for `magtool --help`
  int (*run)(Args args);  // args: the words after the group's name
};

// text pack|unpack: the article file Data.000 <-> UTF-8 source.
int RunTextCommand(Args args);
// frame pack|unpack: the frame picture Data.004 <-> PNG.
int RunFrameCommand(Args args);
// mod info|compose: MOD listing, and modules composed from scores.
int RunModCommand(Args args);
// check DIR: the whole issue as the program would load it.
int RunCheckCommand(Args args);
// new DIR: a small, complete starter issue's sources.
int RunNewCommand(Args args);
// The starter issue's sources written into dir (made if missing); false
// with a message when a file cannot be written.
bool WriteStarterSources(const std::string& dir, std::string& error);
// preview DIR [--shots OUT]: an issue built from its sources, shown.
int RunPreviewCommand(Args args);
// publish DIR OUT: the issue as a DOS folder and a web page.
int RunPublishCommand(Args args);
// tune render|play: a module as the magazine plays it, into a file or the
// sound device.
int RunTuneCommand(Args args);

extern const CommandGroup kCommandGroups[];
extern const size_t kCommandGroupCount;

// Prints problems on standard error, one a line: "where: error: message"
// (errorWord names an error), or "where: message" for those that do not
// name their severity.
void PrintProblems(const Problems& problems, const char* errorWord = "error");

struct CheckResult;
// Prints a check's problems and its verdict as `magtool check` does;
// returns the check's exit code.
int PrintCheckResult(const CheckResult& result, const std::string& dir);

// True when args holds -h or --help.
bool WantsHelp(Args args);

// Says what is wrong with a command's arguments on standard error: the
// first word that looks like an option and is none of `options`, or else
// that the arguments do not fit; then the command's help. Returns 2.
int UsageError(const char* command, Args args, std::initializer_list<const char*> options, const char* help);

}  // namespace magtool
