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
  scheduler.Serialize(archive);
  vga.Serialize(archive);
  memory.Serialize(archive);
  pit.Serialize(archive);
  pic.Serialize(archive);
  keyboard.Serialize(archive);
  mouse.Serialize(archive);
  dos.Serialize(archive);
  // The sound device's state, when one was attached at the Save; a device
  // attached since finds none of its own and keeps its state.
  bool hasSound = archive.saving() && soundDevice;
  archive(hasSound);
  if (hasSound && archive.saving()) {
    archive.Keep(std::shared_ptr<const IoDevice::State>(soundDevice->SaveState()));
  } else if (hasSound) {
    const IoDevice::State* sound = archive.Take<IoDevice::State>();
    if (soundDevice && sound) soundDevice->RestoreState(*sound, archive.sinceLastSnapshot());
  }
  archive(interruptFlag, frontEndCallback, hardwareDepth, frontEndDepth, callCount_, lastPollCall_, lastPollAnswer_,
          programHandlers_, consoleLine_);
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
  core().Serialize(archive);
  snapshot.id_ = ++g_lastSnapshotId;
  lastSnapshotId_ = snapshot.id_;
  return snapshot;
}

void Machine::Restore(const MachineSnapshot& snapshot) {
  RefuseWhileRunning(this, "Restore");
  if (!snapshot.state_) return;
  StateArchive archive(*snapshot.state_, snapshot.id_ == lastSnapshotId_);
  core().Serialize(archive);
  lastSnapshotId_ = snapshot.id_;
}

void Machine::PutFile(HostFile file) { core().dos.PutFile(std::move(file)); }

}  // namespace host
