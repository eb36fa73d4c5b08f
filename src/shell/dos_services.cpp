// DOS services over int 21h.
#include "shell/dos_services.h"

#include "shell/program.h"

namespace {

const uint8_t DosInterrupt = 0x21;
const uint16_t StandardOutput = 1;
const uint8_t OpenForReading = 0x00;  // access mode 0: read only, compatibility sharing

uint16_t ErrorStatus = 0;

// int 21h; on carry the DOS error code in AX goes into the error status.
bool CallDos(Registers& regs) {
  CallInterrupt(DosInterrupt, regs);
  if (regs.flags & CarryFlag) {
    ErrorStatus = regs.ax;
    return false;
  }
  return true;
}

bool Seek(DosFile& file, uint8_t origin, uint32_t offset, uint32_t& position) {
  Registers regs = ClearRegisters();
  regs.ax = MakeWord(0x42, origin);
  regs.bx = file.handle;
  regs.cx = (uint16_t)(offset >> 16);
  regs.dx = (uint16_t)(offset & 0xFFFF);
  if (!CallDos(regs)) return false;
  position = ((uint32_t)regs.dx << 16) | regs.ax;
  return true;
}

bool Read(DosFile& file, FarPointer buffer, uint16_t count, uint16_t& actual) {
  Registers regs = ClearRegisters();
  regs.ax = 0x3F00;
  regs.bx = file.handle;
  regs.cx = count;
  regs.ds = buffer.segment;
  regs.dx = buffer.offset;
  actual = 0;
  if (!CallDos(regs)) return false;
  actual = regs.ax;
  return true;
}

void WriteBytes(const uint8_t* bytes, uint16_t count) {
  if (count == 0) return;  // a write of 0 bytes means "truncate" to DOS
  FarPointer at = NearAddress(bytes, count);
  Registers regs = ClearRegisters();
  regs.ax = 0x4000;
  regs.bx = StandardOutput;
  regs.cx = count;
  regs.ds = at.segment;
  regs.dx = at.offset;
  CallDos(regs);
}

char HexDigit(uint16_t value) {
  value &= 0xF;
  return (char)(value < 10 ? '0' + value : 'A' + value - 10);
}

}  // namespace

bool OpenFile(DosFile& file, const char* name) {
  char path[128];
  uint16_t length = 0;
  while (name[length] != 0 && length < sizeof path - 1) {
    path[length] = name[length];
    ++length;
  }
  path[length] = 0;
  FarPointer at = NearAddress(path, (uint16_t)(length + 1));
  Registers regs = ClearRegisters();
  regs.ax = MakeWord(0x3D, OpenForReading);
  regs.ds = at.segment;
  regs.dx = at.offset;
  if (!CallDos(regs)) return false;
  file.handle = regs.ax;
  return true;
}

bool FileSize(DosFile& file, uint32_t& size) {
  uint32_t here = 0;
  uint32_t back = 0;
  return Seek(file, 1, 0, here) && Seek(file, 2, 0, size) && Seek(file, 0, here, back);
}

bool ReadFile(DosFile& file, FarPointer buffer, uint16_t count) {
  uint16_t actual = 0;
  if (!Read(file, buffer, count, actual)) return false;
  if (actual != count) {
    ErrorStatus = ErrorShortRead;
    return false;
  }
  return true;
}

bool ReadFile(DosFile& file, FarPointer buffer, uint16_t count, uint16_t& actual) {
  return Read(file, buffer, count, actual);
}

bool SeekFile(DosFile& file, uint32_t position) {
  uint32_t reached = 0;
  return Seek(file, 0, position, reached);
}

bool CloseFile(DosFile& file) {
  Registers regs = ClearRegisters();
  regs.ax = 0x3E00;
  regs.bx = file.handle;
  return CallDos(regs);
}

uint16_t IoResult() {
  uint16_t result = ErrorStatus;
  ErrorStatus = 0;
  return result;
}

void CheckIo(FarPointer where) {
  uint16_t error = IoResult();
  if (error != 0) StopWithError(error, where);
}

uint16_t AllocateBlock(uint16_t bytes, FarPointer where) {
  Registers regs = ClearRegisters();
  regs.ax = 0x4800;
  regs.bx = (uint16_t)(((uint32_t)bytes + 15) >> 4);
  CallInterrupt(DosInterrupt, regs);
  if (regs.flags & CarryFlag) StopWithError(ErrorOutOfMemory, where);
  return regs.ax;
}

void ReleaseBlock(uint16_t segment, uint16_t bytes) {
  (void)bytes;  // DOS knows the block's size from its segment
  Registers regs = ClearRegisters();
  regs.ax = 0x4900;
  regs.es = segment;
  CallInterrupt(DosInterrupt, regs);
}

uint32_t LargestFreeBlock() {
  Registers regs = ClearRegisters();
  regs.ax = 0x4800;
  regs.bx = 0xFFFF;  // more than there can be: DOS answers with the largest
  CallInterrupt(DosInterrupt, regs);
  if (!(regs.flags & CarryFlag)) {
    // Every paragraph was free after all: give the block straight back.
    uint16_t segment = regs.ax;
    ReleaseBlock(segment, 0);
    return (uint32_t)0xFFFF << 4;
  }
  return (uint32_t)regs.bx << 4;
}

void WriteString(const uint8_t* text) { WriteBytes(text + 1, text[0]); }

void WriteLineEnd() {
  static const uint8_t lineEnd[2] = {13, 10};
  WriteBytes(lineEnd, 2);
}

void FlushKeyboard() {
  Registers regs = ClearRegisters();
  regs.ax = 0x0C06;
  regs.dx = 0x00FF;
  CallInterrupt(DosInterrupt, regs);
}

FarPointer GetInterruptVector(uint8_t number) {
  Registers regs = ClearRegisters();
  regs.ax = MakeWord(0x35, number);
  CallInterrupt(DosInterrupt, regs);
  return MakeFarPointer(regs.es, regs.bx);
}

void SetInterruptVector(uint8_t number, FarPointer handler) {
  Registers regs = ClearRegisters();
  regs.ax = MakeWord(0x25, number);
  regs.ds = handler.segment;
  regs.dx = handler.offset;
  CallInterrupt(DosInterrupt, regs);
}

void Terminate(uint8_t exitCode) { TerminateProgram(exitCode); }

void StopWithError(uint16_t errorNumber, FarPointer where) {
  RestoreMachineForStop();
  // "Runtime error NNN at SSSS:OOOO."
  static const char prefix[] = "Runtime error ";
  uint8_t report[1 + 40];
  uint8_t length = 0;
  for (const char* c = prefix; *c; ++c) report[1 + length++] = (uint8_t)*c;
  report[1 + length++] = (uint8_t)('0' + errorNumber / 100 % 10);
  report[1 + length++] = (uint8_t)('0' + errorNumber / 10 % 10);
  report[1 + length++] = (uint8_t)('0' + errorNumber % 10);
  report[1 + length++] = ' ';
  report[1 + length++] = 'a';
  report[1 + length++] = 't';
  report[1 + length++] = ' ';
  for (int shift = 12; shift >= 0; shift -= 4) report[1 + length++] = (uint8_t)HexDigit(where.segment >> shift);
  report[1 + length++] = ':';
  for (int shift = 12; shift >= 0; shift -= 4) report[1 + length++] = (uint8_t)HexDigit(where.offset >> shift);
  report[1 + length++] = '.';
  report[0] = length;
  WriteString(report);
  WriteLineEnd();
  IoResult();  // a console failure here has nowhere left to go
  Terminate((uint8_t)errorNumber);
}
