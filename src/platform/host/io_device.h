// A device on the emulated PC's I/O bus. The machine asks every device
// whether it claims a port and passes it the access together with the
// virtual time (PIT ticks) at which it happens.
#pragma once

#include <cstdint>

namespace host {

class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual bool Claims(uint16_t port) const = 0;
  virtual uint8_t Read8(uint16_t port, uint64_t now) = 0;
  virtual void Write8(uint16_t port, uint8_t value, uint64_t now) = 0;
  virtual void Write16(uint16_t port, uint16_t value, uint64_t now) = 0;
  virtual void AdvanceTo(uint64_t /*now*/) {}
};

}  // namespace host
