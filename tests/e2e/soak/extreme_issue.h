// Issues for the soak: the bundled one, and a held-back one that the soak
// makes itself with the most the magazine's formats allow: a menu filling all
// 20 pages, 500 article markers in a file of exactly 60000 bytes, articles of
// 88 pages, and three 8-channel tunes of 31 samples that use every effect.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/host/machine.h"

namespace soak {

// The issue compiled into diskmag, as read-only files.
std::vector<host::HostFile> BundledIssue();

// Where the extreme issue puts its 88-page articles: menu items (table
// lines) whose articles run to the last page the reader holds.
extern const int kLongArticleItems[3];
constexpr int kExtremeArticleMarkers = 500;
constexpr int kArticleFileLimit = 60000;
constexpr int kLongArticlePages = 88;

// The extreme issue; the same seed gives the same bytes.
std::vector<host::HostFile> ExtremeIssue(uint64_t seed);

// The decoded menu and article text of the extreme issue's Data.000 (the
// stored file is its complement), for tests of the generator itself.
std::vector<uint8_t> ExtremeArticleText(uint64_t seed);

}  // namespace soak
