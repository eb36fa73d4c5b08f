// The seam (src/platform/pc.h) served by the real machine in real mode.
//
// Compiled by gcc -m16: the code runs in its own segment, the data, the
// stack and ES in one data segment (DS = ES = SS). Far memory is reached
// through FS, which compiled code never uses, and through ES for string
// stores and moves, put back before each asm block ends.
#include "platform/pc.h"

#include "platform/dos/pit_clock.h"

#ifdef DISKMAG_STEP_TIMING
#include "platform/dos/step_timing.h"
#endif

// interrupts.S.
extern "C" void InterruptEntry0();
extern "C" void InterruptEntry1();
extern "C" void InterruptEntry2();
extern "C" void InterruptEntry3();

// The C++ handler behind each interrupt entry; read by interrupts.S.
const uint16_t InterruptEntryCount = 4;
extern "C" InterruptHandler InterruptHandlers[InterruptEntryCount];
InterruptHandler InterruptHandlers[InterruptEntryCount];

namespace {

uint16_t CodeSegment() {
  uint16_t segment;
  asm volatile("movw %%cs, %0" : "=r"(segment));
  return segment;
}

uint16_t DataSegmentNow() {
  uint16_t segment;
  asm volatile("movw %%ds, %0" : "=r"(segment));
  return segment;
}

uint32_t Physical(FarPointer at) { return ((uint32_t)at.segment << 4) + at.offset; }

// Ascending moves of count bytes from FS:SI to ES:DI, four at a time, then
// the rest one at a time.
void MoveAscending(FarPointer to, FarPointer from, uint16_t count) {
  uint16_t words = (uint16_t)(count >> 2);
  uint16_t rest = (uint16_t)(count & 3);
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[toSeg], %%es\n\t"
      "movw %w[fromSeg], %%fs\n\t"
      "rep movsl %%fs:(%%si), %%es:(%%di)\n\t"
      "movw %w[rest], %%cx\n\t"
      "rep movsb %%fs:(%%si), %%es:(%%di)\n\t"
      "popw %%es"
      : "+S"(from.offset), "+D"(to.offset), "+c"(words)
      : [toSeg] "r"(to.segment), [fromSeg] "r"(from.segment), [rest] "r"(rest)
      : "memory");
}

// Descending moves: the highest four bytes first, down to the lowest ones,
// for a destination above an overlapping source. With fewer than four bytes
// the offsets wrap below the start and the byte moves begin at the top.
void MoveDescending(FarPointer to, FarPointer from, uint16_t count) {
  uint16_t words = (uint16_t)(count >> 2);
  uint16_t rest = (uint16_t)(count & 3);
  uint16_t si = (uint16_t)(from.offset + count - 4);
  uint16_t di = (uint16_t)(to.offset + count - 4);
  asm volatile(
      "pushw %%es\n\t"
      "movw %w[toSeg], %%es\n\t"
      "movw %w[fromSeg], %%fs\n\t"
      "std\n\t"
      "rep movsl %%fs:(%%si), %%es:(%%di)\n\t"
      "addw $3, %%si\n\t"
      "addw $3, %%di\n\t"
      "movw %w[rest], %%cx\n\t"
      "rep movsb %%fs:(%%si), %%es:(%%di)\n\t"
      "cld\n\t"
      "popw %%es"
      : "+S"(si), "+D"(di), "+c"(words)
      : [toSeg] "r"(to.segment), [fromSeg] "r"(from.segment), [rest] "r"(rest)
      : "memory");
}

}  // namespace

// ---- Ports ---------------------------------------------------------------
uint8_t InPort8(uint16_t port) {
  uint8_t value;
  asm volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

uint16_t InPort16(uint16_t port) {
  uint16_t value;
  asm volatile("inw %w1, %0" : "=a"(value) : "Nd"(port));
  return value;
}

void OutPort8(uint16_t port, uint8_t value) { asm volatile("outb %0, %w1" : : "a"(value), "Nd"(port)); }

void OutPort16(uint16_t port, uint16_t value) { asm volatile("outw %0, %w1" : : "a"(value), "Nd"(port)); }

// ---- Far memory ----------------------------------------------------------
// Single accesses address through a 32-bit register holding the zero-extended
// offset, so that any register serves and none has to be saved.
uint8_t FarRead8(FarPointer at) {
  uint8_t value;
  asm volatile("movw %w1, %%fs\n\tmovb %%fs:(%k2), %0"
               : "=q"(value)
               : "r"(at.segment), "r"((uint32_t)at.offset)
               : "memory");
  return value;
}

uint16_t FarRead16(FarPointer at) {
  uint16_t value;
  asm volatile("movw %w1, %%fs\n\tmovw %%fs:(%k2), %0"
               : "=r"(value)
               : "r"(at.segment), "r"((uint32_t)at.offset)
               : "memory");
  return value;
}

void FarWrite8(FarPointer at, uint8_t value) {
  asm volatile("movw %w0, %%fs\n\tmovb %1, %%fs:(%k2)"
               :
               : "r"(at.segment), "q"(value), "r"((uint32_t)at.offset)
               : "memory");
}

void FarWrite16(FarPointer at, uint16_t value) {
  asm volatile("movw %w0, %%fs\n\tmovw %1, %%fs:(%k2)"
               :
               : "r"(at.segment), "r"(value), "r"((uint32_t)at.offset)
               : "memory");
}

void FarFill8(FarPointer at, uint8_t value, uint16_t count) {
  asm volatile("pushw %%es\n\tmovw %w2, %%es\n\trep stosb\n\tpopw %%es"
               : "+D"(at.offset), "+c"(count)
               : "r"(at.segment), "a"(value)
               : "memory");
}

void FarFill16(FarPointer at, uint16_t value, uint16_t count) {
  asm volatile("pushw %%es\n\tmovw %w2, %%es\n\trep stosw\n\tpopw %%es"
               : "+D"(at.offset), "+c"(count)
               : "r"(at.segment), "a"(value)
               : "memory");
}

void FarMove(FarPointer to, FarPointer from, uint16_t count) {
  if (count == 0) return;
  uint32_t source = Physical(from);
  uint32_t destination = Physical(to);
  // Overlapping with the destination above the source, an ascending move
  // would overwrite bytes before reading them.
  if (destination > source && destination < source + count) {
    MoveDescending(to, from, count);
  } else {
    MoveAscending(to, from, count);
  }
}

void FarToNear(void* to, FarPointer from, uint16_t count) {
  MoveAscending(NearAddress(to, count), from, count);
}

void NearToFar(FarPointer to, const void* from, uint16_t count) {
  MoveAscending(to, NearAddress(from, count), count);
}

FarPointer NearAddress(const void* object, uint16_t size) {
  (void)size;  // the data segment holds every near object whole
  return MakeFarPointer(DataSegmentNow(), (uint16_t)(uintptr_t)object);
}

// ---- Interrupt vectors and the interrupt flag ----------------------------
FarPointer HandlerAddress(InterruptHandler handler) {
  static void (*const entries[InterruptEntryCount])() = {InterruptEntry0, InterruptEntry1,
                                                         InterruptEntry2, InterruptEntry3};
  uint16_t slot = 0;
  while (slot < InterruptEntryCount && InterruptHandlers[slot] != handler &&
         InterruptHandlers[slot] != nullptr) {
    ++slot;
  }
  if (slot == InterruptEntryCount) {
    // More handlers than entries: a fault of this build, not of the machine.
    static const char message[] = "DISKMAG: too many interrupt handlers\r\n$";
    Registers regs = ClearRegisters();
    regs.ax = 0x0900;
    regs.ds = DataSegmentNow();
    regs.dx = (uint16_t)(uintptr_t)message;
    CallInterrupt(0x21, regs);
    TerminateProgram(255);
  }
  InterruptHandlers[slot] = handler;
  return MakeFarPointer(CodeSegment(), (uint16_t)(uintptr_t)entries[slot]);
}

void ClearInterruptFlag() { asm volatile("cli" : : : "memory"); }

void SetInterruptFlag() { asm volatile("sti" : : : "memory"); }

// ---- Termination ---------------------------------------------------------
void TerminateProgram(uint8_t exitCode) {
#ifdef DISKMAG_STEP_TIMING
  StepTimingSave();
#endif
  StopPitClock();
  Registers regs = ClearRegisters();
  regs.ax = MakeWord(0x4C, exitCode);
  CallInterrupt(0x21, regs);
  for (;;) {
  }
}
