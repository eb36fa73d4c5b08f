// The master interrupt controller (ports 20h and 21h): request, in-service
// and mask registers, fully nested priority (IRQ 0 highest), non-specific
// and specific end-of-interrupt, vectors 08h..0Fh as the BIOS sets them.
#pragma once

#include <cstdint>

#include "platform/host/state_archive.h"

namespace host {

class Pic {
 public:
  static constexpr uint8_t kVectorBase = 0x08;

  static bool Claims(uint16_t port) { return port == 0x20 || port == 0x21; }
  uint8_t Read8(uint16_t port) const;
  void Write8(uint16_t port, uint8_t value);

  void Raise(int irq) { request_ |= static_cast<uint8_t>(1 << irq); }
  // The line the processor would be interrupted by now, or -1.
  int Pending() const;
  // The processor takes the interrupt: request -> in service.
  void Acknowledge(int irq);

  uint8_t requests() const { return request_; }
  uint8_t inService() const { return inService_; }
  uint8_t mask() const { return mask_; }

  void Serialize(StateArchive& archive) { archive(request_, inService_, mask_, readInService_); }

 private:
  uint8_t request_ = 0;
  uint8_t inService_ = 0;
  uint8_t mask_ = 0;
  bool readInService_ = false;
};

}  // namespace host
