// Snapshots of the card: its registers, output clock and pending output as a
// copy of the card, its sample memory beside it, so that putting the state
// back copies only the pages of sample memory written since.
#include "platform/host/gus/gus.h"

namespace host {
namespace {

struct GusState : IoDevice::State {
  std::unique_ptr<Gus> card;    // everything but the sample memory
  CardMemory memory;  // kMemorySize + kGusMemoryPadding bytes
};

}  // namespace

std::unique_ptr<IoDevice::State> Gus::SaveState() {
  auto state = std::make_unique<GusState>();
  state->card = std::make_unique<Gus>(*this);
  state->memory = std::move(state->card->memory_);
  state->card->memory_.clear();
  written_.Clear();
  return state;
}

void Gus::RestoreState(const State& state, bool sinceLastSnapshot) {
  const auto* saved = dynamic_cast<const GusState*>(&state);
  if (!saved) return;
  CardMemory memory = std::move(memory_);
  AudioSink sink = std::move(sink_);
  WriteTrace trace = std::move(trace_);
  WrittenPages<kMemorySize> written = written_;
  *this = *saved->card;  // its memory_ is empty: nothing large is copied
  memory_ = std::move(memory);
  sink_ = std::move(sink);
  trace_ = std::move(trace);
  if (sinceLastSnapshot && memory_.size() == saved->memory.size()) {
    written.CopyBack(memory_.data(), saved->memory.data());
    memory_[kMemorySize] = saved->memory[kMemorySize];
  } else {
    memory_ = saved->memory;
  }
  written_.Clear();
  UpdateQuietUntil();
}

}  // namespace host
