// The seam's port accesses (platform/pc.h) served by the active machine.
//
// The native host build defines DISKMAG_SEAM_PORTS_INLINE and includes
// core.h, which ends with this header, first in every unit, so that each
// access of the program inlines where it is made (an upload of the card's
// memory makes five a byte). Elsewhere (the page's build) seam.cpp compiles
// them once.
#pragma once

#include "platform/host/core.h"

#if defined(DISKMAG_SEAM_PORTS_INLINE)
#define DISKMAG_SEAM_PORT inline
#else
#define DISKMAG_SEAM_PORT
#endif

namespace host {

extern Core* g_activeCore;

[[noreturn]] void CalledOutsideRun();

// The machine whose Run serves the seam; every seam call counts itself.
inline Core& ActiveCore() {
  Core* core = g_activeCore;
  if (!core) CalledOutsideRun();
  core->CountCall();
  return *core;
}

}  // namespace host

DISKMAG_SEAM_PORT uint8_t InPort8(uint16_t port) { return host::ActiveCore().In8(port); }

DISKMAG_SEAM_PORT uint16_t InPort16(uint16_t port) { return host::ActiveCore().In16(port); }

DISKMAG_SEAM_PORT void OutPort8(uint16_t port, uint8_t value) { host::ActiveCore().Out8(port, value); }

DISKMAG_SEAM_PORT void OutPort16(uint16_t port, uint16_t value) { host::ActiveCore().Out16(port, value); }
