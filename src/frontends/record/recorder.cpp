/*
 * Passes samples to a sound file and a video, and pictures to the video alone, each skipped when
 * its path is empty. Open comes first, then Start, which sets the time that later times are
 * measured from; pictures and samples that arrive before Start or after Finish are ignored. A
 * failed write does not stop the other file, and the first message is the one kept.
 */
#include "frontends/record/recorder.h"

namespace frontends {

bool Recorder::Open(const RecordingPaths& paths, std::string& error) {
  paths_ = paths;
  std::string why;
  if (!paths.video.empty() && !video_.Open(paths.video, paths.videoSettings, why)) {
    error = "cannot record the video " + paths.video + ": " + why;
    return false;
  }
  // A name that is just ".flac" has only five characters and is written as a WAV.
  wavIsFlac_ = paths.wav.size() > 5 && paths.wav.compare(paths.wav.size() - 5, 5, ".flac") == 0;
  if (wavIsFlac_) {
    VideoSettings sound;
    // A rate of 0 means no sound track, which would leave this file with nothing to hold, so 44100
    // takes its place.
    sound.audioRate = paths.videoSettings.audioRate ? paths.videoSettings.audioRate : 44100;
    if (!flac_.Open(paths.wav, sound, why)) {
      error = "cannot write " + paths.wav + ": " + why;
      return false;
    }
  } else if (!paths.wav.empty() && !wav_.Open(paths.wav, why)) {
    error = "cannot write " + paths.wav + ": " + why;
    return false;
  }
  return true;
}

void Recorder::Start(uint64_t now) {
  started_ = true;
  origin_ = now;
}

void Recorder::Failed(const std::string& path, const std::string& why) {
  if (error_.empty()) error_ = "cannot write " + path + ": " + why;
}

void Recorder::Picture(const host::Frame& frame, uint64_t now) {
  // The times are unsigned: with origin 1000, a picture at 990 would wrap to a huge tick instead
  // of -10.
  if (!started_ || finished_ || paths_.video.empty() || now < origin_) return;
  if (!video_.AddPicture(frame, now - origin_)) Failed(paths_.video, video_.error());
}

void Recorder::Audio(const int16_t* frames, size_t count, uint32_t rate) {
  if (!started_ || finished_) return;
  if (rate_ == 0) rate_ = rate;
  if (rate != rate_) ++rateChanges_;
  if (wavIsFlac_ && !flac_.AddAudio(frames, count, rate)) Failed(paths_.wav, flac_.error());
  if (!wavIsFlac_ && !paths_.wav.empty() && !wav_.Add(frames, count, rate)) Failed(paths_.wav, wav_.error());
  if (!paths_.video.empty() && !video_.AddAudio(frames, count, rate)) Failed(paths_.video, video_.error());
}

bool Recorder::Finish(uint64_t now, const host::Frame& last, std::string& error) {
  if (finished_) return true;
  finished_ = true;
  std::string why;
  bool ok = true;
  // A recording that was not started ends at tick 0 without a last picture.
  if (!paths_.video.empty() && !video_.Finish(started_ && now > origin_ ? now - origin_ : 0, started_ ? &last : nullptr, why)) {
    error = "cannot finish " + paths_.video + ": " + why;
    ok = false;
  }
  if (wavIsFlac_ && !flac_.Finish(0, nullptr, why)) {
    // Each file is finished even after another failed, but the message stays that of the first
    // failure.
    if (ok) error = "cannot finish " + paths_.wav + ": " + why;
    ok = false;
  }
  if (!wavIsFlac_ && !paths_.wav.empty() && !wav_.Finish(why)) {
    if (ok) error = "cannot finish " + paths_.wav + ": " + why;
    ok = false;
  }
  return ok;
}

}  // namespace frontends
