#include "file_io.h"

#include "platform/host/host_files.h"

namespace magtool {

bool ReadWholeFile(const std::string& path, std::string& data, std::string& error, uint64_t limit) {
  return host::ReadRegularFile(path, limit, data, error);
}

bool WriteWholeFile(const std::string& path, const std::string& data, std::string& error) {
  return host::WriteFileSafely(path, data, true, error);
}

bool MakeOutputFolder(const std::string& path, std::string& error) { return host::MakeOutputFolder(path, error); }

}  // namespace magtool
