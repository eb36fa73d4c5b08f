// The keyboard BIOS's type-ahead buffer: 16 words of (scan code, character)
// kept as a ring whose head and tail must differ, so it holds 15 keys, as on
// the PC. A key typed into a full buffer is dropped (the PC beeps).
#pragma once

#include <array>
#include <cstdint>

#include "platform/host/state_archive.h"

namespace host {

struct BiosKey {
  uint8_t scan;
  uint8_t character;
  uint16_t word() const { return static_cast<uint16_t>((scan << 8) | character); }
};

class Keyboard {
 public:
  static constexpr int kSlots = 16;

  bool Push(BiosKey key);  // false when the buffer is full
  bool Empty() const { return head_ == tail_; }
  BiosKey Peek() const { return slots_[head_]; }
  BiosKey Pop();
  void Flush() { head_ = tail_; }
  int Count() const { return (tail_ - head_ + kSlots) % kSlots; }

  // Shift state as int 16h AH=02h reports it: NumLock is on.
  uint8_t shiftFlags() const { return shiftFlags_; }

  void Serialize(StateArchive& archive) { archive(slots_, head_, tail_, shiftFlags_); }

 private:
  std::array<BiosKey, kSlots> slots_{};
  int head_ = 0;
  int tail_ = 0;
  uint8_t shiftFlags_ = 0x20;
};

}  // namespace host
