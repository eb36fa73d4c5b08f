// A recording made while a live run goes on at its real-time pace: the
// encoder works on a thread of its own, fed through a bounded queue, so that
// the machine's thread only copies pictures and samples.
//
// The sound is never dropped (it is small and the file's length follows it).
// A picture that finds the queue full is dropped: the one before stays on in
// the video a frame longer, and dropped() counts it for the reader.
//
//   RecordingThread recording;
//   if (!recording.Start(paths, machine.Now(), error)) ...
//   recording.Picture(frame, at);  recording.Audio(frames, count, rate);
//   recording.Finish(machine.Now(), last, error);
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "frontends/record/recorder.h"
#include "platform/host/machine.h"

namespace frontends {

class RecordingThread {
 public:
  // Pictures waiting for the encoder at most: about half a second at the
  // VGA's 70 Hz.
  static constexpr size_t kMaxQueuedPictures = 35;

  RecordingThread() = default;
  RecordingThread(const RecordingThread&) = delete;
  RecordingThread& operator=(const RecordingThread&) = delete;
  ~RecordingThread();

  // Opens the files and starts the encoder at virtual time `now`; false with
  // a message naming the file when it cannot be written.
  bool Start(const RecordingPaths& paths, uint64_t now, std::string& error);
  bool active() const { return thread_.joinable(); }

  void Picture(const host::Frame& frame, uint64_t now);
  void Audio(const int16_t* frames, size_t count, uint32_t rate);

  // Pictures dropped so far because the encoder was behind.
  uint64_t dropped() const { return dropped_; }
  // The encoder's first failed write (a full disk); empty while all is well.
  std::string error() const;

  // Lets the encoder take everything queued, finishes the files at virtual
  // time `now` with `last` as the picture then (an empty frame: the latest
  // picture given, at its time), and ends the thread; false with a message
  // in `error` when a file could not be written.
  bool Finish(uint64_t now, const host::Frame& last, std::string& error);

 private:
  struct Item {
    bool picture = false;
    host::Frame frame;            // a picture
    std::vector<int16_t> sound;   // or interleaved stereo frames
    uint64_t at = 0;              // the picture's virtual time
    uint32_t rate = 0;            // the sound's rate
  };

  void Work();

  std::unique_ptr<Recorder> recorder_;
  host::Frame lastPicture_;  // the encoder's latest, for a Finish without one
  uint64_t lastAt_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> queue_;
  size_t queuedPictures_ = 0;
  bool closing_ = false;
  std::string error_;
  uint64_t dropped_ = 0;
};

}  // namespace frontends
