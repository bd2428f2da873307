// The engine program with a command menu: "/" opens it in each style,
// letters choose items, Esc goes back, a macro item runs its macro, a
// command that is not built shows its message, and the Quit item ends the
// engine, with and without the quit confirmation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "apps/engine_files.h"
#include "apps/menu_fixture.h"
#include "compiler/builder.h"
#include "compiler/menutree.h"

namespace {

using menutest::Cell;
using menutest::EngineResult;

MenuTreeItem item(const char* name, MenuItemKind kind, int command, const char* help = "") {
  MenuTreeItem i;
  i.name = name;
  i.help = help;
  i.kind = kind;
  i.command = command;
  return i;
}

class MenuEngineProgram : public menutest::MenuProgramTest {
 protected:
  void SetUp() override {
    MenuProgramTest::SetUp();
    // Enter (a macro that writes 7 into A2), Options (Width, not built;
    // Back), Quit.
    MenuTreeItem enter = item("&Enter", MenuItemKind::kMacro, 0, "Enter seven below");
    enter.macroColumn = 8;
    enter.macroRow = 1;
    MenuTreeItem options = item("&Options", MenuItemKind::kMenu, 0, "Settings of the sheet");
    options.items = {item("&Width", MenuItemKind::kCommand, 1001, "Column width"),
                     item("&Back", MenuItemKind::kCommand, 1141)};
    menu_ = {enter, options, item("&Quit", MenuItemKind::kCommand, 1138, "Leave  Unsaved work is lost")};
  }

  // Input cells A1..A3, the macro in H1, the menu; `confirm` adds the quit
  // confirmation "VQ" (No, Yes) beside the main menu and switches it on;
  // `autoStart` is the text of a "\0" macro in H3; `more` are further
  // labels.
  void writeApplication(bool pullDown = false, bool confirm = false, const char* autoStart = nullptr,
                        const std::vector<Cell>& more = {}) {
    ApplicationDescription d;
    d.styles.push_back(StyleSpec{});
    for (int row = 1; row <= 3; ++row) d.cells.push_back(realCell(1, row, 0, kValueEmpty));
    d.cells.push_back(plainLabelCell(8, 1, "{D}7~{U}"));
    if (autoStart) {
      d.cells.push_back(plainLabelCell(8, 3, autoStart));
      d.rangeNames.push_back({"\\0", CellRange{8, 3, 8, 3}});
    }
    for (const Cell& c : more) d.cells.push_back(plainLabelCell(int16_t(c.column), int16_t(c.row), c.text));
    d.worksheet.lastColumnInUse = 13;
    d.worksheet.lastRowInUse = 10;
    d.settings = defaultSettings();
    setDataFileExtensionSetting(d.settings, "WK1");
    setApplicationScreenLayout(d.settings, pullDown);
    setQuitConfirmation(d.settings, confirm);
    d.messages = {{278, "Bad macro command", true}};
    std::string error;
    ASSERT_TRUE(menuRecordsFromTree(menu_, &d.menuRecords, &d.textPool, &error)) << error;
    if (confirm) addQuitConfirmation(d);
    ASSERT_TRUE(writeApplicationFile(d, dir_ + "/APP.OVR", &error)) << error;
  }

  // A top-level record "VQ" after the main menu, whose items answer the
  // quit command.
  static void addQuitConfirmation(ApplicationDescription& d) {
    auto text = [&](const std::string& t) {
      int16_t at = int16_t(d.textPool.size());
      d.textPool.insert(d.textPool.end(), t.begin(), t.end());
      d.textPool.push_back(0);
      return at;
    };
    int16_t vq = int16_t(d.menuRecords.size());
    d.menuRecords[1].next = vq;
    d.menuRecords[1].siblingPos = 1;
    MenuRecordFields container;
    container.type = kItemOpensChild;
    container.siblingPos = 3;
    container.text = text("VQ");
    container.firstChild = int16_t(vq + 1);
    container.next = 1;
    MenuRecordFields no;
    no.type = kItemCommandToo;
    no.siblingPos = 1;
    no.value = 1140;
    no.text = text("&No");
    no.text2 = text("Back to the application");
    no.next = int16_t(vq + 2);
    no.parent = vq;
    MenuRecordFields yes = no;
    yes.siblingPos = 3;
    yes.value = 1139;
    yes.text = text("&Yes");
    yes.text2 = text("Leave without saving");
    yes.next = int16_t(vq + 1);
    d.menuRecords.insert(d.menuRecords.end(), {container, no, yes});
  }

  // The lines of the cell dump for column A.
  static bool startsWith(const std::string& text, const std::string& head) { return text.rfind(head, 0) == 0; }

  std::vector<MenuTreeItem> menu_;
};

const char* const kNothingEntered = "A1\tempty\t\nA2\tempty\t\nA3\tempty\t\n";

TEST_F(MenuEngineProgram, TheRingMenuOpensOnTheControlPanel) {
  writeApplication();
  EngineResult r = runEngine("/{RIGHT}");
  ASSERT_EQ(r.exitCode, menutest::kEndedInAMenu) << r.err;
  ASSERT_GE(r.rows.size(), 25u);
  EXPECT_EQ(r.rows[1], "Enter Options Quit");
  EXPECT_EQ(r.rows[2], "Settings of the sheet");
  EXPECT_EQ(r.rows[24].substr(r.rows[24].size() - 4), "MENU");
  // Down opens Options; Esc goes back up to the top level.
  r = runEngine("/O");
  EXPECT_EQ(r.rows[1], "Width Back");
  EXPECT_EQ(r.rows[2], "Column width");
  r = runEngine("/O{ESC}");
  EXPECT_EQ(r.rows[1], "Enter Options Quit");
  // Esc from the top closes the menu: the keys go to READY mode again.
  r = runEngine("/O{ESC}{ESC}5~");
  EXPECT_EQ(columnA(r.cells), "A1\tlong\t5\nA2\tempty\t\nA3\tempty\t\n");
}

TEST_F(MenuEngineProgram, PullDownAndPopUpMenusOpenInBoxes) {
  writeApplication(true);
  EngineResult r = runEngine("/O");
  ASSERT_EQ(r.exitCode, menutest::kEndedInAMenu) << r.err;
  ASSERT_GE(r.rows.size(), 6u);
  // The bar on the first row; the dropped box over the worksheet's frame
  // under Options, the description beside it.
  EXPECT_EQ(r.rows[0], "Enter Options Quit");
  EXPECT_EQ(r.rows[1], "    A ┌───────┐       C        D        E        F        G        H");
  EXPECT_TRUE(startsWith(r.rows[2], "      │ Width │ ┌──────────────┐")) << r.rows[2];
  EXPECT_TRUE(startsWith(r.rows[3], "      │ Back  │ │ Column width │")) << r.rows[3];
  EXPECT_TRUE(startsWith(r.rows[4], "      └───────┘ └──────────────┘")) << r.rows[4];

  // Options boxed at column 20, row 8, under the ring menu.
  menu_[1].x = 20;
  menu_[1].y = 8;
  menu_[1].height = 1;
  writeApplication(false);
  r = runEngine("/O{DOWN}");
  ASSERT_GE(r.rows.size(), 12u);
  EXPECT_EQ(r.rows[1], "Enter Options Quit");
  EXPECT_EQ(r.rows[8], "5                   ┌───────┐");
  EXPECT_EQ(r.rows[9], "6                   │ Width │");
  EXPECT_EQ(r.rows[10], "7                   │ Back  │");
  EXPECT_EQ(r.rows[11], "8                   └───────┘");
}

TEST_F(MenuEngineProgram, AMacroItemRunsItsMacro) {
  writeApplication();
  EngineResult r = runEngine("/E5~");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The macro wrote 7 below and came back up; the typed 5 went to A1.
  EXPECT_EQ(columnA(r.cells), "A1\tlong\t5\nA2\tlong\t7\nA3\tempty\t\n");
}

TEST_F(MenuEngineProgram, ACommandThatIsNotBuiltLeavesTheMenuOpen) {
  writeApplication();
  // Width (1001) is not built: its message is taken away by Enter, the
  // menu is still there, and its Back item (1141) goes up one level.
  EngineResult r = runEngine("/OW~B");
  ASSERT_EQ(r.exitCode, menutest::kEndedInAMenu) << r.err;
  EXPECT_EQ(r.rows[1], "Enter Options Quit");
}

TEST_F(MenuEngineProgram, AMacroDrivesTheMenuAsTheUserWould) {
  // {MENU} opens the command menu, the macro's E chooses Enter, whose
  // macro runs one level deeper; then the macro quits through the menu.
  writeApplication(false, false, "{MENU}E/Q");
  EngineResult r = runEngine("5~");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(columnA(r.cells), "A1\tempty\t\nA2\tlong\t7\nA3\tempty\t\n");
}

TEST_F(MenuEngineProgram, MacrosHideItemsReplaceHintsAndAddItemsByPath) {
  const std::vector<Cell> tables = {
      {10, 1, "ow"},                                               // DELMENU: Options, Width
      {10, 3, "O"},  {11, 3, "Change the sheet"},                  // HINTTABLE
      {10, 5, "O"},  {11, 5, "Extra"}, {12, 5, "An extra item"}, {13, 5, "{D}{D}8~{U}{U}"},   // APPMENU
      {10, 7, "zz"},                                               // a path to nowhere
  };
  struct Case {
    const char* macro;
    const char* keys;
    const char* line1;
    const char* line2;
  } cases[] = {
      {"{DELMENU J1}", "/O", "Back", ""},
      {"{DELMENU J1}{DELMENU}", "/O", "Width Back", "Column width"},
      {"{HINTTABLE J3..K3}", "/{RIGHT}", "Enter Options Quit", "Change the sheet"},
      {"{HINTTABLE J3..K3}{HINTTABLE}", "/{RIGHT}", "Enter Options Quit", "Settings of the sheet"},
      {"{APPMENU J5..M5}", "/O{END}", "Width Back Extra", "An extra item"},
      {"{APPMENU J5..M5}{APPMENU J5..M5}", "/O", "Width Back Extra", "Column width"},
      {"{APPMENU J5..M5}{APPMENU}", "/O{END}", "Width Back", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    writeApplication(false, false, c.macro, tables);
    EngineResult r = runEngine(c.keys);
    ASSERT_EQ(r.exitCode, menutest::kEndedInAMenu) << r.err;
    ASSERT_GE(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[1], c.line1);
    EXPECT_EQ(r.rows[2], c.line2);
  }
  // The application item runs its action, column 4 of its row.
  writeApplication(false, false, "{APPMENU J5..M5}", tables);
  EngineResult r = runEngine("/OE");
  EXPECT_EQ(columnA(r.cells), "A1\tempty\t\nA2\tempty\t\nA3\tlong\t8\n");
  // A path that leads nowhere stops the macro (message 278).
  writeApplication(false, false, "{DELMENU J7}{D}{D}9~", tables);
  r = runEngine("~~");
  EXPECT_EQ(columnA(r.cells), kNothingEntered);
}

TEST_F(MenuEngineProgram, SlashOffRefusesTheTypedMenuKeyOnly) {
  // The typed "/" beeps: Q5 is then an entry in A1.
  writeApplication(false, false, "{SLASHOFF}");
  EngineResult r = runEngine("/Q5~");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(columnA(r.cells), "A1\tlabel\t'Q5\nA2\tempty\t\nA3\tempty\t\n");
  // {MENU} in macro text still opens it; {SLASHON} gives the key back.
  writeApplication(false, false, "{SLASHOFF}{MENU}Q");
  r = runEngine("5~");
  EXPECT_EQ(columnA(r.cells), kNothingEntered);
  writeApplication(false, false, "{SLASHOFF}{SLASHON}");
  r = runEngine("/Q5~");
  EXPECT_EQ(columnA(r.cells), kNothingEntered);
}

TEST_F(MenuEngineProgram, QuitEndsTheEngine) {
  writeApplication();
  EngineResult r = runEngine("/Q5~");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(columnA(r.cells), kNothingEntered) << "the engine ended before the 5";
}

TEST_F(MenuEngineProgram, QuitAsksFirstWhenWorkIsUnsaved) {
  writeApplication(false, true);
  struct Case {
    const char* keys;
    const char* cells;
  } cases[] = {
      // Yes: the engine ends before the 9.
      {"5~/QY9~", "A1\tlong\t5\nA2\tempty\t\nA3\tempty\t\n"},
      // No: back to READY mode, where the 9 goes in.
      {"5~/QN9~", "A1\tlong\t9\nA2\tempty\t\nA3\tempty\t\n"},
      // Nothing changed since the data file was loaded: no question.
      {"/Q9~", kNothingEntered},
      // Esc: back in the menu, where the second Esc leaves it.
      {"5~/Q{ESC}{ESC}9~", "A1\tlong\t9\nA2\tempty\t\nA3\tempty\t\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EngineResult r = runEngine(c.keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(columnA(r.cells), c.cells);
  }
  // While it asks, the confirmation is the menu on the panel.
  EngineResult r = runEngine("5~/Q");
  EXPECT_EQ(r.rows[1], "No Yes");
  EXPECT_EQ(r.rows[2], "Back to the application");
}

TEST_F(MenuEngineProgram, TheLoanCalculatorQuitsThroughItsMenu) {
  enginetest::copyExample(dir_, "LOAN");
  // Nothing typed: Quit ends the engine at once.
  EngineResult r = runEngine("/Q{DOWN}5~", "LOAN.OVR");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.cells.find("B4\tlong\t10000\n"), std::string::npos) << "the 5 came after the end: " << r.cells;
  // A value typed: Quit asks; No goes back, Yes ends the engine.
  r = runEngine("5~/Q", "LOAN.OVR");
  ASSERT_GE(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[1], "No Yes");
  EXPECT_EQ(r.rows[2], "Leave without saving the values typed? No: back to the calculator");
  r = runEngine("5~/QN6~/QY7~", "LOAN.OVR");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.cells.find("B4\tlong\t6\n"), std::string::npos) << r.cells;
}

}  // namespace
