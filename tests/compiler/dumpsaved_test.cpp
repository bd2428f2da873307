// The dump of what only the engine's save writes: the formula code records
// in the program's form and the file links' scratch entry are left out
// (the compile and the engine make them again); the file-link table and
// records of the band that moves with the rows are refused by name; the
// defaults recorded in the engine's settings words come back; and the
// cell field "typed_over" that gives a typed-over formula its value.
#include <string>
#include <vector>

#include "compiler/menutree.h"

#include "talyxc_fixture.h"

namespace {

using talyxctest::compileText;
using talyxctest::problems;

class DumpSavedRecords : public talyxctest::FileTest {};

TEST_F(DumpSavedRecords, EngineRecordsAreLeftOutOrRefusedByName) {
  const struct {
    const char* what;
    CellSpec record;
    const char* refusal;   // "": the dump compiles
  } cases[] = {
      {"a code record as the engine saves it", CellSpec{int16_t(formulaCodeColumn(2)), 1, kKindLong, {}, 0}, ""},
      {"the file links' scratch entry", CellSpec{kFileLinkColumn, 99, kKindPlainLabel, "link", 0}, ""},
      {"an entry of the file-link table", CellSpec{kFileLinkColumn, 100, kKindPlainLabel, "link", 0},
       "store column 536 (the file-link table)"},
      {"a record of the band that moves with the rows", CellSpec{kMovingBandFirst, 3, kKindLong, {}, 0},
       "store column 263 (the band that moves with the rows)"},
      {"a code record without a formula", CellSpec{int16_t(formulaCodeColumn(3)), 1, kKindLong, {}, 0},
       "store column 539 (formula code records that match no formula of the list)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    talyxctest::Compiled compiled = compileText("[cells]\nA1 = 5\nB1 = \"+A1*2\"\n");
    ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
    compiled.description.cells.push_back(c.record);
    std::string app = dir_ + "/APP.OVR", error, text;
    ASSERT_TRUE(writeCompiledApplication(compiled.description, app, &error)) << error;
    bool dumped = dumpApplicationFile(app, &text, &error);
    if (*c.refusal != '\0') {
      EXPECT_FALSE(dumped);
      EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
      continue;
    }
    ASSERT_TRUE(dumped) << error;
    talyxctest::Compiled back = compileText(text);
    ASSERT_TRUE(back.ok) << problems(back.errors) << text;
    EXPECT_EQ(talyxctest::formulaOrder(back.description), "B1");
    EXPECT_TRUE(back.description.formulaCodeRecords) << text;
  }
}

// The defaults that the engine records in its own words of the settings
// (the width, the punctuation, the directory) grow the block; the dump
// gives them back with the block's length.
TEST_F(DumpSavedRecords, TheEnginesRecordedDefaultsComeBack) {
  talyxctest::Compiled compiled = compileText("[cells]\nA1 = 5\nB1 = \"+A1*2\"\n");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  ApplicationSettings& s = compiled.description.settings;
  setSettingsWord(s, kSetDefaultColumnWidth, 12);
  setSettingsWord(s, kSetDefaultPunctuation, 4);
  setDefaultDirectorySetting(s, "/home/user/budgets");
  std::string app = dir_ + "/APP.OVR", error, text;
  ASSERT_TRUE(writeCompiledApplication(compiled.description, app, &error)) << error;
  ASSERT_TRUE(dumpApplicationFile(app, &text, &error)) << error;
  talyxctest::Compiled back = compileText(text);
  ASSERT_TRUE(back.ok) << problems(back.errors) << text;
  EXPECT_EQ(settingsFileImage(back.description.settings), settingsFileImage(s)) << text;
}

// A save that moved a cell an item names writes its new address at the
// pool's end and leaves the old one: the saved records read as the same
// tree, while records of another shape are still refused.
TEST(TalyxcSavedMenus, TextsMovedInThePoolReadAsTheSameTree) {
  talyxctest::Compiled compiled = compileText(
      "[[menu]]\nname = \"&Save\"\nhelp = \"Keep the figures\"\ncommand = \"save-data\"\n"
      "[[menu]]\nname = \"&Quit\"\ncommand = \"quit\"\n");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  std::vector<MenuRecordFields> records = compiled.description.menuRecords;
  std::vector<uint8_t> pool = compiled.description.textPool;
  ASSERT_GE(records.size(), 4u);
  const std::string help = "Keep the figures";
  records[2].text2 = int16_t(pool.size());
  pool.insert(pool.end(), help.begin(), help.end());
  pool.push_back(0);
  std::vector<MenuTreeItem> tree;
  std::vector<NamedMenu> named;
  std::string why;
  EXPECT_FALSE(menuTreeFromRecords(records, pool, &tree, &named, &why));
  why.clear();
  ASSERT_TRUE(menuTreeFromSavedRecords(records, pool, &tree, &named, &why)) << why;
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0].help, help);
  EXPECT_EQ(tree[1].name, "&Quit");

  records[3].type = 9;
  EXPECT_FALSE(menuTreeFromSavedRecords(records, pool, &tree, &named, &why));
  EXPECT_NE(why.find("type 9"), std::string::npos) << why;
}

// "typed_over" gives a typed-over formula the value the data file holds
// for it; it belongs to formula cells and is a number or a text.
TEST(TalyxcTypedOver, AFormulaTypedOverKeepsItsValueInTheDataFile) {
  const struct {
    const char* cell;
    const char* error;   // "": compiles
    EntryKind kind;
  } cases[] = {
      {"{ formula = \"+A1\", typed_over = 7 }", "", EntryKind::kReal},
      {"{ formula = \"+A1\", kind = \"integer\", typed_over = 7 }", "", EntryKind::kLong},
      {"{ formula = \"+A1\", kind = \"label\", typed_over = \"Rent\" }", "", EntryKind::kText},
      {"{ formula = \"+A1\", detached = true, state = \"err\" }", "", EntryKind::kErr},
      {"{ formula = \"+A1\", detached = true }", "", EntryKind::kEmpty},
      {"{ value = 5, typed_over = 7 }", "\"typed_over\" belongs to formula cells", EntryKind::kEmpty},
      {"{ formula = \"+A1\", typed_over = true }", "a cell holds a number", EntryKind::kEmpty},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    talyxctest::Compiled compiled = compileText(std::string("[cells]\nA1 = 5\nB1 = ") + c.cell + "\n");
    if (*c.error != '\0') {
      EXPECT_FALSE(compiled.ok);
      EXPECT_NE(problems(compiled.errors).find(c.error), std::string::npos) << problems(compiled.errors);
      continue;
    }
    ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
    const DataCell* typed = nullptr;
    for (const DataCell& d : compiled.description.initialValues)
      if (d.column == 2 && d.row == 1) typed = &d;
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(typed->formulaDetached);
    EXPECT_EQ(typed->value.kind, c.kind);
    EXPECT_TRUE(talyxctest::cellAt(compiled.description, "B1")->header & kFormulaDetached);
  }
}

}  // namespace
