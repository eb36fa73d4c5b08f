// The article reader: an article laid out into pages of 11 lines of up to 40
// characters, shown two facing pages at a time, turned forward and backward
// with the sliding animation of the menu.
#pragma once

#include <stdint.h>

// Pages of the open article held in ArticlePages (1..88).
extern uint16_t ArticlePageCount;

// Bytes of one page and of one line in ArticlePages.
const uint16_t ArticlePageBytes = 451;
const uint16_t ArticleLineBytes = 41;
const uint16_t ArticleMaxPages = 88;
// A page turn draws this many frames (one column pair each) after which the
// reader's loop takes a frame of its own.
const uint16_t TurnSteps = 39;

// Shows the article of menu item `item` and runs the reader until Escape or
// the right button; returns with KeyChar = 0 and the pointer hidden once.
void ArticleReader(uint16_t item);

// Lays the article of `item` out into ArticlePages and ArticlePageCount.
void BuildArticlePages(uint16_t item);

// Draws character `index` (1..40) of each of the 11 lines of article page
// `page` into BackBuffer at byte column `column`.
void DrawArticleColumn(uint16_t column, uint16_t index, uint16_t page);
