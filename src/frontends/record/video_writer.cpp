/*
 * Loads the video module and forwards each writer's calls through its table of C functions. An
 * encoder is made only from a loaded table, so a set encoder_ implies a set module_, and testing
 * the first is enough. Without an encoder, adding and finishing return false, and the reason noted
 * by Open remains the error.
 */
#include "frontends/record/video_writer.h"

#include <dlfcn.h>

#include "frontends/installed_beside.h"
#include "frontends/record/containers.h"
#include "frontends/record/video_encoder.h"

namespace frontends {

namespace {

// The video module's calls, loaded on the first call and kept for the life
// of the process; null with the reason in `error` when they cannot be.
const DiskmagVideoModule* VideoModule(std::string& error) {
  static const DiskmagVideoModule* calls = nullptr;
  static std::string failure;
  // Either outcome is kept: after a failure, the next writer gets the same message without another
  // attempt to load.
  if (!calls && failure.empty()) {
    const std::string path = InstalledBeside(kVideoModuleName);
    // RTLD_NOW makes an unresolved function fail here, where it can be reported, and not at its
    // first call in mid-recording. RTLD_LOCAL keeps the module's symbols out of the lookup for
    // libraries loaded later.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    VideoModuleFunction entry = nullptr;
    if (!module) {
      failure = std::string("the video writer cannot be loaded (") + dlerror() + ")";
    } else if (!(entry = reinterpret_cast<VideoModuleFunction>(dlsym(module, kVideoModuleEntry))) ||
               !(calls = entry(kVideoEncoderInterface))) {
      failure = "the video writer " + path + " is not one of this diskmag";
    }
  }
  if (!calls) error = failure;
  return calls;
}

// The result borrows the frame's pixels, so the frame must outlive it and stay unchanged while it
// is in use.
DiskmagPicture PictureOf(const host::Frame& frame) { return {frame.width, frame.height, frame.pixels.data()}; }

}  // namespace

bool IsVideoPath(const std::string& path) {
  const Container* c = ContainerFor(path);
  // A ".flac" path has a container but no picture encoder, so it is not a video path.
  return c && c->video;
}

bool IsLosslessVideoPath(const std::string& path) {
  const Container* c = ContainerFor(path);
  return c && c->losslessVideo;
}

VideoWriter::VideoWriter() = default;

VideoWriter::~VideoWriter() {
  if (encoder_) module_->destroy(encoder_);
}

bool VideoWriter::Open(const std::string& path, const VideoSettings& settings, std::string& error) {
  // Each step writes error_ only when it fails, and a null pointer from one step skips those after
  // it; an empty error_ at the end therefore means success.
  module_ = VideoModule(error_);
  if (module_ && !encoder_ && !(encoder_ = module_->create())) error_ = "no memory for the video writer";
  const DiskmagVideoSettings s{settings.width, settings.height, settings.lossless ? 1 : 0, settings.fps,
                               settings.audioRate};
  if (encoder_ && !module_->open(encoder_, path.c_str(), &s)) error_ = module_->error(encoder_);
  error = error_;
  return error_.empty();
}

bool VideoWriter::AddPicture(const host::Frame& frame, uint64_t ticks) {
  const DiskmagPicture picture = PictureOf(frame);
  return encoder_ && module_->addPicture(encoder_, &picture, ticks);
}

// The rate is not passed on: the module is told one only in Open, through the settings.
bool VideoWriter::AddAudio(const int16_t* frames, size_t count, uint32_t) {
  return encoder_ && module_->addAudio(encoder_, frames, count);
}

bool VideoWriter::Finish(uint64_t endTicks, const host::Frame* last, std::string& error) {
  bool ok = false;
  if (encoder_) {
    const DiskmagPicture picture = last ? PictureOf(*last) : DiskmagPicture{};
    ok = module_->finish(encoder_, endTicks, last ? &picture : nullptr);
    // The text belongs to the encoder and may change with its next call, so it is copied here.
    error_ = module_->error(encoder_);
  }
  error = error_;
  return ok;
}

std::string VideoWriter::error() const { return encoder_ ? module_->error(encoder_) : error_; }

}  // namespace frontends
