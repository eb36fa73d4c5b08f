// The issue compiled into diskmag: the five data files as the build made them
// from the sources in issue/.
#pragma once

#include <cstddef>
#include <cstdint>

struct BundledFile {
  const char* name;
  const uint8_t* data;
  size_t size;
};

extern const BundledFile kBundledIssue[];
extern const size_t kBundledIssueCount;
