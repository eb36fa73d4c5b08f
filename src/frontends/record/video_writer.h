// A video file of the emulated PC's picture and sound, written with FFmpeg's
// libraries as the machine runs. They live in the video module
// (video_encoder.h), loaded when the first writer opens; without it Open
// fails with a message that says so. The container follows the file's
// extension:
//
//   .mp4   H.264 (High, yuv420p) and AAC, fragmented, so that the file
//          plays up to the last fragment written whatever stops the run
//   .mkv   H.264 and FLAC; lossless: H.264 at quantiser 0 in RGB and FLAC
//   .webm  VP9 and Opus
//   .flac  the sound alone (pictures are not asked for)
//
// Pictures come with their virtual time. At the VGA's own rate each is one
// frame, stamped with its time in PIT ticks (the stream's time base where
// the container allows it; Matroska keeps milliseconds). At a chosen rate
// (fps) output frame k shows the picture on screen at k / fps seconds.
// The sound is the card's samples from time 0, unchanged for FLAC.
#pragma once

#include <cstdint>
#include <string>

#include "platform/host/machine.h"

struct DiskmagVideoModule;
struct DiskmagVideoEncoder;

namespace frontends {

struct VideoSettings {
  int width = 1280, height = 960;
  bool lossless = false;
  int fps = 0;  // 0: one frame per retrace (70.086 Hz)
  // The card's output rate; 0: no sound track (no card).
  uint32_t audioRate = 44100;
};

// The extensions VideoWriter takes, for messages: ".mp4, .mkv, .webm".
extern const char* const kVideoExtensions;
// Whether path ends in one of them (a file with a picture), and in one that
// holds a lossless picture.
bool IsVideoPath(const std::string& path);
bool IsLosslessVideoPath(const std::string& path);

class VideoWriter {
 public:
  VideoWriter();
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Opens the file and its encoders; false with the reason in error.
  bool Open(const std::string& path, const VideoSettings& settings, std::string& error);

  // The picture on screen from virtual time `ticks` (PIT ticks since the
  // recording began) until the next one.
  bool AddPicture(const host::Frame& frame, uint64_t ticks);
  // Interleaved stereo 16-bit frames, following the ones before.
  bool AddAudio(const int16_t* frames, size_t count, uint32_t rate);

  // Encodes what is left up to virtual time `endTicks`, writes the
  // container's end and closes the file. At the VGA's rate, `last` (the
  // picture at the end, when given) is the last frame, at `endTicks`: what
  // the run changed after the last retrace is seen too.
  bool Finish(uint64_t endTicks, const host::Frame* last, std::string& error);

  std::string error() const;

 private:
  const DiskmagVideoModule* module_ = nullptr;
  DiskmagVideoEncoder* encoder_ = nullptr;  // the module's
  std::string error_;  // why there is no encoder
};

}  // namespace frontends
