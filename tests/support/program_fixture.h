// Helpers for tests that run program code on a fresh emulated PC.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/machine.h"

namespace program_test {

// The bytes of Data.000 as an author's tool stores them: every byte of the
// decoded text complemented.
inline std::vector<uint8_t> EncodeArticleFile(const std::string& decoded) {
  std::vector<uint8_t> stored;
  stored.reserve(decoded.size());
  for (char c : decoded) stored.push_back(static_cast<uint8_t>(255 - static_cast<uint8_t>(c)));
  return stored;
}

inline host::HostFile File(const std::string& name, std::vector<uint8_t> data, bool readOnly = false) {
  host::HostFile file;
  file.name = name;
  file.data = std::move(data);
  file.readOnly = readOnly;
  return file;
}

// A machine configuration whose console echo is collected into *console.
inline host::MachineConfig ConfigWithConsole(std::string* console) {
  host::MachineConfig config;
  config.consoleOut = [console](const std::string& text) { *console += text; };
  return config;
}

}  // namespace program_test
