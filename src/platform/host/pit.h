// The programmable interval timer, channel 0 (ports 40h and 43h), whose
// output drives IRQ 0. Channels 1 and 2 accept their writes and do nothing.
#pragma once

#include <cstdint>

#include "platform/host/state_archive.h"

namespace host {

class Pit {
 public:
  static bool Claims(uint16_t port) { return port >= 0x40 && port <= 0x43; }
  uint8_t Read8(uint16_t port, uint64_t now);
  // Returns true when channel 0 was (re)loaded and its next edge moved.
  bool Write8(uint16_t port, uint8_t value, uint64_t now);

  // The first rising edge of channel 0's output (an IRQ 0 request) strictly
  // after `after`, or UINT64_MAX while the counter waits for its count.
  uint64_t NextEdge(uint64_t after) const;

  // Side-effect-free views.
  uint32_t period() const { return reload_ == 0 ? 0x10000u : reload_; }
  uint8_t mode() const { return mode_; }
  bool counting() const { return counting_; }

  void Serialize(StateArchive& archive) {
    archive(mode_, access_, writeHigh_, readHigh_, reload_, pendingLow_, counting_, loadTime_, latched_, latch_);
  }

 private:
  uint16_t CurrentCount(uint64_t now) const;

  uint8_t mode_ = 3;
  uint8_t access_ = 3;     // 1 low byte, 2 high byte, 3 low then high
  bool writeHigh_ = false;  // the next write of a two-byte count is its high byte
  bool readHigh_ = false;
  uint16_t reload_ = 0;  // 0 means 65536
  uint8_t pendingLow_ = 0;
  bool counting_ = true;
  uint64_t loadTime_ = 0;
  bool latched_ = false;
  uint16_t latch_ = 0;
};

}  // namespace host
