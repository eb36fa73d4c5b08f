// The sound card's output streamed into a standard RIFF WAV file (16-bit
// signed little-endian stereo PCM at the card's output rate) as the machine
// runs, in constant memory.
//
// The file is opened, and a header of no samples written, before anything
// runs, so that a path that cannot be written is known at once. The header
// is brought up to date at every write to disk, so that the file is a whole
// WAV of everything written so far at any moment: after a write that failed
// (a full disk), the file holds every whole frame written before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace frontends {

class WavStream {
 public:
  WavStream() = default;
  ~WavStream();
  WavStream(const WavStream&) = delete;
  WavStream& operator=(const WavStream&) = delete;

  // Creates (or empties) the file at path; false with the reason in error.
  bool Open(const std::string& path, std::string& error);
  bool isOpen() const { return fd_ >= 0; }

  // A block of interleaved stereo frames as host::MachineConfig::audioOut
  // delivers it. The header takes the rate of the first block; later blocks
  // at another rate are kept as they are.
  // Returns false once a write has failed (error() says why); nothing more
  // is written then.
  bool Add(const int16_t* frames, size_t count, uint32_t rate);

  // Writes what is buffered and the final header, and closes the file.
  bool Finish(std::string& error);

  const std::string& error() const { return error_; }
  uint64_t frameCount() const { return framesOnDisk_ + buffered_ / 4; }
  uint32_t rate() const { return rate_ ? rate_ : 44100; }

 private:
  // Appends count 16-bit samples to the buffer as the format stores them.
  void AppendLittleEndian(const int16_t* samples, size_t count);
  bool WriteBuffer();
  bool WriteHeader();
  bool Fail(const std::string& why);

  int fd_ = -1;
  // Little-endian frames not yet on disk: the first buffered_ bytes.
  std::vector<uint8_t> buffer_;
  size_t buffered_ = 0;
  uint64_t framesOnDisk_ = 0;
  uint32_t rate_ = 0;
  std::string error_;
};

}  // namespace frontends
