#include "frontends/video/picture_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace frontends {
namespace {

// 0x00RRGGBB in little-endian memory is FFmpeg's BGR0.
constexpr AVPixelFormat kSourceFormat = AV_PIX_FMT_BGR0;

// The taps of `out` pixels from `source` pixels made blocks of the smallest
// whole size that covers the output, filtered linearly at the pixels'
// centres. A whole multiple gives every tap a weight of 0: plain copies.
std::vector<PictureScaler::Tap> Taps(int source, int out) {
  const int block = (out + source - 1) / source;
  const int size = source * block;
  const double ratio = double(size) / out;
  std::vector<PictureScaler::Tap> taps(static_cast<size_t>(out));
  for (int i = 0; i < out; ++i) {
    double x = std::clamp((i + 0.5) * ratio - 0.5, 0.0, double(size - 1));
    int x0 = static_cast<int>(x);
    int x1 = std::min(x0 + 1, size - 1);
    int a = x0 / block, b = x1 / block;
    uint32_t w = a == b ? 0 : static_cast<uint32_t>(std::lround((x - x0) * 256));
    taps[static_cast<size_t>(i)] = {a, b, w};
  }
  return taps;
}

// a and b mixed with b's weight w (0..256), channel by channel.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t w) {
  if (w == 0) return a;
  const uint32_t v = 256 - w;
  uint32_t rb = ((a & 0xFF00FF) * v + (b & 0xFF00FF) * w + 0x800080) >> 8;
  uint32_t g = ((a & 0x00FF00) * v + (b & 0x00FF00) * w + 0x008000) >> 8;
  return (rb & 0xFF00FF) | (g & 0x00FF00);
}

// RGB (0x00RRGGBB) into 4:2:0 Y'CbCr as HD video carries it: BT.709
// coefficients, limited range (Y' 16..235, Cb and Cr 16..240), in 65536ths;
// each chroma sample from the mean of its 2x2 pixels. Only the rows marked
// changed are converted; the others stand in `out` from before.
void ToYuv420(const uint32_t* rgb, int width, int height, const std::vector<bool>& changed,
              const PlanarPicture& out) {
  for (int y = 0; y < height; ++y) {
    if (!changed[static_cast<size_t>(y)]) continue;
    const uint32_t* row = rgb + static_cast<size_t>(y) * width;
    uint8_t* into = out.planes[0] + static_cast<size_t>(y) * out.strides[0];
    for (int x = 0; x < width; ++x) {
      const uint32_t p = row[x];
      into[x] = static_cast<uint8_t>(16 + ((11966 * ((p >> 16) & 255) + 40254 * ((p >> 8) & 255) + 4064 * (p & 255) +
                                            32768) >> 16));
    }
  }
  for (int y = 0; y < height / 2; ++y) {
    if (!changed[static_cast<size_t>(2 * y)] && !changed[static_cast<size_t>(2 * y + 1)]) continue;
    const uint32_t* top = rgb + static_cast<size_t>(2 * y) * width;
    const uint32_t* bottom = top + width;
    uint8_t* cb = out.planes[1] + static_cast<size_t>(y) * out.strides[1];
    uint8_t* cr = out.planes[2] + static_cast<size_t>(y) * out.strides[2];
    for (int x = 0; x < width / 2; ++x) {
      const uint32_t p = top[2 * x], q = top[2 * x + 1], u = bottom[2 * x], v = bottom[2 * x + 1];
      // Red and blue summed side by side in one word, green in another.
      const uint32_t rb = (p & 0xFF00FF) + (q & 0xFF00FF) + (u & 0xFF00FF) + (v & 0xFF00FF);
      const int r = static_cast<int>(rb >> 16), b = static_cast<int>(rb & 0xFFFF);
      const int g = static_cast<int>(((p & 0xFF00) + (q & 0xFF00) + (u & 0xFF00) + (v & 0xFF00)) >> 8);
      // The sums are four pixels': 4 * 65536 in the shift.
      cb[x] = static_cast<uint8_t>(128 + ((-6598 * r - 22187 * g + 28785 * b + (1 << 17)) >> 18));
      cr[x] = static_cast<uint8_t>(128 + ((28785 * r - 26147 * g - 2638 * b + (1 << 17)) >> 18));
    }
  }
}

}  // namespace

PictureScaler::PictureScaler(int width, int height, int format)
    : width_(width), height_(height), format_(format) {}

PictureScaler::~PictureScaler() { sws_freeContext(sws_); }

void PictureScaler::MakeTaps(const DiskmagPicture& frame) {
  columns_ = Taps(frame.width, width_);
  rows_ = Taps(frame.height, height_);
  sourceWidth_ = frame.width;
  sourceHeight_ = frame.height;
}

bool PictureScaler::Scale(const DiskmagPicture& frame, const PlanarPicture& out) {
  if (frame.width <= 0 || frame.height <= 0) return false;
  // After a change of mode every row is new; else only the rows of the
  // source that changed since the last picture are filtered and converted
  // again (a menu frame changes a few rows), the rest stand in `out`.
  const bool all = frame.width != sourceWidth_ || frame.height != sourceHeight_;
  if (all) MakeTaps(frame);
  const size_t w = static_cast<size_t>(width_);
  const size_t sw = static_cast<size_t>(frame.width);
  wide_.resize(w * static_cast<size_t>(frame.height));
  last_.resize(sw * static_cast<size_t>(frame.height));
  sourceChanged_.assign(static_cast<size_t>(frame.height), all);
  for (int y = 0; y < frame.height; ++y) {
    const uint32_t* source = frame.pixels + static_cast<size_t>(y) * sw;
    uint32_t* kept = &last_[static_cast<size_t>(y) * sw];
    if (!all && std::memcmp(source, kept, sw * 4) == 0) continue;
    sourceChanged_[static_cast<size_t>(y)] = true;
    std::memcpy(kept, source, sw * 4);
    uint32_t* row = &wide_[static_cast<size_t>(y) * w];
    for (size_t x = 0; x < w; ++x) {
      const Tap& t = columns_[x];
      row[x] = Mix(source[t.first], source[t.second], t.weight);
    }
  }
  const bool direct = format_ == kSourceFormat;
  if (!direct) rgb_.resize(w * static_cast<size_t>(height_));
  outChanged_.assign(static_cast<size_t>(height_), false);
  for (int y = 0; y < height_; ++y) {
    const Tap& t = rows_[static_cast<size_t>(y)];
    if (!sourceChanged_[static_cast<size_t>(t.first)] && !sourceChanged_[static_cast<size_t>(t.second)]) continue;
    outChanged_[static_cast<size_t>(y)] = true;
    uint32_t* into = direct ? reinterpret_cast<uint32_t*>(out.planes[0] + static_cast<size_t>(y) * out.strides[0])
                            : &rgb_[static_cast<size_t>(y) * w];
    const uint32_t* a = &wide_[static_cast<size_t>(t.first) * w];
    if (t.weight == 0) {
      std::memcpy(into, a, w * 4);
      continue;
    }
    const uint32_t* b = &wide_[static_cast<size_t>(t.second) * w];
    for (size_t x = 0; x < w; ++x) into[x] = Mix(a[x], b[x], t.weight);
  }
  if (direct) return true;
  if (format_ == AV_PIX_FMT_YUV420P) {
    ToYuv420(rgb_.data(), width_, height_, outChanged_, out);
    return true;
  }
  if (!sws_) {
    sws_ = sws_getContext(width_, height_, kSourceFormat, width_, height_, static_cast<AVPixelFormat>(format_),
                          SWS_POINT, nullptr, nullptr, nullptr);
    if (!sws_) return false;
  }
  const uint8_t* planes[1] = {reinterpret_cast<const uint8_t*>(rgb_.data())};
  const int strides[1] = {width_ * 4};
  sws_scale(sws_, planes, strides, 0, height_, out.planes, out.strides);
  return true;
}

}  // namespace frontends
