// Writes a picture of the emulated screen as an 8-bit RGB PNG file.
#pragma once

#include <string>

#include "platform/host/machine.h"

namespace frontends {

// Returns false and says why in `error` when the file cannot be written.
bool WritePng(const std::string& path, const host::Frame& frame, std::string& error);

}  // namespace frontends
