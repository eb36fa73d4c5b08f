/*
 * Hashes the names and contents of a page folder's files and writes the result into sw.js as its
 * cache version. StampPublishedServiceWorker has to run after the last change to those files, or
 * the version describes older contents. Since sw.js is left out of the hash, stamping again with
 * unchanged files gives the same version.
 */
#include "issue/service_worker_stamp.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "file_io.h"

namespace magtool {

namespace fs = std::filesystem;

namespace {

// FNV-1a, 64 bits: enough to tell one publication's files from another's
// (the version names a cache, it guards nothing).
void Mix(uint64_t& h, const std::string& bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 0x100000001b3ULL;
  }
}

constexpr char kVersionStart[] = "const VERSION = '";

}  // namespace

bool PublishedPageVersion(const fs::path& web, std::string& version, std::string& error) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::path& folder : {web, web / "issue"}) {
    // A folder that cannot be opened, a missing issue folder included, yields no entries and sets
    // ec, which is reported below.
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
      if (!e.is_regular_file(ec) || e.path() == web / "sw.js") continue;
      names.push_back(fs::relative(e.path(), web, ec).generic_string());
    }
    if (ec) {
      error = folder.string() + ": " + ec.message();
      return false;
    }
  }
  // Directory order is unspecified; sorting makes equal files give an equal version.
  std::sort(names.begin(), names.end());
  uint64_t h = 0xcbf29ce484222325ULL;
  for (const std::string& name : names) {
    std::string data;
    if (!ReadWholeFile((web / name).string(), data, error)) return false;
    // Name and length first, so that no two folders give one byte stream.
    Mix(h, name + '\n' + std::to_string(data.size()) + '\n');
    Mix(h, data);
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  version = hex;
  return true;
}

bool StampServiceWorker(std::string& sw, const std::string& version) {
  size_t at = sw.find(kVersionStart);
  if (at == std::string::npos) return false;
  at += sizeof kVersionStart - 1;
  size_t end = sw.find('\'', at);
  // The closing quote must come before the end of the line, or the replacement would swallow the
  // code up to some later quote. On failure sw is left unchanged.
  if (end == std::string::npos || sw.find('\n', at) < end) return false;
  sw.replace(at, end - at, version);
  return true;
}

bool StampPublishedServiceWorker(const fs::path& web, std::string& error) {
  const fs::path path = web / "sw.js";
  std::error_code ec;
  if (!fs::exists(path, ec)) return true;  // a page without a service worker
  std::string sw, version;
  if (!ReadWholeFile(path.string(), sw, error) || !PublishedPageVersion(web, version, error)) return false;
  if (!StampServiceWorker(sw, version)) {
    error = path.string() + ": no cache version to set (\"const VERSION = '...';\")";
    return false;
  }
  return WriteWholeFile(path.string(), sw, error);
}

}  // namespace magtool
