// The virtual clock and its fixed-slot event table.
//
// One slot per source of events that happen beside the program: the timer's
// next output edge, the next edge of the vertical retrace, the front end's
// wake-up. No heap and no registration at run time; the machine asks which
// slot is due and handles it.
#pragma once

#include <array>
#include <cstdint>
#include <limits>

#include "platform/host/state_archive.h"

namespace host {

enum class Slot : int { kTimer, kRetrace, kFrontEnd, kCount };

class Scheduler {
 public:
  static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

  Scheduler() { at_.fill(kNever); }

  uint64_t now() const { return now_; }
  void Advance(uint64_t ticks) { now_ += ticks; }
  // Moves the clock forward to `time` (never backward).
  void JumpTo(uint64_t time) {
    if (time > now_ && time != kNever) now_ = time;
  }

  void Set(Slot slot, uint64_t time) {
    at_[static_cast<int>(slot)] = time;
    Recompute();
  }
  void Clear(Slot slot) { Set(slot, kNever); }
  uint64_t At(Slot slot) const { return at_[static_cast<int>(slot)]; }

  // The time of the earliest event, kNever when nothing is scheduled.
  uint64_t next() const { return next_; }
  bool Due() const { return now_ >= next_; }
  // The earliest slot that is due now, or kCount.
  Slot DueSlot() const {
    Slot best = Slot::kCount;
    uint64_t bestTime = kNever;
    for (int i = 0; i < static_cast<int>(Slot::kCount); ++i) {
      if (at_[i] <= now_ && at_[i] < bestTime) {
        bestTime = at_[i];
        best = static_cast<Slot>(i);
      }
    }
    return best;
  }

  void Serialize(StateArchive& archive) { archive(now_, at_, next_); }

 private:
  void Recompute() {
    next_ = kNever;
    for (uint64_t t : at_) next_ = t < next_ ? t : next_;
  }

  uint64_t now_ = 0;
  std::array<uint64_t, static_cast<int>(Slot::kCount)> at_{};
  uint64_t next_ = kNever;
};

}  // namespace host
