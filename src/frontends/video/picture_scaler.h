// Every screen mode into one picture size, sharply: each source pixel
// becomes a block of whole pixels (nearest neighbour) at least as large as
// the output, and a linear filter brings that down to the output size. When
// the output is a whole multiple of the mode, the blocks are the output and
// every pixel is an exact copy of its source pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "frontends/record/video_encoder.h"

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
  // size, holding the output of the last call: only what changed since is
  // written). Returns false when FFmpeg could not convert into the format.
  bool Scale(const DiskmagPicture& frame, const PlanarPicture& out);

  // One output pixel on one axis: the two source pixels the linear filter
  // reads in the blocks, and the second one's weight in 256ths.
  struct Tap {
    int first, second;
    uint32_t weight;
  };

 private:
  void MakeTaps(const DiskmagPicture& frame);

  int width_, height_, format_;
  int sourceWidth_ = 0, sourceHeight_ = 0;  // the taps are for this size
  std::vector<Tap> columns_, rows_;
  std::vector<uint32_t> last_;  // the source of the last call
  std::vector<bool> sourceChanged_, outChanged_;  // rows, this call
  std::vector<uint32_t> wide_;  // each source row at the output width
  std::vector<uint32_t> rgb_;   // the output in RGB, before FFmpeg converts it
  SwsContext* sws_ = nullptr;
};

}  // namespace frontends
