// Snapshots of the whole machine: every device copied as it is, the sound
// card and conventional memory by their written pages when the snapshot put
// back is the one last taken or put back.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/host/core.h"
#include "platform/host/machine.h"

namespace host {

extern Machine* g_activeMachine;

struct CoreState {
  Scheduler scheduler;
  std::unique_ptr<Vga::State> vga;
  Memory::State memory;
  Pit pit;
  Pic pic;
  Keyboard keyboard;
  Mouse mouse{0};
  Dos::State dos;
  std::unique_ptr<IoDevice::State> sound;

  bool interruptFlag = true;
  std::function<void()> frontEndCallback;
  int hardwareDepth = 0;
  int frontEndDepth = 0;
  uint64_t callCount = 0;
  uint64_t lastPollCall[static_cast<int>(Core::PollKind::kCount)] = {};
  uint32_t lastPollAnswer[static_cast<int>(Core::PollKind::kCount)] = {};
  std::vector<InterruptHandler> programHandlers;
  std::string consoleLine;
};

std::unique_ptr<CoreState> Core::Save() {
  auto state = std::make_unique<CoreState>();
  state->scheduler = scheduler;
  state->vga = vga.Save();
  memory.Save(state->memory);
  state->pit = pit;
  state->pic = pic;
  state->keyboard = keyboard;
  state->mouse = mouse;
  state->dos = dos.Save();
  if (soundDevice) state->sound = soundDevice->SaveState();
  state->interruptFlag = interruptFlag;
  state->frontEndCallback = frontEndCallback;
  state->hardwareDepth = hardwareDepth;
  state->frontEndDepth = frontEndDepth;
  state->callCount = callCount_;
  std::copy(std::begin(lastPollCall_), std::end(lastPollCall_), state->lastPollCall);
  std::copy(std::begin(lastPollAnswer_), std::end(lastPollAnswer_), state->lastPollAnswer);
  state->programHandlers = programHandlers_;
  state->consoleLine = consoleLine_;
  return state;
}

void Core::Restore(const CoreState& state, bool sinceLastSnapshot) {
  scheduler = state.scheduler;
  vga.Restore(*state.vga, sinceLastSnapshot);
  memory.Restore(state.memory, sinceLastSnapshot);
  pit = state.pit;
  pic = state.pic;
  keyboard = state.keyboard;
  mouse = state.mouse;
  dos.Restore(state.dos);
  if (soundDevice && state.sound) soundDevice->RestoreState(*state.sound, sinceLastSnapshot);
  interruptFlag = state.interruptFlag;
  frontEndCallback = state.frontEndCallback;
  hardwareDepth = state.hardwareDepth;
  frontEndDepth = state.frontEndDepth;
  callCount_ = state.callCount;
  std::copy(std::begin(state.lastPollCall), std::end(state.lastPollCall), lastPollCall_);
  std::copy(std::begin(state.lastPollAnswer), std::end(state.lastPollAnswer), lastPollAnswer_);
  programHandlers_ = state.programHandlers;
  consoleLine_ = state.consoleLine;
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
  snapshot.state_ = core().Save();
  snapshot.id_ = ++g_lastSnapshotId;
  lastSnapshotId_ = snapshot.id_;
  return snapshot;
}

void Machine::Restore(const MachineSnapshot& snapshot) {
  RefuseWhileRunning(this, "Restore");
  if (!snapshot.state_) return;
  core().Restore(*snapshot.state_, snapshot.id_ == lastSnapshotId_);
  lastSnapshotId_ = snapshot.id_;
}

void Machine::PutFile(HostFile file) { core().dos.PutFile(std::move(file)); }

}  // namespace host
