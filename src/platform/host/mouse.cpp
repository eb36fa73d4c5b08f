// int 33h as a Microsoft-compatible driver of version 7 or later answers it
// (functions 0000h-0004h, 0007h, 0008h, 0024h, 0028h).
#include "platform/host/mouse.h"

#include <algorithm>

namespace host {
namespace {

constexpr uint8_t kMinorVersion = 0x05;
constexpr uint8_t kPs2MouseType = 4;

}  // namespace

void Mouse::SetLayout(uint8_t mode) {
  layoutMode_ = mode;
  // Text and the 200-line modes use a 640x200 virtual screen; mode 12h the
  // 640x480 pixels themselves.
  width_ = 640;
  height_ = mode == 0x12 || mode == 0x11 ? 480 : mode == 0x10 || mode == 0x0F ? 350 : 200;
  minX_ = 0;
  maxX_ = width_ - 1;
  minY_ = 0;
  maxY_ = height_ - 1;
}

void Mouse::Reset(uint8_t videoMode) {
  SetLayout(videoMode);
  x_ = width_ / 2;
  y_ = height_ / 2;
  hideCounter_ = -1;
  unpolled_ = 0;
}

void Mouse::VideoModeChanged(uint8_t mode) {
  SetLayout(mode);
  Clamp();
}

void Mouse::Clamp() {
  x_ = std::clamp(x_, minX_, maxX_);
  y_ = std::clamp(y_, minY_, maxY_);
}

void Mouse::MoveTo(int x, int y) {
  x_ = x;
  y_ = y;
  Clamp();
}

void Mouse::SetButtons(bool left, bool right) {
  buttons_ = static_cast<uint8_t>((left ? 1 : 0) | (right ? 2 : 0));
  unpolled_ |= buttons_;
}

PointerOverlay Mouse::overlay() const {
  PointerOverlay o;
  o.visible = hideCounter_ >= 0;
  o.x = x_;
  o.y = y_;
  o.driverWidth = width_;
  o.driverHeight = height_;
  return o;
}

void Mouse::Interrupt33(Registers& r, uint8_t videoMode) {
  auto asRange = [](uint16_t a, uint16_t b, int& low, int& high) {
    int lo = static_cast<int16_t>(a), hi = static_cast<int16_t>(b);
    if (lo > hi) std::swap(lo, hi);
    low = lo;
    high = hi;
  };
  switch (r.ax) {
    case 0x0000:  // reset and status
      Reset(videoMode);
      r.ax = 0xFFFF;
      r.bx = 2;
      break;
    case 0x0001:  // show pointer
      if (hideCounter_ < 0) ++hideCounter_;
      break;
    case 0x0002:  // hide pointer
      --hideCounter_;
      break;
    case 0x0003:  // position and buttons
      r.bx = buttons_ | unpolled_;
      unpolled_ = 0;
      r.cx = static_cast<uint16_t>(x_);
      r.dx = static_cast<uint16_t>(y_);
      break;
    case 0x0004:  // set position
      x_ = static_cast<int16_t>(r.cx);
      y_ = static_cast<int16_t>(r.dx);
      Clamp();
      break;
    case 0x0007:  // horizontal range
      asRange(r.cx, r.dx, minX_, maxX_);
      Clamp();
      break;
    case 0x0008:  // vertical range
      asRange(r.cx, r.dx, minY_, maxY_);
      Clamp();
      break;
    case 0x0024:  // version, type and IRQ
      r.bx = static_cast<uint16_t>((majorVersion_ << 8) | kMinorVersion);
      r.cx = static_cast<uint16_t>(kPs2MouseType << 8);
      break;
    case 0x0028:  // set video mode: the driver takes the layout of mode CX
      SetLayout(static_cast<uint8_t>(r.cx));
      x_ = width_ / 2;
      y_ = height_ / 2;
      r.cx = 0;  // CL = 0: done
      break;
    default:
      break;
  }
}

}  // namespace host
