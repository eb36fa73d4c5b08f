#include "frontends/place_report.h"

#include <cstdio>
#include <string>

#include "platform/host/host_files.h"

namespace frontends {

void PlaceReport::Report(const PlaceTracker& tracker) {
  if (tracker.where() == PlaceTracker::Where::kStarting || tracker.where() == PlaceTracker::Where::kLeaving) return;
  const Position place = tracker.place();
  if (place.item == written_.item && place.page == written_.page) return;
  written_ = place;
  const std::string line = std::to_string(place.item) + ":" + std::to_string(place.page) + "\n";
  std::string error;
  const bool ok = host::WriteFileSafely(path_, line, false, error);
  if (!ok && !failed_) {
    std::fprintf(stderr, "diskmag: cannot write the reader's place to %s\n", path_.c_str());
    failed_ = true;
  }
}

}  // namespace frontends
