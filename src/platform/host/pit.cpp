// Channel 0 counts the 1 193 182 Hz input down from its reload value. In
// mode 3 (square wave) and mode 2 (rate generator) the output rises once per
// period, which the interrupt controller sees as IRQ 0. Writing the control
// word stops the counter until the new count is complete; it then loads and
// the first edge comes one full period later.
#include "platform/host/pit.h"

#include <limits>

namespace host {

uint16_t Pit::CurrentCount(uint64_t now) const {
  if (!counting_) return reload_;
  uint64_t elapsed = (now - loadTime_) % period();
  return static_cast<uint16_t>(period() - elapsed);
}

uint8_t Pit::Read8(uint16_t port, uint64_t now) {
  if (port != 0x40) return 0xFF;
  uint16_t count = latched_ ? latch_ : CurrentCount(now);
  uint8_t value;
  if (access_ == 1) {
    value = static_cast<uint8_t>(count);
    latched_ = false;
  } else if (access_ == 2) {
    value = static_cast<uint8_t>(count >> 8);
    latched_ = false;
  } else {
    value = readHigh_ ? static_cast<uint8_t>(count >> 8) : static_cast<uint8_t>(count);
    if (readHigh_) latched_ = false;
    readHigh_ = !readHigh_;
  }
  return value;
}

bool Pit::Write8(uint16_t port, uint8_t value, uint64_t now) {
  if (port == 0x43) {
    if ((value >> 6) != 0) return false;  // channels 1 and 2, read-back
    uint8_t access = (value >> 4) & 3;
    if (access == 0) {  // counter latch
      latch_ = CurrentCount(now);
      latched_ = true;
      readHigh_ = false;
      return false;
    }
    access_ = access;
    mode_ = (value >> 1) & 7;
    if (mode_ > 5) mode_ -= 4;  // 6 and 7 are aliases of 2 and 3
    writeHigh_ = false;
    readHigh_ = false;
    counting_ = false;
    return true;
  }
  if (port != 0x40) return false;
  if (access_ == 3 && !writeHigh_) {
    pendingLow_ = value;
    writeHigh_ = true;
    return false;
  }
  if (access_ == 1)
    reload_ = value;
  else if (access_ == 2)
    reload_ = static_cast<uint16_t>(value << 8);
  else
    reload_ = static_cast<uint16_t>(pendingLow_ | (value << 8));
  writeHigh_ = false;
  counting_ = true;
  loadTime_ = now;
  return true;
}

uint64_t Pit::NextEdge(uint64_t after) const {
  if (!counting_) return std::numeric_limits<uint64_t>::max();
  uint64_t p = period();
  if (after < loadTime_) return loadTime_ + p;
  uint64_t periods = (after - loadTime_) / p + 1;
  return loadTime_ + periods * p;
}

}  // namespace host
