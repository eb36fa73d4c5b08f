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
  static_assert(kBytes % (64 * kPageBytes) == 0, "whole words of pages");

  // count > 0 and at + count <= kBytes.
  void Mark(uint32_t at, uint32_t count) {
    for (uint32_t page = at >> kPageShift; page <= (at + count - 1) >> kPageShift; ++page)
      words_[page / 64] |= uint64_t{1} << (page % 64);
  }
  void MarkByte(uint32_t at) {
    const uint32_t page = at >> kPageShift;
    words_[page / 64] |= uint64_t{1} << (page % 64);
  }
  void Clear() { words_.fill(0); }

  // Copies the written pages from `saved` to `to` (both kBytes long).
  void CopyBack(uint8_t* to, const uint8_t* saved) const {
    for (uint32_t word = 0; word < words_.size(); ++word) {
      for (uint64_t bits = words_[word]; bits != 0; bits &= bits - 1) {
        uint32_t page = word * 64 + static_cast<uint32_t>(__builtin_ctzll(bits));
        std::memcpy(to + page * kPageBytes, saved + page * kPageBytes, kPageBytes);
      }
    }
  }

 private:
  std::array<uint64_t, kBytes / kPageBytes / 64> words_{};
};

}  // namespace host
