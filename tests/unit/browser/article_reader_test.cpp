// The article reader: the layout of an article into pages, the reader loop's
// turns counted in frames (39 a turn, one per loop iteration, one each for
// clearing the band and laying the article out) and the pointer it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/article_reader.h"
#include "unit/browser/magazine_fixture.h"
#include "content/article_file.h"
#include "display/primitives.h"
#include "platform/host/mouse.h"
#include "platform/host/vga.h"
#include "platform/pc.h"
#include "shell/dos_services.h"
#include "shell/program.h"

namespace browser_test {
namespace {

// The line as the reader holds it in ArticlePages.
std::string PageLine(uint16_t page, uint16_t line) {
  uint16_t at = (uint16_t)((page - 1) * 451 + (line - 1) * 41);
  std::string text;
  uint8_t length = FarRead8(MakeFarPointer(ArticlePages, at));
  for (uint8_t i = 1; i <= length; ++i) {
    text += (char)FarRead8(MakeFarPointer(ArticlePages, (uint16_t)(at + i)));
  }
  return text;
}

// Puts `text` into TextBuffer as the article of item 1 (its '~' at offset
// 100), the rest of the buffer 127.
void PutArticle(const std::string& text) {
  FarFill8(MakeFarPointer(TextBuffer, 0), 127, TextBufferBytes);
  for (size_t i = 0; i < text.size(); ++i) {
    FarWrite8(MakeFarPointer(TextBuffer, (uint16_t)(101 + i)), (uint8_t)text[i]);
  }
  FarWrite8(MakeFarPointer(TextBuffer, 100), '~');
  ArticleIndex[0] = 100;
}

std::string Lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) text += "Line " + std::to_string(i) + "\r\n";
  return text + "\x7F";
}

TEST(BuildArticlePages, LaysTheTextOutInPagesOf11Lines) {
  struct Layout {
    const char* name;
    std::string text;
    uint16_t pages;
    uint16_t page, line;
    std::string expected;
  };
  const Layout layouts[] = {
      {"11 lines: the 127 starts page 2", Lines(11), 2, 2, 1, "\x7F"},
      {"22 lines", Lines(22), 3, 2, 11, "Line 22"},
      {"45 characters keep 40", std::string(45, 'x') + "\x7F", 1, 1, 1, std::string(40, 'x')},
      {"LF alone ends nothing, CR alone ends a line", "ab\ncd\ref\x7F", 1, 1, 1, "abcd"},
      {"after a CR alone", "ab\ncd\ref\x7F", 1, 1, 2, "ef\x7F"},
      {"other bytes are characters", "\t~!\xC8\x7F", 1, 1, 1, "\t~!\xC8\x7F"},
      {"968 lines and more end with page 88", Lines(1000), 88, 88, 11, "Line 968"},
  };
  Magazine magazine;
  magazine.Run([&] {
    for (const Layout& layout : layouts) {
      PutArticle(layout.text);
      BuildArticlePages(1);
      EXPECT_EQ(ArticlePageCount, layout.pages) << layout.name;
      EXPECT_EQ(PageLine(layout.page, layout.line), layout.expected) << layout.name;
    }
  });
}

// The layout never writes past the 40000 bytes of ArticlePages (BackBuffer
// lies behind them), and stops at the end of TextBuffer when no 127 comes.
TEST(BuildArticlePages, StaysInsideItsBlocks) {
  Magazine magazine;
  magazine.Run([&] {
    auto backBufferUntouched = [] {
      for (uint16_t i = 0; i < BackBufferBytes; ++i) {
        if (FarRead8(MakeFarPointer(BackBuffer, i)) != 0x5A) return false;
      }
      return true;
    };
    FarFill8(MakeFarPointer(BackBuffer, 0), 0x5A, BackBufferBytes);
    PutArticle(Lines(2000));
    BuildArticlePages(1);
    EXPECT_EQ(ArticlePageCount, 88);
    EXPECT_TRUE(backBufferUntouched());

    // The text from offset 1 to the end of the buffer, its last byte a CR:
    // the byte after the buffer, whatever it is, does not come into line 2.
    FarFill8(MakeFarPointer(TextBuffer, 0), 'x', TextBufferBytes);
    FarWrite8(MakeFarPointer(TextBuffer, TextBufferBytes - 1), '\r');
    FarPointer afterText = MakeFarPointer(TextBuffer, TextBufferBytes);
    uint8_t keptAfterText = FarRead8(afterText);
    FarWrite8(afterText, 'y');
    ArticleIndex[0] = 0;
    // The paragraph after the block, where DOS keeps the next block's
    // header, holds a mark during the layout.
    std::vector<uint8_t> afterPages;
    for (uint16_t i = 0; i < 16; ++i) {
      FarPointer at = MakeFarPointer(ArticlePages, (uint16_t)(ArticlePagesBytes + i));
      afterPages.push_back(FarRead8(at));
      FarWrite8(at, 0x5A);
    }
    BuildArticlePages(1);
    FarWrite8(afterText, keptAfterText);
    EXPECT_EQ(ArticlePageCount, 1);
    EXPECT_EQ(PageLine(1, 1), std::string(40, 'x'));
    EXPECT_EQ(PageLine(1, 2), "");
    EXPECT_TRUE(backBufferUntouched());
    for (uint16_t i = 0; i < 16; ++i) {
      FarPointer at = MakeFarPointer(ArticlePages, (uint16_t)(ArticlePagesBytes + i));
      EXPECT_EQ(FarRead8(at), 0x5A) << "byte " << i << " after the block";
      FarWrite8(at, afterPages[i]);
    }
  });
}

// One cell of BackBuffer (stride 80): the ROM font's glyph of ch, or nothing
// for ch 0.
bool BackBufferCell(uint16_t column, uint16_t row, uint8_t ch) {
  for (uint16_t r = 0; r < 15; ++r) {
    uint8_t expected = ch == 0 ? 0 : FontBuffer[ch * 16 + r];
    if (FarRead8(MakeFarPointer(BackBuffer, (uint16_t)((row + r) * 80 + column))) != expected) return false;
  }
  return true;
}

// Writes line l of page p straight into ArticlePages: a length byte and the
// characters, page p line l at (p - 1) x 451 + (l - 1) x 41.
void PutPageLine(uint16_t page, uint16_t line, const std::string& text) {
  uint16_t at = (uint16_t)((page - 1) * 451 + (line - 1) * 41);
  FarWrite8(MakeFarPointer(ArticlePages, at), (uint8_t)text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    FarWrite8(MakeFarPointer(ArticlePages, (uint16_t)(at + 1 + i)), (uint8_t)text[i]);
  }
}

// Characters below 219 stand on the 19-row pitch, 219 and above on the
// 15-row pitch; page 88 is the block's last; index 0 is no character and
// there is no page 0 (nothing is drawn over a BackBuffer of 5s, which read
// as a line would be five characters 5).
TEST(DrawArticleColumn, DrawsEachCharacterOnItsPitch) {
  struct Cell {
    const char* name;
    uint16_t page;
    std::string line2;
    uint16_t index;
    uint8_t ch;  // expected at column 11 of line 2; 0: nothing drawn
    uint16_t row;
  };
  const Cell cells[] = {
      {"218 on the 19-row pitch", 1, "a\xDA", 2, 0xDA, 19 * 2 + 70},
      {"219 on the 15-row pitch", 1, "a\xDB", 2, 0xDB, 15 * 2 + 70},
      {"255 on the 15-row pitch", 1, "a\xFF", 2, 0xFF, 15 * 2 + 70},
      {"page 88", 88, "ab", 2, 'b', 19 * 2 + 70},
      {"index 0", 1, "ab", 0, 0, 0},
      {"page 0", 0, "", 1, 0, 0},
  };
  Magazine magazine;
  magazine.Run([&] {
    for (const Cell& cell : cells) {
      FarFill8(MakeFarPointer(ArticlePages, 0), 0, ArticlePagesBytes);
      uint8_t fill = cell.ch == 0 ? 5 : 0;
      FarFill8(MakeFarPointer(BackBuffer, 0), fill, BackBufferBytes);
      if (cell.page != 0) PutPageLine(cell.page, 2, cell.line2);
      DrawArticleColumn(10, cell.index, cell.page);
      if (cell.ch == 0) {
        bool untouched = true;
        for (uint16_t i = 0; i < BackBufferBytes; ++i) untouched &= FarRead8(MakeFarPointer(BackBuffer, i)) == fill;
        EXPECT_TRUE(untouched) << cell.name;
      } else {
        EXPECT_TRUE(BackBufferCell(11, cell.row, cell.ch)) << cell.name;
      }
    }
  });
}

// Items 1 to 500 have an entry in the index; the others open like an entry
// of 0: the menu section from the second byte of the buffer on.
TEST(BuildArticlePages, ItemsOpenTheirEntryOrTheMenuSection) {
  const std::string last = "The last entry";
  const uint16_t lastAt = TextBufferBytes - 20;  // past the file: 127 bytes
  Magazine magazine;
  magazine.Run([&] {
    FarWrite8(MakeFarPointer(TextBuffer, lastAt), '~');
    for (size_t i = 0; i < last.size(); ++i) {
      FarWrite8(MakeFarPointer(TextBuffer, (uint16_t)(lastAt + 1 + i)), (uint8_t)last[i]);
    }
    ArticleIndex[ArticleIndexEntries - 1] = lastAt;
    for (uint16_t item : {0, 501, 65535}) {
      BuildArticlePages(item);
      EXPECT_EQ(PageLine(1, 1), "MAGAZINE CONTENTS") << item;
    }
    BuildArticlePages(500);
    EXPECT_EQ(PageLine(1, 1), last + "\x7F");
  });
}

struct ReaderCase {
  const char* name;
  std::vector<Key> keys;
  int frames;
};

const ReaderCase ReaderCases[] = {
    {"EscapeAtOnce", {Escape}, 3},
    {"ForwardTurn", {Right, Escape}, 43},
    {"ForwardAndBack", {Right, Left, Escape}, 83},
    {"NoTurnBackFromTheFirstPair", {Left, Escape}, 4},
    {"UpDownEnterDoNothing", {Up, Down, Enter, Escape}, 6},
    {"NoTurnPastTheLastPair", {Right, Right, Right, Right, Right, Escape}, 164},
};

void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

class ReaderKeys : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderKeys, TurnPagesAndReturn) {
  const ReaderCase& c = GetParam();
  Magazine magazine(true);
  magazine.Run([&] {
    magazine.Press(c.keys);
    LeftPage = 3;
    SelectedLine = 5;
    ArticleReader(27);  // nine pages
  });
  EXPECT_EQ(Frames(), c.frames);
  EXPECT_EQ(KeyChar, 0);
  EXPECT_EQ(LeftPage, 3);
  EXPECT_EQ(SelectedLine, 5);
  EXPECT_EQ(magazine.hideCounter(), -1) << "returns with the pointer hidden once";
}

INSTANTIATE_TEST_SUITE_P(TestIssue, ReaderKeys, testing::ValuesIn(ReaderCases),
                         [](const testing::TestParamInfo<ReaderCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ArticleReader, RightButtonLeaves) {
  Magazine magazine(true);
  magazine.At(200, [&] { magazine.machine().SetMouseButtons(false, true); });
  magazine.Run([&] { ArticleReader(3); });
  EXPECT_EQ(KeyChar, 0);
  EXPECT_GT(Frames(), 3);
  EXPECT_LT(Frames(), 20);
}

// The reader's screen edges turn as the cursor keys do: the same pages
// stand on the screen afterwards, and the pointer is put back at x = 625 or
// x = 12.
TEST(ArticleReader, MouseAtTheScreenEdgesTurnsLikeTheKeys) {
  struct Edge {
    const char* name;
    std::vector<Key> before;  // keys at the start
    int x;
    Key same;  // the key the edge stands for
    int pointerX;
  };
  const Edge edges[] = {
      {"right edge", {}, 639, Right, 625},
      {"left edge after a turn forward", {Right}, 0, Left, 12},
  };
  // The page area of plane 0 when the reader returns.
  auto run = [](const Edge& edge, bool useMouse, bool act, int* pointerX) {
    Magazine magazine(true);
    std::vector<uint8_t> pages;
    magazine.At(1000, [&] {
      if (!act) return;
      if (useMouse) {
        magazine.machine().MoveMouse(edge.x, 150);
      } else {
        magazine.machine().PressKey(edge.same.scan, edge.same.character);
      }
    });
    magazine.At(2500, [&] {
      for (uint16_t offset = 80 * 80; offset < 304 * 80; ++offset) pages.push_back(magazine.machine().vga().PeekPlane(0, offset));
      magazine.machine().PressKey(Escape.scan, Escape.character);
    });
    magazine.Run([&] {
      magazine.Press(edge.before);
      ArticleReader(27);  // nine pages
    });
    if (pointerX) *pointerX = magazine.machine().mouse().x();
    return pages;
  };
  for (const Edge& edge : edges) {
    int pointerX = -1;
    std::vector<uint8_t> byMouse = run(edge, true, true, &pointerX);
    std::vector<uint8_t> byKey = run(edge, false, true, nullptr);
    std::vector<uint8_t> untouched = run(edge, false, false, nullptr);
    ASSERT_EQ(byMouse.size(), 224u * 80) << edge.name;
    EXPECT_NE(byKey, untouched) << edge.name << ": the key turns the pages";
    EXPECT_TRUE(byMouse == byKey) << edge.name;
    EXPECT_EQ(pointerX, edge.pointerX) << edge.name;
  }
}

// An article of full pages: line l of page p holds the 40 letters
// PageChar(p, l, 1..40).
std::string FullPages(int pages) {
  std::string text;
  for (int p = 1; p <= pages; ++p) {
    for (int l = 1; l <= 11; ++l) {
      for (int k = 1; k <= 40; ++k) text += (char)PageChar(p, l, k);
      text += "\r\n";
    }
  }
  return text + "\x7F";
}

// Opening shows characters 1 to 40 of the left page (those of the right page
// after 38 fall past column 79); a turn draws characters 1 to 38 of each new
// page where the opening puts them and leaves 39 and 40 empty, but for the
// right page's 38th after a turn back: it would stand in column 79, which
// every scroll to the right clears. The pointer is hidden during a turn and
// shown again after it.
TEST(ArticleReader, TurnsLeaveTheNewPairInTheOpeningsLayout) {
  struct Step {
    double ms;
    const char* what;
    PageCheck left, right;  // last 0: a moment inside a turn
    Key key;                // pressed after the checks
  };
  const Step steps[] = {
      {500, "opened", {1, 40}, {2, 38}, Right},
      {800, "turning forward", {0, 0}, {0, 0}, Escape},
      {1500, "turned forward", {3, 38}, {4, 38}, Left},
      {1800, "turning back", {0, 0}, {0, 0}, Escape},
      {2500, "turned back", {1, 38}, {2, 37}, Escape},
  };
  Magazine magazine(true);
  for (const Step& step : steps) {
    magazine.At(step.ms, [&] {
      bool turning = step.left.last == 0;
      if (turning) {
        EXPECT_LT(magazine.hideCounter(), 0) << step.what;
        return;
      }
      EXPECT_EQ(magazine.hideCounter(), 0) << step.what;
      EXPECT_TRUE(PairShown(magazine.machine().vga(), 1, step.left, step.right)) << step.what;
      magazine.machine().PressKey(step.key.scan, step.key.character);
    });
  }
  magazine.Run([&] {
    PutArticle(FullPages(4));
    ArticleReader(1);
  });
  EXPECT_GT(Frames(), 150) << "left only by the last Escape";
}

// A touched screen edge puts the pointer back even where no turn is
// possible.
TEST(ArticleReader, ScreenEdgesAreTheOuterPixelColumns) {
  for (const EdgeCase& edge : OuterColumnEdges) {
    EXPECT_EQ(PointerXAfterMovingTo(edge.x, 150, [] { ArticleReader(27); }), edge.pointerX) << "x " << edge.x;
  }
}

// A forward turn needs a page after the right one: 11 lines and the closing
// 127 make two pages and no turn, 22 lines three pages and one turn. Frames:
// two on entry (the band cleared, the layout), one a loop iteration, 39 a
// turn.
TEST(ArticleReader, TurnsForwardOnlyWhileAPageFollowsTheRightOne) {
  struct Count {
    int lines;
    std::vector<Key> keys;
    int frames;
  };
  const Count counts[] = {
      {11, {Right, Escape}, 2 + 2},
      {22, {Right, Right, Escape}, 2 + 3 + 39},
      {33, {Right, Right, Escape}, 2 + 3 + 39},
      {44, {Right, Right, Escape}, 2 + 3 + 2 * 39},
  };
  for (const Count& count : counts) {
    Magazine magazine;
    magazine.Run([&] {
      PutArticle(Lines(count.lines));
      magazine.Press(count.keys);
      ArticleReader(1);
    });
    EXPECT_EQ(Frames(), count.frames) << count.lines << " lines";
  }
}

}  // namespace
}  // namespace browser_test
