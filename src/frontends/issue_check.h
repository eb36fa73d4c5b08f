// What is wrong with an issue's data files, named before the magazine
// starts: the author's tool's check (CheckDataFiles) on the folder, one line
// for the reader per problem. The run goes on whatever it finds; the program
// decides what it shows of a damaged file.
#pragma once

#include <string>
#include <vector>

#include "platform/host/machine.h"

namespace frontends {

// The problems of dir's data files ("DIR/Data.001: not a module: ..."),
// missing files left out (MissingIssueFiles names them with what their
// absence does).
std::vector<std::string> DamagedIssueFiles(const std::string& dir);
// The same for files in memory (the page's issue), named by their names.
std::vector<std::string> DamagedIssueFiles(const std::vector<host::HostFile>& files);

// The issue's name: its contents menu's first line as the program shows it
// (UTF-8, without the line's marks and outer blanks), from the article file
// the machine will read; "" when there is none.
std::string IssueName(const host::MachineConfig& config);

// A short form for a window's title: the first problem, and how many more.
std::string ProblemsForTitle(const std::vector<std::string>& problems);

}  // namespace frontends
