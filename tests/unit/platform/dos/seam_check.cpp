// SEAMCHK.EXE: the real-mode seam (src/platform/dos) checked on the machine
// it runs on. Writes one line per check, "ok NAME" or "FAIL NAME", and ends
// with the number of failed checks as its exit code.
#include "dos_test_support.h"
#include "platform/dos/pit_clock.h"
#include "platform/pc.h"

extern "C" char InterruptStackTop[];  // interrupts.S
const uint16_t InterruptStackBytes = 4096;

namespace {

uint16_t Failures = 0;

void Check(bool ok, const char* name) {
  WriteText(ok ? "ok " : "FAIL ");
  WriteText(name);
  WriteLineEnd();
  if (!ok) ++Failures;
}

// ---- Far memory ------------------------------------------------------------

// The byte a block holds at offset o before a move: no two of 256 neighbours
// alike.
uint8_t Pattern(uint16_t o) { return (uint8_t)(o * 7 + 1); }

void FillPattern(uint16_t segment, uint16_t span) {
  for (uint16_t o = 0; o < span; ++o) FarWrite8(MakeFarPointer(segment, o), Pattern(o));
}

// A move inside a block; the two addresses as paragraph and offset from the
// block's start, so that the same bytes can be named through two segments.
struct MoveCase {
  const char* name;
  uint16_t toParagraph, toOffset;
  uint16_t fromParagraph, fromOffset;
  uint16_t count;
};

const MoveCase MoveCases[] = {
    {"move_down_two_bytes_overlapping", 0, 0, 0, 2, 201},
    {"move_up_two_bytes_overlapping", 0, 2, 0, 0, 201},
    {"move_up_overlapping_whole_words", 0, 6, 0, 4, 1000},
    {"move_up_fewer_than_four_bytes", 0, 1, 0, 0, 3},
    {"move_apart", 0, 600, 0, 0, 300},
    {"move_up_through_other_segment", 1, 0, 0, 8, 100},
    {"move_down_through_other_segment", 0, 8, 1, 0, 100},
};

bool MoveCaseHolds(uint16_t block, const MoveCase& c) {
  const uint16_t span = 1200;
  FillPattern(block, span);
  FarMove(MakeFarPointer((uint16_t)(block + c.toParagraph), c.toOffset),
          MakeFarPointer((uint16_t)(block + c.fromParagraph), c.fromOffset), c.count);
  uint16_t to = (uint16_t)(c.toParagraph * 16 + c.toOffset);
  uint16_t from = (uint16_t)(c.fromParagraph * 16 + c.fromOffset);
  for (uint16_t o = 0; o < span; ++o) {
    bool moved = o >= to && o < to + c.count;
    uint8_t expected = moved ? Pattern((uint16_t)(o - to + from)) : Pattern(o);
    if (FarRead8(MakeFarPointer(block, o)) != expected) return false;
  }
  return true;
}

void CheckFarMemory(uint16_t block) {
  for (const MoveCase& c : MoveCases) Check(MoveCaseHolds(block, c), c.name);

  FillPattern(block, 16);
  FarFill16(MakeFarPointer(block, 1), 0xA55A, 3);
  FarFill8(MakeFarPointer(block, 9), 0xC3, 2);
  FarWrite16(MakeFarPointer(block, 12), 0x1234);
  const uint8_t filled[16] = {Pattern(0), 0x5A, 0xA5, 0x5A, 0xA5, 0x5A, 0xA5, Pattern(7),
                              Pattern(8), 0xC3, 0xC3, Pattern(11), 0x34, 0x12, Pattern(14),
                              Pattern(15)};
  bool same = FarRead16(MakeFarPointer(block, 12)) == 0x1234;
  for (uint16_t o = 0; o < 16; ++o) same = same && FarRead8(MakeFarPointer(block, o)) == filled[o];
  Check(same, "fills_and_word_access");

  uint8_t near[64];
  uint8_t back[64];
  for (uint16_t i = 0; i < 64; ++i) {
    near[i] = (uint8_t)(255 - i);
    back[i] = 0;
  }
  NearToFar(MakeFarPointer(block, 3), near, 64);
  FarToNear(back, MakeFarPointer(block, 3), 64);
  bool roundTrip = FarRead8(MakeFarPointer(block, 3)) == 255;
  for (uint16_t i = 0; i < 64; ++i) roundTrip = roundTrip && back[i] == near[i];
  Check(roundTrip, "near_and_far_copies");
}

// ---- Software interrupts ---------------------------------------------------

uint16_t CurrentExtraSegment() {
  uint16_t segment;
  asm volatile("movw %%es, %0" : "=r"(segment));
  return segment;
}

void CheckCallInterrupt() {
  // int 21h AH=35h answers in ES:BX; the caller's ES must be back after it.
  FarPointer dos = ReadVector(0x21);
  Check(dos.segment == FarRead16(MakeFarPointer(0, 0x21 * 4 + 2)) &&
            dos.offset == FarRead16(MakeFarPointer(0, 0x21 * 4)) &&
            CurrentExtraSegment() == CurrentDataSegment(),
        "interrupt_results_in_es_bx");

  static const char missing[] = "NOSUCH.XYZ";
  FarPointer name = NearAddress(missing, sizeof missing);
  Registers regs = ClearRegisters();
  regs.ax = 0x3D00;
  regs.ds = name.segment;
  regs.dx = name.offset;
  CallInterrupt(0x21, regs);
  Check((regs.flags & CarryFlag) && regs.ax == 2, "interrupt_error_in_carry_and_ax");
}

volatile uint16_t SoftwareCalls = 0;
volatile uint16_t SoftwareCallBx = 0;

void CountSoftwareCall() { SoftwareCalls = (uint16_t)(SoftwareCalls + 1); }
void OtherHandler() {}

void CheckOwnSoftwareInterrupt() {
  FarPointer saved = ReadVector(0x99);
  FarPointer handler = HandlerAddress(CountSoftwareCall);
  FarPointer again = HandlerAddress(CountSoftwareCall);
  FarPointer other = HandlerAddress(OtherHandler);
  WriteVector(0x99, handler);
  Registers regs = ClearRegisters();
  regs.bx = 0x4321;
  CallInterrupt(0x99, regs);
  CallInterrupt(0x99, regs);
  WriteVector(0x99, saved);
  Check(again.segment == handler.segment && again.offset == handler.offset &&
            other.offset != handler.offset,
        "one_entry_per_handler");
  Check(SoftwareCalls == 2 && regs.bx == 0x4321, "software_interrupt_reaches_own_handler");
}

// ---- Hardware interrupts -----------------------------------------------------

FarPointer BiosTimer;
uint16_t ProgramData = 0;
volatile uint16_t Ticks = 0;
volatile uint16_t OnPrivateStack = 0;
volatile uint16_t OnMainStack = 0;
volatile uint16_t BadEntries = 0;

// The timer handler: counts, notes where it runs and what it was given, and
// chains to the BIOS, which acknowledges the interrupt and keeps its clock.
void CountTick() {
  uint16_t sp, ss, ds, flags;
  asm volatile("movw %%sp, %0\n\tmovw %%ss, %1\n\tmovw %%ds, %2\n\tpushfw\n\tpopw %3"
               : "=r"(sp), "=r"(ss), "=r"(ds), "=r"(flags));
  const uint16_t DirectionFlag = 0x0400;
  if (ds != ProgramData || ss != ProgramData || (flags & DirectionFlag)) {
    BadEntries = (uint16_t)(BadEntries + 1);
  }
  // Compiled code reaches a local through DS as well as through SS.
  uint16_t local = 0;
  FarToNear(&local, MakeFarPointer(0x0040, 0x006C), 2);
  if (local != BiosTicks()) BadEntries = (uint16_t)(BadEntries + 1);
  uint16_t top = (uint16_t)(uintptr_t)InterruptStackTop;
  bool privateStack = sp < top && sp >= top - InterruptStackBytes;
  if (ss == ProgramData && privateStack) OnPrivateStack = (uint16_t)(OnPrivateStack + 1);
  if (ss == ProgramData && !privateStack) OnMainStack = (uint16_t)(OnMainStack + 1);
  Ticks = (uint16_t)(Ticks + 1);
  ClearInterruptFlag();
  ChainToHandler(BiosTimer);
}

// Waits on the main stack for the next tick (false after a generous bound).
bool WaitTick() {
  uint16_t start = Ticks;
  for (uint32_t i = 0; i < 20000000; ++i) {
    if (Ticks != start) return true;
  }
  return false;
}

uint16_t SavedStackSegment;
uint32_t SavedStackPointer;
uint16_t MarkerAfter;
uint32_t EsiAfter;

// Waits for the next tick on a stack in another segment, as DOS and the BIOS
// do, with the direction flag set, and notes whether the interrupted code's
// stack and registers survived.
void WaitTickOnForeignStack(uint16_t stackSegment) {
  uint16_t start = Ticks;
  asm volatile(
      "cli\n\t"
      "movw %%ss, %[savedSs]\n\t"
      "movl %%esp, %[savedEsp]\n\t"
      "movw %w[segment], %%ss\n\t"
      "movl $0x0FF0, %%esp\n\t"
      "pushw $0x5AA5\n\t"
      "movl $0x12345678, %%esi\n\t"
      "movl $20000000, %%ecx\n\t"
      "std\n\t"
      "sti\n"
      "1:\n\t"
      "cmpw %[ticks], %w[start]\n\t"
      "jne 2f\n\t"
      "decl %%ecx\n\t"
      "jnz 1b\n"
      "2:\n\t"
      "cli\n\t"
      "cld\n\t"
      "popw %[marker]\n\t"
      "movl %%esi, %[esi]\n\t"
      "movw %[savedSs], %%ss\n\t"
      "movl %[savedEsp], %%esp\n\t"
      "sti"
      : [savedSs] "+m"(SavedStackSegment), [savedEsp] "+m"(SavedStackPointer),
        [marker] "=m"(MarkerAfter), [esi] "=m"(EsiAfter)
      : [segment] "r"(stackSegment), [start] "r"(start), [ticks] "m"(Ticks)
      : "ecx", "esi", "memory", "cc");
}

void CheckHardwareInterrupts(uint16_t foreignStack) {
  ProgramData = CurrentDataSegment();
  uint16_t biosBefore = BiosTicks();
  BiosTimer = ReadVector(0x08);
  ClearInterruptFlag();
  WriteVector(0x08, HandlerAddress(CountTick));
  SetInterruptFlag();

  bool mainTicked = WaitTick() && WaitTick();
  uint16_t mainStack = OnMainStack;
  uint16_t ticksBefore = Ticks;
  WaitTickOnForeignStack(foreignStack);
  bool foreignTicked = Ticks != ticksBefore;
  uint16_t privateStack = OnPrivateStack;

  ClearInterruptFlag();
  WriteVector(0x08, BiosTimer);
  SetInterruptFlag();
  uint16_t biosAfter = BiosTicks();

  Check(mainTicked && mainStack >= 1, "timer_handler_on_main_stack");
  Check(foreignTicked && privateStack >= 1, "timer_handler_from_foreign_stack_on_private_stack");
  Check(MarkerAfter == 0x5AA5 && EsiAfter == 0x12345678, "interrupted_code_keeps_stack_and_registers");
  Check(BadEntries == 0, "handler_entered_with_ds_ss_data_segment_and_direction_clear");
  Check((uint16_t)(biosAfter - biosBefore) >= 3, "chained_bios_clock_goes_on");
}

// ---- The vertical retrace -----------------------------------------------------

// A timer handler that keeps the processor for 1 ms at 250 Hz: a plain
// polling wait loses the 64 µs retrace pulse under it about one frame in
// four.
const uint16_t BusyTimerDivisor = 4773;  // 1 193 182 Hz / 4773: 250 Hz
const uint32_t BusyTicks = 1193;         // 1 ms
const uint16_t MeasuredInterrupts = 500; // 2 s
// 449 lines of 31.469 kHz in the text mode the check runs in: 70.087 Hz.
const uint32_t FrameTicks = 17025;

volatile uint16_t BusyInterrupts = 0;

void BusyTick() {
  uint32_t start = PitClockNow();
  while (PitClockNow() - start < BusyTicks) {
  }
  BusyInterrupts = (uint16_t)(BusyInterrupts + 1);
  OutPort8(0x20, 0x20);  // end of interrupt
}

void SetTimerDivisor(uint16_t divisor) {
  OutPort8(0x43, 0x36);  // channel 0, low then high byte, mode 3
  OutPort8(0x40, LowByte(divisor));
  OutPort8(0x40, HighByte(divisor));
}

uint32_t ClockNow() {
  ClearInterruptFlag();
  uint32_t now = PitClockNow();
  SetInterruptFlag();
  return now;
}

void CheckRetraceWait() {
  StartPitClock();  // the handler times itself on it from its first tick
  FarPointer biosTimer = ReadVector(0x08);
  ClearInterruptFlag();
  WriteVector(0x08, HandlerAddress(BusyTick));
  SetTimerDivisor(BusyTimerDivisor);
  SetInterruptFlag();

  WaitVerticalRetrace();
  uint16_t first = BusyInterrupts;
  uint32_t startedAt = ClockNow();
  uint32_t previous = startedAt;
  uint32_t firstReturn = 0;
  uint32_t lastReturn = 0;
  uint16_t waits = 0;
  uint16_t longIntervals = 0;
  uint16_t shortIntervals = 0;
  while ((uint16_t)(BusyInterrupts - first) < MeasuredInterrupts) {
    WaitVerticalRetrace();
    uint32_t now = ClockNow();
    if (waits == 0) firstReturn = now;
    if (waits > 0 && now - previous > FrameTicks * 3 / 2) ++longIntervals;
    if (waits > 0 && now - previous < FrameTicks / 2) ++shortIntervals;
    previous = now;
    lastReturn = now;
    ++waits;
  }
  uint16_t interrupts = (uint16_t)(BusyInterrupts - first);
  uint32_t elapsed = ClockNow() - startedAt;

  ClearInterruptFlag();
  SetTimerDivisor(0);  // the BIOS's 18.2 Hz
  WriteVector(0x08, biosTimer);
  SetInterruptFlag();

  // Every frame of the two seconds is one wait, none longer than a frame
  // and a half: a lost pulse would make a wait of two frames.
  uint32_t frames = (lastReturn - firstReturn + FrameTicks / 2) / FrameTicks;
  Check(longIntervals == 0 && shortIntervals == 0 && waits > 130 && frames + 1 == waits,
        "retrace_wait_keeps_every_retrace_under_a_long_timer_handler");
  // The handler's interrupts were held off for short windows only: as many
  // came as the timer's rate gives for the time measured.
  uint32_t expected = elapsed / BusyTimerDivisor;
  Check((uint32_t)interrupts + 1 >= expected && interrupts <= expected + 1, "retrace_wait_loses_no_timer_interrupt");
  if (longIntervals != 0 || frames + 1 != waits) {
    WriteText("  waits ");
    WriteHex16(waits);
    WriteText(", frames ");
    WriteHex16((uint16_t)frames);
    WriteText(", waits of over 1.5 frames ");
    WriteHex16(longIntervals);
    WriteLineEnd();
  }
}

}  // namespace

void MagazineMain() {
  uint16_t block = AllocateParagraphs(256);
  uint16_t stack = AllocateParagraphs(256);
  Check(block != 0 && stack != 0, "memory_blocks_after_start_up");
  if (block != 0 && stack != 0) {
    CheckFarMemory(block);
    CheckCallInterrupt();
    CheckOwnSoftwareInterrupt();
    CheckRetraceWait();
    CheckHardwareInterrupts(stack);
  }
  TerminateProgram((uint8_t)Failures);
}
