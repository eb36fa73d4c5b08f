// DOSPROBE.EXE: looks at and prepares the machine around a run of
// DISKMAG.EXE in DOSBox.
//
//   DOSPROBE STATE    writes the interrupt vectors DISKMAG.EXE may touch or
//                     DOS restores, and whether the BIOS clock ticks
//   DOSPROBE KEY      puts a Space into the BIOS keyboard buffer, which ends
//                     the intro's waits at once
//   DOSPROBE HOLD n   stays resident holding all conventional memory but
//                     n KB, for runs with too little memory
//   DOSPROBE ESCAPES  stays resident and puts an Escape into the BIOS
//                     keyboard buffer every 36 clock ticks (about 2 s), which
//                     skips the intro and leaves the contents menu
#include "dos_test_support.h"
#include "platform/pc.h"

namespace {

bool Is(const char* line, const char* word) {
  uint16_t i = 0;
  for (; word[i] != 0; ++i) {
    if (line[i] != word[i]) return false;
  }
  return line[i] == 0 || line[i] == ' ';
}

uint16_t NumberAfterWord(const char* line) {
  uint16_t i = 0;
  while (line[i] != 0 && line[i] != ' ') ++i;
  while (line[i] == ' ') ++i;
  uint16_t n = 0;
  while (line[i] >= '0' && line[i] <= '9') n = (uint16_t)(n * 10 + (line[i++] - '0'));
  return n;
}

void WriteState() {
  static const uint8_t vectors[] = {0x08, 0x09, 0x10, 0x16, 0x1C, 0x21, 0x23, 0x24, 0x33, 0x99};
  for (uint8_t number : vectors) {
    FarPointer v = ReadVector(number);
    WriteText("int ");
    WriteHex16(number);
    WriteText(" ");
    WriteHex16(v.segment);
    WriteText(":");
    WriteHex16(v.offset);
    WriteLineEnd();
  }
  uint16_t start = BiosTicks();
  bool ticking = false;
  for (uint32_t i = 0; i < 20000000 && !ticking; ++i) {
    ticking = (uint16_t)(BiosTicks() - start) >= 2;
  }
  WriteText(ticking ? "clock ticking" : "clock stopped");
  WriteLineEnd();
}

void PutKey() {
  Registers regs = ClearRegisters();
  regs.ax = 0x0500;  // int 16h AH=05h: store a keystroke
  regs.cx = 0x3920;  // Space: scan code 39h, character 20h
  CallInterrupt(0x16, regs);
}

// Ends the program, leaving its memory block (as the start-up shrank it)
// resident.
[[noreturn]] void StayResident() {
  uint16_t psp = ProgramSegmentPrefix();
  Registers regs = ClearRegisters();
  regs.ax = 0x3100;
  regs.dx = FarRead16(MakeFarPointer((uint16_t)(psp - 1), 3));  // its memory control block's size
  CallInterrupt(0x21, regs);
  TerminateProgram(1);
}

FarPointer PreviousUserTick;
uint16_t TicksToNextEscape = 36;

// On int 1Ch, which the BIOS clock's handler raises on every tick.
void PressEscapeNowAndThen() {
  if (--TicksToNextEscape == 0) {
    TicksToNextEscape = 36;
    Registers regs = ClearRegisters();
    regs.ax = 0x0500;  // int 16h AH=05h: store a keystroke
    regs.cx = 0x011B;  // Escape: scan code 01h, character 1Bh
    CallInterrupt(0x16, regs);
  }
  ChainToHandler(PreviousUserTick);
}

[[noreturn]] void PressEscapes() {
  PreviousUserTick = ReadVector(0x1C);
  WriteVector(0x1C, HandlerAddress(PressEscapeNowAndThen));
  StayResident();
}

[[noreturn]] void HoldMemory(uint16_t freeKilobytes) {
  Registers regs = ClearRegisters();
  regs.ax = 0x4800;
  regs.bx = 0xFFFF;  // more than there is: DOS answers with the largest block
  CallInterrupt(0x21, regs);
  uint16_t largest = regs.bx;
  uint16_t keepFree = (uint16_t)(freeKilobytes * 64);
  if (largest > keepFree) AllocateParagraphs((uint16_t)(largest - keepFree));
  // The block allocated above stays taken with the resident program.
  StayResident();
}

}  // namespace

void MagazineMain() {
  char line[64];
  CommandTail(line, sizeof line);
  if (Is(line, "STATE")) {
    WriteState();
  } else if (Is(line, "KEY")) {
    PutKey();
  } else if (Is(line, "ESCAPES")) {
    PressEscapes();
  } else if (Is(line, "HOLD")) {
    HoldMemory(NumberAfterWord(line));
  } else {
    WriteText("usage: DOSPROBE STATE | KEY | HOLD n | ESCAPES");
    WriteLineEnd();
    TerminateProgram(1);
  }
}
