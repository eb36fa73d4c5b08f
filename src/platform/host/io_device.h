// A device on the I/O bus beside the machine's own (the sound card).
//
// The machine hands it every access to a port it claims, together with the
// virtual time of the access, so that a device that produces output over time
// (audio samples) can bring itself up to that moment before it applies a
// register write. Ports nobody claims float and read FFh. Every such port
// is reached through one table of handlers, which the device fills when it
// is attached: the card enters its own non-virtual code for each port.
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

class PortTable;

class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual bool Claims(uint16_t port) const = 0;
  // Where the claimed ports lie; the machine asks Claims of each of them
  // once, when the device is attached.
  virtual PortSpan Ports() const { return {0, 0x10000}; }
  virtual uint8_t Read8(uint16_t port, uint64_t now) = 0;
  virtual void Write8(uint16_t port, uint8_t value, uint64_t now) = 0;
  // One 16-bit OUT to a claimed port (the low byte at port, the high byte at
  // port + 1, as the bus delivers it).
  virtual void Write16(uint16_t port, uint16_t value, uint64_t now) = 0;
  // Enters the device's claimed ports into the machine's table. The table
  // calls the three functions above unless the device enters functions of
  // its own for a port.
  virtual void AttachPorts(PortTable& table);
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

// What answers one port: a device and its functions for that port.
struct PortHandler {
  void* device = nullptr;
  uint8_t (*read8)(void* device, uint16_t port, uint64_t now) = nullptr;
  void (*write8)(void* device, uint16_t port, uint8_t value, uint64_t now) = nullptr;
  void (*write16)(void* device, uint16_t port, uint16_t value, uint64_t now) = nullptr;
  bool operator==(const PortHandler&) const = default;
};

// Who answers each of the 65 536 ports beside the machine's own devices:
// a byte a port names one of a few handlers, so that an access is two loads
// and a call to the code for that port.
class PortTable {
 public:
  static constexpr int kMaxHandlers = 15;

  // Throws std::length_error past kMaxHandlers different handlers.
  void Set(uint16_t port, const PortHandler& handler);
  // Nobody answers any port.
  void Clear() {
    index_.fill(0);
    count_ = 0;
  }
  // A port another device answers first.
  void Release(uint16_t port) { index_[port] = 0; }
  const PortHandler* Find(uint16_t port) const {
    const uint8_t i = index_[port];
    return i ? &handlers_[i] : nullptr;
  }

 private:
  std::array<uint8_t, 0x10000> index_{};
  std::array<PortHandler, kMaxHandlers + 1> handlers_{};  // 0: nobody
  int count_ = 0;
};

}  // namespace host
