// The seam between the magazine program and the PC it runs on.
//
// The program (src/shell, src/content, src/display, src/browser, src/music)
// reaches the machine only through this header: port input/output, the wait
// for the vertical retrace, software interrupts with a register block, far memory, interrupt vectors with the
// program's own handlers, the processor's interrupt flag and termination.
// It compiles freestanding for a 16-bit real-mode target, so it includes
// nothing but <stdint.h> and <stddef.h>.
//
// On the host these functions are served by the emulated PC
// (src/platform/host); every call may advance the virtual clock and may
// deliver a pending hardware interrupt before it returns, as a real processor
// delivers them between instructions.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A real-mode address: physical address = segment * 16 + offset.
struct FarPointer {
  uint16_t segment;
  uint16_t offset;
};

inline FarPointer MakeFarPointer(uint16_t segment, uint16_t offset) {
  FarPointer p;
  p.segment = segment;
  p.offset = offset;
  return p;
}

// The register block of a software interrupt, as the processor has it before
// the INT instruction and after the handler's IRET.
struct Registers {
  uint16_t ax, bx, cx, dx;
  uint16_t si, di, bp;
  uint16_t ds, es;
  uint16_t flags;
};

// FLAGS bits the BIOS and DOS report through.
const uint16_t CarryFlag = 0x0001;
const uint16_t ZeroFlag = 0x0040;
const uint16_t InterruptEnableFlag = 0x0200;

inline uint8_t HighByte(uint16_t word) { return (uint8_t)(word >> 8); }
inline uint8_t LowByte(uint16_t word) { return (uint8_t)(word & 0xFF); }
inline uint16_t MakeWord(uint8_t high, uint8_t low) {
  return (uint16_t)((high << 8) | low);
}

// A register block with every register zero.
inline Registers ClearRegisters() {
  Registers r;
  r.ax = r.bx = r.cx = r.dx = 0;
  r.si = r.di = r.bp = 0;
  r.ds = r.es = 0;
  r.flags = 0;
  return r;
}

// ---- Ports ---------------------------------------------------------------
uint8_t InPort8(uint16_t port);
uint16_t InPort16(uint16_t port);
void OutPort8(uint16_t port, uint8_t value);
// One 16-bit OUT: the low byte goes to port, the high byte to port + 1.
void OutPort16(uint16_t port, uint16_t value);

// ---- The vertical retrace -------------------------------------------------
// Waits for the VGA's vertical retrace to begin, then for it to end (port
// 3DAh bit 3, set for 2 lines once a frame). A retrace is never lost to an
// interrupt handler that runs while it goes by: on a real machine the wait
// keeps interrupts off for a short window around the pulse it expects.
void WaitVerticalRetrace();
// A frame step's work is done and its wait for the retrace follows. The real
// machine's timing build (bench/dos/step_timing.py) times the steps from
// here; every other build does nothing.
void FrameWorkDone();

// ---- Software interrupts -------------------------------------------------
// INT number with the given registers; the handler's results come back in
// regs. Reaches whatever handler the interrupt vector names: the BIOS, DOS,
// the mouse driver, or one of the program's own handlers.
void CallInterrupt(uint8_t number, Registers& regs);

// ---- Far memory ----------------------------------------------------------
uint8_t FarRead8(FarPointer at);
uint16_t FarRead16(FarPointer at);  // little-endian
void FarWrite8(FarPointer at, uint8_t value);
void FarWrite16(FarPointer at, uint16_t value);
// Stores count copies of value from at upward (REP STOSB).
void FarFill8(FarPointer at, uint8_t value, uint16_t count);
// Stores count copies of a 16-bit word from at upward (REP STOSW).
void FarFill16(FarPointer at, uint16_t value, uint16_t count);
// Moves count bytes; overlapping ranges behave as if the source were read
// completely before the destination is written (the program picks the
// direction of its string moves so that this holds).
void FarMove(FarPointer to, FarPointer from, uint16_t count);
// Copies between far memory and the program's own (near) data.
void FarToNear(void* to, FarPointer from, uint16_t count);
void NearToFar(FarPointer to, const void* from, uint16_t count);
// The far address of a near object, for passing it to DOS or the BIOS in a
// segment:offset register pair. Valid until the next call of NearAddress.
FarPointer NearAddress(const void* object, uint16_t size);

// ---- Interrupt vectors and the interrupt flag ----------------------------
// An interrupt handler of the program. It runs with the registers saved and
// the program's data addressable, and returns as an IRET would.
typedef void (*InterruptHandler)();

// The far address under which a program handler can be put into the
// interrupt vector table (DOS int 21h AH=25h takes it in DS:DX).
FarPointer HandlerAddress(InterruptHandler handler);

// Calls the interrupt handler at a far address as an interrupt call (flags
// pushed, far call): how a handler chains to the one it replaced.
void ChainToHandler(FarPointer handler);

// CLI and STI.
void ClearInterruptFlag();
void SetInterruptFlag();

// ---- Termination ---------------------------------------------------------
// DOS int 21h AH=4Ch: ends the program with the exit code; never returns.
[[noreturn]] void TerminateProgram(uint8_t exitCode);

// ---- The program ---------------------------------------------------------
// The program's entry point, defined by the shell. Returning from it ends the
// program with exit code 0.
void MagazineMain();
