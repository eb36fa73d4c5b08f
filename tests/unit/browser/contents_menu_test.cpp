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
// not selectable.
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

}  // namespace
}  // namespace browser_test
