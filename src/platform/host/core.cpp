#include "platform/host/core.h"

#include <algorithm>
#include <cstdio>

#include "platform/host/rom_font.h"

namespace host {
namespace {

constexpr uint16_t kFontOffset = kRomFontOffset;
constexpr int kMaxHardwareNesting = 4;

bool Same(FarPointer a, FarPointer b) { return a.segment == b.segment && a.offset == b.offset; }

// Counts one more level of nesting while it lives (also when a handler ends
// the program by throwing).
struct Nested {
  int& depth;
  explicit Nested(int& counter) : depth(counter) { ++depth; }
  ~Nested() { --depth; }
  Nested(const Nested&) = delete;
  Nested& operator=(const Nested&) = delete;
};

}  // namespace

// Puts IF back as the caller had it when a handler returns or throws.
struct Core::RestoreInterruptFlag {
  Core& core;
  bool value;
  ~RestoreInterruptFlag() { core.SetInterruptFlag(value); }
};

Core::Core(MachineConfig cfg, const uint8_t* romFont)
    : config_(std::move(cfg)), vga_(romFont), memory_(vga_), mouse_(config_.mouseMajorVersion),
      dos_(config_, std::move(config_.files)) {
  InstallBios();
  Schedule(Slot::kTimer, pit_.NextEdge(0));
  ScheduleRetrace();
}

void Core::InstallBios() {
  // Video ROM: signature, size in 512-byte blocks, and the 8x16 font.
  const uint8_t header[3] = {0x55, 0xAA, 0x40};
  memory_.LoadRom(0xC0000, header, 3);
  memory_.LoadRom(0xC0000 + kFontOffset, romFont8x16(), 256 * 16);
  const uint8_t iret = 0xCF;
  for (FarPointer p : {kIretAddress, kBiosTimerAddress, kVideoBiosAddress, kKeyboardBiosAddress})
    memory_.LoadRom(Memory::Linear(p), &iret, 1);

  builtIns_ = {{kIretAddress, BuiltIn::kIret},
               {kBiosTimerAddress, BuiltIn::kBiosTimer},
               {kVideoBiosAddress, BuiltIn::kVideoBios},
               {kKeyboardBiosAddress, BuiltIn::kKeyboardBios},
               {kDosAddress, BuiltIn::kDos},
               {kMouseDriverAddress, BuiltIn::kMouse}};
  for (int n = 0; n < 256; ++n) SetVector(static_cast<uint8_t>(n), kIretAddress);
  SetVector(0x08, kBiosTimerAddress);
  SetVector(0x10, kVideoBiosAddress);
  SetVector(0x16, kKeyboardBiosAddress);
  SetVector(0x21, kDosAddress);
  if (config_.mousePresent) SetVector(0x33, kMouseDriverAddress);

  // BIOS data area as the power-on self test leaves it in mode 03h.
  memory_.Write8(0x417, keyboard_.shiftFlags());
  memory_.Write16(MakeFarPointer(0x40, kBdaCrtcBase - 0x400), 0x3D4);
  bios_.SetVideoMode(0x03);
}

// ---- time ------------------------------------------------------------------

void Core::RunDueEvents() {
  for (;;) {
    Slot slot = scheduler_.DueSlot();
    if (slot == Slot::kCount) return;
    switch (slot) {
      case Slot::kTimer:
        pic_.Raise(0);
        Schedule(Slot::kTimer, pit_.NextEdge(now()));
        break;
      case Slot::kRetrace:
        if (soundDevice_ && Vga::InRetrace(now())) soundDevice_->AdvanceTo(now());
        ScheduleRetrace();
        break;
      case Slot::kFrontEnd: {
        Schedule(Slot::kFrontEnd, Scheduler::kNever);
        auto callback = std::move(frontEndCallback_);
        frontEndCallback_ = nullptr;
        if (callback) {
          Nested nested(frontEndDepth_);
          callback();
        }
        break;
      }
      case Slot::kCount:
        return;
    }
  }
}

void Core::Idle() {
  if (hardwareDepth_ == 0 && frontEndDepth_ == 0) {
    SkipIdleTimerTicks();
    scheduler_.JumpTo(scheduler_.next());
    Spend(0);
  } else {
    Spend(kServiceCallTicks);
  }
}

void Core::ScheduleFrontEnd(uint64_t at, std::function<void()> callback) {
  frontEndCallback_ = std::move(callback);
  Schedule(Slot::kFrontEnd, at);
}

void Core::ScheduleRetrace() { Schedule(Slot::kRetrace, Vga::NextRetraceEdge(now())); }

void Core::RescheduleTimer() { Schedule(Slot::kTimer, pit_.NextEdge(now())); }

void Core::Polled(PollKind kind, uint32_t answer) {
  int k = static_cast<int>(kind);
  bool repeat = lastPollCall_[k] + 1 == callCount_ && lastPollAnswer_[k] == answer;
  lastPollAnswer_[k] = answer;
  if (repeat && hardwareDepth_ == 0 && frontEndDepth_ == 0) {
    scheduler_.JumpTo(scheduler_.next());
    Spend(0);
  }
  lastPollCall_[k] = callCount_;  // after any handler the jump ran
}

// ---- hardware interrupts ---------------------------------------------------------

void Core::Attend() {
  if (scheduler_.Due()) RunDueEvents();
  DeliverRequestedInterrupts();
  UpdateAttention();
}

void Core::DeliverInterrupts() {
  while (interruptFlag_ && hardwareDepth_ < kMaxHardwareNesting) {
    int irq = pic_.Pending();
    if (irq < 0) break;
    if (irq == 0) SkipTimerStorm();
    pic_.Acknowledge(irq);
    Nested nested(hardwareDepth_);
    Registers scratch_ = ClearRegisters();
    // The processor pushes FLAGS and clears IF; IRET restores it.
    interruptFlag_ = false;
    Invoke(Vector(static_cast<uint8_t>(Pic::kVectorBase + irq)), scratch_);
    interruptFlag_ = true;
  }
  UpdateAttention();
}

bool Core::OnlyBiosTickHandlesTimer() const {
  return !(pic_.mask() & 1) && Same(Vector(0x08), kBiosTimerAddress) && Same(Vector(0x1C), kIretAddress);
}

// A timer at one tick a period requests IRQ 0 again while the handler's
// acknowledgement costs its tick: from then on every tick runs the handler,
// until another event is due. All those runs but the one that reaches the
// event are counted here; the loop above takes that one as usual.
void Core::SkipTimerStorm() {
  static_assert(kPortAccessTicks == 1, "a run of the handler ends one tick after it starts");
  uint64_t t = now();
  if (pit_.period() != 1 || !pit_.counting() || pit_.NextEdge(t) != t + 1) return;
  if (scheduler_.At(Slot::kTimer) > t + 1 || pic_.requests() != 1 || pic_.inService() != 0) return;
  uint64_t other = std::min(scheduler_.At(Slot::kRetrace), scheduler_.At(Slot::kFrontEnd));
  if (other <= t + 1 || !OnlyBiosTickHandlesTimer()) return;
  uint64_t runs = other - t - 1;
  bios_.CountTicks(runs);
  scheduler_.Advance(runs);
  Schedule(Slot::kTimer, pit_.NextEdge(now()));
}

// Waiting with interrupts on and nothing to do but the timer: each edge runs
// the handler, whose acknowledgement ends one tick after the edge. The edges
// whose handler ends before the next other event are counted here; the
// clock stops where the last of them left it.
void Core::SkipIdleTimerTicks() {
  uint64_t edge = scheduler_.At(Slot::kTimer);
  uint64_t period = pit_.period();
  if (period < 2 || !pit_.counting() || edge <= now() || pit_.NextEdge(edge) != edge + period) return;
  if (!interruptFlag_ || pic_.requests() != 0 || pic_.inService() != 0) return;
  uint64_t other = std::min(scheduler_.At(Slot::kRetrace), scheduler_.At(Slot::kFrontEnd));
  if (other <= edge + 1 || !OnlyBiosTickHandlesTimer()) return;
  uint64_t runs = (other - 1 - edge + period - 1) / period;  // edges with edge + 1 < other
  uint64_t last = edge + (runs - 1) * period;
  bios_.CountTicks(runs);
  scheduler_.JumpTo(last + kPortAccessTicks);
  Schedule(Slot::kTimer, pit_.NextEdge(last));
}

// ---- ports -----------------------------------------------------------------------

void Core::AttachSoundDevice(std::unique_ptr<IoDevice> device) {
  soundDevice_ = std::move(device);
  soundPorts_.Clear();
  if (soundDevice_) soundDevice_->AttachPorts(soundPorts_);
  // The machine's own devices answer their ports before any other device;
  // the device claims no port outside its span.
  const PortSpan span = soundDevice_ ? soundDevice_->Ports() : PortSpan{0, 0};
  for (uint32_t i = 0; i < span.count && i < 0x10000u; i++) {
    const uint16_t p = static_cast<uint16_t>(span.first + i);
    if (Vga::Claims(p) || Pit::Claims(p) || Pic::Claims(p)) soundPorts_.Release(p);
  }
}

// ---- vectors and dispatch ----------------------------------------------------------

FarPointer Core::Vector(uint8_t number) const {
  FarPointer at = MakeFarPointer(0, static_cast<uint16_t>(number * 4));
  uint16_t offset = memory_.Read16(at);
  uint16_t segment = memory_.Read16(MakeFarPointer(0, static_cast<uint16_t>(number * 4 + 2)));
  return MakeFarPointer(segment, offset);
}

void Core::SetVector(uint8_t number, FarPointer handler) {
  memory_.Write16(MakeFarPointer(0, static_cast<uint16_t>(number * 4)), handler.offset);
  memory_.Write16(MakeFarPointer(0, static_cast<uint16_t>(number * 4 + 2)), handler.segment);
}

FarPointer Core::HandlerAddress(InterruptHandler handler) {
  auto it = std::find(programHandlers_.begin(), programHandlers_.end(), handler);
  size_t index = static_cast<size_t>(it - programHandlers_.begin());
  if (it == programHandlers_.end()) programHandlers_.push_back(handler);
  return MakeFarPointer(kProgramCodeSegment, static_cast<uint16_t>(kFirstHandlerOffset + index * 16));
}

void Core::SoftwareInterrupt(uint8_t number, Registers& regs) {
  bool saved = interruptFlag_;
  interruptFlag_ = false;  // INT clears IF; the handler's IRET restores it
  RestoreInterruptFlag restore{*this, saved};
  Invoke(Vector(number), regs);
}

void Core::Chain(FarPointer handler) {
  // PUSHF and a far CALL: IF stays as the caller has it until IRET restores it.
  bool saved = interruptFlag_;
  RestoreInterruptFlag restore{*this, saved};
  Registers scratch_ = ClearRegisters();
  Invoke(handler, scratch_);
}

void Core::Invoke(FarPointer target, Registers& regs) {
  if (handlerDepth_ >= kMaxHandlerDepth) {
    char where[16];
    std::snprintf(where, sizeof where, "%04X:%04X", target.segment, target.offset);
    throw MachineFault{"stack overflow: interrupt handlers nested more than " + std::to_string(kMaxHandlerDepth) +
                       " deep, the last called at " + where};
  }
  Nested nested(handlerDepth_);
  if (target.segment == kProgramCodeSegment && target.offset >= kFirstHandlerOffset &&
      (target.offset - kFirstHandlerOffset) % 16 == 0) {
    size_t index = (target.offset - kFirstHandlerOffset) / 16u;
    if (index < programHandlers_.size()) {
      programHandlers_[index]();
      return;
    }
  }
  for (const BuiltInEntry& b : builtIns_) {
    if (!Same(b.at, target)) continue;
    switch (b.which) {
      case BuiltIn::kIret:
        return;
      case BuiltIn::kBiosTimer:
        bios_.Timer();
        return;
      case BuiltIn::kVideoBios:
        bios_.VideoService(regs);
        return;
      case BuiltIn::kKeyboardBios:
        bios_.KeyboardService(regs);
        return;
      case BuiltIn::kDos:
        dosInterrupt_.Service(regs);
        return;
      case BuiltIn::kMouse:
        Spend(kServiceCallTicks);
        mouse_.Interrupt33(regs, vga_.mode());
        return;
    }
  }
  // Anything else: no code lives there that this machine could run. Treat
  // it as an IRET rather than jump into the unknown.
}

}  // namespace host
