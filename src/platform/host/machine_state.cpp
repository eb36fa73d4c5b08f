// Snapshots of the whole machine: the core's Serialize walks every device's
// own, in one order for saving and putting back.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/host/core.h"
#include "platform/host/machine.h"
#include "platform/host/state_archive.h"

namespace host {

extern Machine* g_activeMachine;

void Core::Serialize(StateArchive& archive) {
  scheduler_.Serialize(archive);
  vga_.Serialize(archive);
  memory_.Serialize(archive);
  pit_.Serialize(archive);
  pic_.Serialize(archive);
  keyboard_.Serialize(archive);
  mouse_.Serialize(archive);
  dos_.Serialize(archive);
  // The sound device's state, when one was attached at the Save; a device
  // attached since finds none of its own and keeps its state.
  bool hasSound = archive.saving() && soundDevice_;
  archive(hasSound);
  if (hasSound && archive.saving()) {
    archive.Keep(std::shared_ptr<const IoDevice::State>(soundDevice_->SaveState()));
  } else if (hasSound) {
    const IoDevice::State* sound = archive.Take<IoDevice::State>();
    if (soundDevice_ && sound) soundDevice_->RestoreState(*sound, archive.sinceLastSnapshot());
  }
  archive(interruptFlag_, frontEndCallback_, hardwareDepth_, frontEndDepth_, callCount_, lastPollCall_, lastPollAnswer_,
          programHandlers_, consoleLine_);
  UpdateAttention();
}

namespace {

std::atomic<uint64_t> g_lastSnapshotId{0};

void RefuseWhileRunning(const Machine* machine, const char* what) {
  if (g_activeMachine == machine) {
    std::fprintf(stderr, "host::Machine::%s called while the machine runs the program\n", what);
    std::abort();
  }
}

}  // namespace

MachineSnapshot::MachineSnapshot() = default;
MachineSnapshot::~MachineSnapshot() = default;
MachineSnapshot::MachineSnapshot(MachineSnapshot&&) noexcept = default;
MachineSnapshot& MachineSnapshot::operator=(MachineSnapshot&&) noexcept = default;

MachineSnapshot Machine::Save() {
  RefuseWhileRunning(this, "Save");
  MachineSnapshot snapshot;
  snapshot.state_ = std::make_unique<SavedState>();
  StateArchive archive(*snapshot.state_);
  core_->Serialize(archive);
  snapshot.id_ = ++g_lastSnapshotId;
  lastSnapshotId_ = snapshot.id_;
  return snapshot;
}

void Machine::Restore(const MachineSnapshot& snapshot) {
  RefuseWhileRunning(this, "Restore");
  if (!snapshot.state_) return;
  StateArchive archive(*snapshot.state_, snapshot.id_ == lastSnapshotId_);
  core_->Serialize(archive);
  lastSnapshotId_ = snapshot.id_;
}

void Machine::PutFile(HostFile file) { core_->dos().PutFile(std::move(file)); }

}  // namespace host
