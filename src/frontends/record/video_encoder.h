// The encoder behind VideoWriter, in the video module (diskmag-video.so,
// src/frontends/video), which links FFmpeg's libraries: diskmag loads it
// only when a run records a video or a FLAC, so that any other start maps
// none of them.
//
// The interface is plain C. diskmag and the module each link a C++ runtime
// of their own, hidden from the other, so nothing of it may cross: no
// exception (the module catches every one and reports it as an error), no
// std:: type, no memory one side allocates and the other frees. The module
// exports one function, kVideoModuleEntry, of type VideoModuleFunction; it
// returns null when asked for another interface than its own (a module
// from another build).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct DiskmagVideoSettings {
  int width, height;
  int lossless;      // 0 or 1
  int fps;           // 0: one frame per retrace
  uint32_t audioRate;  // 0: no sound track
};

// A picture of the emulated PC, as host::Frame holds it: 0x00RRGGBB, row
// by row, width * height pixels, the caller's until the call returns.
struct DiskmagPicture {
  int width, height;
  const uint32_t* pixels;
};

struct DiskmagVideoEncoder;  // the module's own

// VideoWriter's calls. The calls that return int return 1 when they
// succeeded and 0 when they failed, with the reason in error(), a text
// the encoder owns until its next call.
struct DiskmagVideoModule {
  DiskmagVideoEncoder* (*create)();  // null: no memory
  void (*destroy)(DiskmagVideoEncoder* encoder);
  int (*open)(DiskmagVideoEncoder* encoder, const char* path, const DiskmagVideoSettings* settings);
  int (*addPicture)(DiskmagVideoEncoder* encoder, const DiskmagPicture* picture, uint64_t ticks);
  int (*addAudio)(DiskmagVideoEncoder* encoder, const int16_t* frames, size_t count);
  int (*finish)(DiskmagVideoEncoder* encoder, uint64_t endTicks, const DiskmagPicture* last);  // last may be null
  const char* (*error)(const DiskmagVideoEncoder* encoder);
};

}  // extern "C"

namespace frontends {

// Changes whenever DiskmagVideoModule or the structures it takes change.
constexpr int kVideoEncoderInterface = 2;
constexpr const char* kVideoModuleName = "diskmag-video.so";
constexpr const char* kVideoModuleEntry = "diskmag_video_module";
using VideoModuleFunction = const DiskmagVideoModule* (*)(int interface);

}  // namespace frontends
