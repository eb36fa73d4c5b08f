// The contents menu driven by keys and the mouse on the test issue: where the
// bar goes, which item comes back, and how many frames it took (a menu turn
// is 37 frames forward and 38 back, plus one frame per loop iteration and
// one for clearing the page band on entry).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/contents_menu.h"
#include "browser/input.h"
#include "unit/browser/magazine_fixture.h"
#include "content/article_file.h"
#include "display/primitives.h"
#include "display/text.h"
#include "platform/host/mouse.h"
#include "shell/program.h"

namespace browser_test {
namespace {

struct MenuCase {
  const char* name;
  std::vector<Key> keys;
  int leftPage;
  int selectedLine;
  int frames;
};

const Key R = Right, L = Left;

const MenuCase MenuCases[] = {
    {"EnterOpensTheStartLine", {Enter}, 1, 3, 2},
    {"DownSkipsTheInactiveLine", {Down, Enter}, 1, 5, 3},
    {"DownStopsOnTheEmptyLine", {Down, Down, Down, Enter}, 1, 7, 5},
    {"DownSkipsAnInactiveLineWithText", {Down, Down, Down, Down, Enter}, 1, 9, 6},
    {"UpFromTheFirstSelectableLineOfTheFirstPairStays", {Up, Enter}, 1, 3, 3},
    {"LeftOnTheFirstPairSelectsTheFirstSelectableLine", {L, Enter}, 1, 3, 3},
    {"RightAndLeftKeepTheRow", {R, L, Enter}, 1, 3, 4},
    {"RightFromTheRightPageTurnsAndLandsPastTheHeading", {R, R, Enter}, 3, 5, 41},
    {"UpFromTheFirstLineTurnsBackToTheLastSelectable", {R, R, Up, Enter}, 1, 22, 80},
    {"LeftFromTheLeftPageTurnsBack", {R, R, L, Enter}, 1, 22, 80},
    {"DownFromTheLastLineTurnsForward", {R, R, Up, Down, Enter}, 3, 5, 118},
    {"RightOnTheLastPairSelectsLine22", {R, R, R, R, R, R, Enter}, 5, 22, 82},
    {"DownOnLine22OfTheLastPairStays", {R, R, R, R, R, R, Down, Enter}, 5, 22, 83},
};

void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class MenuKeys : public testing::TestWithParam<MenuCase> {};

TEST_P(MenuKeys, MoveTheBarAndTurnPages) {
  const MenuCase& c = GetParam();
  Magazine magazine;
  int item = -1;
  magazine.Run([&] {
    magazine.Press(c.keys);
    item = ContentsMenu();
  });
  EXPECT_EQ(KeyChar, 13);
  EXPECT_EQ(LeftPage, c.leftPage);
  EXPECT_EQ(SelectedLine, c.selectedLine);
  EXPECT_EQ(item, (c.leftPage - 1) * 11 + c.selectedLine);
  EXPECT_EQ(Frames(), c.frames);
}

INSTANTIATE_TEST_SUITE_P(TestIssue, MenuKeys, testing::ValuesIn(MenuCases),
                         [](const testing::TestParamInfo<MenuCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(ContentsMenu, EscapeLeavesWithTheSelectedItemAndReopensThere) {
  Magazine magazine;
  magazine.Run([&] {
    magazine.Press({Down, Escape});
    EXPECT_EQ(ContentsMenu(), 5);
    EXPECT_EQ(KeyChar, 27);
    magazine.Press({Enter});
    EXPECT_EQ(ContentsMenu(), 5);
  });
}

std::vector<std::string> Entries(int count) {
  std::vector<std::string> table;
  for (int t = 1; t <= count; ++t) table.push_back("Entry " + std::to_string(t));
  return table;
}

// A menu that fills all 20 pages ends on pages 19 and 20 like any other menu
// on its last pair: no turn to pages that do not exist.
TEST(ContentsMenu, FullMenuDoesNotTurnPastPage20) {
  Magazine magazine;
  magazine.Run([&] {
    SetMenu(Entries(220), 220);
    LeftPage = 19;
    SelectedLine = 14;
    magazine.Press({Right, Down, Down, Enter});
    EXPECT_EQ(ContentsMenu(), 220);
    EXPECT_EQ(LeftPage, 19);
    EXPECT_EQ(SelectedLine, 22);
  });
  EXPECT_EQ(Frames(), 5);
}

// After a forward turn the bar lands by a fixed sequence of tests: five for
// "!", three for a heading, one more of each. It can end on a line that is
// not selectable (the fifth heading in a row).
TEST(ContentsMenu, LandingLineFollowsTheFixedSequence) {
  struct Landing {
    std::vector<std::string> page3;
    int line;
  };
  const std::string h = "\xC8HEAD";
  const Landing landings[] = {
      {{"Entry"}, 1},
      {{"!", h, "!", "!", "Entry"}, 5},
      {{h, "!", h, "!", h, "!", "Entry"}, 7},
      {{"!", "!", "!", "!", "!", "!", "!", "Entry"}, 7},
      {{"!", "!", "!", "!", "!", h, "!", "!", "Entry"}, 9},
      {{h, "x", h, "x", h, "x", h, "x", "Entry"}, 9},
      {{h, "x", h, "x", h, "x", h, "x", h, "x", "Entry"}, 9},
  };
  for (const Landing& landing : landings) {
    std::vector<std::string> table = Entries(22);
    table.insert(table.end(), landing.page3.begin(), landing.page3.end());
    Magazine magazine;
    magazine.Run([&] {
      SetMenu(table, 60);
      LeftPage = 1;
      SelectedLine = 22;
      magazine.Press({Right, Enter});
      ContentsMenu();
    });
    EXPECT_EQ(LeftPage, 3);
    EXPECT_EQ(SelectedLine, landing.line) << table[22];
  }
}

// Pointing at a line selects it and the left button opens it; a click below
// the page rows does nothing. The menu returns with the pointer shown.
TEST(ContentsMenu, MousePointsAndClicks) {
  Magazine magazine(true);
  int item = -1;
  magazine.At(200, [&] { magazine.machine().MoveMouse(100, 19 * 6 + 75); });
  magazine.At(300, [&] { magazine.machine().MoveMouse(100, 298); });
  magazine.At(400, [&] { magazine.machine().SetMouseButtons(true, false); });
  magazine.At(500, [&] { magazine.machine().SetMouseButtons(false, false); });
  magazine.At(600, [&] { magazine.machine().MoveMouse(400, 19 * 6 + 75); });
  magazine.At(700, [&] { magazine.machine().SetMouseButtons(true, false); });
  magazine.Run([&] { item = ContentsMenu(); });
  EXPECT_EQ(item, 17);  // line 6 of the right page: "Party report"
  EXPECT_EQ(magazine.hideCounter(), 0);
}

// The screen edges, with the pointer on rows whose lines cannot be selected
// so that pointing leaves the bar alone: the right edge moves the bar to the
// right page, the left edge on the first pair to its first selectable line;
// the pointer is put back at x = 625 or 12.
TEST(ContentsMenu, ScreenEdges) {
  struct Edge {
    std::vector<Key> keys;
    int x, y;
    int item;
    int pointerX;
  };
  const Edge edges[] = {
      {{}, 639, 19 * 5 + 75, 14, 625},      // right page line 5 is "!"
      {{Down}, 0, 19 * 4 + 75, 3, 12},      // left page line 4 is "!"
  };
  for (const Edge& edge : edges) {
    Magazine magazine(true);
    magazine.At(200, [&] { magazine.machine().MoveMouse(edge.x, edge.y); });
    magazine.At(400, [&] { magazine.machine().PressKey(0x1C, 13); });
    int item = -1;
    magazine.Run([&] {
      magazine.Press(edge.keys);
      item = ContentsMenu();
    });
    EXPECT_EQ(item, edge.item) << "edge at x " << edge.x;
    EXPECT_EQ(magazine.machine().mouse().x(), edge.pointerX);
  }
}

// The screen edges where the first pair's rules do not hold: the left edge
// on a later pair turns back even from a line that is not the pair's first
// (landing on the last selectable line of the pair before); the right edge
// on the last pair turns nothing and leaves the pointer where it is. The
// pointer stands on row 82, above the page rows, so pointing selects
// nothing.
TEST(ContentsMenu, ScreenEdgesOnLaterPairs) {
  struct Edge {
    const char* name;
    std::vector<Key> keys;  // before the pointer goes to the edge
    int x;
    int leftPage, selectedLine;
    int pointerX;
  };
  const Edge edges[] = {
      {"left edge from the right page of pair 3", {Right, Right, Right}, 0, 1, 22, 12},
      {"right edge on the last pair", {Right, Right, Right, Right, Right, Right}, 639, 5, 22, 639},
  };
  for (const Edge& edge : edges) {
    Magazine magazine(true);
    int lineBeforeTheEdge = -1;
    magazine.At(2000, [&] {
      lineBeforeTheEdge = SelectedLine;
      magazine.machine().MoveMouse(edge.x, 82);
    });
    magazine.At(3000, [&] { magazine.machine().PressKey(Enter.scan, Enter.character); });
    int item = -1;
    magazine.Run([&] {
      magazine.Press(edge.keys);
      item = ContentsMenu();
    });
    EXPECT_GT(lineBeforeTheEdge, 12) << edge.name << ": the bar was on a right-page line";
    EXPECT_EQ(LeftPage, edge.leftPage) << edge.name;
    EXPECT_EQ(SelectedLine, edge.selectedLine) << edge.name;
    EXPECT_EQ(item, (edge.leftPage - 1) * 11 + edge.selectedLine) << edge.name;
    EXPECT_EQ(magazine.machine().mouse().x(), edge.pointerX) << edge.name;
  }
}

// A key read in the same frame as a left click replaces the click: Escape
// with the button down leaves instead of opening.
TEST(ContentsMenu, AKeyInTheFrameOfAClickWins) {
  Magazine magazine(true);
  magazine.At(200, [&] { magazine.machine().MoveMouse(100, 87); });
  magazine.At(400, [&] {
    magazine.machine().SetMouseButtons(true, false);
    magazine.machine().PressKey(Escape.scan, Escape.character);
  });
  int item = -1;
  magazine.Run([&] { item = ContentsMenu(); });
  EXPECT_EQ(KeyChar, 27);
  EXPECT_EQ(item, 3);
}

// Full pages of 40 letters: line l of page p holds PageChar(p, l, 1..40).
std::vector<std::string> FullMenuPages(int pages) {
  std::vector<std::string> table;
  for (int p = 1; p <= pages; ++p) {
    for (int l = 1; l <= 11; ++l) {
      std::string line;
      for (int k = 1; k <= 40; ++k) line += (char)PageChar(p, l, k);
      table.push_back(line);
    }
  }
  return table;
}

// Entering shows characters 1 to 40 of the left page and 1 to 37 of the
// right (the others fall past column 79); a forward turn draws 1 to 38 of
// the new left page and 1 to 34 of the new right one, a backward turn 1 to
// 38 and 1 to 36, each where entering puts it, and the bar stands on the
// landing line. The pointer is hidden during a turn and shown after it.
TEST(ContentsMenu, TurnsLeaveTheNewPairWithTheBarOnTheLandingLine) {
  struct Step {
    double ms;
    const char* what;
    PageCheck left, right;  // last 0: a moment inside a turn
    int barLine;
    Key key;  // pressed after the checks
  };
  const Step steps[] = {
      {300, "entered", {1, 40}, {2, 37}, 12, Right},
      {600, "turning forward", {0, 0}, {0, 0}, 0, Escape},
      {1300, "turned forward", {3, 38}, {4, 34}, 1, Left},
      {1600, "turning back", {0, 0}, {0, 0}, 0, Escape},
      {2400, "turned back", {1, 38}, {2, 36}, 22, Escape},
  };
  Magazine magazine(true);
  for (const Step& step : steps) {
    magazine.At(step.ms, [&] {
      if (step.left.last == 0) {
        EXPECT_LT(magazine.hideCounter(), 0) << step.what;
        return;
      }
      EXPECT_EQ(magazine.hideCounter(), 0) << step.what;
      EXPECT_TRUE(PairShown(magazine.machine().vga(), 2, step.left, step.right, step.barLine)) << step.what;
      magazine.machine().PressKey(step.key.scan, step.key.character);
    });
  }
  magazine.machine().MoveMouse(320, 82);  // above the page rows: pointing selects nothing
  magazine.Run([&] {
    SetMenu(FullMenuPages(4), 44);
    LeftPage = 1;
    SelectedLine = 12;
    EXPECT_EQ(ContentsMenu(), 22);
  });
}

// The bar of line n: columns 2 to 38 (left page) or 42 to 78 (right page),
// pixel rows 19 l + 70 to 19 l + 84, in plane 0 only whatever the map mask
// held; nothing for n outside 1..22; a second call takes it away.
TEST(HighlightLine, InvertsTheLinesBarInPlaneZero) {
  struct Bar {
    int16_t n;
    int line;  // 0: no bar
    int column;
  };
  const Bar bars[] = {{-1, 0, 0}, {0, 0, 0}, {1, 1, 2}, {11, 11, 2}, {12, 1, 42}, {22, 11, 42}, {23, 0, 0}};
  Magazine magazine;
  magazine.Run([&] {
    host::Vga& vga = magazine.machine().vga();
    auto planes = [&] {
      std::vector<uint8_t> bytes;
      for (int p = 0; p < 4; ++p) {
        for (uint16_t i = 0; i < 32000; ++i) bytes.push_back(vga.PeekPlane(p, i));
      }
      return bytes;
    };
    ClearTextArea(BackBuffer);
    CopyTextAreaToScreen();
    const std::vector<uint8_t> before = planes();
    for (const Bar& bar : bars) {
      SetMapMask(0x0F);
      HighlightLine(bar.n);
      std::vector<uint8_t> expected = before;
      if (bar.line != 0) {
        for (int row = 19 * bar.line + 70; row <= 19 * bar.line + 84; ++row) {
          for (int column = bar.column; column <= bar.column + 36; ++column) expected[row * 80 + column] ^= 0xFF;
        }
      }
      EXPECT_TRUE(planes() == expected) << "line " << bar.n;
      HighlightLine(bar.n);
      EXPECT_TRUE(planes() == before) << "line " << bar.n << " twice";
    }
  });
}

// Moves by keys on menus of plain entries, where every line can be chosen
// but for the ones a case marks: "!" lines, a header (200) and the line
// after it.
TEST(ContentsMenu, KeysMoveTheBarByTheSelectableLines) {
  struct Move {
    const char* name;
    std::vector<std::pair<int, std::string>> lines;  // table line, text
    int leftPage, line;
    std::vector<Key> keys;
    int endLeftPage, endLine;
  };
  const std::string h = "\xC8HEAD";
  const Move moves[] = {
      {"Right: the same row of the right page", {}, 1, 5, {Right}, 1, 16},
      {"Left: the same row of the left page", {}, 1, 16, {Left}, 1, 5},
      {"Left on the first pair's left page: line 1", {}, 1, 3, {Left}, 1, 1},
      {"Left from line 11 of the first pair: line 1", {}, 1, 11, {Left}, 1, 1},
      {"Up over an inactive line", {{4, "!x"}}, 1, 5, {Up}, 1, 3},
      {"Up on the first line of the first pair stays", {}, 1, 1, {Up}, 1, 1},
      {"Up on the first selectable line of the first pair stays", {{1, "!x"}}, 1, 2, {Up}, 1, 2},
      {"Down over a header and the line under it", {{2, h}}, 1, 1, {Down}, 1, 4},
      {"a turn back lands before an inactive line 22", {{22, "!x"}}, 3, 1, {Up}, 1, 21},
      {"a full menu turns from pages 17 and 18 to 19 and 20", {}, 17, 12, {Right}, 19, 1},
      {"Down from line 22 turns forward", {}, 1, 22, {Down}, 3, 1},
      {"Right from line 11 reaches line 22 without a turn", {}, 1, 11, {Right}, 1, 22},
      {"Left turns back at once: the Down after it turns forward again", {}, 3, 1, {Left, Down}, 3, 1},
  };
  for (const Move& move : moves) {
    std::vector<std::string> table = Entries(220);
    for (const auto& [t, text] : move.lines) table[t - 1] = text;
    Magazine magazine;
    magazine.Run([&] {
      SetMenu(table, 220);
      LeftPage = move.leftPage;
      SelectedLine = move.line;
      magazine.Press(move.keys);
      magazine.Press({Enter});
      ContentsMenu();
    });
    EXPECT_EQ(LeftPage, move.endLeftPage) << move.name;
    EXPECT_EQ(SelectedLine, move.endLine) << move.name;
  }
}

// Where pages hold nothing selectable, a backward search runs to the line
// before the table, position 0 of the first pair, and the menu turns back
// pair by pair until it gets there, whatever key comes in the frames
// between; Up there changes nothing.
TEST(ContentsMenu, BackwardSearchesStopBeforeTheTable) {
  const Key Space = test_support::KeySpace;
  struct Search {
    const char* name;
    int firstInactive;  // table lines firstInactive to 44 are "!" lines
    std::vector<Key> keys;
    int leftPage, line;
  };
  const Search searches[] = {
      {"Up then any key: to position 0 of the first pair", 1, {Up, Space, Enter}, 1, 0},
      {"Up there changes nothing", 1, {Up, Up, Up, Enter}, 1, 0},
      {"position 0 of pair 3, the last line of page 2, turns back", 23, {Up, Space, Enter}, 1, 22},
  };
  for (const Search& search : searches) {
    std::vector<std::string> table = Entries(66);
    for (int t = search.firstInactive; t <= 44; ++t) table[t - 1] = "!x";
    Magazine magazine;
    int item = -1;
    magazine.Run([&] {
      SetMenu(table, 66);
      LeftPage = 5;
      SelectedLine = 1;
      magazine.Press(search.keys);
      item = ContentsMenu();
    });
    EXPECT_EQ(LeftPage, search.leftPage) << search.name;
    EXPECT_EQ(SelectedLine, search.line) << search.name;
    EXPECT_EQ(item, (search.leftPage - 1) * 11 + search.line) << search.name;
  }
}

// Down on line 22 of the last pair keeps the bar on line 22.
TEST(ContentsMenu, DownOnTheLastLineOfTheLastPairKeepsTheBar) {
  Magazine magazine;
  magazine.At(300, [&] {
    EXPECT_EQ(SelectedLine, 22);
    EXPECT_TRUE(PairShown(magazine.machine().vga(), 2, {3, 40}, {4, 37}, 22));
    magazine.machine().PressKey(Escape.scan, Escape.character);
  });
  magazine.Run([&] {
    SetMenu(FullMenuPages(4), 43);  // 43 lines: pages 3 and 4 are the last pair
    LeftPage = 3;
    SelectedLine = 22;
    magazine.Press({Down});
    ContentsMenu();
  });
}

// The left screen edge on a later pair turns back from any line, its first
// included.
TEST(ContentsMenu, LeftEdgeOnALaterPairTurnsBackFromItsFirstLine) {
  Magazine magazine(true);
  magazine.At(200, [&] { magazine.machine().MoveMouse(0, 82); });
  magazine.At(1500, [&] { magazine.machine().PressKey(Enter.scan, Enter.character); });
  magazine.Run([&] {
    SetMenu(Entries(44), 44);
    LeftPage = 3;
    SelectedLine = 1;
    ContentsMenu();
  });
  EXPECT_EQ(LeftPage, 1);
  EXPECT_EQ(SelectedLine, 22);
}

// The page rows for the left button and for pointing are 87 to 293: a click
// there opens (at 293 on the line pointed at, line 11), above or below it
// does nothing and the Escape after it leaves. On the last pair the table's
// line 220, inactive, cannot be pointed at.
TEST(ContentsMenu, LeftButtonOpensOnThePageRowsOnly) {
  struct Click {
    int x, y;
    uint8_t keyChar;
    int item;
    int leftPage = 1;
  };
  const Click clicks[] = {
      {100, 86, 27, 3}, {100, 87, 13, 3}, {100, 293, 13, 11}, {100, 294, 27, 3},
      {400, 19 * 11 + 75, 13, 3, 19},
  };
  for (const Click& click : clicks) {
    std::vector<std::string> table = Entries(220);
    table[219] = "!x";
    Magazine magazine(true);
    magazine.At(200, [&] { magazine.machine().MoveMouse(click.x, click.y); });
    magazine.At(300, [&] { magazine.machine().SetMouseButtons(true, false); });
    magazine.At(400, [&] {
      magazine.machine().SetMouseButtons(false, false);
      magazine.machine().PressKey(Escape.scan, Escape.character);
    });
    int item = -1;
    magazine.Run([&] {
      SetMenu(table, 220);
      LeftPage = click.leftPage;
      SelectedLine = 3;
      item = ContentsMenu();
    });
    EXPECT_EQ(KeyChar, click.keyChar) << "y " << click.y;
    EXPECT_EQ(item, (click.leftPage - 1) * 11 + click.item) << "y " << click.y;
  }
}

// Pointing at a selectable line moves the bar there, on either page and on
// the pair's first and last lines.
TEST(ContentsMenu, PointingMovesTheBar) {
  struct Point {
    int x, y;
    int line;
  };
  const Point points[] = {{100, 19 * 1 + 75, 1}, {400, 19 * 6 + 75, 17}, {639 - 8, 19 * 11 + 75, 22}};
  for (const Point& point : points) {
    Magazine magazine(true);
    magazine.At(200, [&] { magazine.machine().MoveMouse(point.x, point.y); });
    magazine.At(400, [&] {
      EXPECT_EQ(SelectedLine, point.line);
      EXPECT_TRUE(PairShown(magazine.machine().vga(), 2, {1, 40}, {2, 37}, point.line)) << "line " << point.line;
      magazine.machine().PressKey(Escape.scan, Escape.character);
    });
    magazine.Run([&] {
      SetMenu(FullMenuPages(4), 44);
      LeftPage = 1;
      SelectedLine = 5;
      ContentsMenu();
    });
  }
}

TEST(ContentsMenu, ScreenEdgesAreTheOuterPixelColumns) {
  for (const EdgeCase& edge : OuterColumnEdges) {
    int pointerX = PointerXAfterMovingTo(edge.x, 82, [] {
      SetMenu(Entries(44), 44);
      LeftPage = 1;
      SelectedLine = 5;
      ContentsMenu();
    });
    EXPECT_EQ(pointerX, edge.pointerX) << "x " << edge.x;
  }
}

// A click that comes while the menu waits for the retrace is read as soon as
// the frame starts: the menu returns without waiting for another frame.
TEST(ContentsMenu, AClickOpensInItsFrame) {
  Magazine magazine(true);
  int framesAtTheClick = -1;
  magazine.At(200, [&] { magazine.machine().MoveMouse(100, 87); });  // row 87: no line to point at
  magazine.At(400, [&] {
    framesAtTheClick = Frames();
    magazine.machine().SetMouseButtons(true, false);
  });
  magazine.At(1000, [&] { magazine.machine().PressKey(Escape.scan, Escape.character); });
  magazine.Run([&] {
    SetMenu(Entries(44), 44);
    LeftPage = 1;
    SelectedLine = 5;
    EXPECT_EQ(ContentsMenu(), 5);
  });
  EXPECT_EQ(KeyChar, 13);
  EXPECT_EQ(Frames(), framesAtTheClick);
}

// DrawMenuColumn draws page 20, the table's last, and nothing for index 0
// or page 0 (over a BackBuffer of 5s, where a drawn length byte would show).
TEST(DrawMenuColumn, DrawsTheLastPageAndNoIndexZero) {
  Magazine magazine;
  magazine.Run([&] {
    SetMenu({}, 0);
    uint8_t* line = MenuTable[19][1];
    line[0] = 2;
    line[1] = 'a';
    line[2] = 'b';
    FarFill8(MakeFarPointer(BackBuffer, 0), 0, BackBufferBytes);
    DrawMenuColumn(10, 2, 20);
    for (uint16_t r = 0; r < 15; ++r) {
      EXPECT_EQ(FarRead8(MakeFarPointer(BackBuffer, (uint16_t)((19 * 2 + 70 + r) * 80 + 11))), FontBuffer['b' * 16 + r])
          << "row " << r;
    }
    FarFill8(MakeFarPointer(BackBuffer, 0), 5, BackBufferBytes);
    DrawMenuColumn(10, 0, 20);
    DrawMenuColumn(10, 1, 0);
    bool untouched = true;
    for (uint16_t i = 0; i < BackBufferBytes; ++i) untouched &= FarRead8(MakeFarPointer(BackBuffer, i)) == 5;
    EXPECT_TRUE(untouched);
  });
}

}  // namespace
}  // namespace browser_test
