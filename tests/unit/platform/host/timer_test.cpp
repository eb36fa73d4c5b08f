// PIT channel 0, the interrupt controller and the BIOS tick.
#include <gtest/gtest.h>

#include "platform/host/machine.h"
#include "platform/host/pic.h"
#include "platform/pc.h"

namespace {

using host::Machine;

int g_calls;
void CountingHandler() {
  ++g_calls;
  OutPort8(0x20, 0x20);
}
void SilentHandler() { ++g_calls; }  // never acknowledges

void SetRate(uint16_t divisor) {
  ClearInterruptFlag();
  OutPort8(0x43, 0x36);
  OutPort8(0x40, LowByte(divisor));
  OutPort8(0x40, HighByte(divisor));
  SetInterruptFlag();
}

void InstallTimer(InterruptHandler handler) {
  Registers r = ClearRegisters();
  FarPointer at = HandlerAddress(handler);
  r.ax = 0x2508;
  r.ds = at.segment;
  r.dx = at.offset;
  CallInterrupt(0x21, r);
}

// Spends virtual time the way the program's frame loops do.
void WaitFrames(int n) {
  for (int i = 0; i < n; ++i) {
    while (!(InPort8(0x3DA) & 8)) {
    }
    while (InPort8(0x3DA) & 8) {
    }
  }
}

TEST(Timer, InterruptArrivesAtTheProgrammedRate) {
  Machine m;
  g_calls = 0;
  uint64_t start = 0, end = 0;
  m.Run([&] {
    InstallTimer(CountingHandler);
    SetRate(23863);  // 50 Hz
    start = m.Now();
    WaitFrames(701);  // about ten seconds
    end = m.Now();
  });
  double expected = double(end - start) / 23863.0;
  EXPECT_NEAR(g_calls, expected, 1.0);
  EXPECT_GT(g_calls, 490);
}

TEST(Timer, HeldWhileMaskedAndDeliveredOnceUnmasked) {
  Machine m;
  g_calls = 0;
  int duringMask = -1;
  m.Run([&] {
    InstallTimer(CountingHandler);
    SetRate(23863);
    ClearInterruptFlag();
    WaitFrames(10);
    duringMask = g_calls;
    SetInterruptFlag();  // the one request waiting is taken at once
  });
  EXPECT_EQ(duringMask, 0);
  EXPECT_EQ(g_calls, 1);
}

// The request held meanwhile is taken at the acknowledgement that frees it,
// before the program's next access.
TEST(Timer, HeldWhileThePicAwaitsEndOfInterrupt) {
  Machine m;
  g_calls = 0;
  int before = 0, atAcknowledgement = 0;
  m.Run([&] {
    InstallTimer(SilentHandler);
    SetRate(23863);
    WaitFrames(20);
    before = g_calls;
    OutPort8(0x20, 0x20);  // acknowledge: the next tick comes through
    atAcknowledgement = g_calls;
    WaitFrames(3);
  });
  EXPECT_EQ(before, 1);
  EXPECT_EQ(atAcknowledgement, 2);
  EXPECT_EQ(g_calls, 2);
  EXPECT_EQ(m.pic().inService(), 1);
}

FarPointer g_bios;
int g_chained;
void ChainingHandler() {
  ++g_calls;
  if (g_calls % 3 == 0) {
    ++g_chained;
    ClearInterruptFlag();
    ChainToHandler(g_bios);  // the BIOS sends the end of interrupt
  } else {
    OutPort8(0x20, 0x20);
  }
}

TEST(Timer, BiosHandlerCountsTicksAndAcknowledges) {
  Machine m;
  g_calls = 0;
  g_chained = 0;
  uint32_t ticks = 0;
  m.Run([&] {
    Registers r = ClearRegisters();
    r.ax = 0x3508;
    CallInterrupt(0x21, r);
    g_bios = MakeFarPointer(r.es, r.bx);
    uint16_t before = FarRead16(MakeFarPointer(0x40, 0x6C));
    InstallTimer(ChainingHandler);
    SetRate(23863);
    WaitFrames(140);
    ticks = static_cast<uint16_t>(FarRead16(MakeFarPointer(0x40, 0x6C)) - before);
  });
  EXPECT_GT(g_calls, 90);
  EXPECT_EQ(ticks, static_cast<uint32_t>(g_chained));
  EXPECT_EQ(m.pic().inService(), 0);
}

// int 1Ch pointed at the BIOS's own tick handler: each tick still counts
// once and is acknowledged, and the machine does not call itself forever.
TEST(Timer, UserTickVectorAtTheBiosHandlerCountsEachTickOnce) {
  Machine m;
  uint32_t ticks = 0;
  m.Run([&] {
    Registers r = ClearRegisters();
    r.ax = 0x3508;
    CallInterrupt(0x21, r);
    r.ax = 0x251C;
    r.ds = r.es;
    r.dx = r.bx;
    CallInterrupt(0x21, r);
    WaitFrames(701);
    ticks = FarRead16(MakeFarPointer(0x40, 0x6C));
  });
  EXPECT_NEAR(ticks, 10 * 18.2065, 1.5);
  EXPECT_EQ(m.pic().inService(), 0);
}

// A program's tick handler that raises the timer interrupt itself nests the
// BIOS handler and its own without end: on a PC the stack overflows. The
// emulated PC stops the run with that as its fault instead of overflowing
// the host's stack.
void TickHandlerRaisingTheTimer() {
  ++g_calls;
  Registers r = ClearRegisters();
  CallInterrupt(0x08, r);
}

TEST(Timer, TickHandlerRaisingTheTimerItselfStopsTheMachineWithAStackOverflow) {
  Machine m;
  g_calls = 0;
  int code = m.Run([] {
    FarPointer at = HandlerAddress(TickHandlerRaisingTheTimer);
    Registers r = ClearRegisters();
    r.ax = 0x251C;
    r.ds = at.segment;
    r.dx = at.offset;
    CallInterrupt(0x21, r);
    WaitFrames(10);
    ADD_FAILURE() << "the program ran on after its handlers nested without end";
  });
  EXPECT_EQ(code, Machine::kMachineFaultExit);
  EXPECT_NE(m.fault().find("stack overflow"), std::string::npos) << m.fault();
  EXPECT_GT(g_calls, 8);  // legitimate nesting (a handler chaining to the BIOS, a few deep) is allowed
  EXPECT_LT(g_calls, 1000);
  // The next run starts without the fault.
  EXPECT_EQ(m.Run([] {}), 0);
  EXPECT_EQ(m.fault(), "");
}

TEST(Timer, DefaultRateKeepsTheBiosClockAtEighteenPointTwoHertz) {
  Machine m;
  uint32_t ticks = 0;
  m.Run([&] {
    WaitFrames(701);
    ticks = FarRead16(MakeFarPointer(0x40, 0x6C));
  });
  EXPECT_NEAR(ticks, 10 * 18.2065, 1.5);
}

// The BIOS tick count (40:6Ch) runs from 0 to 1800AFh, a day; at the tick
// that would reach 1800B0h it starts again at 0 and sets the midnight flag
// (40:70h). A count a program left at or past a day starts again at 0 at
// its next tick.
TEST(Timer, BiosTickCountStartsAgainAtMidnight) {
  const struct {
    uint32_t left;
    uint32_t after;  // the count after the next tick
    uint8_t midnight;
  } cases[] = {
      {0x1800AE, 0x1800AF, 0},
      {0x1800AF, 0, 1},
      {0x1800B0, 0, 1},
      {0x200000, 0, 1},
  };
  for (const auto& c : cases) {
    Machine m;
    uint32_t after = 0;
    uint8_t midnight = 0xFF;
    m.Run([&] {
      const FarPointer low = MakeFarPointer(0x40, 0x6C), high = MakeFarPointer(0x40, 0x6E);
      ClearInterruptFlag();
      FarWrite16(low, static_cast<uint16_t>(c.left));
      FarWrite16(high, static_cast<uint16_t>(c.left >> 16));
      FarWrite8(MakeFarPointer(0x40, 0x70), 0);
      SetInterruptFlag();
      auto count = [&] { return FarRead16(low) | uint32_t{FarRead16(high)} << 16; };
      while (count() == c.left) InPort8(0x3DA);
      after = count();
      midnight = FarRead8(MakeFarPointer(0x40, 0x70));
    });
    EXPECT_EQ(after, c.after) << std::hex << c.left;
    EXPECT_EQ(midnight, c.midnight) << std::hex << c.left;
  }
}

}  // namespace

// The BIOS's tick handler alone (int 1Ch at its IRET) and the same machine
// with a program handler at 1Ch that only counts, which runs every tick one
// by one: both must keep the same clock and tick count, however fast the
// timer runs and whether the program spins with interrupts on or waits for
// a key. The count starts just before midnight so that it wraps.
struct TickRun {
  uint32_t ticks = 0;
  uint8_t midnight = 0;
  uint64_t end = 0;
  uint64_t start = 0;
  int handlerRuns = 0;
};

int g_userTicks;
void UserTick() { ++g_userTicks; }  // no call to the PC: it costs no time

constexpr uint32_t kTicksPerDay = 0x1800B0;
constexpr uint32_t kTicksBeforeMidnight = 500;

TickRun RunTicks(uint16_t divisor, bool waitForKey, bool userHandler) {
  Machine m;
  g_userTicks = 0;
  TickRun run;
  const uint64_t keyAt = host::kPitHz / 2;
  m.ScheduleFrontEnd(keyAt, [&] {
    m.PressKey(0x1C, 13);
    // At one tick a period the handler never lets the program go on.
    m.ScheduleFrontEnd(keyAt + host::kPitHz / 8, [&] { m.Stop(0); });
  });
  m.Run([&] {
    // Both runs make the same calls (and spend the same time) before the
    // rate is set: one leaves the BIOS's vector, the other sets its own.
    Registers r = ClearRegisters();
    r.ax = 0x351C;
    CallInterrupt(0x21, r);
    FarPointer at = userHandler ? HandlerAddress(UserTick) : MakeFarPointer(r.es, r.bx);
    r.ax = 0x251C;
    r.ds = at.segment;
    r.dx = at.offset;
    CallInterrupt(0x21, r);
    uint32_t ticks = kTicksPerDay - kTicksBeforeMidnight;
    FarWrite16(MakeFarPointer(0x40, 0x6C), static_cast<uint16_t>(ticks));
    FarWrite16(MakeFarPointer(0x40, 0x6E), static_cast<uint16_t>(ticks >> 16));
    run.start = m.Now();
    SetRate(divisor);
    if (waitForKey) {
      r = ClearRegisters();
      CallInterrupt(0x16, r);
    } else {
      while (m.Now() < keyAt + host::kPitHz / 4) InPort8(0x61);
    }
  });
  run.ticks = m.memory().Peek(0x46C) | m.memory().Peek(0x46D) << 8 | m.memory().Peek(0x46E) << 16 |
              uint32_t{m.memory().Peek(0x46F)} << 24;
  run.midnight = m.memory().Peek(0x470);
  run.end = m.Now();
  run.handlerRuns = g_userTicks;
  return run;
}

TEST(Timer, TheBiosTickAloneKeepsTimeAsEveryTickTakenOneByOne) {
  for (uint16_t divisor : {1, 2, 3, 100, 23863}) {
    for (bool waitForKey : {false, true}) {
      SCOPED_TRACE(testing::Message() << "divisor " << divisor << (waitForKey ? ", key wait" : ", spinning"));
      TickRun alone = RunTicks(divisor, waitForKey, false);
      TickRun counted = RunTicks(divisor, waitForKey, true);
      EXPECT_EQ(alone.end, counted.end);
      EXPECT_EQ(alone.ticks, counted.ticks);
      EXPECT_EQ(alone.midnight, counted.midnight);
      // One tick a period from the rate's start to the end of the run (at
      // one tick a period the handler's acknowledgement takes the tick).
      uint64_t periods = (counted.end - counted.start) / divisor;
      EXPECT_NEAR(counted.handlerRuns, static_cast<double>(periods), 3.0);
      uint64_t expected = (uint64_t{kTicksPerDay} - kTicksBeforeMidnight + counted.handlerRuns) % kTicksPerDay;
      EXPECT_EQ(alone.ticks, expected);
      EXPECT_EQ(alone.midnight, counted.handlerRuns >= static_cast<int>(kTicksBeforeMidnight) ? 1 : 0);
    }
  }
}
