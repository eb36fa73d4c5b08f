// The system BIOS and the video BIOS as the program reaches them: the timer
// tick (int 08h), the keyboard services (int 16h), the video services
// (int 10h) with the mode set and the teletype. They keep nothing of their
// own: their state is the BIOS data area in memory and the devices', so
// they take part in snapshots through those.
#pragma once

#include <cstdint>

#include "platform/pc.h"

namespace host {

class Core;

class Bios {
 public:
  explicit Bios(Core& core) : core_(core) {}

  void Timer();                        // int 08h
  void KeyboardService(Registers& r);  // int 16h
  void VideoService(Registers& r);     // int 10h
  void SetVideoMode(uint8_t modeByte);
  void Teletype(uint8_t character);
  // `count` runs of the timer tick's counting at once (the core's shortcut
  // for runs of ticks nothing else sees).
  void CountTicks(uint64_t count);

 private:
  Core& core_;
};

}  // namespace host
