// The published page's service worker names its cache after the files it
// keeps offline. The built sw.js carries the build's version; a publication
// holds another issue, so its sw.js gets a version of its own files, and a
// reader's browser replaces the cache of an earlier publication.
#pragma once

#include <filesystem>
#include <string>

namespace magtool {

// A version for the files of the published page folder `web` (every regular
// file in it and in its issue/ folder but sw.js itself, by name and
// content): 16 hexadecimal digits.
bool PublishedPageVersion(const std::filesystem::path& web, std::string& version, std::string& error);

// `sw` (a service worker's text) with its `const VERSION = '...';` set to
// `version`; false when it has no such line.
bool StampServiceWorker(std::string& sw, const std::string& version);

// Both, on web/sw.js.
bool StampPublishedServiceWorker(const std::filesystem::path& web, std::string& error);

}  // namespace magtool
