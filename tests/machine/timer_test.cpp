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

TEST(Timer, HeldWhileThePicAwaitsEndOfInterrupt) {
  Machine m;
  g_calls = 0;
  int before = 0;
  m.Run([&] {
    InstallTimer(SilentHandler);
    SetRate(23863);
    WaitFrames(20);
    before = g_calls;
    OutPort8(0x20, 0x20);  // acknowledge: the next tick comes through
    WaitFrames(3);
  });
  EXPECT_EQ(before, 1);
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

TEST(Timer, DefaultRateKeepsTheBiosClockAtEighteenPointTwoHertz) {
  Machine m;
  uint32_t ticks = 0;
  m.Run([&] {
    WaitFrames(701);
    ticks = FarRead16(MakeFarPointer(0x40, 0x6C));
  });
  EXPECT_NEAR(ticks, 10 * 18.2065, 1.5);
}

}  // namespace
