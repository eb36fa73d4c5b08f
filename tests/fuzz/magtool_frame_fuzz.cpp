// magtool's frame picture readers: the input is read as a PNG (`frame pack`)
// and as a Data.004 file (`frame unpack`, `check`). A PNG that reads is
// packed and unpacked again to the same colours.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "frame_picture.h"

namespace {

std::string ScratchPng() {
  static const std::string path = "/tmp/diskmag-fuzz-frame-" + std::to_string(getpid()) + ".png";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace magtool;
  std::string file(reinterpret_cast<const char*>(data), size);
  ColourPicture frame = UnpackFrame(file);
  ColourPicture screen = ScreenView(file);
  if (frame.size() != kFrameWidth * kFrameHeight || screen.size() != kFrameWidth * (kFrameHeight + 1))
    __builtin_trap();

  const std::string path = ScratchPng();
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  std::fwrite(data, 1, size, out);
  std::fclose(out);
  ColourPicture picture;
  std::string error;
  bool read = ReadFramePng(path, picture, error);
  std::remove(path.c_str());
  if (read && UnpackFrame(PackFrame(picture)) != picture) __builtin_trap();
  return 0;
}
