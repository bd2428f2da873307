// The engine program showing macro menus: {MENUBRANCH} and {MENUCALL}
// build a menu from a row of cells, the user chooses, and the macro goes
// on at the chosen item's action (in the same level or one deeper);
// {POPUPMENU} boxes it; a location that is no label stops the macro.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "apps/engine_files.h"
#include "apps/menu_fixture.h"
#include "compiler/builder.h"

namespace {

using menutest::Cell;
using menutest::EngineResult;

class MacroMenuProgram : public menutest::MenuProgramTest {
 protected:
  // Input cells A1..A3; "\0" in H1 runs `autoStart`; the menu M in row 10
  // from column J: names, descriptions, actions that write into A2.
  void writeApplication(const std::string& autoStart, const std::vector<Cell>& more = {}) {
    ApplicationDescription d;
    d.styles.push_back(StyleSpec{});
    for (int row = 1; row <= 3; ++row) d.cells.push_back(realCell(1, row, 0, kValueEmpty));
    d.cells.push_back(realCell(2, 5, 0));
    std::vector<Cell> cells = {
        {8, 1, autoStart.c_str()},
        {10, 10, "Add"},           {11, 10, "Delete"},        {12, 10, "Quit"},
        {10, 11, "Add a line"},    {11, 11, "Take one away"}, {12, 11, "*SUB"},
        {10, 12, "{D}1~{U}"},      {11, 12, "{D}2~{U}"},      {12, 12, "{D}3~{U}"},
        // The cascading menu SUB.
        {10, 20, "Now"},           {11, 20, "Later"},
        {10, 21, ":HINT"},         {11, 21, ""},
        {10, 22, "{D}{D}4~{U}{U}"}, {11, 22, "{D}{D}5~{U}{U}"},
        {10, 30, "Leave "},        {11, 30, "right now"},
    };
    cells.insert(cells.end(), more.begin(), more.end());
    for (const Cell& c : cells) d.cells.push_back(plainLabelCell(int16_t(c.column), int16_t(c.row), c.text));
    d.rangeNames = {{"\\0", CellRange{8, 1, 8, 1}}, {"M", CellRange{10, 10, 12, 12}},
                    {"SUB", CellRange{10, 20, 11, 22}}, {"HINT", CellRange{10, 30, 10, 30}}};
    d.worksheet.lastColumnInUse = 12;
    d.worksheet.lastRowInUse = 40;
    d.settings = defaultSettings();
    setDataFileExtensionSetting(d.settings, "WK1");
    d.messages = {{255, "Bad location", true}, {278, "Bad macro command", true}};
    std::string error;
    ASSERT_TRUE(writeApplicationFile(d, dir_ + "/APP.OVR", &error)) << error;
  }


};

TEST_F(MacroMenuProgram, MenuBranchGoesOnAtTheChosenItemsAction) {
  writeApplication("{MENUBRANCH M}{D}{D}9~");
  EngineResult r = runEngine("");
  ASSERT_EQ(r.exitCode, menutest::kEndedInAMenu) << r.err;
  ASSERT_GE(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[1], "Add Delete Quit");
  EXPECT_EQ(r.rows[2], "Add a line");
  struct Case {
    const char* keys;
    const char* cells;
  } cases[] = {
      // D runs Delete's action in the same level: the rest of "\0" is
      // not read.
      {"D", "A1\tempty\t\nA2\tlong\t2\nA3\tempty\t\n"},
      {"{RIGHT}~", "A1\tempty\t\nA2\tlong\t2\nA3\tempty\t\n"},
      // Esc: the macro goes on after the command.
      {"{ESC}", "A1\tempty\t\nA2\tempty\t\nA3\tlong\t9\n"},
      // The cascading menu: Q opens SUB, L chooses Later.
      {"QL", "A1\tempty\t\nA2\tempty\t\nA3\tlong\t5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    r = runEngine(c.keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(columnA(r.cells), c.cells);
  }
  // A ":" description is the row of texts it names.
  r = runEngine("Q");
  EXPECT_EQ(r.rows[1], "Now Later");
  EXPECT_EQ(r.rows[2], "Leave right now");
}

TEST_F(MacroMenuProgram, TheOldStyleMenuCommandIsAMenuBranch) {
  writeApplication("/XMM~{D}{D}9~");
  EngineResult r = runEngine("D");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(columnA(r.cells), "A1\tempty\t\nA2\tlong\t2\nA3\tempty\t\n");
  r = runEngine("{ESC}");
  EXPECT_EQ(columnA(r.cells), "A1\tempty\t\nA2\tempty\t\nA3\tlong\t9\n");
}

TEST_F(MacroMenuProgram, MenuCallRunsTheActionAsASubroutine) {
  // A menu without a cascading item: the macro reads on after the command
  // once the subroutine returns.
  writeApplication("{MENUCALL J14}{D}{D}9~", {{10, 14, "One"}, {11, 14, "Two"}, {10, 16, "{D}6~{U}"}});
  EngineResult r = runEngine("O");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(columnA(r.cells), "A1\tempty\t\nA2\tlong\t6\nA3\tlong\t9\n");
}

// M has a cascading item (Quit, "*SUB"): after the called subroutine the
// menu is shown again where it was left.
TEST_F(MacroMenuProgram, AMenuCallMenuWithACascadeIsShownAgain) {
  writeApplication("{MENUCALL M}{D}{D}9~");
  EngineResult r = runEngine("D");
  ASSERT_EQ(r.exitCode, menutest::kEndedInAMenu) << r.err;
  ASSERT_GE(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[1], "Add Delete Quit");
  EXPECT_EQ(r.rows[2], "Take one away") << "Delete is highlighted again";
  EXPECT_EQ(columnA(r.cells), "A1\tempty\t\nA2\tlong\t2\nA3\tempty\t\n");
  struct Case {
    const char* keys;
    const char* cells;
    int exitCode;   // a run whose keys end in an open menu ends there
  } cases[] = {
      {"D{ESC}", "A1\tempty\t\nA2\tlong\t2\nA3\tlong\t9\n", 0},
      {"DA{ESC}", "A1\tempty\t\nA2\tlong\t1\nA3\tlong\t9\n", 0},
      // Later, in the cascade, comes back with its level open: one Esc
      // goes up to the top level, the next leaves the menu.
      {"QL{ESC}{ESC}", "A1\tempty\t\nA2\tempty\t\nA3\tlong\t9\n", 0},
      {"QL{ESC}", "A1\tempty\t\nA2\tempty\t\nA3\tlong\t5\n", menutest::kEndedInAMenu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    r = runEngine(c.keys);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(columnA(r.cells), c.cells);
  }
  r = runEngine("QL");
  EXPECT_EQ(r.rows[1], "Now Later");
}

TEST_F(MacroMenuProgram, APopUpMenuIsBoxedAtItsPlace) {
  writeApplication("{POPUPMENU 10,5}{MENUBRANCH M}");
  EngineResult r = runEngine("");
  ASSERT_EQ(r.exitCode, menutest::kEndedInAMenu) << r.err;
  ASSERT_GE(r.rows.size(), 10u);
  // The box starts at column 11 (counted from 0), row 5.
  EXPECT_EQ(r.rows[5].substr(0, 11), "2          ");
  EXPECT_EQ(r.rows[5].substr(11, 3 * 10), "┌────────┐");
  EXPECT_EQ(r.rows[6].substr(11), "│ Add    │ ┌────────────┐");
  EXPECT_EQ(r.rows[7].substr(11), "│ Delete │ │ Add a line │");
  EXPECT_EQ(r.rows[8].substr(11), "│ Quit   │ └────────────┘");
}

TEST_F(MacroMenuProgram, TheStyleCommandsSwitchBetweenBarAndRing) {
  writeApplication("{PULLDOWNMENU}{MENUBRANCH M}");
  EngineResult r = runEngine("");
  ASSERT_EQ(r.exitCode, menutest::kEndedInAMenu) << r.err;
  ASSERT_GE(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[0], "Add Delete Quit");
  writeApplication("{PULLDOWNMENU}{RINGMENU}{MENUBRANCH M}");
  r = runEngine("");
  EXPECT_EQ(r.rows[1], "Add Delete Quit");
  // Bad arguments of {POPUPMENU} stop the macro with 278.
  writeApplication("{POPUPMENU 10}{D}{D}9~");
  r = runEngine("~~");
  EXPECT_EQ(columnA(r.cells), "A1\tempty\t\nA2\tempty\t\nA3\tempty\t\n");
}

TEST_F(MacroMenuProgram, SaveAndSaveAsBothAnswerToS) {
  // "save as" gets no marker: its first character s serves, and Save,
  // earlier in the row, takes the S.
  writeApplication("{MENUBRANCH J14}",
                   {{10, 14, "Save"}, {11, 14, "save as"}, {10, 16, "{D}6~{U}"}, {11, 16, "{D}7~{U}"}});
  for (const char* keys : {"S", "s"}) {
    EngineResult r = runEngine(keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(columnA(r.cells), "A1\tempty\t\nA2\tlong\t6\nA3\tempty\t\n") << keys;
  }
  EngineResult r = runEngine("{RIGHT}~");
  EXPECT_EQ(columnA(r.cells), "A1\tempty\t\nA2\tlong\t7\nA3\tempty\t\n");
}

TEST_F(MacroMenuProgram, ALocationThatIsNoLabelStopsTheMacro) {
  // B5 holds a number: message 255, the macro stops, the user goes on
  // (the first Enter waits in the key ring, which the error empties; the
  // second closes the message).
  writeApplication("{MENUBRANCH B5}{D}{D}9~");
  EngineResult r = runEngine("~~5~");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(columnA(r.cells), "A1\tlong\t5\nA2\tempty\t\nA3\tempty\t\n");
  // An empty row: no menu, the macro goes on.
  writeApplication("{MENUBRANCH J40}9~", {{10, 40, ""}});
  r = runEngine("");
  EXPECT_EQ(columnA(r.cells), "A1\tlong\t9\nA2\tempty\t\nA3\tempty\t\n");
}

}  // namespace
