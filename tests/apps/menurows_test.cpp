// The menus' worksheet rows in a loaded application: macro items, bound
// dialog controls and the key, drill-down and help tables follow inserted
// and deleted rows; the engine's save writes the moved items into the menu
// section, alone and with a companion file, keeps the message table behind
// them readable, and copies the section byte for byte when no item moved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compiler/app_fixture.h"
#include "compiler/talyxc_fixture.h"
#include "data/rows.h"
#include "menus/dialogvars.h"
#include "menus/keytables.h"
#include "menus/menurows.h"
#include "screen/screencmds.h"

namespace {

// Go runs \G in H10, Other opens Again, which runs \A in H12; Terms is a
// dialog whose Amount is bound to A5 by its address and Rate to A6 by a
// name. Message 39 is kept on file, behind the menu records.
const char* const kSource = R"toml(
[application]
name = "APP"

[worksheet]
used_area = "H20"

[[styles]]
name = "default"

[names]
RATE = "A6"

[messages]
39 = { text = "Any key goes on", resident = false }

[[macros]]
name = "\\G"
at = "H10"
lines = ["{LET A1,7}"]

[[macros]]
name = "\\A"
at = "H12"
lines = ["{LET A2,8}"]

[[menu]]
name = "&Go"
help = "Seven into A1"
macro = "\\G"

[[menu]]
name = "&Other"
help = "More"
[[menu.items]]
name = "&Again"
help = "Eight into A2"
macro = "\\A"

[[menu]]
name = "&Terms"
help = "Amount and rate"
x = 10
y = 5
width = 40
height = 8

[[menu.controls]]
type = "real"
name = "&Amount "
x = 2
y = 1
width = 10
cell = "A5"

[[menu.controls]]
type = "real"
name = "&Rate "
x = 2
y = 2
width = 10
cell = "RATE"
)toml";

class MenuRows : public apptest::AppFileTest {
 protected:
  void loadSource(bool companion = false) {
    talyxctest::Compiled c = talyxctest::compileText(kSource);
    ASSERT_TRUE(c.ok) << talyxctest::problems(c.errors);
    if (companion) {
      c.description.companion = true;
      c.description.companionName = "SHARED.CMP";
      std::filesystem::current_path(dir_);
    }
    setRangeNameSource(&storeRangeNames);   // the compiler had its own
    load(c.description);
  }
  // The rows of the loaded macro items, in record order (Go, then Again).
  static std::vector<int> macroRows() {
    std::vector<int> rows;
    for (size_t i = 0; i < menuResource.loadedRecords; ++i)
      if (menuResource.items[i].type == kItemMacro) rows.push_back(menuResource.items[i].charClass);
    return rows;
  }
  // The cells the loaded controls are bound to (Amount's, Rate's), "-"
  // for none.
  static std::vector<std::string> boundCells() {
    std::vector<std::string> cells;
    for (size_t i = 0; i < menuResource.loadedRecords; ++i) {
      const MenuItem& c = menuResource.items[i];
      if (dialogValueKind(c) == DialogValueKind::kNone) continue;
      CellAddress at{};
      cells.push_back(dialogCellBinding(c, &at) ? addressText(at) : "-");
    }
    return cells;
  }
  // The menu and message section as the file that holds it has it now.
  static std::vector<uint8_t> menuSectionBytes() {
    bool companion = appFile.usesCompanion;
    const AppDirectory& d = companion ? appFile.companionDirectory : appFile.directory;
    long long base = companion ? 0 : appFile.base;
    std::vector<uint8_t> file = apptest::readBytes(companion ? appFile.companionPath : run.appPath);
    // Without a state string the section reaches the trailer (the magic).
    long long size = static_cast<long long>(file.size());
    long long end = d.menuStateOffset != 0 ? base + d.menuStateOffset : size - (companion ? 4 : kTrailerBytes);
    return std::vector<uint8_t>(file.begin() + base + d.menuOffset, file.begin() + end);
  }
  static std::string onFileMessage() {
    resetMessageCache();
    return messageText(39);
  }
};

TEST_F(MenuRows, MacroItemsAndBoundControlsFollowTheRows) {
  struct Case {
    const char* what;
    RowEdit (*edit)(int, int);
    int a, b;
    std::vector<int> rows;             // Go's and Again's
    std::vector<std::string> cells;    // Amount's and Rate's
  } cases[] = {
      {"two rows inserted above all", insertRows, 3, 4, {12, 14}, {"A7", "A8"}},
      {"a row inserted at Amount's row", insertRows, 5, 5, {11, 13}, {"A6", "A7"}},
      {"a row inserted at Go's row", insertRows, 10, 10, {11, 13}, {"A5", "A6"}},
      {"a row inserted between Go and Again", insertRows, 11, 11, {10, 13}, {"A5", "A6"}},
      {"a row inserted below all", insertRows, 13, 13, {10, 12}, {"A5", "A6"}},
      {"two rows deleted above all", deleteRows, 2, 3, {8, 10}, {"A3", "A4"}},
      {"Amount's row deleted", deleteRows, 5, 5, {9, 11}, {"-", "A5"}},
      {"Go's row deleted", deleteRows, 10, 10, {kNoMacroRow, 11}, {"A5", "A6"}},
      {"a block with Go and Again deleted", deleteRows, 9, 14, {kNoMacroRow, kNoMacroRow}, {"A5", "A6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshStore();
    loadSource();
    ASSERT_EQ(macroRows(), (std::vector<int>{10, 12}));
    ASSERT_EQ(boundCells(), (std::vector<std::string>{"A5", "A6"}));
    ASSERT_EQ(c.edit(c.a, c.b), RowEdit::kDone);
    EXPECT_EQ(macroRows(), c.rows);
    EXPECT_EQ(boundCells(), c.cells);
    for (size_t i = 0; i < menuResource.loadedRecords; ++i) {
      if (menuResource.items[i].type == kItemMacro) {
        EXPECT_EQ(menuResource.items[i].value, 8);
      }
    }
  }
}

// An item added at run time (past the loaded records) follows as well.
TEST_F(MenuRows, ItemsAddedAtRunTimeFollowToo) {
  loadSource();
  MenuItem added{};
  added.type = kItemMacro;
  added.value = 13;
  added.charClass = 5;
  menuResource.items.push_back(added);
  ASSERT_EQ(insertRows(2, 3), RowEdit::kDone);
  EXPECT_EQ(menuResource.items.back().charClass, 7);
  ASSERT_EQ(deleteRows(7, 7), RowEdit::kDone);
  EXPECT_EQ(menuResource.items.back().charClass, kNoMacroRow);
}

TEST_F(MenuRows, TheKeyDrillDownAndHelpTablesFollowTheRows) {
  struct Case {
    const char* what;
    RowEdit (*edit)(int, int);
    int a, b;
    bool set;
    int firstRow, lastRow;
  } cases[] = {
      {"rows inserted above", insertRows, 2, 3, true, 7, 10},
      {"a row inserted inside", insertRows, 6, 6, true, 5, 9},
      {"a row inserted below", insertRows, 12, 12, true, 5, 8},
      {"a row deleted inside", deleteRows, 6, 6, true, 5, 7},
      {"every row deleted", deleteRows, 4, 9, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshStore();
    loadSource();
    const CellRange table{10, 5, 11, 8};
    ScreenCommandSettings& screen = screenCommandSettings;
    keyTables.keyTableSet = keyTables.drillTableSet = screen.helpTableSet = true;
    keyTables.keyTable = keyTables.drillTable = screen.helpTable = table;
    ASSERT_EQ(c.edit(c.a, c.b), RowEdit::kDone);
    for (auto [set, range] : {std::pair{keyTables.keyTableSet, keyTables.keyTable},
                              std::pair{keyTables.drillTableSet, keyTables.drillTable},
                              std::pair{screen.helpTableSet, screen.helpTable}}) {
      EXPECT_EQ(set, c.set);
      if (!c.set) continue;
      EXPECT_EQ(range.firstRow, c.firstRow);
      EXPECT_EQ(range.lastRow, c.lastRow);
      EXPECT_EQ(range.firstColumn, 10);
      EXPECT_EQ(range.lastColumn, 11);
    }
  }
}

// Unmoved items leave the section as the file has it; moved ones go into
// it, the message behind them still reads, and the reloaded application
// has the moved rows (and a deleted macro's item runs nothing there too).
TEST_F(MenuRows, TheSaveWritesTheMovedItems) {
  for (bool companion : {false, true}) {
    SCOPED_TRACE(companion ? "with a companion file" : "alone");
    freshStore();
    loadSource(companion);
    std::vector<uint8_t> built = menuSectionBytes();
    ASSERT_TRUE(saveApplication()) << lastShown();
    EXPECT_EQ(menuSectionBytes(), built);

    // Go to H1010, Again to H1012 and Amount to A1005: records that pack
    // less tightly and a longer pool, so that the message table moves.
    ASSERT_EQ(insertRows(3, 1002), RowEdit::kDone);
    ASSERT_TRUE(saveApplication()) << lastShown();
    std::vector<uint8_t> moved = menuSectionBytes();
    EXPECT_NE(moved.size(), built.size());
    EXPECT_EQ(onFileMessage(), "Any key goes on");
    // A second save with nothing moved since copies what the first wrote.
    ASSERT_TRUE(saveApplication()) << lastShown();
    EXPECT_EQ(menuSectionBytes(), moved);

    std::string app = run.appPath;
    freshStore();
    ASSERT_EQ(openAndLoad(app), AppResult::kOk) << lastShown();
    EXPECT_EQ(macroRows(), (std::vector<int>{1010, 1012}));
    EXPECT_EQ(boundCells(), (std::vector<std::string>{"A1005", "A1006"}));

    ASSERT_EQ(deleteRows(1012, 1012), RowEdit::kDone);   // Again's row
    ASSERT_EQ(deleteRows(1005, 1005), RowEdit::kDone);   // Amount's
    ASSERT_TRUE(saveApplication()) << lastShown();
    freshStore();
    ASSERT_EQ(openAndLoad(app), AppResult::kOk) << lastShown();
    EXPECT_EQ(macroRows(), (std::vector<int>{1009, kNoMacroRow}));
    EXPECT_EQ(boundCells(), (std::vector<std::string>{"-", "A1005"}));
    EXPECT_EQ(onFileMessage(), "Any key goes on");
    std::vector<uint8_t> reloaded = menuSectionBytes();
    ASSERT_TRUE(saveApplication()) << lastShown();
    EXPECT_EQ(menuSectionBytes(), reloaded);
  }
}

}  // namespace
