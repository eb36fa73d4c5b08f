// How much virtual time a headless run of a retrace-paced frame loop covers
// per second of wall-clock time (the counter "virtual_s_per_s"): each frame
// raises a software interrupt, waits for the retrace, polls the keyboard and
// the mouse and copies a 32000-byte page into plane 0, with a 50 Hz timer
// interrupt running beside it.
#include <benchmark/benchmark.h>

#include <chrono>

#include "platform/host/machine.h"
#include "platform/pc.h"

namespace {

int g_ticks;
void TimerHandler() {
  ++g_ticks;
  OutPort8(0x20, 0x20);
}
void FrameEffects() {}

void FrameLoop(benchmark::State& state) {
  host::Machine machine;
  double virtualSeconds = 0;
  double wallSeconds = 0;
  for (auto _ : state) {
    uint64_t start = machine.Now();
    auto wallStart = std::chrono::steady_clock::now();
    machine.Run([] {
      Registers r = ClearRegisters();
      r.ax = 0x000E;
      CallInterrupt(0x10, r);
      OutPort16(0x3D4, 0x0009);
      FarPointer timer = HandlerAddress(TimerHandler);
      r.ax = 0x2508;
      r.ds = timer.segment;
      r.dx = timer.offset;
      CallInterrupt(0x21, r);
      FarPointer effects = HandlerAddress(FrameEffects);
      r.ax = 0x2599;
      r.ds = effects.segment;
      r.dx = effects.offset;
      CallInterrupt(0x21, r);
      OutPort8(0x43, 0x36);
      OutPort8(0x40, 0x37);
      OutPort8(0x40, 0x5D);
      r.ax = 0x4800;
      r.bx = 2000;
      CallInterrupt(0x21, r);
      uint16_t backBuffer = r.ax;
      for (int frame = 0; frame < 700; ++frame) {  // ten seconds
        r = ClearRegisters();
        CallInterrupt(0x99, r);
        while (!(InPort8(0x3DA) & 8)) {
        }
        while (InPort8(0x3DA) & 8) {
        }
        r = ClearRegisters();
        r.ax = 0x0003;
        CallInterrupt(0x33, r);
        r.ax = 0x0100;
        CallInterrupt(0x16, r);
        OutPort16(0x3C4, 0x0102);
        FarMove(MakeFarPointer(0xA000, 0), MakeFarPointer(backBuffer, 0), 32000);
      }
      r = ClearRegisters();
      r.ax = 0x4900;
      r.es = backBuffer;
      CallInterrupt(0x21, r);
    });
    wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    virtualSeconds += double(machine.Now() - start) / host::kPitHz;
  }
  state.counters["virtual_s_per_s"] = virtualSeconds / wallSeconds;
}
BENCHMARK(FrameLoop)->Unit(benchmark::kMillisecond);

void RenderMagazineFrame(benchmark::State& state) {
  host::Machine machine;
  machine.Run([] {
    Registers r = ClearRegisters();
    r.ax = 0x000E;
    CallInterrupt(0x10, r);
    OutPort16(0x3D4, 0x0009);
  });
  for (auto _ : state) benchmark::DoNotOptimize(machine.RenderFrame());
}
BENCHMARK(RenderMagazineFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
