// Whole-file reading and writing for magtool's commands.
#pragma once

#include <string>

namespace magtool {

// False with a message in error when the file cannot be read.
bool ReadWholeFile(const std::string& path, std::string& data, std::string& error);
// Writes through a temporary file beside path and renames it, so a failed
// write never leaves half a file in place of the old one.
bool WriteWholeFile(const std::string& path, const std::string& data, std::string& error);

}  // namespace magtool
