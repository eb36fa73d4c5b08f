// DOS's int 21h: console output and input, interrupt vectors, files,
// memory, termination. Console text goes through the BIOS teletype onto the
// text screen and is echoed to the host as UTF-8.
#include <vector>

#include "platform/host/core.h"
#include "platform/host/cp437.h"

namespace host {
namespace {

constexpr uint16_t kProgramSegmentPrefix = 0x0800;

void SetCarry(Registers& r, bool carry) {
  if (carry)
    r.flags |= CarryFlag;
  else
    r.flags &= static_cast<uint16_t>(~CarryFlag);
}

void Fail(Registers& r, uint32_t error) {
  r.ax = static_cast<uint16_t>(error);
  SetCarry(r, true);
}

}  // namespace

void Core::ConsoleWrite(const uint8_t* text, size_t count) {
  std::string echo;
  echo.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint8_t c = text[i];
    switch (c) {
      case 0x0D:
      case 0x07:
        Teletype(c);
        break;
      case 0x0A:
        Teletype(c);
        echo += '\n';
        break;
      case 0x08:
        Teletype(c);
        echo += '\b';
        break;
      case 0x09: {  // DOS expands a tab to the next multiple of 8 columns
        do {
          Teletype(' ');
          echo += ' ';
        } while (memory.Read8(kBdaCursorPosition) % 8 != 0);
        break;
      }
      default:
        Teletype(c);
        AppendUtf8(echo, Cp437ToUnicode(c));
        break;
    }
  }
  if (config.consoleOut && !echo.empty()) config.consoleOut(echo);
}

void Core::DosInterrupt(Registers& r) {
  Spend(kServiceCallTicks);
  // DOS runs its functions with interrupts enabled.
  bool saved = interruptFlag;
  interruptFlag = true;
  struct Restore {
    bool& flag;
    bool value;
    ~Restore() { flag = value; }
  } restore{interruptFlag, saved};

  auto readString = [this](FarPointer at, uint8_t terminator, size_t limit) {
    std::vector<uint8_t> s;
    for (size_t i = 0; i < limit; ++i) {
      uint8_t c = memory.Read8(MakeFarPointer(at.segment, static_cast<uint16_t>(at.offset + i)));
      if (c == terminator) break;
      s.push_back(c);
    }
    return s;
  };
  FarPointer dsdx = MakeFarPointer(r.ds, r.dx);
  uint8_t function = HighByte(r.ax);
  switch (function) {
    case 0x00:
      throw ProgramExit{0};
    case 0x02: {
      uint8_t c = LowByte(r.dx);
      ConsoleWrite(&c, 1);
      r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | c);
      break;
    }
    case 0x06:  // direct console I/O
      if (LowByte(r.dx) == 0xFF) {
        if (keyboard.Empty()) {
          r.flags |= ZeroFlag;
          r.ax &= 0xFF00;
        } else {
          r.flags &= static_cast<uint16_t>(~ZeroFlag);
          r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | keyboard.Pop().character);
        }
      } else {
        uint8_t c = LowByte(r.dx);
        ConsoleWrite(&c, 1);
      }
      break;
    case 0x07:
    case 0x08: {
      Registers k = ClearRegisters();
      KeyboardBios(k);
      r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | LowByte(k.ax));
      break;
    }
    case 0x09: {
      auto s = readString(dsdx, '$', 0x10000);
      ConsoleWrite(s.data(), s.size());
      r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | '$');
      break;
    }
    case 0x0B:
      r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | (keyboard.Empty() ? 0x00 : 0xFF));
      break;
    case 0x0C: {  // flush the type-ahead buffer, then run function AL
      keyboard.Flush();
      uint8_t then = LowByte(r.ax);
      if (then == 0x01 || then == 0x06 || then == 0x07 || then == 0x08 || then == 0x0A) {
        r.ax = static_cast<uint16_t>((then << 8) | LowByte(r.ax));
        DosInterrupt(r);
        if (then == 0x06) r.ax = static_cast<uint16_t>(0x0C00 | LowByte(r.ax));
      } else {
        r.ax &= 0xFF00;
      }
      break;
    }
    case 0x25:
      SetVector(LowByte(r.ax), dsdx);
      break;
    case 0x30:  // version 5.0
      r.ax = 0x0005;
      r.bx = 0;
      r.cx = 0;
      break;
    case 0x35: {
      FarPointer v = Vector(LowByte(r.ax));
      r.es = v.segment;
      r.bx = v.offset;
      break;
    }
    case 0x3D: {
      auto name = readString(dsdx, 0, 128);
      DosResult res = dos.Open(std::string(name.begin(), name.end()), LowByte(r.ax));
      if (!res.ok) return Fail(r, res.value);
      r.ax = static_cast<uint16_t>(res.value);
      SetCarry(r, false);
      break;
    }
    case 0x3E: {
      DosResult res = dos.IsConsole(r.bx) ? DosResult::Ok(0) : dos.Close(r.bx);
      if (!res.ok) return Fail(r, res.value);
      SetCarry(r, false);
      break;
    }
    case 0x3F: {
      if (dos.IsConsole(r.bx)) {  // no console input is redirected here
        r.ax = 0;
        SetCarry(r, false);
        break;
      }
      std::vector<uint8_t> buffer(r.cx);
      DosResult res = dos.Read(r.bx, buffer.data(), r.cx);
      if (!res.ok) return Fail(r, res.value);
      memory.Write(dsdx, buffer.data(), res.value);
      r.ax = static_cast<uint16_t>(res.value);
      SetCarry(r, false);
      break;
    }
    case 0x40: {
      std::vector<uint8_t> buffer(r.cx);
      memory.Read(dsdx, buffer.data(), r.cx);
      if (dos.IsConsole(r.bx)) {
        if (r.bx == 1 || r.bx == 2) ConsoleWrite(buffer.data(), buffer.size());
        r.ax = r.cx;
        SetCarry(r, false);
        break;
      }
      DosResult res = dos.Write(r.bx, buffer.data(), r.cx);
      if (!res.ok) return Fail(r, res.value);
      r.ax = static_cast<uint16_t>(res.value);
      SetCarry(r, false);
      break;
    }
    case 0x42: {
      int32_t offset = static_cast<int32_t>((uint32_t{r.cx} << 16) | r.dx);
      DosResult res = dos.IsConsole(r.bx) ? DosResult::Ok(0) : dos.Seek(r.bx, LowByte(r.ax), offset);
      if (!res.ok) return Fail(r, res.value);
      r.dx = static_cast<uint16_t>(res.value >> 16);
      r.ax = static_cast<uint16_t>(res.value);
      SetCarry(r, false);
      break;
    }
    case 0x48: {
      DosResult res = dos.Allocate(r.bx);
      if (!res.ok) {
        r.bx = dos.LargestFree();
        return Fail(r, res.value);
      }
      r.ax = static_cast<uint16_t>(res.value);
      SetCarry(r, false);
      break;
    }
    case 0x49: {
      DosResult res = dos.Free(r.es);
      if (!res.ok) return Fail(r, res.value);
      SetCarry(r, false);
      break;
    }
    case 0x4A: {
      DosResult res = dos.Resize(r.es, r.bx);
      if (!res.ok) {
        if (res.value == kInsufficientMemory) r.bx = dos.RoomFor(r.es);  // the most it can have
        return Fail(r, res.value);
      }
      SetCarry(r, false);
      break;
    }
    case 0x4C:
      throw ProgramExit{LowByte(r.ax)};
    case 0x62:
      r.bx = kProgramSegmentPrefix;
      break;
    default:
      Fail(r, kInvalidFunction);
      break;
  }
}

}  // namespace host
