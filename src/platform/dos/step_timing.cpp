// Step timing of the benchmark build (see step_timing.h).
#include "platform/dos/step_timing.h"

#include "platform/dos/pit_clock.h"
#include "platform/pc.h"

// interrupts.S: the entries whose addresses HandlerAddress hands out.
extern "C" void InterruptEntry0();
extern "C" void InterruptEntry1();
extern "C" void InterruptEntry2();
extern "C" void InterruptEntry3();

namespace {

const uint16_t PicCommand = 0x20;
const uint8_t ReadRequests = 0x0A;  // OCW3: the next read of port 20h gives the IRR
const uint8_t TimerRequest = 0x01;

// One record a frame step, 8 bytes, in a 64 KB block of DOS memory used as
// a ring: the newest 8192 steps are kept.
const uint16_t RecordBytes = 8;
const uint16_t RecordCapacity = 8192;
const uint16_t RecordBlockParagraphs = 0x1000;

struct Header {
  char magic[8];
  uint16_t stored;        // records in the file, oldest first
  uint16_t reserved;
  uint32_t steps;         // steps seen in all
  uint32_t interrupts;    // timer interrupts seen
  uint32_t interruptTicks;
  uint32_t longestInterrupt;
  // The frame wait's hold on interrupts: waits, their ticks with interrupts
  // off in all and the longest; the waits whose end found the timer's
  // interrupt waiting, and the longest of those holds (the most the music's
  // interrupt was delayed by); waits that counted a pulse hidden by a
  // handler, and those that found no pulse where one was due.
  uint32_t waits;
  uint32_t heldTicks;
  uint32_t longestHold;
  uint32_t timerDelayed;
  uint32_t longestTimerDelay;
  uint32_t pulsesPassed;
  uint32_t pulsesNotThere;
};

uint16_t RecordSegment;  // 0: no block, nothing is recorded
uint32_t Steps;
uint32_t Interrupts;
uint32_t InterruptTicks;
uint32_t LongestInterrupt;
uint32_t InterruptEnteredAt;
uint32_t Waits;
uint32_t HeldTicks;
uint32_t LongestHold;
uint32_t TimerDelayed;
uint32_t LongestTimerDelay;
uint32_t PulsesPassed;
uint32_t PulsesNotThere;
uint32_t RetraceEndedAt;
uint32_t WorkDoneAt;
uint32_t InterruptTicksAtRetraceEnd;
uint16_t PreviousWait;
bool Started;
// A step's work is done and its retrace not yet ended.
bool StepWaiting;

uint16_t Clamp16(uint32_t ticks) { return ticks > 0xFFFF ? (uint16_t)0xFFFF : (uint16_t)ticks; }

bool IsTimerSlot(uint32_t slotTimesFour) {
  static void (*const entries[4])() = {InterruptEntry0, InterruptEntry1, InterruptEntry2, InterruptEntry3};
  uint16_t slot = (uint16_t)(slotTimesFour / 4);
  if (slot >= 4) return false;
  uint16_t offset = FarRead16(MakeFarPointer(0, 8 * 4));
  return offset == (uint16_t)(uintptr_t)entries[slot];
}

void WriteFile(const Registers& handle, FarPointer from, uint16_t count) {
  Registers regs = handle;
  regs.ax = 0x4000;
  regs.cx = count;
  regs.ds = from.segment;
  regs.dx = from.offset;
  CallInterrupt(0x21, regs);
}

}  // namespace

extern "C" void StepTimingStart() {
  StartPitClock();
  uint16_t flags = DisableInterruptsSavingFlags();
  RetraceEndedAt = PitClockNow();
  RestoreFlags(flags);
  Registers regs = ClearRegisters();
  regs.ax = 0x4800;
  regs.bx = RecordBlockParagraphs;
  CallInterrupt(0x21, regs);
  RecordSegment = (regs.flags & CarryFlag) ? 0 : regs.ax;
  Started = true;
}

extern "C" void StepTimingSave() {
  if (!Started) return;
  Started = false;
  Header header;
  const char magic[8] = {'S', 'T', 'E', 'P', 'T', 'I', 'M', '2'};
  for (uint16_t i = 0; i < 8; ++i) header.magic[i] = magic[i];
  uint16_t stored = RecordSegment == 0 ? 0 : (Steps < RecordCapacity ? (uint16_t)Steps : RecordCapacity);
  header.stored = stored;
  header.reserved = 0;
  header.steps = Steps;
  header.interrupts = Interrupts;
  header.interruptTicks = InterruptTicks;
  header.longestInterrupt = LongestInterrupt;
  header.waits = Waits;
  header.heldTicks = HeldTicks;
  header.longestHold = LongestHold;
  header.timerDelayed = TimerDelayed;
  header.longestTimerDelay = LongestTimerDelay;
  header.pulsesPassed = PulsesPassed;
  header.pulsesNotThere = PulsesNotThere;

  static const char name[] = "STEPTIME.DAT";
  Registers regs = ClearRegisters();
  regs.ax = 0x3C00;
  FarPointer at = NearAddress(name, sizeof name);
  regs.ds = at.segment;
  regs.dx = at.offset;
  CallInterrupt(0x21, regs);
  if (regs.flags & CarryFlag) return;
  Registers handle = ClearRegisters();
  handle.bx = regs.ax;
  WriteFile(handle, NearAddress(&header, sizeof header), sizeof header);
  // Oldest first: once the ring is full, the oldest record is the next one
  // to be overwritten.
  uint16_t first = Steps < RecordCapacity ? 0 : (uint16_t)(Steps % RecordCapacity);
  for (uint16_t n = 0; n < stored;) {
    uint16_t index = (uint16_t)((first + n) % RecordCapacity);
    uint16_t run = (uint16_t)(RecordCapacity - index);
    if (run > stored - n) run = (uint16_t)(stored - n);
    if (run > 4096) run = 4096;  // 32 KB a write
    WriteFile(handle, MakeFarPointer(RecordSegment, (uint16_t)(index * RecordBytes)),
              (uint16_t)(run * RecordBytes));
    n = (uint16_t)(n + run);
  }
  regs = handle;
  regs.ax = 0x3E00;
  CallInterrupt(0x21, regs);
}

extern "C" void StepTimingInterruptEntry(uint32_t slotTimesFour) {
  if (!Started || !IsTimerSlot(slotTimesFour)) return;
  uint16_t flags = DisableInterruptsSavingFlags();
  InterruptEnteredAt = PitClockNow();
  RestoreFlags(flags);
}

extern "C" void StepTimingInterruptExit(uint32_t slotTimesFour) {
  if (!Started || !IsTimerSlot(slotTimesFour)) return;
  uint16_t flags = DisableInterruptsSavingFlags();
  uint32_t spent = PitClockNow() - InterruptEnteredAt;
  Interrupts += 1;
  InterruptTicks += spent;
  if (spent > LongestInterrupt) LongestInterrupt = spent;
  RestoreFlags(flags);
}

void StepTimingWorkDone(uint16_t caller) {
  if (!Started) return;
  uint16_t flags = DisableInterruptsSavingFlags();
  uint32_t now = PitClockNow();
  uint16_t work = Clamp16(now - RetraceEndedAt);
  uint16_t inInterrupts = Clamp16(InterruptTicks - InterruptTicksAtRetraceEnd);
  RestoreFlags(flags);
  // Written after the clock is read: the writing counts as waiting, so that
  // work and wait add up to the time from one retrace's end to the next.
  if (RecordSegment != 0) {
    uint16_t at = (uint16_t)((Steps % RecordCapacity) * RecordBytes);
    FarWrite16(MakeFarPointer(RecordSegment, at), caller);
    FarWrite16(MakeFarPointer(RecordSegment, (uint16_t)(at + 2)), work);
    FarWrite16(MakeFarPointer(RecordSegment, (uint16_t)(at + 4)), inInterrupts);
    FarWrite16(MakeFarPointer(RecordSegment, (uint16_t)(at + 6)), PreviousWait);
  }
  Steps += 1;
  WorkDoneAt = now;
  StepWaiting = true;
}

void StepTimingRetraceEnded() {
  if (!Started || !StepWaiting) return;
  StepWaiting = false;
  uint16_t flags = DisableInterruptsSavingFlags();
  uint32_t now = PitClockNow();
  PreviousWait = Clamp16(now - WorkDoneAt);
  RetraceEndedAt = now;
  InterruptTicksAtRetraceEnd = InterruptTicks;
  RestoreFlags(flags);
}

void StepTimingInterruptsHeld(int32_t ticks, uint8_t watched) {
  if (!Started) return;
  uint32_t held = ticks < 0 ? 0 : (uint32_t)ticks;
  Waits += 1;
  HeldTicks += held;
  if (held > LongestHold) LongestHold = held;
  OutPort8(PicCommand, ReadRequests);
  if (InPort8(PicCommand) & TimerRequest) {
    TimerDelayed += 1;
    if (held > LongestTimerDelay) LongestTimerDelay = held;
  }
  if (watched == 1) PulsesPassed += 1;
  if (watched == 2) PulsesNotThere += 1;
}
