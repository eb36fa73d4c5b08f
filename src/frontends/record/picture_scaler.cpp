#include "frontends/record/picture_scaler.h"

#include <cstring>

extern "C" {
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace frontends {

PictureScaler::PictureScaler(int width, int height, int format)
    : width_(width), height_(height), format_(format) {}

PictureScaler::~PictureScaler() { sws_freeContext(sws_); }

bool PictureScaler::Scale(const host::Frame& frame, const PlanarPicture& out) {
  if (frame.width <= 0 || frame.height <= 0) return false;
  // The smallest whole blocks that cover the output on each axis.
  const int bw = (width_ + frame.width - 1) / frame.width;
  const int bh = (height_ + frame.height - 1) / frame.height;
  const int w = frame.width * bw, h = frame.height * bh;
  blocks_.resize(static_cast<size_t>(w) * h);
  for (int y = 0; y < frame.height; ++y) {
    uint32_t* row = &blocks_[static_cast<size_t>(y) * bh * w];
    const uint32_t* source = &frame.pixels[static_cast<size_t>(y) * frame.width];
    for (int x = 0; x < frame.width; ++x)
      for (int i = 0; i < bw; ++i) row[x * bw + i] = source[x];
    for (int i = 1; i < bh; ++i) std::memcpy(row + static_cast<size_t>(i) * w, row, static_cast<size_t>(w) * 4);
  }
  // 0x00RRGGBB in little-endian memory is FFmpeg's BGR0.
  const AVPixelFormat source = AV_PIX_FMT_BGR0;
  if (w == width_ && h == height_ && format_ == source) {
    for (int y = 0; y < h; ++y)
      std::memcpy(out.planes[0] + static_cast<size_t>(y) * out.strides[0], &blocks_[static_cast<size_t>(y) * w],
                  static_cast<size_t>(w) * 4);
    return true;
  }
  // At the output size already only the pixel format changes; else the
  // linear filter brings the blocks down.
  int flags = (w == width_ && h == height_ ? SWS_POINT : SWS_BILINEAR);
  if (!sws_ || w != swsWidth_ || h != swsHeight_) {
    sws_freeContext(sws_);
    sws_ = sws_getContext(w, h, source, width_, height_, static_cast<AVPixelFormat>(format_), flags, nullptr, nullptr,
                          nullptr);
    if (!sws_) return false;
    swsWidth_ = w;
    swsHeight_ = h;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format_));
    if (desc && !(desc->flags & AV_PIX_FMT_FLAG_RGB))
    // Colours as HD video carries them: BT.709, limited range.
    sws_setColorspaceDetails(sws_, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(SWS_CS_ITU709), 0, 0,
                             1 << 16, 1 << 16);
  }
  const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(blocks_.data())};
  const int strides[1] = {w * 4};
  sws_scale(sws_, planes, strides, 0, h, out.planes, out.strides);
  return true;
}

}  // namespace frontends
