#include "frontends/headless/wav_writer.h"

#include <string>

#include "platform/host/host_files.h"

namespace frontends {
namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

}  // namespace

void WavRecorder::Add(const int16_t* frames, size_t count, uint32_t rate) {
  if (rate_ == 0) rate_ = rate;
  if (rate != rate_) ++rateChanges_;
  samples_.insert(samples_.end(), frames, frames + count * 2);
}

bool WavRecorder::Write(const std::string& path, std::string& error) const {
  const uint32_t dataBytes = static_cast<uint32_t>(samples_.size() * 2);
  std::vector<uint8_t> header;
  header.insert(header.end(), {'R', 'I', 'F', 'F'});
  Put32(header, 36 + dataBytes);
  header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(header, 16);
  Put16(header, 1);  // PCM
  Put16(header, 2);  // stereo
  Put32(header, rate());
  Put32(header, rate() * 4);
  Put16(header, 4);
  Put16(header, 16);
  header.insert(header.end(), {'d', 'a', 't', 'a'});
  Put32(header, dataBytes);

  std::vector<uint8_t> bytes = header;
  bytes.reserve(header.size() + dataBytes);
  for (int16_t s : samples_) Put16(bytes, static_cast<uint16_t>(s));
  if (!host::WriteFileSafely(path, std::string(bytes.begin(), bytes.end()), false, error)) {
    // The callers name the path themselves.
    if (error.compare(0, path.size() + 2, path + ": ") == 0) error.erase(0, path.size() + 2);
    return false;
  }
  return true;
}

}  // namespace frontends
