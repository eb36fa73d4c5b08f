#include "browser/contents_menu.h"

#include "browser/input.h"
#include "browser/status_bar.h"
#include "content/article_file.h"
#include "display/primitives.h"
#include "display/text.h"
#include "shell/frame_step.h"
#include "shell/program.h"

int16_t LastMouseX;
int16_t LastMouseY;

namespace {

const uint8_t PlainMark = 201;
const uint8_t InactiveMark = '!';

const uint8_t KeyEnter = 13;
const uint8_t KeyEscape = 27;
// Page requests inside one frame: Down with 27h (to the right page) or 26h
// (to the left page), Up with 26h (the left screen edge).
const uint8_t ScanUp = 0x48;
const uint8_t ScanDown = 0x50;
const uint8_t ScanLeft = 0x4B;
const uint8_t ScanRight = 0x4D;
const uint8_t ToRightPage = 0x27;
const uint8_t ToLeftPage = 0x26;

const uint16_t LinesPerPage = MenuPageLines;
const uint16_t LastLeftPage = MenuPages - 1;


// The length-prefixed text of table line t (1..220), or 0 outside the table.
const uint8_t* TableLine(int32_t t) {
  if (t < 1 || t > (int32_t)(MenuPages * LinesPerPage)) return 0;
  return MenuTable[(t - 1) / LinesPerPage][(t - 1) % LinesPerPage];
}

int32_t TableLineOfVisible(int16_t n) {
  return ((int32_t)LeftPage - 1) * LinesPerPage + n;
}

// Another pair follows the visible one. Besides the count of menu lines the
// pair must exist in the 20-page table: a menu that fills all 20 pages ends
// on pages 19 and 20 like any other menu ends on its last pair.
bool FurtherPairExists() {
  return (uint16_t)(MenuLineCount / LinesPerPage) > (uint16_t)LeftPage &&
         (uint16_t)LeftPage + 2 <= LastLeftPage;
}

bool NeverDrawn(uint8_t ch) {
  return ch == HeadingMark || ch == PlainMark || ch == MenuSectionEnd ||
         ch == InactiveMark;
}

void DownMove() {
  HighlightLine(SelectedLine);
  SelectedLine += 1;
  if (KeyChar == ToRightPage) SelectedLine += 10;
  if (KeyChar == ToLeftPage) SelectedLine -= 12;
  if (LeftPage == 1 && SelectedLine < 1) SelectedLine = 1;
  while (!MenuLineSelectable(SelectedLine)) SelectedLine += 1;
  HighlightLine(SelectedLine);
}

void UpMove() {
  HighlightLine(SelectedLine);
  if (KeyChar == ToLeftPage) SelectedLine = 1;
  SelectedLine -= 1;
  while (!MenuLineSelectable(SelectedLine)) SelectedLine -= 1;
  if (SelectedLine == 0 && LeftPage == 1) {
    SelectedLine = 1;
    while (!MenuLineSelectable(SelectedLine)) SelectedLine += 1;
  }
  HighlightLine(SelectedLine);
}

// The old pair slides out to the left while the new one enters from the
// right, two character columns a frame; frame 20 is the gap between pages.
void ForwardTurn() {
  HideMousePointer();
  LeftPage += 2;
  for (uint16_t s = 1; s <= 37; ++s) {
    HideMousePointer();
    if (s < 20) {
      DrawMenuColumn(76, 2 * s - 1, LeftPage);
      DrawMenuColumn(77, 2 * s, LeftPage);
    }
    if (s >= 21) {
      DrawMenuColumn(76, 2 * s - 41, LeftPage + 1);
      DrawMenuColumn(77, 2 * s - 40, LeftPage + 1);
    }
    NextFrame();
    ScrollTextAreaLeft();
    CopyTextAreaToScreen();
    ShowMousePointer();
  }
  // The landing line: a fixed sequence of tests that steps over inactive
  // lines and headers at the top of the new pair.
  SelectedLine = 1;
  for (int k = 0; k < 5; ++k) {
    if (MenuLineFirstChar(SelectedLine) == InactiveMark) SelectedLine += 1;
  }
  for (int k = 0; k < 3; ++k) {
    if (MenuLineFirstChar(SelectedLine) == HeadingMark) SelectedLine += 2;
  }
  if (MenuLineFirstChar(SelectedLine) == InactiveMark) SelectedLine += 1;
  if (MenuLineFirstChar(SelectedLine) == HeadingMark) SelectedLine += 2;
  HighlightLine(SelectedLine);
  ShowMousePointer();
}

// The new pair enters from the left, right page first.
void BackwardTurn() {
  HideMousePointer();
  LeftPage -= 2;
  for (uint16_t s = 38; s >= 1; --s) {
    HideMousePointer();
    if (s < 20) {
      DrawMenuColumn(0, 2 * s - 1, LeftPage);
      DrawMenuColumn(1, 2 * s, LeftPage);
    }
    if (s >= 21) {
      DrawMenuColumn(0, 2 * s - 41, LeftPage + 1);
      DrawMenuColumn(1, 2 * s - 40, LeftPage + 1);
    }
    NextFrame();
    ScrollTextAreaRight();
    CopyTextAreaToScreen();
    ShowMousePointer();
  }
  SelectedLine = 22;
  while (!MenuLineSelectable(SelectedLine)) SelectedLine -= 1;
  HighlightLine(SelectedLine);
  ShowMousePointer();
}

bool OnPageRows(int16_t y) { return y >= 87 && y <= 293; }

}  // namespace

namespace {

uint8_t TableLineFirstChar(int32_t t) {
  const uint8_t* line = TableLine(t);
  if (line == 0 || line[0] == 0) return 0;
  return line[1];
}

}  // namespace

uint8_t MenuLineFirstChar(int16_t n) { return TableLineFirstChar(TableLineOfVisible(n)); }

bool MenuTableLineSelectable(int32_t t) {
  uint8_t first = TableLineFirstChar(t);
  if (first == InactiveMark || first == HeadingMark) return false;
  // The spacer line under a header is never selectable either.
  return TableLineFirstChar(t - 1) != HeadingMark;
}

bool MenuLineSelectable(int16_t n) { return MenuTableLineSelectable(TableLineOfVisible(n)); }

bool MenuCharDrawn(uint8_t ch) { return !NeverDrawn(ch); }

void DrawMenuColumn(uint16_t column, uint16_t index, uint16_t page) {
  if (page < 1 || page > MenuPages) return;
  for (uint16_t l = 1; l <= LinesPerPage; ++l) {
    const uint8_t* line = MenuTable[page - 1][l - 1];
    if (index < 1 || index > line[0]) continue;
    uint8_t ch = line[index];
    if (NeverDrawn(ch)) continue;
    uint16_t row = (uint16_t)(19 * l + 70);
    if (line[1] == HeadingMark) {
      DrawTallGlyph(ch, column, row, 1, 80, BackBuffer);
    } else if (line[1] == PlainMark) {
      DrawGlyph(column, row, ch, 1, 80, BackBuffer);
    } else {
      DrawGlyph((uint16_t)(column + 1), row, ch, 1, 80, BackBuffer);
    }
  }
}

void HighlightLine(int16_t n) {
  if (n < 1 || n > 22) return;
  uint16_t l = (uint16_t)(n <= 11 ? n : n - 11);
  uint16_t c = n <= 11 ? 2 : 42;
  DisableInterrupts();
  SetMapMask(1);
  HideMousePointer();
  for (uint16_t row = (uint16_t)(19 * l + 70); row <= 19 * l + 84; ++row) {
    for (uint16_t col = c; col <= c + 36; ++col) {
      FarPointer at = MakeFarPointer(VideoSegment, (uint16_t)(row * 80 + col));
      FarWrite8(at, (uint8_t)~FarRead8(at));
    }
  }
  ShowMousePointer();
  EnableInterrupts();
}

uint16_t ContentsMenu() {
  ClearTextArea(BackBuffer);
  HideMousePointer();
  ReadMouseState();
  LastMouseX = MouseX;
  LastMouseY = MouseY;
  for (uint16_t i = 1; i <= 40; ++i) DrawMenuColumn(i + 1, i, LeftPage);
  for (uint16_t i = 1; i <= 40; ++i) DrawMenuColumn(i + 41, i, LeftPage + 1);
  CopyTextAreaToScreen();
  HighlightLine(SelectedLine);
  // The driver's reset leaves the pointer hidden once and the reader returns
  // with it hidden once: two shows make it visible in both cases.
  ShowMousePointer();
  ShowMousePointer();

  do {
    NextFrame();
    if (MousePresent) {
      LastMouseX = MouseX;
      LastMouseY = MouseY;
      ReadMouseState();
    }
    KeyChar = 0;
    KeyScan = 0;
    if (MouseButton == 255 && OnPageRows(MouseY)) KeyChar = KeyEnter;
    if (KeyWaiting()) ReadKeyPair(KeyChar, KeyScan);  // replaces the click
    ReadMouseState();

    if (MousePresent && OnPageRows(MouseY) &&
        (MouseX != LastMouseX || MouseY != LastMouseY)) {
      int16_t i = (int16_t)((MouseX / 320) * 11 + (MouseY - 70) / 19);
      if (i >= 1 && i <= 22 && MenuLineSelectable(i) && i != SelectedLine) {
        HighlightLine(SelectedLine);
        SelectedLine = i;
        HighlightLine(SelectedLine);
      }
    }
    if (MouseX > 638 && FurtherPairExists() && MousePresent) {
      KeyScan = ScanDown;
      KeyChar = ToRightPage;
      SetMousePosition(625, MouseY);
    }
    if (MouseX < 2 && MousePresent) {
      KeyScan = ScanUp;
      KeyChar = ToLeftPage;
      SetMousePosition(12, MouseY);
    }
    if (KeyScan == ScanRight) {
      KeyScan = ScanDown;
      KeyChar = ToRightPage;
    } else if (KeyScan == ScanLeft) {
      KeyScan = ScanDown;
      KeyChar = ToLeftPage;
    }
    if (SelectedLine <= 0) {
      SelectedLine = 0;
      if (LeftPage != 1) KeyScan = ScanUp;
    }
    if (KeyScan == ScanDown) DownMove();
    HandleTuneAndColourKeys();
    if (KeyScan == ScanUp && SelectedLine > 0) UpMove();
    if (SelectedLine >= 23 && KeyScan == ScanDown && FurtherPairExists()) {
      ForwardTurn();
    }
    if (SelectedLine <= 0 && (KeyScan == ScanUp || KeyScan == ScanDown) &&
        LeftPage != 1) {
      BackwardTurn();
    }
    if (SelectedLine > 22) {
      SelectedLine = 22;
      HighlightLine(22);
    }
  } while (KeyChar != KeyEscape && KeyChar != KeyEnter);

  return (uint16_t)(((int32_t)LeftPage - 1) * 11 + SelectedLine);
}
