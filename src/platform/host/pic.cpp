#include "platform/host/pic.h"

namespace host {

uint8_t Pic::Read8(uint16_t port) const {
  if (port == 0x21) return mask_;
  return readInService_ ? inService_ : request_;
}

void Pic::Write8(uint16_t port, uint8_t value) {
  if (port == 0x21) {
    mask_ = value;
    return;
  }
  if ((value & 0x18) == 0x08) {  // OCW3: choose what port 20h reads
    if (value & 0x02) readInService_ = value & 0x01;
    return;
  }
  if ((value & 0x18) == 0x00) {  // OCW2
    uint8_t command = value >> 5;
    if (command == 1) {  // non-specific EOI: the highest level in service
      for (int irq = 0; irq < 8; ++irq)
        if (inService_ & (1 << irq)) {
          inService_ &= static_cast<uint8_t>(~(1 << irq));
          break;
        }
    } else if (command == 3) {  // specific EOI
      inService_ &= static_cast<uint8_t>(~(1 << (value & 7)));
    }
  }
  // ICW1 (bit 4 set) would start a re-initialisation; the BIOS set-up stays.
}

int Pic::Pending() const {
  uint8_t pending = request_ & static_cast<uint8_t>(~mask_);
  for (int irq = 0; irq < 8; ++irq) {
    if (inService_ & (1 << irq)) return -1;  // a level at least as high is in service
    if (pending & (1 << irq)) return irq;
  }
  return -1;
}

void Pic::Acknowledge(int irq) {
  request_ &= static_cast<uint8_t>(~(1 << irq));
  inService_ |= static_cast<uint8_t>(1 << irq);
}

}  // namespace host
