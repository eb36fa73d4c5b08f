/*
 * Finds the encoders for a path by comparing its ending with a fixed table, whose rows last as
 * long as the process, so a returned pointer stays valid.
 */
#include "frontends/record/containers.h"

#include <cstring>

#include "frontends/record/video_writer.h"

namespace frontends {

const char* const kVideoExtensions = ".mp4, .mkv, .webm";

namespace {

constexpr Container kContainers[] = {
    {".mp4", "mp4", "libx264", nullptr, "aac"},
    {".mkv", "matroska", "libx264", "libx264rgb", "flac"},
    {".webm", "webm", "libvpx-vp9", nullptr, "libopus"},
    // Sound alone (the WAV's samples as FLAC), through the same writer.
    {".flac", "flac", nullptr, nullptr, "flac"},
};

}  // namespace

const Container* ContainerFor(const std::string& path) {
  for (const Container& c : kContainers) {
    size_t n = std::strlen(c.extension);
    // The path must be longer than the extension, so a bare ".mkv" finds nothing; case counts too,
    // and "a.MP4" finds nothing.
    if (path.size() > n && path.compare(path.size() - n, n, c.extension) == 0) return &c;
  }
  return nullptr;
}

}  // namespace frontends
