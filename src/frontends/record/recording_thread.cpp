/*
 * Queues copies of pictures and samples under one mutex for a worker thread that feeds the
 * recorder. From the thread's start until the join in Finish, only the worker touches the recorder
 * and the latest picture, so these need no lock. Finish sets the closing flag and waits while the
 * worker empties the queue.
 */
#include "frontends/record/recording_thread.h"

#include <utility>

namespace frontends {

RecordingThread::~RecordingThread() {
  // Destroying a std::thread that is still joinable ends the process, so a running recording is
  // finished first. The empty frame makes Finish use the latest picture's time, not the 0 given
  // here.
  if (!active()) return;
  std::string ignored;
  Finish(0, host::Frame{}, ignored);
}

bool RecordingThread::Start(const RecordingPaths& paths, uint64_t now, std::string& error) {
  recorder_ = std::make_unique<Recorder>();
  if (!recorder_->Open(paths, error)) return false;
  recorder_->Start(now);
  lastPicture_ = host::Frame{};
  lastAt_ = now;
  queue_.clear();
  queuedPictures_ = 0;
  closing_ = false;
  error_.clear();
  dropped_ = 0;
  // The thread starts last, so that the worker finds the fields above already reset. After a
  // failed Open none runs, and active() stays false.
  thread_ = std::thread([this] { Work(); });
  return true;
}

void RecordingThread::Picture(const host::Frame& frame, uint64_t now) {
  if (!active()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (queuedPictures_ >= kMaxQueuedPictures) {
    ++dropped_;
    return;
  }
  Item item;
  item.picture = true;
  item.frame = frame;
  item.at = now;
  queue_.push_back(std::move(item));
  ++queuedPictures_;
  changed_.notify_one();
}

void RecordingThread::Audio(const int16_t* frames, size_t count, uint32_t rate) {
  if (!active()) return;
  Item item;
  // A count of stereo frames is twice as many samples: 441 frames copy 882. The copy is made
  // before the lock is taken, which keeps the lock short.
  item.sound.assign(frames, frames + count * 2);
  item.rate = rate;
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(std::move(item));
  changed_.notify_one();
}

std::string RecordingThread::error() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

void RecordingThread::Work() {
  for (;;) {
    Item item;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;  // closing, and all taken
      item = std::move(queue_.front());
      queue_.pop_front();
      if (item.picture) --queuedPictures_;
    }
    // Encoding runs outside the lock, so the machine's thread can go on queueing meanwhile.
    if (item.picture) {
      recorder_->Picture(item.frame, item.at);
      lastPicture_ = std::move(item.frame);
      lastAt_ = item.at;
    } else {
      recorder_->Audio(item.sound.data(), item.sound.size() / 2, item.rate);
    }
    if (!recorder_->error().empty()) {
      std::lock_guard<std::mutex> lock(mutex_);
      if (error_.empty()) error_ = recorder_->error();
    }
  }
}

bool RecordingThread::Finish(uint64_t now, const host::Frame& last, std::string& error) {
  if (!active()) return true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    changed_.notify_one();
  }
  thread_.join();
  bool ok = last.pixels.empty() ? recorder_->Finish(lastAt_, lastPicture_, error) : recorder_->Finish(now, last, error);
  recorder_.reset();
  // A write that failed during the run makes the result false even when the files could be
  // finished.
  if (ok && !error_.empty()) {
    error = error_;
    ok = false;
  }
  return ok;
}

}  // namespace frontends
