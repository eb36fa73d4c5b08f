#include "platform/host/machine.h"

#include "platform/host/core.h"
#include "platform/host/gus/gus.h"
#include "platform/host/rom_font.h"

namespace host {

// The single active machine: the one whose Run is serving the seam, and its
// inside, which every seam call reaches.
Machine* g_activeMachine = nullptr;
Core* g_activeCore = nullptr;

Machine::Machine(MachineConfig config) : core_(std::make_unique<Core>(std::move(config), romFont8x16())) {
  if (core_->config().gusPresent) {
    auto card = std::make_unique<Gus>(core_->config().gusBase, core_->config().audioOut);
    card_ = card.get();
    core_->AttachSoundDevice(std::move(card));
  }
}

Machine::~Machine() {
  if (g_activeMachine == this) {
    g_activeMachine = nullptr;
    g_activeCore = nullptr;
  }
}

int Machine::Run(const std::function<void()>& body) {
  Machine* previous = g_activeMachine;
  g_activeMachine = this;
  g_activeCore = core_.get();
  struct Restore {
    Machine* previous;
    ~Restore() {
      g_activeMachine = previous;
      g_activeCore = previous ? previous->core_.get() : nullptr;
    }
  } restore{previous};
  int code = 0;
  fault_.clear();
  try {
    body();
  } catch (const ProgramExit& exit) {
    code = exit.code;
    // Back at the DOS prompt interrupts are enabled whatever the program left.
    core_->SetInterruptFlag(true);
  } catch (const MachineFault& failure) {
    code = kMachineFaultExit;
    fault_ = failure.what;
    core_->SetInterruptFlag(true);
  }
  if (IoDevice* device = core_->soundDevice()) device->AdvanceTo(core_->now());
  return code;
}

uint64_t Machine::Now() const { return core_->now(); }

void Machine::ScheduleFrontEnd(uint64_t at, std::function<void()> callback) {
  core_->ScheduleFrontEnd(at, std::move(callback));
}

void Machine::Stop(int exitCode) { throw ProgramExit{exitCode}; }

void Machine::PressKey(uint8_t scanCode, uint8_t character) { core_->keyboard().Push({scanCode, character}); }

void Machine::MoveMouse(int x, int y) { core_->mouse().MoveTo(x, y); }

void Machine::SetMouseButtons(bool left, bool right) { core_->mouse().SetButtons(left, right); }

Frame Machine::RenderFrame() const {
  Frame frame;
  RenderFrame(frame);
  return frame;
}

void Machine::RenderFrame(Frame& frame) const {
  PointerOverlay pointer;
  if (core_->config().mousePresent) pointer = core_->mouse().overlay();
  core_->vga().Render(core_->now(), pointer, frame);
}

Vga& Machine::vga() { return core_->vga(); }
Pit& Machine::pit() { return core_->pit(); }
Pic& Machine::pic() { return core_->pic(); }
Keyboard& Machine::keyboard() { return core_->keyboard(); }
Mouse& Machine::mouse() { return core_->mouse(); }
Dos& Machine::dos() { return core_->dos(); }
Memory& Machine::memory() { return core_->memory(); }
Gus* Machine::gus() { return card_; }
FarPointer Machine::InterruptVector(uint8_t number) const { return core_->Vector(number); }

void Machine::AttachIoDevice(std::unique_ptr<IoDevice> device) {
  core_->AttachSoundDevice(std::move(device));
  lastSnapshotId_ = 0;  // a new device has no snapshot to go back to
  card_ = nullptr;
}

IoDevice* Machine::ioDevice() { return core_->soundDevice(); }

bool Machine::interruptsEnabled() const { return core_->interruptFlag(); }

}  // namespace host
