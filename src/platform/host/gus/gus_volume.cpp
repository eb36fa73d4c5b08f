// The GF1's volume and pan laws.
#include <array>
#include <cmath>

#include "platform/host/gus/gus.h"
#include "platform/host/gus/gus_laws.h"

namespace host {

// Current volume (register 09h) is logarithmic: bits 15..12 are an exponent
// e, bits 11..4 an 8-bit mantissa m. The GF1 does not compute a true
// exponential; its multiplier is piecewise linear, a straight line in the
// mantissa between powers of two:
//   gain = (256 + m) * 2^e / 2^24 of full scale.
// So FFF0h (12-bit volume 0FFFh) gives 511/512 of full scale, each exponent
// step halves the gain, and mid-octave the gain lies up to about 0.5 dB
// above a pure exponential.
// We model this hardware curve (the exponent/mantissa layout of the card's
// register description) rather than the pure 0.0235 dB-a-step exponential
// that many emulators substitute. Register value 0 leaves 2^-16 of full
// scale, which rounds to silence in 16-bit output.
uint32_t Gus::VolumeGain(uint16_t volume) {
  uint32_t exponent = volume >> 12;
  uint32_t mantissa = (volume >> 4) & 0xFF;
  return (256 + mantissa) << exponent;
}

// Pan (register 0Ch), the card's documented law: position p of 0..15 gives
// the right channel sqrt(p / 15) and the left sqrt((15 - p) / 15) of the
// voice, in Q15 (32768 = 1).
int32_t PanGain(uint8_t pan, bool right) {
  static const std::array<int32_t, 16> table = [] {
    std::array<int32_t, 16> t{};
    for (int p = 0; p < 16; p++) {
      t[p] = (int32_t)std::lround(std::sqrt(p / 15.0) * 32768.0);
    }
    return t;
  }();
  pan &= 0x0F;
  return right ? table[pan] : table[15 - pan];
}

}  // namespace host
