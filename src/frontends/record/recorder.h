// A recording of a run: the sound into a WAV file and the picture and sound
// into a video file, each optional, streamed to disk as the machine runs.
// It is a sink of what a run shows and plays: the picture at every retrace
// with its virtual time, and every block of the card's samples. Times count
// from the moment the recording starts (Start), which is time 0 of both
// files.
#pragma once

#include <cstdint>
#include <string>

#include "frontends/record/video_writer.h"
#include "frontends/record/wav_stream.h"
#include "platform/host/machine.h"

namespace frontends {

struct RecordingPaths {
  std::string wav;    // empty: no WAV; a name ending in .flac: FLAC
  std::string video;  // empty: no video
  VideoSettings videoSettings;
};

class Recorder {
 public:
  // Opens the files; false with a message naming the file that cannot be
  // written. Nothing is recorded before Start.
  bool Open(const RecordingPaths& paths, std::string& error);

  bool wantsPictures() const { return !paths_.video.empty(); }
  bool recording() const { return started_; }

  // From now (virtual time `now`) on, everything given is recorded.
  void Start(uint64_t now);
  void Picture(const host::Frame& frame, uint64_t now);
  void Audio(const int16_t* frames, size_t count, uint32_t rate);

  // The first write that failed, as a message naming the file; empty while
  // all is well.
  const std::string& error() const { return error_; }

  // Finishes both files at virtual time `now`, the video with `last`, the
  // picture at that moment; false with a message in `error` when one could
  // not be finished.
  bool Finish(uint64_t now, const host::Frame& last, std::string& error);

  // Blocks the card gave at another rate than the first (the files keep
  // them as they are), and that rate.
  int rateChanges() const { return rateChanges_; }
  uint32_t rate() const { return rate_; }

 private:
  void Failed(const std::string& path, const std::string& why);

  RecordingPaths paths_;
  WavStream wav_;
  VideoWriter flac_;  // the --wav samples when they go into a .flac
  bool wavIsFlac_ = false;
  VideoWriter video_;
  bool started_ = false;
  bool finished_ = false;
  uint64_t origin_ = 0;
  uint32_t rate_ = 0;
  int rateChanges_ = 0;
  std::string error_;
};

}  // namespace frontends
