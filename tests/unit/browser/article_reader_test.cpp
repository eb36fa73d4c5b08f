// The article reader: the layout of an article into pages, the reader loop's
// turns counted in frames (39 a turn, one per loop iteration, one each for
// clearing the band and laying the article out) and the pointer it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/article_reader.h"
#include "unit/browser/magazine_fixture.h"
#include "content/article_file.h"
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

    FarFill8(MakeFarPointer(TextBuffer, 0), 'x', TextBufferBytes);
    ArticleIndex[0] = 0;  // the text from offset 1 to the end of the buffer
    BuildArticlePages(1);
    EXPECT_EQ(ArticlePageCount, 1);
    EXPECT_EQ(PageLine(1, 1), std::string(40, 'x'));
    EXPECT_EQ(PageLine(1, 2), "");
    EXPECT_TRUE(backBufferUntouched());
  });
}

TEST(BuildArticlePages, ItemsWithoutAnArticleShowTheMenuSection) {
  Magazine magazine;
  magazine.Run([&] {
    for (uint16_t item : {0, 501, 65535}) {
      BuildArticlePages(item);
      EXPECT_EQ(PageLine(1, 1), "MAGAZINE CONTENTS") << item;
    }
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

}  // namespace
}  // namespace browser_test
