// The seam (src/platform/pc.h) served by the active machine.
#include <cstdio>
#include <cstdlib>

#include "platform/host/core.h"
#include "platform/pc.h"

namespace host {
extern Core* g_activeCore;
}

namespace {

[[noreturn]] void CalledOutsideRun() {
  std::fputs("the program called the PC outside host::Machine::Run\n", stderr);
  std::abort();
}

host::Core& Active() {
  host::Core* core = host::g_activeCore;
  if (!core) CalledOutsideRun();
  core->CountCall();
  return *core;
}

}  // namespace

uint8_t InPort8(uint16_t port) { return Active().In8(port); }

uint16_t InPort16(uint16_t port) { return Active().In16(port); }

void OutPort8(uint16_t port, uint8_t value) { Active().Out8(port, value); }

void OutPort16(uint16_t port, uint16_t value) { Active().Out16(port, value); }

// The emulated PC delivers interrupts only at seam calls, never in the middle
// of one poll and the next: polling the status bit cannot lose the retrace.
// Frame steps are timed on the real machine only.
void FrameWorkDone() {}

void WaitVerticalRetrace() {
  const uint16_t inputStatus1 = 0x3DA;
  const uint8_t verticalRetrace = 0x08;
  while (!(InPort8(inputStatus1) & verticalRetrace)) {
  }
  while (InPort8(inputStatus1) & verticalRetrace) {
  }
}

void CallInterrupt(uint8_t number, Registers& regs) {
  host::Core& core = Active();
  core.SoftwareInterrupt(number, regs);
  core.DeliverRequestedInterrupts();
}

uint8_t FarRead8(FarPointer at) { return Active().memory().Read8(at); }

uint16_t FarRead16(FarPointer at) { return Active().memory().Read16(at); }

void FarWrite8(FarPointer at, uint8_t value) { Active().memory().Write8(at, value); }

void FarWrite16(FarPointer at, uint16_t value) { Active().memory().Write16(at, value); }

void FarFill8(FarPointer at, uint8_t value, uint16_t count) { Active().memory().Fill(at, value, count); }

void FarFill16(FarPointer at, uint16_t value, uint16_t count) {
  host::Core& core = Active();
  if (LowByte(value) == HighByte(value)) {
    core.memory().Fill(at, LowByte(value), uint32_t{count} * 2);
    return;
  }
  std::vector<uint8_t>& words = core.scratch();
  words.resize(uint32_t{count} * 2);
  for (uint32_t i = 0; i < count; ++i) {
    words[2 * i] = LowByte(value);
    words[2 * i + 1] = HighByte(value);
  }
  core.memory().Write(at, words.data(), static_cast<uint32_t>(words.size()));
}

void FarMove(FarPointer to, FarPointer from, uint16_t count) {
  host::Core& core = Active();
  // Read completely before writing, so overlapping ranges move as a whole.
  core.scratch().resize(count);
  core.memory().Read(from, core.scratch().data(), count);
  core.memory().Write(to, core.scratch().data(), count);
}

void FarToNear(void* to, FarPointer from, uint16_t count) {
  Active().memory().Read(from, static_cast<uint8_t*>(to), count);
}

void NearToFar(FarPointer to, const void* from, uint16_t count) {
  Active().memory().Write(to, static_cast<const uint8_t*>(from), count);
}

FarPointer NearAddress(const void* object, uint16_t size) {
  return Active().memory().MapNearWindow(const_cast<void*>(object), size);
}

FarPointer HandlerAddress(InterruptHandler handler) { return Active().HandlerAddress(handler); }

void ChainToHandler(FarPointer handler) {
  host::Core& core = Active();
  core.Chain(handler);
  core.DeliverRequestedInterrupts();
}

void ClearInterruptFlag() { Active().SetInterruptFlag(false); }

void SetInterruptFlag() {
  host::Core& core = Active();
  core.SetInterruptFlag(true);
  core.DeliverRequestedInterrupts();
}

void TerminateProgram(uint8_t exitCode) {
  Active();
  throw host::ProgramExit{exitCode};
}
