// The window's pacing clock (AvClock) for the page: how far the machine may
// run ahead of the audio clock. The page passes the audio output's position
// (frames the output has played) and how far the machine's sound is ahead
// of it, at each animation frame, and runs the machine a frame at a time
// while the clock lets it. The same rules as the window: a lead of the
// output's period and a little, an allowance for late animation frames,
// and more lead while the output runs short, given back while it does not.
#include <emscripten.h>

#include <optional>
#include <string>

#include "frontends/av_clock.h"

namespace {

std::optional<frontends::AvClock> g_clock;
std::string g_notice;  // kept until the next call

}  // namespace

extern "C" {

// A new clock for a run: frameMs of virtual time between two looks, the
// output's rate and the frames it takes at once.
EMSCRIPTEN_KEEPALIVE void web_clock_start(double frameMs, int rate, int periodFrames) {
  g_clock.emplace(frameMs);
  g_clock->UseDevice(rate > 0 ? uint32_t(rate) : 0, periodFrames > 0 ? uint32_t(periodFrames) : 0);
}

// Milliseconds to wait before the machine's next frame, 0 to run it now.
// playedFrames: the output's position; aheadFrames: the machine's sound
// not yet played; shortQuanta: render quanta that found too little.
EMSCRIPTEN_KEEPALIVE double web_clock_wait_ms(double nowMs, double virtualMs, double aheadFrames,
                                              double playedFrames, double shortQuanta) {
  if (!g_clock) return 0;
  frontends::SoundState sound;
  sound.queuedFrames = aheadFrames > 0 ? uint64_t(aheadFrames) : 0;
  sound.takenFrames = playedFrames > 0 ? uint64_t(playedFrames) : 0;
  sound.shortCallbacks = shortQuanta > 0 ? uint64_t(shortQuanta) : 0;
  return g_clock->WaitMs(nowMs, virtualMs, sound);
}

// What drawing the last picture cost.
EMSCRIPTEN_KEEPALIVE void web_clock_presented(double costMs) {
  if (g_clock) g_clock->Presented(costMs);
}

EMSCRIPTEN_KEEPALIVE double web_clock_lead_ms() { return g_clock ? g_clock->leadMs() : 0; }

// A line about the output, once per event, or "".
EMSCRIPTEN_KEEPALIVE const char* web_clock_notice() {
  g_notice = g_clock ? g_clock->TakeNotice() : std::string();
  return g_notice.c_str();
}

}  // extern "C"
