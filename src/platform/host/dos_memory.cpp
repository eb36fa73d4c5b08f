// Conventional memory in paragraphs, first fit as DOS allocates it. Each
// block is preceded by one header paragraph (DOS's memory control block),
// so blocks and free space add up as they do under DOS.
#include <algorithm>

#include "platform/host/dos.h"

namespace host {

uint16_t Dos::LargestFree() const {
  uint32_t largest = 0;
  uint32_t cursor = kFirstFreeSegment;  // the next header could go here
  for (const Block& b : blocks_) {
    uint32_t header = b.segment - 1u;
    if (header > cursor) largest = std::max(largest, header - cursor - 1);
    cursor = uint32_t{b.segment} + b.paragraphs;
  }
  if (kMemoryTop > cursor + 1) largest = std::max<uint32_t>(largest, kMemoryTop - cursor - 1);
  return static_cast<uint16_t>(std::min<uint32_t>(largest, 0xFFFF));
}

DosResult Dos::Allocate(uint16_t paragraphs) {
  uint32_t cursor = kFirstFreeSegment;
  size_t insertAt = 0;
  for (; insertAt <= blocks_.size(); ++insertAt) {
    uint32_t limit = insertAt < blocks_.size() ? blocks_[insertAt].segment - 1u : kMemoryTop;
    if (limit >= cursor + 1 && limit - cursor - 1 >= paragraphs) break;
    if (insertAt < blocks_.size()) cursor = uint32_t{blocks_[insertAt].segment} + blocks_[insertAt].paragraphs;
  }
  if (insertAt > blocks_.size()) {
    DosResult r = DosResult::Error(kInsufficientMemory);
    return r;
  }
  Block block{static_cast<uint16_t>(cursor + 1), paragraphs};
  blocks_.insert(blocks_.begin() + static_cast<long>(insertAt), block);
  return DosResult::Ok(block.segment);
}

DosResult Dos::Free(uint16_t segment) {
  auto it = std::find_if(blocks_.begin(), blocks_.end(), [segment](const Block& b) { return b.segment == segment; });
  if (it == blocks_.end()) return DosResult::Error(kInvalidBlock);
  blocks_.erase(it);
  return DosResult::Ok(0);
}

uint16_t Dos::RoomFor(uint16_t segment) const {
  auto it = std::find_if(blocks_.begin(), blocks_.end(), [segment](const Block& b) { return b.segment == segment; });
  if (it == blocks_.end()) return 0;
  uint32_t limit = (it + 1) != blocks_.end() ? (it + 1)->segment - 1u : kMemoryTop;
  return static_cast<uint16_t>(std::min<uint32_t>(limit - segment, 0xFFFF));
}

DosResult Dos::Resize(uint16_t segment, uint16_t paragraphs) {
  auto it = std::find_if(blocks_.begin(), blocks_.end(), [segment](const Block& b) { return b.segment == segment; });
  if (it == blocks_.end()) return DosResult::Error(kInvalidBlock);
  if (paragraphs > RoomFor(segment)) return DosResult::Error(kInsufficientMemory);
  it->paragraphs = paragraphs;
  return DosResult::Ok(segment);
}

}  // namespace host
