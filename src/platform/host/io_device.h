// A device on the I/O bus beside the machine's own (the sound card).
//
// The machine hands it every access to a port it claims, together with the
// virtual time of the access, so that a device that produces output over time
// (audio samples) can bring itself up to that moment before it applies a
// register write. Ports nobody claims float and read FFh.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace host {

// The ports from first on, count of them.
struct PortSpan {
  uint16_t first;
  uint32_t count;
};

class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual bool Claims(uint16_t port) const = 0;
  // Where the claimed ports lie; the machine asks Claims of each of them
  // once, when the device is attached, and routes by what it answered.
  virtual PortSpan Ports() const { return {0, 0x10000}; }
  virtual uint8_t Read8(uint16_t port, uint64_t now) = 0;
  virtual void Write8(uint16_t port, uint8_t value, uint64_t now) = 0;
  // One 16-bit OUT to a claimed port (the low byte at port, the high byte at
  // port + 1, as the bus delivers it).
  virtual void Write16(uint16_t port, uint16_t value, uint64_t now) = 0;
  // Brings the device's output up to `now`. Called at least once a frame and
  // when a run ends.
  virtual void AdvanceTo(uint64_t now) { (void)now; }

  // Snapshots of the machine: the device's whole state, and putting one
  // back. `sinceLastSnapshot` says the state is the one this device last
  // saved or had put back, so only what changed since needs copying. A
  // device that keeps no state of its own needs neither.
  struct State {
    virtual ~State() = default;
  };
  virtual std::unique_ptr<State> SaveState() { return nullptr; }
  virtual void RestoreState(const State& state, bool sinceLastSnapshot) {
    (void)state;
    (void)sinceLastSnapshot;
  }
};

// Which ports a device claims, one bit for each of the 65 536: the test in
// every port access is a load and a shift.
class ClaimedPorts {
 public:
  ClaimedPorts() = default;
  explicit ClaimedPorts(const IoDevice& device) {
    const PortSpan span = device.Ports();
    for (uint32_t i = 0; i < span.count && i < 0x10000u; i++) {
      const uint16_t port = static_cast<uint16_t>(span.first + i);
      if (device.Claims(port)) bits_[port / 64] |= uint64_t{1} << (port % 64);
    }
  }
  // A port another device answers first.
  void Release(uint16_t port) { bits_[port / 64] &= ~(uint64_t{1} << (port % 64)); }
  bool Has(uint16_t port) const { return (bits_[port / 64] >> (port % 64)) & 1; }

 private:
  std::array<uint64_t, 0x10000 / 64> bits_{};
};

}  // namespace host
