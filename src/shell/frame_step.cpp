#include "shell/frame_step.h"

#include "display/primitives.h"
#include "shell/dos_services.h"
#include "shell/level_meters.h"
#include "shell/program.h"

uint16_t RainPos[RainPointCount];
FarPointer ShellVector99;

namespace {

const uint8_t FrameInterrupt = 0x99;

// A point is the fourth pixel from the left of its byte, in plane 0 only: on
// the black status area it shows as colour 1.
const uint8_t PointPixel = 0x10;

const uint16_t BytesPerLine = 80;
const uint16_t StatusAreaStart = 25600;  // line 320
const uint16_t PlaneEnd = 32000;         // one past line 399

bool FrameEffectsInstalled = false;

uint8_t ReadPlane0(uint16_t offset) {
  return FarRead8(MakeFarPointer(VideoSegment, offset));
}

void WritePlanes(uint16_t offset, uint8_t value) {
  FarWrite8(MakeFarPointer(VideoSegment, offset), value);
}

}  // namespace

void NextFrame() {
  Registers regs = ClearRegisters();
  CallInterrupt(FrameInterrupt, regs);
  FrameWorkDone();
  WaitRetrace();
}

void StepEffects() {
  SetMapMask(1);
  DisableInterrupts();
  for (uint16_t i = 0; i < RainPointCount; ++i) {
    // A point erases only its own pixel: any other byte is status text.
    if (ReadPlane0(RainPos[i]) == PointPixel) WritePlanes(RainPos[i], 0);
    uint16_t next = (uint16_t)(RainPos[i] + BytesPerLine);
    if (next >= PlaneEnd) next = (uint16_t)(StatusAreaStart + Random(79));
    RainPos[i] = next;
    // Over anything already drawn the point stays invisible this frame.
    if (ReadPlane0(next) == 0) WritePlanes(next, PointPixel);
  }
  // SetMapMask enables interrupts again: the meters are drawn with them on.
  DrawLevelMeters();
  SetMapMask(1);
  EnableInterrupts();
}

void InstallFrameEffects() {
  for (uint16_t i = 0; i < RainPointCount; ++i) {
    RainPos[i] = (uint16_t)(StatusAreaStart + Random(6400));
  }
  // Installed a second time, the handler must not save itself as the
  // vector to go back to.
  FarPointer current = GetInterruptVector(FrameInterrupt);
  FarPointer handler = HandlerAddress(StepEffects);
  if (current.segment != handler.segment || current.offset != handler.offset) {
    ShellVector99 = current;
  }
  SetInterruptVector(FrameInterrupt, handler);
  FrameEffectsInstalled = true;
}

void RemoveFrameEffects() {
  if (!FrameEffectsInstalled) return;
  SetInterruptVector(FrameInterrupt, ShellVector99);
  FrameEffectsInstalled = false;
}
