// The help context of a cell from the help table of a loaded application:
// the smallest range that holds the cell wins (the first of equal areas),
// its row's first column must hold a number, and a fixed help number
// comes before the table. The drill-down table's marks.
#include <gtest/gtest.h>

#include "compiler/app_fixture.h"
#include "compiler/talyxc_fixture.h"
#include "macro/commands.h"
#include "menus/help.h"
#include "menus/keytables.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "store/cellfunc.h"

namespace {

class HelpTable : public apptest::AppFileTest {
 protected:
  void TearDown() override {
    helpContext = HelpContext{};
    apptest::AppFileTest::TearDown();
  }
};

TEST_F(HelpTable, TheSmallestRangeThatHoldsTheCellGivesTheScreen) {
  auto c = talyxctest::compileText(R"([worksheet]
used_area = "J40"

[cells]
H1 = 3
I1 = "A1..J30"
H2 = 2
I2 = "B2..C3"
H3 = 9
I3 = "C2..D3"
H4 = "not a number"
I4 = "F5"
H5 = 70000
I5 = "G7"
I6 = "F9"
)");
  ASSERT_TRUE(c.ok) << talyxctest::problems(c.errors);
  load(c.description);
  // The numbers travel in the data file: put them into the loaded cells.
  for (auto [row, value] : {std::pair{1, 3}, {2, 2}, {3, 9}, {5, 70000}})
    ASSERT_TRUE(findCell(8, row) && setLong(value)) << row;
  helpContext.tableSet = true;
  helpContext.table = CellRange{8, 1, 9, 6};
  struct Case {
    int column, row, screen;
    const char* why;
  } cases[] = {
      {2, 2, 2, "B2 lies in A1..J30 and B2..C3: the smaller"},
      {3, 2, 2, "C2 lies in B2..C3 and C2..D3 of equal area: the first"},
      {4, 3, 9, "D3 only in C2..D3 of the small ones"},
      {10, 20, 3, "J20 only in A1..J30"},
      {6, 5, 0, "F5's row holds a label where the number goes"},
      {7, 7, int16_t(70000), "a number beyond 16 bits is cut to them"},
      {6, 9, 0, "an empty number cell"},
      {10, 35, 0, "outside every range"},
  };
  for (const Case& k : cases) EXPECT_EQ(contextHelp(k.column, k.row), k.screen) << k.why;
  helpContext.fixedNumber = 5;
  EXPECT_EQ(contextHelp(2, 2), 5) << "the fixed number comes first";
  helpContext = HelpContext{};
  EXPECT_EQ(contextHelp(2, 2), 0) << "no table";
}

}  // namespace

namespace {

// {DRILLDOWN table}: every cell of every range its first column lists
// gets the pointer-stop mark; without an argument the marks go and the
// restriction is off; a bad table fails.
class DrillMarks : public apptest::AppFileTest {
 protected:
  void TearDown() override {
    resetKeyTables();
    apptest::AppFileTest::TearDown();
  }
  static bool marked(int column, int row) {
    return findCell(column, row) && store.current && (store.currentHeader & kPointerStopMark) != 0;
  }
  static int drillDown(const char* argument) {
    CommandCall call;
    call.code = 937;
    call.argument = argument;
    call.hasArgument = *argument != 0;
    return commandHandler(937)(call);
  }
};

TEST_F(DrillMarks, TheListedRangesAreMarkedAndUnmarked) {
  auto c = talyxctest::compileText(R"([worksheet]
used_area = "J40"

[cells]
A1 = 1
B2 = 2
B3 = 3
C4 = 4
A20 = "B2..B3"
A21 = "A1"
)");
  ASSERT_TRUE(c.ok) << talyxctest::problems(c.errors);
  load(c.description);
  ASSERT_TRUE(registerKeyTableCommands());
  EXPECT_EQ(drillDown("A20..B21"), kKeyDone);
  EXPECT_TRUE(marked(2, 2) && marked(2, 3) && marked(1, 1));
  EXPECT_FALSE(marked(3, 4)) << "outside the listed ranges";
  keyTables.drillRestriction = -1;
  EXPECT_EQ(drillDown(""), kKeyDone);
  EXPECT_FALSE(marked(2, 2) || marked(2, 3) || marked(1, 1)) << "the marks go";
  EXPECT_EQ(keyTables.drillRestriction, 0);
  EXPECT_TRUE(keyTables.drillTableSet) << "the table stays, unmarked";
  EXPECT_EQ(drillDown("A20..B21"), kKeyDone);
  EXPECT_EQ(drillDown("\"no such range\""), kCommandFailed);
  EXPECT_FALSE(marked(2, 2)) << "a bad table removes the old marks";
}

// {DRILLRESTRICTON} and {DRILLRESTRICTRI} make one Right move at once when
// a table is set and the user cannot drill with keys; -1 becomes 1.
TEST_F(DrillMarks, TheRestrictionMakesItsFirstMoveWhenKeysCannotDrill) {
  auto c = talyxctest::compileText(R"([worksheet]
used_area = "J40"

[cells]
A1 = 1
D1 = 2
A20 = "D1"
)");
  ASSERT_TRUE(c.ok) << talyxctest::problems(c.errors);
  load(c.description);
  ASSERT_TRUE(registerKeyTableCommands());
  ASSERT_EQ(drillDown("A20..B20"), kKeyDone);
  struct Case {
    int code;
    bool drillOption;
    int value;
    bool moved;
    const char* why;
  } cases[] = {
      {938, false, 1, true, "on: the first move, -1 turned into 1"},
      {952, false, 99, true, "on with the move pending"},
      {938, true, -1, false, "keys can drill: no move"},
      {939, false, 0, false, "off: no move"},
  };
  for (const Case& k : cases) {
    keyTables.drillOption = k.drillOption;
    gotoCell(CellAddress{1, 1});
    CommandCall call;
    call.code = k.code;
    EXPECT_EQ(commandHandler(k.code)(call), kKeyDone) << k.why;
    EXPECT_EQ(keyTables.drillRestriction, k.value) << k.why;
    CellAddress at = windows.window[windows.current].pointer;
    EXPECT_EQ(at.column != 1 || at.row != 1, k.moved) << k.why << " at " << at.column << "," << at.row;
  }
}

}  // namespace
