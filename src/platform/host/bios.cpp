// The system BIOS's timer tick (int 08h) and keyboard services (int 16h).
#include "platform/host/bios.h"

#include "platform/host/core.h"

namespace host {

// int 08h: count the tick at 0040:006Ch (rolling over at midnight with the
// flag at 0040:0070h), give int 1Ch its turn, acknowledge the controller.
void Bios::Timer() {
  CountTicks(1);
  // A 1Ch vector pointing back at this handler would call it without end
  // (on a PC, until the stack overflows): that call is taken as an IRET.
  FarPointer userTick = core_.Vector(0x1C);
  if (userTick.segment != kBiosTimerAddress.segment || userTick.offset != kBiosTimerAddress.offset) {
    Registers scratch = ClearRegisters();
    core_.Invoke(userTick, scratch);
  }
  core_.Out8(0x20, 0x20);
}

// `count` ticks of the handler at once: each adds one and wraps at midnight
// (a count the program left at or above a day's wraps at its first tick).
void Bios::CountTicks(uint64_t count) {
  Memory& memory = core_.memory();
  if (count == 0) return;
  FarPointer low = MakeFarPointer(0x40, kBdaTickCount - 0x400);
  FarPointer high = MakeFarPointer(0x40, kBdaTickCount - 0x400 + 2);
  uint32_t ticks = memory.Read16(low) | (uint32_t{memory.Read16(high)} << 16);
  bool midnight = false;
  if (ticks >= kTicksPerDay) {
    if (++ticks >= kTicksPerDay) {
      ticks = 0;
      midnight = true;
    }
    --count;
  }
  uint64_t total = ticks + count;
  if (total >= kTicksPerDay) {
    midnight = true;
    total %= kTicksPerDay;
  }
  ticks = static_cast<uint32_t>(total);
  if (midnight) memory.Write8(kBdaMidnight, 1);
  memory.Write16(low, static_cast<uint16_t>(ticks));
  memory.Write16(high, static_cast<uint16_t>(ticks >> 16));
}

void Bios::KeyboardService(Registers& r) {
  core_.Spend(kServiceCallTicks);
  uint8_t function = HighByte(r.ax);
  switch (function) {
    case 0x00:
    case 0x10: {
      // Wait for a key. The BIOS waits with interrupts enabled.
      bool saved = core_.interruptFlag();
      core_.SetInterruptFlag(true);
      while (core_.keyboard().Empty()) core_.Idle();
      core_.SetInterruptFlag(saved);
      r.ax = core_.keyboard().Pop().word();
      break;
    }
    case 0x01:
    case 0x11: {
      if (core_.keyboard().Empty()) {
        r.flags |= ZeroFlag;
      } else {
        r.flags &= static_cast<uint16_t>(~ZeroFlag);
        r.ax = core_.keyboard().Peek().word();
      }
      core_.Polled(Core::PollKind::kKeyWaiting, core_.keyboard().Empty() ? 0x10000u : r.ax);
      break;
    }
    case 0x02:
    case 0x12:
      r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | core_.keyboard().shiftFlags());
      break;
    default:
      break;
  }
}

}  // namespace host
