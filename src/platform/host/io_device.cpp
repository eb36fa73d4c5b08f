/*
 * Enters a device's ports into the lookup table, by default through plain functions that forward
 * to its virtual methods.
 */
#include "platform/host/io_device.h"

#include <stdexcept>

namespace host {
namespace {

uint8_t Read8Of(void* device, uint16_t port, uint64_t now) {
  return static_cast<IoDevice*>(device)->Read8(port, now);
}
void Write8Of(void* device, uint16_t port, uint8_t value, uint64_t now) {
  static_cast<IoDevice*>(device)->Write8(port, value, now);
}
void Write16Of(void* device, uint16_t port, uint16_t value, uint64_t now) {
  static_cast<IoDevice*>(device)->Write16(port, value, now);
}

}  // namespace

void IoDevice::AttachPorts(PortTable& table) {
  const PortSpan span = Ports();
  const PortHandler handler{this, &Read8Of, &Write8Of, &Write16Of};
  // The counter is 32 bits wide because a span may hold 0x10000 ports.
  for (uint32_t i = 0; i < span.count && i < 0x10000u; i++) {
    const uint16_t port = static_cast<uint16_t>(span.first + i);
    if (Claims(port)) table.Set(port, handler);
  }
}

void PortTable::Set(uint16_t port, const PortHandler& handler) {
  // Slot 0 means nobody, so the search starts at 1; an equal handler shares its slot.
  int i = 1;
  while (i <= count_ && !(handlers_[i] == handler)) i++;
  if (i > count_) {
    // Thrown before anything changes, so the table stays as it was.
    if (count_ == kMaxHandlers) throw std::length_error("more port handlers than the table holds");
    handlers_[++count_] = handler;
  }
  index_[port] = static_cast<uint8_t>(i);
}

}  // namespace host
