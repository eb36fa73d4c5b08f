// Pan law of the UltraSound, shared by its rendering.
#pragma once

#include <cstdint>

namespace host {

// Gain of one side for pan position 0..15, in Q15 (32768 = full).
int32_t PanGain(uint8_t pan, bool right);

}  // namespace host
