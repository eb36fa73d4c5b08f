// The mouse driver behind int 33h: pointer position in the driver's
// coordinates, buttons, the hide counter (visible at 0, hidden below),
// horizontal and vertical limits, the video mode whose layout it uses, and
// its version. Without a mouse the machine leaves int 33h pointing at an
// IRET and this driver is never reached.
#pragma once

#include <cstdint>

#include "platform/pc.h"
#include "platform/host/state_archive.h"
#include "platform/host/vga.h"

namespace host {

class Mouse {
 public:
  explicit Mouse(uint8_t majorVersion) : majorVersion_(majorVersion) {}

  // int 33h; videoMode is the BIOS's current mode (for the reset).
  void Interrupt33(Registers& regs, uint8_t videoMode);
  // The video BIOS changed the mode: the driver takes its layout.
  void VideoModeChanged(uint8_t mode);

  // From the front end: the pointer moves (limited to the driver's ranges).
  void MoveTo(int x, int y);
  // A button pressed is reported down by the next status call (0003h) even
  // when it was released before it: a tap shorter than the program's poll
  // is still one click.
  void SetButtons(bool left, bool right);

  PointerOverlay overlay() const;
  int x() const { return x_; }
  int y() const { return y_; }
  uint8_t buttons() const { return buttons_; }
  int hideCounter() const { return hideCounter_; }
  int minY() const { return minY_; }
  int maxY() const { return maxY_; }
  uint8_t layoutMode() const { return layoutMode_; }

  void Serialize(StateArchive& archive) {
    archive(majorVersion_, layoutMode_, width_, height_, x_, y_, minX_, maxX_, minY_, maxY_, hideCounter_, buttons_,
            unpolled_);
  }

 private:
  void Reset(uint8_t videoMode);
  void SetLayout(uint8_t mode);
  void Clamp();

  uint8_t majorVersion_;
  uint8_t layoutMode_ = 0x03;
  int width_ = 640;
  int height_ = 200;
  int x_ = 320;
  int y_ = 100;
  int minX_ = 0, maxX_ = 639, minY_ = 0, maxY_ = 199;
  int hideCounter_ = -1;
  uint8_t buttons_ = 0;
  uint8_t unpolled_ = 0;
};

}  // namespace host
