// Loading and parsing of the article file Data.000.
#include "content/article_file.h"

#include "platform/pc.h"
#include "shell/dos_services.h"

uint16_t TextBuffer = 0;
uint8_t MenuTable[MenuPages][MenuPageLines][MenuLineChars + 1];
uint16_t MenuLineCount = 0;
int32_t ArticleIndex[ArticleIndexEntries];

namespace {

const uint16_t MenuLines = MenuPages * MenuPageLines;  // 220
const uint8_t FirstTextChar = 32;
const uint8_t LastTextChar = 202;
const uint8_t LineFeed = 10;
const uint8_t SpacerMark = '!';

// The 220 lines in table order: line t is page t / 11 + 1, line t % 11 + 1.
uint8_t* MenuLine(uint16_t t) {
  return MenuTable[t / MenuPageLines][t % MenuPageLines];
}

uint8_t TextByte(uint32_t offset) {
  return FarRead8(MakeFarPointer(TextBuffer, (uint16_t)offset));
}

// Decodes the file's bytes in place and marks the rest of the buffer as the
// end of a text.
void DecodeText(uint16_t size) {
  for (uint16_t offset = 0; offset < size; ++offset) {
    FarPointer at = MakeFarPointer(TextBuffer, offset);
    FarWrite8(at, (uint8_t)(255 - FarRead8(at)));
  }
  if (size < TextBufferBytes) {
    FarFill8(MakeFarPointer(TextBuffer, size), MenuSectionEnd, (uint16_t)(TextBufferBytes - size));
  }
}

// Splits the menu section into MenuTable; returns the offset after its 127,
// or the file size when the file has none.
uint32_t ParseMenuSection(uint32_t size) {
  uint16_t line = 0;  // current table line, MenuLines once the table is full
  MenuLineCount = 0;
  uint32_t p = 0;
  while (p < size) {
    uint8_t c = TextByte(p);
    ++p;
    if (c >= FirstTextChar && c <= LastTextChar) {
      if (line < MenuLines) {
        uint8_t* text = MenuLine(line);
        if (text[0] < MenuLineChars) {
          ++text[0];
          text[text[0]] = c;
        }
      }
    }
    if (c == LineFeed && line < MenuLines) {
      uint8_t* text = MenuLine(line);
      if (text[0] != 0 && text[1] == HeadingMark) {
        ++line;
        if (line < MenuLines) {
          uint8_t* spacer = MenuLine(line);
          spacer[0] = 1;
          spacer[1] = SpacerMark;
        }
      }
      if (line < MenuLines) ++line;
      ++MenuLineCount;
    }
    if (c == MenuSectionEnd) return p;
  }
  return size;
}

// Records the '~' of the article section. The first byte after the 127 is
// always looked at; after it the scan stops before the file's last byte.
void ScanArticleSection(uint32_t start, uint32_t size) {
  for (uint16_t k = 0; k < ArticleIndexEntries; ++k) ArticleIndex[k] = 0;
  if (start >= size) return;
  uint16_t k = 0;
  uint32_t p = start;
  do {
    if (TextByte(p) == ArticleMarker && k < ArticleIndexEntries) {
      ArticleIndex[k] = (int32_t)p;
      ++k;
    }
    ++p;
  } while (p < size - 1);
}

}  // namespace

void LoadArticleFile() {
  for (uint16_t t = 0; t < MenuLines; ++t) MenuLine(t)[0] = 0;

  DosFile file;
  OpenFile(file, "Data.000");
  CheckIo(StopPlace(UnitArticleFile, 2));
  uint32_t size = 0;
  FileSize(file, size);
  CheckIo(StopPlace(UnitArticleFile, 3));
  if (size > TextBufferBytes) {
    CloseFile(file);
    IoResult();
    StopWithError(ErrorFileTooLarge, StopPlace(UnitArticleFile, 3));
  }
  TextBuffer = AllocateBlock(TextBufferBytes, StopPlace(UnitArticleFile, 4));
  if (size > 0) {
    ReadFile(file, MakeFarPointer(TextBuffer, 0), (uint16_t)size);
    CheckIo(StopPlace(UnitArticleFile, 5));
  }
  CloseFile(file);
  CheckIo(StopPlace(UnitArticleFile, 6));

  DecodeText((uint16_t)size);
  uint32_t articles = ParseMenuSection(size);
  ScanArticleSection(articles, size);
}
