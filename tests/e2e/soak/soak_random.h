// The soak's own seeded generator (splitmix64): the same seed gives the same
// issue and the same stream of input on every host and library.
#pragma once

#include <cstdint>

namespace soak {

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}

  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // An integer from 0 to n - 1 (n > 0).
  uint32_t Below(uint32_t n) { return (uint32_t)(Next() % n); }
  // An integer from lo to hi inclusive.
  int Between(int lo, int hi) { return lo + (int)Below((uint32_t)(hi - lo + 1)); }
  // True with the given chance in percent.
  bool Chance(int percent) { return Below(100) < (uint32_t)percent; }

 private:
  uint64_t state_;
};

}  // namespace soak
