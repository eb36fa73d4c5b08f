/*
 * Brings up the reader on a host machine with a stored article file and frame picture, runs a
 * test's body there, and compares plane 0 of the screen with expected characters. Actions queued
 * through At must be in place before Run, which notes the start time and arms the first; each
 * action then arms its successor. Frames are counted by a handler on interrupt 99h in a counter
 * that all Magazine objects share. The screen checks take their glyphs from FontBuffer, so they
 * need the ROM font loaded.
 */
#include "unit/browser/magazine_fixture.h"

#include <cstring>

#include "browser/input.h"
#include "content/article_file.h"
#include "content/magazine_screen.h"
#include "display/primitives.h"
#include "support/issue_fixture.h"
#include "platform/host/mouse.h"
#include "platform/pc.h"
#include "shell/dos_services.h"
#include "shell/frame_step.h"
#include "shell/program.h"

namespace browser_test {

namespace {

int FrameCount = 0;

// Calls StepEffects as well as counting, so the effects still advance on each counted frame.
void CountingFrameStep() {
  ++FrameCount;
  StepEffects();
}

host::MachineConfig Config(bool mouse) {
  host::MachineConfig config;
  config.mousePresent = mouse;
  config.gusPresent = false;
  config.files.push_back({"DATA.000", reader_fixture::StoredArticleFile(), true});
  config.files.push_back({"DATA.004", reader_fixture::FramePicture(), true});
  return config;
}

}  // namespace

int Frames() { return FrameCount; }
void ResetFrames() { FrameCount = 0; }

Magazine::Magazine(bool mouse) : machine_(Config(mouse)) {}

void Magazine::Run(const std::function<void()>& body) {
  machine_.Run([&] {
    DetectMouse();
    LoadRomFont();
    ArticlePages = AllocateBlock(ArticlePagesBytes, StopPlace(UnitShell, 6));
    BackBuffer = AllocateBlock(BackBufferBytes, StopPlace(UnitShell, 6));
    FarFill8(MakeFarPointer(BackBuffer, 0), 0, BackBufferBytes);
    LoadArticleFile();
    SetUpMagazineScreen();
    InstallFrameEffects();
    // Set after InstallFrameEffects, so that the counting handler is the one in place when body
    // starts.
    SetInterruptVector(0x99, HandlerAddress(CountingFrameStep));
    ColourScheme = 1;
    KeyChar = KeyScan = 0;
    FlushKeyboard();
    ResetFrames();
    // Taken after all loading, so event times count from body and not from the machine's start.
    start_ = machine_.Now();
    ArmNext();
    body();
    RemoveFrameEffects();
  });
}

void Magazine::Press(const std::vector<Key>& keys) {
  for (const Key& key : keys) machine_.PressKey(key.scan, key.character);
}

void Magazine::At(double ms, std::function<void()> action) {
  // Converts milliseconds to timer clock ticks and drops the fraction: 200 ms becomes a fifth of
  // kPitHz.
  events_.push_back({(uint64_t)(ms * host::kPitHz / 1000), std::move(action)});
}

// Only one event is scheduled at a time. The index moves on before ArmNext is called again, and
// the chain ends when it reaches the end of the list.
void Magazine::ArmNext() {
  if (nextEvent_ >= events_.size()) return;
  machine_.ScheduleFrontEnd(start_ + events_[nextEvent_].first, [this] {
    events_[nextEvent_++].second();
    ArmNext();
  });
}

int Magazine::hideCounter() { return machine_.mouse().hideCounter(); }

void SetMenu(const std::vector<std::string>& table, uint16_t lineCount) {
  std::memset(MenuTable, 0, sizeof MenuTable);
  for (size_t t = 0; t < table.size() && t < 220; ++t) {
    uint8_t* line = MenuTable[t / 11][t % 11];
    size_t length = table[t].size() > 40 ? 40 : table[t].size();
    line[0] = (uint8_t)length;
    std::memcpy(line + 1, table[t].data(), length);
  }
  MenuLineCount = lineCount;
}

::testing::AssertionResult CellShown(const host::Vga& vga, uint16_t column, uint16_t row, uint8_t ch,
                                     bool underBar) {
  for (int r = 0; r < 15; ++r) {
    uint8_t glyph = ch == 0 ? 0 : FontBuffer[ch * 16 + r];
    uint8_t expected = underBar ? (uint8_t)~glyph : glyph;
    uint8_t actual = vga.PeekPlane(0, (uint16_t)((row + r) * 80 + column));
    if (actual != expected) {
      return ::testing::AssertionFailure() << "column " << column << " row " << row + r << ": "
                                           << int(actual) << " instead of " << int(expected);
    }
  }
  return ::testing::AssertionSuccess();
}

uint8_t PageChar(int p, int l, int k) { return (uint8_t)('A' + (7 * p + 3 * l + k) % 26); }

::testing::AssertionResult PairShown(const host::Vga& vga, int offset, PageCheck left, PageCheck right,
                                     int barLine) {
  const PageCheck sides[] = {left, right};
  const int barColumn = barLine <= 11 ? 2 : 42;
  for (int side = 0; side < 2; ++side) {
    const PageCheck& check = sides[side];
    if (check.last == 0) continue;
    for (int l = 1; l <= 11; ++l) {
      for (int k = 1; k <= 40 && k + offset + 40 * side <= 79; ++k) {
        uint8_t ch = k <= check.last ? PageChar(check.page, l, k) : 0;
        int column = k + offset + 40 * side;
        bool underBar = barLine != 0 && (barLine - 1) % 11 + 1 == l && column >= barColumn &&
                        column <= barColumn + 36;
        ::testing::AssertionResult shown = CellShown(vga, (uint16_t)column, (uint16_t)(19 * l + 70), ch, underBar);
        if (!shown) {
          return shown << " (page " << check.page << " line " << l << " character " << k << ")";
        }
      }
    }
  }
  return ::testing::AssertionSuccess();
}

const std::vector<EdgeCase> OuterColumnEdges = {{0, 12}, {1, 12}, {2, 2}, {637, 637}, {638, 638}, {639, 625}};

int PointerXAfterMovingTo(int x, int y, const std::function<void()>& body) {
  Magazine magazine(true);
  magazine.At(200, [&] { magazine.machine().MoveMouse(x, y); });
  magazine.At(1500, [&] { magazine.machine().PressKey(Escape.scan, Escape.character); });
  magazine.Run(body);
  return magazine.machine().mouse().x();
}

}  // namespace browser_test
