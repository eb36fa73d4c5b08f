// The encoder behind VideoWriter, in the video module (diskmag-video.so,
// src/frontends/video), which links FFmpeg's libraries: diskmag loads it
// only when a run records a video or a FLAC, so that any other start maps
// none of them. The module exports one function, kVideoEncoderEntry, of
// type MakeVideoEncoderFunction; it returns null when asked for another
// interface than its own (a module from another build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "frontends/record/video_writer.h"
#include "platform/host/machine.h"

namespace frontends {

class VideoEncoder {
 public:
  virtual ~VideoEncoder() = default;
  // The calls of VideoWriter; what fails leaves its reason in error().
  virtual bool Open(const std::string& path, const VideoSettings& settings) = 0;
  virtual bool AddPicture(const host::Frame& frame, uint64_t ticks) = 0;
  virtual bool AddAudio(const int16_t* frames, size_t count) = 0;
  virtual bool Finish(uint64_t endTicks, const host::Frame* last) = 0;
  virtual const std::string& error() const = 0;
};

// Changes whenever VideoEncoder or VideoSettings change.
constexpr int kVideoEncoderInterface = 1;
constexpr const char* kVideoModuleName = "diskmag-video.so";
constexpr const char* kVideoEncoderEntry = "diskmag_make_video_encoder";
using MakeVideoEncoderFunction = VideoEncoder* (*)(int interface);

}  // namespace frontends
