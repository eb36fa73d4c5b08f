// DOS's int 21h: console output and input, interrupt vectors, files,
// memory, termination. Console text goes through the BIOS teletype onto the
// text screen and is echoed to the host as UTF-8.
#include "platform/host/dos_interrupt.h"

#include <vector>

#include "platform/host/bios.h"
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

void DosInterrupt::ConsoleWrite(const uint8_t* text, size_t count) {
  std::string echo;
  echo.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    uint8_t c = text[i];
    switch (c) {
      case 0x0D:
      case 0x07:
        bios_.Teletype(c);
        break;
      case 0x0A:
        bios_.Teletype(c);
        echo += '\n';
        break;
      case 0x08:
        bios_.Teletype(c);
        echo += '\b';
        break;
      case 0x09: {  // DOS expands a tab to the next multiple of 8 columns
        do {
          bios_.Teletype(' ');
          echo += ' ';
        } while (core_.memory().Read8(kBdaCursorPosition) % 8 != 0);
        break;
      }
      default:
        bios_.Teletype(c);
        AppendUtf8(echo, Cp437ToUnicode(c));
        break;
    }
  }
  const auto& consoleOut = core_.config().consoleOut;
  if (consoleOut && !echo.empty()) consoleOut(echo);
}

void DosInterrupt::Service(Registers& r) {
  core_.Spend(kServiceCallTicks);
  // DOS runs its functions with interrupts enabled.
  struct Restore {
    Core& core;
    bool value;
    ~Restore() { core.SetInterruptFlag(value); }
  } restore{core_, core_.interruptFlag()};
  core_.SetInterruptFlag(true);

  auto readString = [this](FarPointer at, uint8_t terminator, size_t limit) {
    std::vector<uint8_t> s;
    for (size_t i = 0; i < limit; ++i) {
      uint8_t c = core_.memory().Read8(MakeFarPointer(at.segment, static_cast<uint16_t>(at.offset + i)));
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
        if (core_.keyboard().Empty()) {
          r.flags |= ZeroFlag;
          r.ax &= 0xFF00;
        } else {
          r.flags &= static_cast<uint16_t>(~ZeroFlag);
          r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | core_.keyboard().Pop().character);
        }
      } else {
        uint8_t c = LowByte(r.dx);
        ConsoleWrite(&c, 1);
      }
      break;
    case 0x07:
    case 0x08: {
      Registers k = ClearRegisters();
      bios_.KeyboardService(k);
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
      r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | (core_.keyboard().Empty() ? 0x00 : 0xFF));
      break;
    case 0x0C: {  // flush the type-ahead buffer, then run function AL
      core_.keyboard().Flush();
      uint8_t then = LowByte(r.ax);
      if (then == 0x01 || then == 0x06 || then == 0x07 || then == 0x08 || then == 0x0A) {
        r.ax = static_cast<uint16_t>((then << 8) | LowByte(r.ax));
        Service(r);
        if (then == 0x06) r.ax = static_cast<uint16_t>(0x0C00 | LowByte(r.ax));
      } else {
        r.ax &= 0xFF00;
      }
      break;
    }
    case 0x25:
      core_.SetVector(LowByte(r.ax), dsdx);
      break;
    case 0x30:  // version 5.0
      r.ax = 0x0005;
      r.bx = 0;
      r.cx = 0;
      break;
    case 0x35: {
      FarPointer v = core_.Vector(LowByte(r.ax));
      r.es = v.segment;
      r.bx = v.offset;
      break;
    }
    case 0x3D: {
      auto name = readString(dsdx, 0, 128);
      DosResult res = core_.dos().Open(std::string(name.begin(), name.end()), LowByte(r.ax));
      if (!res.ok) return Fail(r, res.value);
      r.ax = static_cast<uint16_t>(res.value);
      SetCarry(r, false);
      break;
    }
    case 0x3E: {
      DosResult res = core_.dos().IsConsole(r.bx) ? DosResult::Ok(0) : core_.dos().Close(r.bx);
      if (!res.ok) return Fail(r, res.value);
      SetCarry(r, false);
      break;
    }
    case 0x3F: {
      if (core_.dos().IsConsole(r.bx)) {  // no console input is redirected here
        r.ax = 0;
        SetCarry(r, false);
        break;
      }
      std::vector<uint8_t> buffer(r.cx);
      DosResult res = core_.dos().Read(r.bx, buffer.data(), r.cx);
      if (!res.ok) return Fail(r, res.value);
      core_.memory().Write(dsdx, buffer.data(), res.value);
      r.ax = static_cast<uint16_t>(res.value);
      SetCarry(r, false);
      break;
    }
    case 0x40: {
      std::vector<uint8_t> buffer(r.cx);
      core_.memory().Read(dsdx, buffer.data(), r.cx);
      if (core_.dos().IsConsole(r.bx)) {
        if (r.bx == 1 || r.bx == 2) ConsoleWrite(buffer.data(), buffer.size());
        r.ax = r.cx;
        SetCarry(r, false);
        break;
      }
      DosResult res = core_.dos().Write(r.bx, buffer.data(), r.cx);
      if (!res.ok) return Fail(r, res.value);
      r.ax = static_cast<uint16_t>(res.value);
      SetCarry(r, false);
      break;
    }
    case 0x42: {
      int32_t offset = static_cast<int32_t>((uint32_t{r.cx} << 16) | r.dx);
      DosResult res = core_.dos().IsConsole(r.bx) ? DosResult::Ok(0) : core_.dos().Seek(r.bx, LowByte(r.ax), offset);
      if (!res.ok) return Fail(r, res.value);
      r.dx = static_cast<uint16_t>(res.value >> 16);
      r.ax = static_cast<uint16_t>(res.value);
      SetCarry(r, false);
      break;
    }
    case 0x48: {
      DosResult res = core_.dos().Allocate(r.bx);
      if (!res.ok) {
        r.bx = core_.dos().LargestFree();
        return Fail(r, res.value);
      }
      r.ax = static_cast<uint16_t>(res.value);
      SetCarry(r, false);
      break;
    }
    case 0x49: {
      DosResult res = core_.dos().Free(r.es);
      if (!res.ok) return Fail(r, res.value);
      SetCarry(r, false);
      break;
    }
    case 0x4A: {
      DosResult res = core_.dos().Resize(r.es, r.bx);
      if (!res.ok) {
        if (res.value == kInsufficientMemory) r.bx = core_.dos().RoomFor(r.es);  // the most it can have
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
