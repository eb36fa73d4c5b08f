// Which 4 KiB pages of a block of memory were written since a snapshot of it
// was taken or put back, so that putting the same snapshot back copies only
// those pages instead of the whole block.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

namespace host {

template <uint32_t kBytes>
class WrittenPages {
 public:
  static constexpr uint32_t kPageShift = 12;
  static constexpr uint32_t kPageBytes = 1u << kPageShift;
  static_assert(kBytes % kPageBytes == 0, "whole pages");

  // count > 0 and at + count <= kBytes.
  void Mark(uint32_t at, uint32_t count) {
    for (uint32_t page = at >> kPageShift; page <= (at + count - 1) >> kPageShift; ++page) written_[page] = 1;
  }
  // A byte a page, so that marking one is a single store.
  void MarkByte(uint32_t at) { written_[at >> kPageShift] = 1; }
  void Clear() { written_.fill(0); }

  // Copies the written pages from `saved` to `to` (both kBytes long).
  void CopyBack(uint8_t* to, const uint8_t* saved) const {
    for (uint32_t page = 0; page < written_.size(); ++page) {
      if (written_[page]) std::memcpy(to + page * kPageBytes, saved + page * kPageBytes, kPageBytes);
    }
  }

 private:
  std::array<uint8_t, kBytes / kPageBytes> written_{};
};

}  // namespace host
