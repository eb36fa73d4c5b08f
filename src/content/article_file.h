// The article file Data.000: the contents menu and every article of the
// issue, each byte stored complemented.
//
// LoadArticleFile reads the whole file into TextBuffer, decodes it, splits
// the menu section (up to the byte 127) into MenuTable and records where each
// article of the article section begins ('~') in ArticleIndex.
//
// Limits and what happens at them (none writes outside the tables):
// - A file over 60000 bytes is refused: the program stops with run-time
//   error 201 at 0002:0003 (nothing of a cut file could be trusted to end
//   where its author meant).
// - Menu lines beyond page 20 line 11 are dropped, and their line ends are
//   not counted in MenuLineCount; the menu section still ends at the 127, so
//   the articles keep their numbers.
// - Markers beyond the 500th are not indexed (no menu item can reach them).
// - A file without a 127 (an empty file included) is all menu: the menu
//   section ends with the file and there are no articles.
// - A heading on line 11 of a page puts its "!" spacer on line 1 of the next
//   page and the next file line on line 2, as anywhere else on a page.
// - TextBuffer past the end of the file holds 127 bytes, so an article
//   without its closing 127 ends where the file ends.
#pragma once

#include <stddef.h>
#include <stdint.h>

const uint16_t TextBufferBytes = 60000;
const uint16_t MenuPages = 20;
const uint16_t MenuPageLines = 11;
const uint16_t MenuLineChars = 40;
const uint16_t ArticleIndexEntries = 500;

const uint8_t MenuSectionEnd = 127;
const uint8_t ArticleMarker = 126;  // '~'
const uint8_t HeadingMark = 200;

// The decoded file, a DOS memory block of 60000 bytes held as its segment.
extern uint16_t TextBuffer;
// 20 pages of 11 length-prefixed lines (length byte 0..40, 40 characters):
// line l of page p is MenuTable[p - 1][l - 1]. The pages lie one after the
// other, 451 bytes each.
extern uint8_t MenuTable[MenuPages][MenuPageLines][MenuLineChars + 1];
// The number of line ends of the menu section.
extern uint16_t MenuLineCount;
// Entry k (1..500) is ArticleIndex[k - 1]: the TextBuffer offset of the k-th
// '~' of the article section; 0 where there is none.
extern int32_t ArticleIndex[ArticleIndexEntries];

void LoadArticleFile();
