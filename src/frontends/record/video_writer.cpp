#include "frontends/record/video_writer.h"

#include <dlfcn.h>

#include "frontends/installed_beside.h"
#include "frontends/record/containers.h"
#include "frontends/record/video_encoder.h"

namespace frontends {

namespace {

// The video module's entry, loaded on the first call and kept for the
// life of the process; null with the reason in `error` when it cannot be.
MakeVideoEncoderFunction VideoModule(std::string& error) {
  static MakeVideoEncoderFunction make = nullptr;
  static std::string failure;
  if (!make && failure.empty()) {
    const std::string path = InstalledBeside(kVideoModuleName);
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      failure = std::string("the video writer cannot be loaded (") + dlerror() + ")";
    } else if (!(make = reinterpret_cast<MakeVideoEncoderFunction>(dlsym(module, kVideoEncoderEntry)))) {
      failure = "the video writer " + path + " is not one of this diskmag";
    }
  }
  if (!make) error = failure;
  return make;
}

}  // namespace

bool IsVideoPath(const std::string& path) {
  const Container* c = ContainerFor(path);
  return c && c->video;
}

bool IsLosslessVideoPath(const std::string& path) {
  const Container* c = ContainerFor(path);
  return c && c->losslessVideo;
}

VideoWriter::VideoWriter() = default;
VideoWriter::~VideoWriter() = default;

bool VideoWriter::Open(const std::string& path, const VideoSettings& settings, std::string& error) {
  MakeVideoEncoderFunction make = VideoModule(error_);
  if (make && !(encoder_ = std::unique_ptr<VideoEncoder>(make(kVideoEncoderInterface))))
    error_ = "the video writer " + InstalledBeside(kVideoModuleName) + " is not one of this diskmag";
  if (encoder_ && !encoder_->Open(path, settings)) error_ = encoder_->error();
  error = error_;
  return error_.empty();
}

bool VideoWriter::AddPicture(const host::Frame& frame, uint64_t ticks) {
  return encoder_ && encoder_->AddPicture(frame, ticks);
}

bool VideoWriter::AddAudio(const int16_t* frames, size_t count, uint32_t) {
  return encoder_ && encoder_->AddAudio(frames, count);
}

bool VideoWriter::Finish(uint64_t endTicks, const host::Frame* last, std::string& error) {
  bool ok = encoder_ && encoder_->Finish(endTicks, last);
  error = encoder_ ? encoder_->error() : error_;
  return ok;
}

const std::string& VideoWriter::error() const { return encoder_ ? encoder_->error() : error_; }

}  // namespace frontends
