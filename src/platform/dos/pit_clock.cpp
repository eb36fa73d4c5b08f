// PIT channel 2 as a free-running clock (see pit_clock.h).
#include "platform/dos/pit_clock.h"

#include "platform/pc.h"

namespace {

const uint16_t PitChannel2 = 0x42;
const uint16_t PitCommand = 0x43;
const uint8_t Channel2Latch = 0x80;
const uint8_t Channel2Mode2 = 0xB4;  // channel 2, low then high byte, mode 2, binary
const uint16_t SpeakerControl = 0x61;
const uint8_t Gate2On = 0x01;
const uint8_t SpeakerData = 0x02;
const uint8_t SpeakerBits = Gate2On | SpeakerData;

bool Running = false;
uint8_t SpeakerBitsFound;
uint16_t LastCount;
uint32_t Now;

}  // namespace

extern "C" void StartPitClock() {
  if (Running) return;
  uint8_t control = InPort8(SpeakerControl);
  SpeakerBitsFound = (uint8_t)(control & SpeakerBits);
  OutPort8(SpeakerControl, (uint8_t)((control & ~SpeakerBits) | Gate2On));
  OutPort8(PitCommand, Channel2Mode2);
  OutPort8(PitChannel2, 0);
  OutPort8(PitChannel2, 0);
  LastCount = 0;
  Now = 0;
  Running = true;
}

void StopPitClock() {
  if (!Running) return;
  uint8_t control = InPort8(SpeakerControl);
  OutPort8(SpeakerControl, (uint8_t)((control & ~SpeakerBits) | SpeakerBitsFound));
  Running = false;
}

uint32_t PitClockNow() {
  OutPort8(PitCommand, Channel2Latch);
  uint8_t low = InPort8(PitChannel2);
  uint8_t high = InPort8(PitChannel2);
  uint16_t count = MakeWord(high, low);
  Now += (uint16_t)(LastCount - count);  // counting down, wrapping at 65536
  LastCount = count;
  return Now;
}
