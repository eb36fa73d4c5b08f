#include "platform/host/machine.h"

#include "platform/host/core.h"
#include "platform/host/gus/gus.h"
#include "platform/host/rom_font.h"

namespace host {

// The single active machine: the one whose Run is serving the seam, and its
// inside, which every seam call reaches.
Machine* g_activeMachine = nullptr;
Core* g_activeCore = nullptr;

struct Machine::Impl : Core {
  explicit Impl(MachineConfig config) : Core(std::move(config), romFont8x16()) {}
};

Machine::Machine(MachineConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {
  if (impl_->config.gusPresent) {
    auto card = std::make_unique<Gus>(impl_->config.gusBase, impl_->config.audioOut);
    card_ = card.get();
    impl_->AttachSoundDevice(std::move(card));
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
  g_activeCore = impl_.get();
  struct Restore {
    Machine* previous;
    ~Restore() {
      g_activeMachine = previous;
      g_activeCore = previous ? &previous->core() : nullptr;
    }
  } restore{previous};
  int code = 0;
  fault_.clear();
  try {
    body();
  } catch (const ProgramExit& exit) {
    code = exit.code;
    // Back at the DOS prompt interrupts are enabled whatever the program left.
    impl_->interruptFlag = true;
  } catch (const MachineFault& failure) {
    code = kMachineFaultExit;
    fault_ = failure.what;
    impl_->interruptFlag = true;
  }
  if (impl_->soundDevice) impl_->soundDevice->AdvanceTo(impl_->now());
  return code;
}

uint64_t Machine::Now() const { return impl_->now(); }

void Machine::ScheduleFrontEnd(uint64_t at, std::function<void()> callback) {
  impl_->frontEndCallback = std::move(callback);
  impl_->scheduler.Set(Slot::kFrontEnd, at);
}

void Machine::Stop(int exitCode) { throw ProgramExit{exitCode}; }

void Machine::PressKey(uint8_t scanCode, uint8_t character) { impl_->keyboard.Push({scanCode, character}); }

void Machine::MoveMouse(int x, int y) { impl_->mouse.MoveTo(x, y); }

void Machine::SetMouseButtons(bool left, bool right) { impl_->mouse.SetButtons(left, right); }

Frame Machine::RenderFrame() const {
  Frame frame;
  RenderFrame(frame);
  return frame;
}

void Machine::RenderFrame(Frame& frame) const {
  PointerOverlay pointer;
  if (impl_->config.mousePresent) pointer = impl_->mouse.overlay();
  impl_->vga.Render(impl_->now(), pointer, frame);
}

Vga& Machine::vga() { return impl_->vga; }
Pit& Machine::pit() { return impl_->pit; }
Pic& Machine::pic() { return impl_->pic; }
Keyboard& Machine::keyboard() { return impl_->keyboard; }
Mouse& Machine::mouse() { return impl_->mouse; }
Dos& Machine::dos() { return impl_->dos; }
Memory& Machine::memory() { return impl_->memory; }
Gus* Machine::gus() { return card_; }
Core& Machine::core() { return *impl_; }

void Machine::AttachIoDevice(std::unique_ptr<IoDevice> device) {
  impl_->AttachSoundDevice(std::move(device));
  lastSnapshotId_ = 0;  // a new device has no snapshot to go back to
  card_ = nullptr;
}

IoDevice* Machine::ioDevice() { return impl_->soundDevice.get(); }

bool Machine::interruptsEnabled() const { return impl_->interruptFlag; }

}  // namespace host
