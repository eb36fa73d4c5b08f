#include "platform/host/keyboard.h"

namespace host {

bool Keyboard::Push(BiosKey key) {
  int next = (tail_ + 1) % kSlots;
  if (next == head_) return false;
  slots_[tail_] = key;
  tail_ = next;
  return true;
}

BiosKey Keyboard::Pop() {
  BiosKey key = slots_[head_];
  if (!Empty()) head_ = (head_ + 1) % kSlots;
  return key;
}

}  // namespace host
