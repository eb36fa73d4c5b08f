// The soak: the magazine on the emulated PC for a stretch of virtual time,
// fed a seeded random stream of keys, pointer moves, clicks, screen-edge
// turns, tune switches and colour scheme changes, and checked as it runs:
//
// - nothing of video memory changes outside what the magazine draws on after
//   its screen is set up: the frame picture, the bands, the page texture
//   (planes 1-3 of the page area), plane 0 outside the shown page band, the
//   rows between the regions and the memory past the 32000 displayed bytes;
// - the level meters stay in their byte columns, planes and segment lines;
// - while a tune should play (from the intro on, except after F4 until the
//   next F1-F3, and while a switch loads the next tune), the player owns
//   the timer interrupt at its rate and runs, and the emulated card runs a
//   voice and puts out sound (not only silence) within every two seconds;
// - at the exit: exit code 0, the largest free block of DOS memory back at
//   its start value, every interrupt vector as it was at power-on, the timer
//   back at the stopped rate, no file left open, text mode.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/machine.h"

namespace soak {

struct SoakOptions {
  std::vector<host::HostFile> issue;
  uint64_t seed = 1;
  // Virtual seconds of random input once the magazine screen is up; then
  // Escape leaves the reader and the menu.
  double inputSeconds = 60;
};

struct SoakReport {
  int exitCode = -1;
  double virtualSeconds = 0;  // power-on to exit
  uint64_t failureCount = 0;
  std::vector<std::string> failures;  // the first ones, with their time
  // What was checked.
  uint64_t videoChecks = 0;
  uint64_t meterChecks = 0;
  uint64_t musicChecks = 0;
  uint64_t cardChecks = 0;  // two-second windows of the card's voices and output
  uint16_t largestFreeAtStart = 0;  // paragraphs
  uint16_t largestFreeAtExit = 0;
  // What the input did.
  uint64_t keys = 0;
  uint64_t pointerMoves = 0;
  uint64_t edgeTouches = 0;
  uint64_t clicks = 0;
  uint64_t tuneSwitches = 0;  // F1-F3 taken by the program
  uint64_t musicStops = 0;    // F4 taken
  uint64_t schemeChanges = 0;
  // From the key to the music playing again (loading included), at the
  // resolution of the checks.
  double longestTuneStartMs = 0;
  // How far the run went.
  int articlePagesMax = 0;  // the longest article laid out
  int menuLeftPageMax = 0;
  uint16_t menuLineCount = 0;
  int articleMarkers = 0;  // entries of the article index that were filled

  bool passed() const { return exitCode == 0 && failureCount == 0; }
};

SoakReport RunSoak(const SoakOptions& options);

// A few lines for people: the checks, the input and the failures.
std::string Describe(const SoakReport& report);

}  // namespace soak
