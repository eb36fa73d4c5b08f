// Console output, the command line, memory blocks, vectors and the BIOS clock
// for the small DOS test programs on the real-mode seam (SEAMCHK, DOSPROBE).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/pc.h"

inline void WriteText(const char* text) {
  uint16_t length = 0;
  while (text[length] != 0) ++length;
  if (length == 0) return;
  FarPointer at = NearAddress(text, length);
  Registers regs = ClearRegisters();
  regs.ax = 0x4000;  // write to a handle: standard output
  regs.bx = 1;
  regs.cx = length;
  regs.ds = at.segment;
  regs.dx = at.offset;
  CallInterrupt(0x21, regs);
}

inline void WriteLineEnd() { WriteText("\r\n"); }

inline void WriteHex16(uint16_t value) {
  char digits[5];
  for (int i = 0; i < 4; ++i) {
    uint16_t nibble = (uint16_t)((value >> (12 - 4 * i)) & 0xF);
    digits[i] = (char)(nibble < 10 ? '0' + nibble : 'A' + nibble - 10);
  }
  digits[4] = 0;
  WriteText(digits);
}

inline uint16_t CurrentCodeSegment() {
  uint16_t segment;
  asm volatile("movw %%cs, %0" : "=r"(segment));
  return segment;
}

inline uint16_t CurrentDataSegment() {
  uint16_t segment;
  asm volatile("movw %%ds, %0" : "=r"(segment));
  return segment;
}

// The program segment prefix: the MZ image, whose code comes first, is
// loaded 100h bytes above it.
inline uint16_t ProgramSegmentPrefix() { return (uint16_t)(CurrentCodeSegment() - 0x10); }

// The command line's text after the program name, without the leading
// blanks, zero-terminated in line (at most size - 1 characters).
inline void CommandTail(char* line, uint16_t size) {
  uint16_t psp = ProgramSegmentPrefix();
  uint8_t length = FarRead8(MakeFarPointer(psp, 0x80));
  uint16_t from = 0;
  while (from < length && FarRead8(MakeFarPointer(psp, (uint16_t)(0x81 + from))) == ' ') ++from;
  uint16_t n = 0;
  while (from < length && n + 1 < size) {
    line[n++] = (char)FarRead8(MakeFarPointer(psp, (uint16_t)(0x81 + from)));
    ++from;
  }
  line[n] = 0;
}

// int 21h AH=48h: a block of paragraphs, 0 when it does not fit.
inline uint16_t AllocateParagraphs(uint16_t paragraphs) {
  Registers regs = ClearRegisters();
  regs.ax = 0x4800;
  regs.bx = paragraphs;
  CallInterrupt(0x21, regs);
  return (regs.flags & CarryFlag) ? 0 : regs.ax;
}

inline FarPointer ReadVector(uint8_t number) {
  Registers regs = ClearRegisters();
  regs.ax = MakeWord(0x35, number);
  CallInterrupt(0x21, regs);
  return MakeFarPointer(regs.es, regs.bx);
}

inline void WriteVector(uint8_t number, FarPointer handler) {
  Registers regs = ClearRegisters();
  regs.ax = MakeWord(0x25, number);
  regs.ds = handler.segment;
  regs.dx = handler.offset;
  CallInterrupt(0x21, regs);
}

// The BIOS's count of timer ticks since midnight (its low word).
inline uint16_t BiosTicks() { return FarRead16(MakeFarPointer(0x0040, 0x006C)); }
