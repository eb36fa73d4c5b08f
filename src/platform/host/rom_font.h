// The 8x16 code page 437 font of the video ROM, made at build time from a
// free console font (see fontgen/). 256 glyphs of 16 rows, bit 7 leftmost.
#pragma once

#include <cstdint>

namespace host {

const uint8_t* romFont8x16();

}  // namespace host
