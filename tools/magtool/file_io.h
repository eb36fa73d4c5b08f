// Whole-file reading and writing for magtool's commands, through the host's
// safe file layer (platform/host/host_files.h): reads take regular files
// within a bound, writes never go through a link.
#pragma once

#include <cstdint>
#include <string>

namespace magtool {

// The bound of a source file (an article source, a score, a picture): far
// beyond any real one, small enough to hold in memory.
constexpr uint64_t kLargestSourceFile = 16u << 20;

// False with a message in error when the file cannot be read: missing, not
// a regular file, or larger than limit bytes (refused before reading).
bool ReadWholeFile(const std::string& path, std::string& data, std::string& error,
                   uint64_t limit = kLargestSourceFile);
// Writes through a fresh temporary file beside path and renames it, so a
// failed write never leaves half a file in place of the old one and a link
// planted at either name is never written through.
bool WriteWholeFile(const std::string& path, const std::string& data, std::string& error);

// Makes an output folder of magtool's (DIR/build, preview's shots folder and
// next); a link in its place is refused.
bool MakeOutputFolder(const std::string& path, std::string& error);

}  // namespace magtool
