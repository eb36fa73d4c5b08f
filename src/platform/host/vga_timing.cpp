// Display timing of the 400-line VGA modes, computed from the virtual clock.
//
// Lines run at 25.175 MHz / 800 dots = 31 468.75 Hz; with 449 lines a frame
// that is 70.086 Hz. In PIT ticks (1 193 182 Hz) a line lasts
// 4 772 728 / 125 875 ticks, so line n begins at ceil(n * 4772728 / 125875).
#include "platform/host/vga.h"

namespace host {
namespace {

constexpr unsigned __int128 kLineNumerator = 125875;     // lines ...
constexpr unsigned __int128 kLineDenominator = 4772728;  // ... per tick

uint64_t LineAt(uint64_t now) {
  return static_cast<uint64_t>(now * kLineNumerator / kLineDenominator);
}

uint64_t LineStart(uint64_t line) {
  unsigned __int128 product = line * kLineDenominator;
  return static_cast<uint64_t>((product + kLineNumerator - 1) / kLineNumerator);
}

}  // namespace

bool Vga::InRetrace(uint64_t now) {
  uint64_t line = LineAt(now) % kLinesPerFrame;
  return line >= kRetraceStartLine && line < kRetraceEndLine;
}

bool Vga::InVerticalBlank(uint64_t now) {
  return LineAt(now) % kLinesPerFrame >= 400;
}

uint64_t Vga::NextRetraceEdge(uint64_t now) {
  uint64_t line = LineAt(now);
  uint64_t frameStart = line - line % kLinesPerFrame;
  uint64_t inFrame = line - frameStart;
  uint64_t edge;
  if (inFrame < kRetraceStartLine)
    edge = frameStart + kRetraceStartLine;
  else if (inFrame < kRetraceEndLine)
    edge = frameStart + kRetraceEndLine;
  else
    edge = frameStart + kLinesPerFrame + kRetraceStartLine;
  return LineStart(edge);
}

uint64_t Vga::FrameNumber(uint64_t now) { return LineAt(now) / kLinesPerFrame; }

double Vga::FrameTicks() { return double(kLinesPerFrame) * double(kLineDenominator) / double(kLineNumerator); }

}  // namespace host
