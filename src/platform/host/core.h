// The inside of the emulated PC: the devices, the processor's interrupt
// flag, the virtual clock with its events, port routing, and the interrupt
// dispatch through the vector table at 0000:0000.
//
// Built-in handlers (the BIOS, DOS and the mouse driver) sit at far
// addresses of their own in the vector table; the program's handlers get
// pseudo far addresses from HandlerAddress. A call through a vector finds
// either kind by its address, so a program can save a vector, install its
// own handler and chain to the saved one as it would on a PC.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/host/bios.h"
#include "platform/host/dos.h"
#include "platform/host/dos_interrupt.h"
#include "platform/host/io_device.h"
#include "platform/host/keyboard.h"
#include "platform/host/machine.h"
#include "platform/host/memory.h"
#include "platform/host/mouse.h"
#include "platform/host/pic.h"
#include "platform/host/pit.h"
#include "platform/host/scheduler.h"
#include "platform/host/state_archive.h"
#include "platform/host/vga.h"
#include "platform/pc.h"

namespace host {

// Thrown to end the program (DOS terminate, Machine::Stop); caught by Run.
struct ProgramExit {
  int code;
};

// Thrown when the emulated PC itself cannot go on (its stack overflowed);
// caught by Run, which reports it as the machine's fault.
struct MachineFault {
  std::string what;
};

// Handlers calling handlers (an interrupt handler raising another interrupt,
// chaining, a tick handler hooked to itself) nest on the program's stack.
// Each level takes the processor's six bytes and the registers the handler
// saves, some 32 bytes: a DOS program's 2 KB stack holds about 64 of them,
// and deeper nesting only ever comes from handlers calling each other
// without end.
constexpr int kMaxHandlerDepth = 64;

// Virtual time that the program's calls cost, in PIT ticks (0.838 us).
constexpr uint64_t kPortAccessTicks = 1;  // an I/O instruction, about 1 us
constexpr uint64_t kServiceCallTicks = 4;  // a BIOS or DOS function, a few us

// Far addresses of the built-in handlers.
constexpr FarPointer kIretAddress = {0xF000, 0xFF53};
constexpr FarPointer kBiosTimerAddress = {0xF000, 0xFEA5};
constexpr FarPointer kVideoBiosAddress = {0xF000, 0xF065};
constexpr FarPointer kKeyboardBiosAddress = {0xF000, 0xE82E};
constexpr FarPointer kDosAddress = {0x0118, 0x0460};
constexpr FarPointer kMouseDriverAddress = {0x0600, 0x0120};
// The 8x16 font's offset in the video ROM segment (C000h).
constexpr uint16_t kRomFontOffset = 0x1000;
// The program's own handlers: pseudo addresses in its code segment.
constexpr uint16_t kProgramCodeSegment = 0x0810;
constexpr uint16_t kFirstHandlerOffset = 0x1000;

// BIOS data area (segment 0040h).
constexpr uint32_t kBdaVideoMode = 0x449;
constexpr uint32_t kBdaColumns = 0x44A;
constexpr uint32_t kBdaPageSize = 0x44C;
constexpr uint32_t kBdaCursorPosition = 0x450;  // page 0: column, row
constexpr uint32_t kBdaCursorShape = 0x460;
constexpr uint32_t kBdaCrtcBase = 0x463;
constexpr uint32_t kBdaTickCount = 0x46C;
constexpr uint32_t kBdaMidnight = 0x470;
constexpr uint32_t kBdaRows = 0x484;
constexpr uint32_t kBdaCharHeight = 0x485;
constexpr uint32_t kTicksPerDay = 0x1800B0;

class Core {
 public:
  Core(MachineConfig config, const uint8_t* romFont);
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // ---- devices -----------------------------------------------------------
  const MachineConfig& config() const { return config_; }
  Vga& vga() { return vga_; }
  const Vga& vga() const { return vga_; }
  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  Pit& pit() { return pit_; }
  Pic& pic() { return pic_; }
  Keyboard& keyboard() { return keyboard_; }
  Mouse& mouse() { return mouse_; }
  const Mouse& mouse() const { return mouse_; }
  Dos& dos() { return dos_; }
  IoDevice* soundDevice() { return soundDevice_.get(); }
  // A buffer block moves read through, kept to save allocating one a move.
  std::vector<uint8_t>& scratch() { return scratch_; }

  // The processor's interrupt flag (IF), as CLI, STI and IRET set it.
  bool interruptFlag() const { return interruptFlag_; }
  void SetInterruptFlag(bool enabled) {
    interruptFlag_ = enabled;
    UpdateAttention();
  }

  // ---- time ------------------------------------------------------------
  uint64_t now() const { return scheduler_.now(); }
  // A call that costs `ticks` of virtual time; then due events run and a
  // pending hardware interrupt is taken if the processor allows it.
  // Inline: every port access of the program ends here, in one compare.
  void Spend(uint64_t ticks) {
    scheduler_.Advance(ticks);
    if (now() >= attention_) Attend();
  }
  // A service waiting for something only an event brings (a key): the clock
  // jumps to the next event. Inside a handler the wait takes a call's time
  // instead, for what it waits for may come only once the handler returns.
  void Idle();
  // The front end's one wake-up (Machine::ScheduleFrontEnd).
  void ScheduleFrontEnd(uint64_t at, std::function<void()> callback);
  // Every seam call counts itself, so that polling can be recognised: a
  // call that repeats the previous call and gives the same answer (3DAh with
  // the same status, int 16h AH=01h with no key) is a program waiting for a
  // change, and nothing can change before the next event; so after
  // answering, the clock jumps there (not inside interrupt handlers). Every
  // answer describes the moment it is asked, and the program sees each
  // change at the event that made it. (Reading the mouse twice in a row is
  // what a frame of the browser does, not a wait, so it never jumps.)
  void CountCall() { ++callCount_; }
  enum class PollKind : uint8_t { kRetraceStatus, kKeyWaiting, kCount };
  void Polled(PollKind kind, uint32_t answer);
  void RunDueEvents();
  void DeliverInterrupts();
  // The same, called where most of the time nothing is requested: one test.
  void DeliverRequestedInterrupts() {
    if (interruptFlag_ && pic_.requests() != 0) DeliverInterrupts();
  }

  // ---- ports -----------------------------------------------------------
  // The device beside the machine's own (the sound card), or none.
  void AttachSoundDevice(std::unique_ptr<IoDevice> device);
  uint8_t In8(uint16_t port);
  void Out8(uint16_t port, uint8_t value);
  uint16_t In16(uint16_t port);
  void Out16(uint16_t port, uint16_t value);

  // ---- interrupts --------------------------------------------------------
  FarPointer Vector(uint8_t number) const;
  void SetVector(uint8_t number, FarPointer handler);
  void SoftwareInterrupt(uint8_t number, Registers& regs);
  void Chain(FarPointer handler);
  FarPointer HandlerAddress(InterruptHandler handler);
  // Runs whatever sits at `target`; regs may be a scratch block.
  void Invoke(FarPointer target, Registers& regs);

  // ---- snapshots (machine_state.cpp) ----------------------------------------
  // Every device's state and the core's own, saved or put back.
  void Serialize(StateArchive& archive);

 private:
  enum class BuiltIn { kIret, kBiosTimer, kVideoBios, kKeyboardBios, kDos, kMouse };
  struct BuiltInEntry {
    FarPointer at;
    BuiltIn which;
  };
  // The one place the core sets its events, so that attention_ follows.
  void Schedule(Slot slot, uint64_t at) {
    scheduler_.Set(slot, at);
    UpdateAttention();
  }
  // When an access must look past its device: at the earliest event, or at
  // once while an interrupt is requested and the processor takes them.
  // Whatever raises a request or sets an event or the flag updates it.
  void UpdateAttention() {
    attention_ = interruptFlag_ && pic_.requests() != 0 ? 0 : scheduler_.next();
  }
  void Attend();
  struct RestoreInterruptFlag;
  void RescheduleTimer();
  // The BIOS's tick handler in bulk. When it is all that runs (int 08h at
  // the built-in handler, 1Ch at an IRET, no other request), a run of timer
  // interrupts before the next other event changes only the tick count and
  // the clock, so those runs are counted at once rather than taken one by
  // one: a timer at 1 MHz would otherwise cost a million calls a second.
  bool OnlyBiosTickHandlesTimer() const;
  void SkipTimerStorm();
  void SkipIdleTimerTicks();
  void ScheduleRetrace();
  void InstallBios();

  MachineConfig config_;
  Scheduler scheduler_;
  Vga vga_;
  Memory memory_;
  Pit pit_;
  Pic pic_;
  Keyboard keyboard_;
  Mouse mouse_;
  Dos dos_;
  Bios bios_{*this};
  DosInterrupt dosInterrupt_{*this, bios_};
  std::unique_ptr<IoDevice> soundDevice_;  // set with AttachSoundDevice
  // Its ports, less those the machine's own devices answer.
  PortTable soundPorts_;

  bool interruptFlag_ = true;
  uint64_t attention_ = 0;
  std::function<void()> frontEndCallback_;
  std::vector<uint8_t> scratch_;

  // Interrupt nesting.
  int hardwareDepth_ = 0;
  int frontEndDepth_ = 0;
  int handlerDepth_ = 0;  // handlers running inside one another

  uint64_t callCount_ = 0;
  uint64_t lastPollCall_[static_cast<int>(PollKind::kCount)] = {};
  uint32_t lastPollAnswer_[static_cast<int>(PollKind::kCount)] = {};
  std::vector<BuiltInEntry> builtIns_;
  std::vector<InterruptHandler> programHandlers_;
  std::string consoleLine_;
};

// ---- ports ---------------------------------------------------------------
// Inline: the seam's port calls are the program's busiest (a sample upload
// makes five a byte), and each is a few compares and one device's call.

inline uint8_t Core::In8(uint16_t port) {
  uint8_t value = 0xFF;
  if (port == 0x3DA) {
    value = vga_.Read8(port, now());
    Spend(kPortAccessTicks);
    Polled(PollKind::kRetraceStatus, value & 0x08);
    return value;
  }
  if (Vga::Claims(port))
    value = vga_.Read8(port, now());
  else if (Pit::Claims(port))
    value = pit_.Read8(port, now());
  else if (Pic::Claims(port))
    value = pic_.Read8(port);
  else if (port == 0x60)
    value = 0;
  else if (const PortHandler* sound = soundPorts_.Find(port))
    value = sound->read8(sound->device, port, now());
  Spend(kPortAccessTicks);
  return value;
}

inline void Core::Out8(uint16_t port, uint8_t value) {
  // The card first, as its ports are the busiest (an upload): soundPorts_
  // leaves out the ports the machine's own devices answer.
  if (const PortHandler* sound = soundPorts_.Find(port)) {
    sound->write8(sound->device, port, value, now());
  } else if (Vga::Claims(port)) {
    vga_.Write8(port, value);
  } else if (Pit::Claims(port)) {
    if (pit_.Write8(port, value, now())) RescheduleTimer();
  } else if (Pic::Claims(port)) {
    pic_.Write8(port, value);
  }
  Spend(kPortAccessTicks);
}

inline uint16_t Core::In16(uint16_t port) {
  uint8_t low = In8(port);
  uint8_t high = In8(static_cast<uint16_t>(port + 1));
  return static_cast<uint16_t>(low | (high << 8));
}

inline void Core::Out16(uint16_t port, uint16_t value) {
  if (const PortHandler* sound = soundPorts_.Find(port)) {
    sound->write16(sound->device, port, value, now());
    Spend(kPortAccessTicks);
    return;
  }
  // Other devices see the two halves of the bus cycle in order.
  if (Vga::Claims(port)) {
    vga_.Write8(port, static_cast<uint8_t>(value));
    vga_.Write8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
    Spend(kPortAccessTicks);
    return;
  }
  Out8(port, static_cast<uint8_t>(value));
  Out8(static_cast<uint16_t>(port + 1), static_cast<uint8_t>(value >> 8));
}

}  // namespace host
