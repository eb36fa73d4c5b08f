// The files a recording writes with FFmpeg's libraries, by extension: the
// muxer and the encoders of each. The table is plain names, so that diskmag
// checks a path without loading the video module that writes it.
#pragma once

#include <string>

namespace frontends {

struct Container {
  const char* extension;
  const char* format;  // libavformat's muxer
  const char* video;   // encoders; null: no picture
  const char* losslessVideo;
  const char* audio;
};

// The container for path's extension; null for none.
const Container* ContainerFor(const std::string& path);

}  // namespace frontends
