// Snapshots of the VGA: the adapter as a copy without its planes, the planes
// beside it, so that putting the state back copies only the plane pages
// written since.
#include <cstring>

#include "platform/host/vga.h"

namespace host {

void Vga::Serialize(StateArchive& archive) {
  if (archive.saving()) {
    auto state = std::make_shared<State>();
    state->adapter = std::make_unique<Vga>(*this);
    state->planes = std::move(state->adapter->planes_);
    writtenPages_ = 0;
    archive.Keep<State>(std::move(state));
    return;
  }
  const State& state = *archive.Take<State>();
  bool onlyWrittenPages = archive.sinceLastSnapshot();
  std::array<ZeroedBytes, 4> planes = std::move(planes_);
  uint16_t written = writtenPages_;
  *this = *state.adapter;  // its planes are empty: nothing large is copied
  planes_ = std::move(planes);
  if (onlyWrittenPages) {
    for (uint32_t page = 0; page < kPlaneSize >> kPageShift; ++page) {
      if (!(written & (1u << page))) continue;
      for (int p = 0; p < 4; ++p)
        std::memcpy(planes_[p].data() + (page << kPageShift), state.planes[p].data() + (page << kPageShift),
                    1u << kPageShift);
    }
  } else {
    planes_ = state.planes;
  }
  writtenPages_ = 0;
}

}  // namespace host
