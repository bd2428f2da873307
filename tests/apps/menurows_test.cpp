// The menus' worksheet rows in a loaded application: macro items and the
// key and drill-down tables follow inserted and deleted rows; the
// engine's save writes the moved items into the menu section, alone and
// with a companion file, keeps the message table behind them readable,
// and copies the section byte for byte when no item moved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compiler/app_fixture.h"
#include "compiler/talyxc_fixture.h"
#include "data/rows.h"
#include "menus/keytables.h"
#include "menus/menurows.h"

namespace {

// Go runs \G in H10, Other opens Again, which runs \A in H12; message 39
// is kept on file, behind the menu records.
const char* const kSource = R"toml(
[application]
name = "APP"

[worksheet]
used_area = "H20"

[[styles]]
name = "default"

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
    load(c.description);
  }
  // The rows of the loaded macro items, in record order (Go, then Again).
  static std::vector<int> macroRows() {
    std::vector<int> rows;
    for (size_t i = 0; i < menuResource.loadedRecords; ++i)
      if (menuResource.items[i].type == kItemMacro) rows.push_back(menuResource.items[i].charClass);
    return rows;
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

TEST_F(MenuRows, MacroItemsFollowTheRows) {
  struct Case {
    const char* what;
    RowEdit (*edit)(int, int);
    int a, b;
    std::vector<int> rows;   // Go's and Again's
  } cases[] = {
      {"two rows inserted above both", insertRows, 3, 4, {12, 14}},
      {"a row inserted at Go's row", insertRows, 10, 10, {11, 13}},
      {"a row inserted between them", insertRows, 11, 11, {10, 13}},
      {"a row inserted below both", insertRows, 13, 13, {10, 12}},
      {"two rows deleted above both", deleteRows, 2, 3, {8, 10}},
      {"Go's row deleted", deleteRows, 10, 10, {kNoMacroRow, 11}},
      {"a block with both deleted", deleteRows, 9, 14, {kNoMacroRow, kNoMacroRow}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshStore();
    loadSource();
    ASSERT_EQ(macroRows(), (std::vector<int>{10, 12}));
    ASSERT_EQ(c.edit(c.a, c.b), RowEdit::kDone);
    EXPECT_EQ(macroRows(), c.rows);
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

TEST_F(MenuRows, TheKeyAndDrillDownTablesFollowTheRows) {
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
    keyTables.keyTableSet = keyTables.drillTableSet = true;
    keyTables.keyTable = keyTables.drillTable = table;
    ASSERT_EQ(c.edit(c.a, c.b), RowEdit::kDone);
    for (auto [set, range] : {std::pair{keyTables.keyTableSet, keyTables.keyTable},
                              std::pair{keyTables.drillTableSet, keyTables.drillTable}}) {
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

    // Go to H1010 and Again to H1012: records that pack less tightly, so
    // that the message table behind them moves.
    ASSERT_EQ(insertRows(3, 1002), RowEdit::kDone);
    ASSERT_TRUE(saveApplication()) << lastShown();
    std::vector<uint8_t> moved = menuSectionBytes();
    EXPECT_NE(moved.size(), built.size());
    EXPECT_EQ(std::vector<uint8_t>(moved.begin(), moved.begin() + kMenuSectionHeaderBytes),
              std::vector<uint8_t>(built.begin(), built.begin() + kMenuSectionHeaderBytes));
    EXPECT_EQ(onFileMessage(), "Any key goes on");
    // A second save with nothing moved since copies what the first wrote.
    ASSERT_TRUE(saveApplication()) << lastShown();
    EXPECT_EQ(menuSectionBytes(), moved);

    ASSERT_EQ(deleteRows(1012, 1012), RowEdit::kDone);   // Again's row
    ASSERT_TRUE(saveApplication()) << lastShown();
    std::string app = run.appPath;
    freshStore();
    ASSERT_EQ(openAndLoad(app), AppResult::kOk) << lastShown();
    EXPECT_EQ(macroRows(), (std::vector<int>{1010, kNoMacroRow}));
    EXPECT_EQ(onFileMessage(), "Any key goes on");
    EXPECT_FALSE(menuRecordsMoved(menuResource));
  }
}

}  // namespace
