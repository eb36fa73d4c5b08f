// Every screen mode into one picture size, sharply: each source pixel
// becomes a block of whole pixels (nearest neighbour) at least as large as
// the output, and a linear filter brings that down to the output size. When
// the output is a whole multiple of the mode, the blocks are the output and
// every pixel is an exact copy of its source pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/machine.h"

struct SwsContext;

namespace frontends {

// A picture in one of FFmpeg's pixel formats, plane by plane.
struct PlanarPicture {
  int width = 0, height = 0;
  uint8_t* planes[4] = {};
  int strides[4] = {};
};

class PictureScaler {
 public:
  // width x height of the output in FFmpeg's pixel format `format`
  // (an AVPixelFormat).
  PictureScaler(int width, int height, int format);
  ~PictureScaler();
  PictureScaler(const PictureScaler&) = delete;
  PictureScaler& operator=(const PictureScaler&) = delete;

  // Scales frame into out (whose planes the caller owns, at the output
  // size). Returns false when FFmpeg could not make a scaler for it.
  bool Scale(const host::Frame& frame, const PlanarPicture& out);

 private:
  int width_, height_, format_;
  std::vector<uint32_t> blocks_;  // the source in whole-pixel blocks
  SwsContext* sws_ = nullptr;
  int swsWidth_ = 0, swsHeight_ = 0;  // the blocks sws_ was made for
};

}  // namespace frontends
