#include "browser/article_reader.h"

#include "browser/input.h"
#include "browser/status_bar.h"
#include "content/article_file.h"
#include "display/text.h"
#include "shell/frame_step.h"
#include "shell/program.h"

uint16_t ArticlePageCount;

namespace {

const uint8_t PlainMark = 201;
const uint8_t ArticleEnd = 127;
const uint8_t CarriageReturn = 13;
const uint8_t LineFeed = 10;
const uint8_t FirstBlockChar = 219;  // from here on: the 15-row pitch

const uint8_t KeyEscape = 27;
const uint8_t ScanLeft = 0x4B;
const uint8_t ScanRight = 0x4D;

const uint16_t LinesPerPage = 11;
const uint16_t MaxLineLength = 40;
const uint16_t ArticleBlockBytes = 40000;

// The reader's current left page (odd); the right page is the next one.
uint16_t ReaderLeftPage;

uint16_t LineOffset(uint16_t page, uint16_t line) {
  return (uint16_t)((page - 1) * ArticlePageBytes + (line - 1) * ArticleLineBytes);
}

uint8_t ArticleByte(uint16_t offset) {
  return FarRead8(MakeFarPointer(ArticlePages, offset));
}

void ForwardTurn() {
  HideMousePointer();
  ReaderLeftPage += 2;
  for (uint16_t s = 1; s <= TurnSteps; ++s) {
    HideMousePointer();
    ScrollTextAreaLeft();
    if (s < 20) {
      DrawArticleColumn(77, 2 * s - 1, ReaderLeftPage);
      DrawArticleColumn(78, 2 * s, ReaderLeftPage);
    }
    if (s >= 21) {
      DrawArticleColumn(77, 2 * s - 41, ReaderLeftPage + 1);
      DrawArticleColumn(78, 2 * s - 40, ReaderLeftPage + 1);
    }
    NextFrame();
    CopyTextAreaToScreen();
    ShowMousePointer();
  }
}

void BackwardTurn() {
  HideMousePointer();
  ReaderLeftPage -= 2;
  for (uint16_t s = TurnSteps; s >= 1; --s) {
    HideMousePointer();
    ScrollTextAreaRight();
    if (s < 20) {
      DrawArticleColumn(1, 2 * s - 1, ReaderLeftPage);
      DrawArticleColumn(2, 2 * s, ReaderLeftPage);
    }
    if (s >= 21) {
      DrawArticleColumn(1, 2 * s - 41, ReaderLeftPage + 1);
      DrawArticleColumn(2, 2 * s - 40, ReaderLeftPage + 1);
    }
    NextFrame();
    CopyTextAreaToScreen();
    ShowMousePointer();
  }
  ShowMousePointer();
}

}  // namespace

void BuildArticlePages(uint16_t item) {
  // An item without an entry in the index opens like an entry of 0: the text
  // from the second byte of the buffer on.
  int32_t marker = 0;
  if (item >= 1 && item <= ArticleIndexEntries) marker = ArticleIndex[item - 1];
  uint32_t position = (uint32_t)(marker + 1);
  uint16_t page = 1;
  uint16_t line = 1;
  FarFill8(MakeFarPointer(ArticlePages, 0), 0, ArticleBlockBytes);
  ArticlePageCount = 1;
  NextFrame();
  for (;;) {
    uint16_t at = (uint16_t)position;  // the buffer is read at the low 16 bits
    // Past the end of the file the buffer holds 127 bytes, so an article
    // without its closing 127 ends with the file; one that runs to the end
    // of a full 60000-byte buffer ends there.
    if (at >= TextBufferBytes) break;
    uint8_t c = FarRead8(MakeFarPointer(TextBuffer, at));
    if (c != CarriageReturn && c != LineFeed) {
      uint16_t lineAt = LineOffset(page, line);
      uint8_t length = ArticleByte(lineAt);
      if (length < MaxLineLength) {
        FarWrite8(MakeFarPointer(ArticlePages, (uint16_t)(lineAt + 1 + length)), c);
        FarWrite8(MakeFarPointer(ArticlePages, lineAt), (uint8_t)(length + 1));
      }
    }
    position += 1;
    if (c == CarriageReturn) line += 1;
    if (line > LinesPerPage) {
      // The block holds 88 pages: a longer article ends with page 88.
      if (page == ArticleMaxPages) break;
      page += 1;
      line = 1;
      ArticlePageCount += 1;
    }
    if (c == ArticleEnd) break;
  }
}

void DrawArticleColumn(uint16_t column, uint16_t index, uint16_t page) {
  if (page < 1 || page > ArticleMaxPages) return;
  for (uint16_t l = 1; l <= LinesPerPage; ++l) {
    uint16_t lineAt = LineOffset(page, l);
    if (index < 1 || index > ArticleByte(lineAt)) continue;
    uint8_t ch = ArticleByte((uint16_t)(lineAt + index));
    if (ch == HeadingMark || ch == PlainMark || ch == ArticleEnd) continue;
    uint8_t first = ArticleByte((uint16_t)(lineAt + 1));
    uint16_t at = first == PlainMark ? column : (uint16_t)(column + 1);
    if (ch < FirstBlockChar) {
      uint16_t row = (uint16_t)(19 * l + 70);
      if (first == HeadingMark) {
        DrawTallGlyph(ch, column, row, 1, 80, BackBuffer);
      } else {
        DrawGlyph(at, row, ch, 1, 80, BackBuffer);
      }
    } else {
      DrawGlyph(at, (uint16_t)(15 * l + 70), ch, 1, 80, BackBuffer);
    }
  }
}

void ArticleReader(uint16_t item) {
  HideMousePointer();
  ClearTextArea(BackBuffer);
  BuildArticlePages(item);
  ReaderLeftPage = 1;
  for (uint16_t i = 1; i <= 40; ++i) DrawArticleColumn(i, i, 1);
  for (uint16_t i = 1; i <= 40; ++i) DrawArticleColumn(i + 40, i, 2);
  CopyTextAreaToScreen();
  ShowMousePointer();

  do {
    KeyChar = 0;
    KeyScan = 0;
    ReadMouseState();
    if (KeyWaiting()) ReadKeyPair(KeyChar, KeyScan);
    HandleTuneAndColourKeys();
    if (MouseX > 638 && MousePresent) {
      KeyScan = ScanRight;
      SetMousePosition(625, MouseY);
    }
    if (MouseX < 2 && MousePresent) {
      KeyScan = ScanLeft;
      SetMousePosition(12, MouseY);
    }
    if (KeyScan == ScanLeft && ReaderLeftPage != 1) BackwardTurn();
    if (KeyScan == ScanRight && ReaderLeftPage + 1 < ArticlePageCount) ForwardTurn();
    ShowMousePointer();
    NextFrame();
  } while (MouseButton != 1 && KeyChar != KeyEscape);

  HideMousePointer();
  KeyChar = 0;
}
