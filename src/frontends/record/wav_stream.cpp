#include "frontends/record/wav_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/host/host_files.h"

namespace frontends {
namespace {

constexpr size_t kHeaderBytes = 44;
// About 1.5 s at 44.1 kHz between writes to disk: a write and its header
// update are two system calls, and at 64 KiB a write they were a third of
// the kernel's time for a recording.
constexpr size_t kBufferBytes = 256 * 1024;
// The RIFF sizes are 32-bit: the chunk holds 36 bytes besides the samples.
constexpr uint64_t kMaxFrames = (0xFFFFFFFFull - 36) / 4;

void Put16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* at, uint32_t v) {
  Put16(at, static_cast<uint16_t>(v));
  Put16(at + 2, static_cast<uint16_t>(v >> 16));
}

// Writes all of [data, data + size) at the file's position; returns the
// bytes written (fewer when a write failed, errno then says why).
size_t WriteAll(int fd, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

}  // namespace

WavStream::~WavStream() {
  if (fd_ >= 0) {
    std::string ignored;
    Finish(ignored);
  }
}

bool WavStream::Open(const std::string& path, std::string& error) {
  // Made as every output file is: never written through a link planted at
  // its name.
  fd_ = host::CreateFileSafely(path, error);
  if (fd_ < 0) {
    if (error.compare(0, path.size() + 2, path + ": ") == 0) error.erase(0, path.size() + 2);
    return false;
  }
  buffer_.resize(kBufferBytes);
  // The header goes in with pwrite, which leaves the file's position; the
  // samples follow it.
  if (!WriteHeader() || ::lseek(fd_, kHeaderBytes, SEEK_SET) < 0) {
    if (error_.empty()) error_ = std::strerror(errno);
    error = error_;
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

bool WavStream::Fail(const std::string& why) {
  if (error_.empty()) error_ = why;
  return false;
}

bool WavStream::Add(const int16_t* frames, size_t count, uint32_t rate) {
  if (fd_ < 0 || !error_.empty()) return false;
  if (rate_ == 0) rate_ = rate;
  if (frameCount() + count > kMaxFrames) {
    count = static_cast<size_t>(kMaxFrames - frameCount());
    error_ = "a WAV file holds at most 4 GiB of samples";
  }
  // The frames go into the buffer in blocks of what it has room for, each
  // written to disk when it is full.
  size_t done = 0;
  while (done < count) {
    const size_t room = (kBufferBytes - buffered_) / 4;
    const size_t n = std::min(count - done, room);
    AppendLittleEndian(frames + 2 * done, 2 * n);
    done += n;
    if (buffered_ == kBufferBytes && !WriteBuffer()) return false;
  }
  if (!error_.empty()) {
    WriteBuffer();
    return false;
  }
  return true;
}

void WavStream::AppendLittleEndian(const int16_t* samples, size_t count) {
  uint8_t* out = buffer_.data() + buffered_;
  buffered_ += 2 * count;
  if constexpr (std::endian::native == std::endian::little) {
    // The host's samples are the format's bytes.
    std::memcpy(out, samples, 2 * count);
  } else {
    for (size_t i = 0; i < count; ++i) Put16(out + 2 * i, static_cast<uint16_t>(samples[i]));
  }
}

bool WavStream::WriteBuffer() {
  if (buffered_ == 0) return true;
  size_t written = WriteAll(fd_, buffer_.data(), buffered_);
  bool ok = written == buffered_;
  int why = errno;
  framesOnDisk_ += written / 4;
  buffered_ = 0;
  if (!ok) {
    // A part of a frame stays out of the file, so that it ends on a whole
    // frame as its header says.
    if (::ftruncate(fd_, static_cast<off_t>(kHeaderBytes + framesOnDisk_ * 4)) == 0)
      ::lseek(fd_, 0, SEEK_END);
    WriteHeader();
    return Fail(std::strerror(why));
  }
  return WriteHeader();
}

bool WavStream::WriteHeader() {
  const uint32_t dataBytes = static_cast<uint32_t>(framesOnDisk_ * 4);
  uint8_t h[kHeaderBytes];
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, 2);  // stereo
  Put32(h + 24, rate());
  Put32(h + 28, rate() * 4);
  Put16(h + 32, 4);
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
  for (;;) {
    ssize_t n = ::pwrite(fd_, h, sizeof h, 0);
    if (n == static_cast<ssize_t>(sizeof h)) return true;
    if (n < 0 && errno == EINTR) continue;
    return Fail(std::strerror(n < 0 ? errno : ENOSPC));
  }
}

bool WavStream::Finish(std::string& error) {
  if (fd_ < 0) return error_.empty();
  bool ok = WriteBuffer();
  ok = WriteHeader() && ok;
  if (::close(fd_) != 0 && ok) ok = Fail(std::strerror(errno));
  fd_ = -1;
  error = error_;
  return ok && error_.empty();
}

}  // namespace frontends
