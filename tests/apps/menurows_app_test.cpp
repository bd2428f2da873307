// Menu items that run a macro, in the engine program, after rows were
// inserted or deleted: the budget's Data, What-if runs its macro wherever
// the macro's row went, runs nothing once that row is deleted, and still
// finds it in a saved and reloaded budget; an item that {APPMENU} added
// follows an insertion too, and the January dialog writes where its cells
// went.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "apps/engine_files.h"
#include "compiler/builder.h"
#include "compiler/talyxc_fixture.h"

namespace {

using enginetest::EngineResult;

// The budget's what-if macro \W lies in R56, \K (Data, Rank) in R58, and
// the data table it fills in D28..F33; rows 1 to 4 are fixed.
class MenuMacroRows : public enginetest::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* file : {"BUDGET.OVR", "BUDGET.BGT", "BUDGET.HLP"})
      std::filesystem::copy_file(std::string(TALYX_EXAMPLES_DIR) + "/" + file, dir_ + "/" + file);
  }
  EngineResult run(const std::string& keys, const std::string& app = "BUDGET") {
    EngineResult r = enginetest::runHeadless(dir_, keys, "", app);
    EXPECT_EQ(r.exitCode, 0) << keys << ": " << r.err;
    return r;
  }
  static std::vector<std::string> whatIfColumn(const EngineResult& r) {
    std::vector<std::string> out;
    for (const char* address : {"E29", "E30", "E31", "E32", "E33"}) out.push_back(enginetest::dumpedCell(r.cells, address));
    return out;
  }
};

const std::vector<std::string> kFilled = {"long\t8637", "long\t8437", "long\t8237", "long\t8037", "long\t7837"};
const std::vector<std::string> kNotRun(5, "long\t0");

TEST_F(MenuMacroRows, WhatIfRunsItsMacroWhereverItsRowWent) {
  const struct {
    const char* what;
    const char* edit;
  } cases[] = {
      {"no rows moved", ""},
      {"two rows inserted above the macro", "/AOIA45..A46~"},
      {"a row inserted at the macro's row", "/AOIA56~"},
      {"a row inserted below it", "/AOIA57~"},
      {"two rows deleted above it", "/AODA45..A46~"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(whatIfColumn(run(std::string(c.edit) + "/AW")), kFilled);
  }
}

// With its row deleted the item runs nothing: not \K, which moved up into
// R56, nor anything else.
TEST_F(MenuMacroRows, AnItemWhoseMacroRowWasDeletedRunsNothing) {
  EngineResult deleted = run("/AODA56..A57~");
  EngineResult chosen = run("/AODA56..A57~/AW");
  EXPECT_EQ(whatIfColumn(chosen), kNotRun);
  EXPECT_TRUE(chosen.cells == deleted.cells) << "the item ran a macro";
  // The other items still run theirs: Rank from its new row.
  EngineResult ranked = run("/AODA56..A57~/AR");
  EXPECT_EQ(enginetest::dumpedCell(ranked.cells, "A29"), "label\t'Groceries");
}

// Save (Replace) writes the application with the moved macro; the next run
// finds it there.
TEST_F(MenuMacroRows, ASavedBudgetRunsTheMovedMacro) {
  run("/AOIA45..A46~/V~R");
  EngineResult next = run("/AW");
  EXPECT_EQ(enginetest::dumpedCell(next.cells, "R58"), "plain-label\t'{CHARCODE 3004}WHATIF~SAVINGS~{TABLE}{GOTO}WHATIFTOP~");
  EXPECT_EQ(whatIfColumn(next), kFilled);
}

// The January dialog's controls are bound to B5, B6, B7 and B10 by their
// addresses: after an insertion OK writes where those cells went, and a
// control whose cell was deleted writes nowhere.
TEST_F(MenuMacroRows, TheJanuaryDialogWritesWhereItsCellsWent) {
  const struct {
    const char* what;
    const char* keys;
    std::vector<std::pair<const char*, const char*>> cells;
  } cases[] = {
      {"as built", "/JR{BS 4}900~{HOME}~{ESC}", {{"B10", "long\t900"}, {"B22", "long\t2601"}}},
      {"a row inserted before Salary", "/AOIA5~/JR{BS 4}900~S{BS 4}3300~{HOME}~{ESC}",
       {{"B5", "empty\t"}, {"B6", "long\t3300"}, {"B10", "plain-label\t\\-"}, {"B11", "long\t900"},
        {"B23", "long\t2601"}}},
      {"Other income's row deleted", "/AODA7~/JO{BS}5~{HOME}~{ESC}",
       {{"B7", "long\t3215"}, {"B9", "long\t1100"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineResult r = run(c.keys);
    for (const auto& [address, dumped] : c.cells) EXPECT_EQ(enginetest::dumpedCell(r.cells, address), dumped) << address;
  }
}

// A small application whose start-up macro adds Other, Extra (the macro
// in M3) with {APPMENU}; Rows, Insert and Delete edit the rows.
const char* const kAppMenuSource = R"toml(
[application]
name = "APP"

[worksheet]
used_area = "M10"

[[styles]]
name = "default"

[[macros]]
name = "\\0"
at = "H1"
lines = ["{APPMENU J3..M3}"]

[[rows]]
at = "J3"
cells = ["O", "Extra", "An extra item", "{LET A1,8}"]

[[macros]]
name = "\\G"
at = "H6"
lines = ["{LET A2,7}"]

[[menu]]
name = "&Other"
help = "More"
[[menu.items]]
name = "&Go"
help = "Seven into A2"
macro = "\\G"

[[menu]]
name = "&Rows"
help = "Insert or delete rows"
[[menu.items]]
name = "&Insert"
help = "Insert"
command = 3088
[[menu.items]]
name = "&Delete"
help = "Delete"
command = 3089
)toml";

TEST_F(MenuMacroRows, AnItemAddedAtRunTimeFollowsAnInsertion) {
  talyxctest::Compiled c = talyxctest::compileText(kAppMenuSource);
  ASSERT_TRUE(c.ok) << talyxctest::problems(c.errors);
  std::string error;
  ASSERT_TRUE(writeApplicationFile(c.description, dir_ + "/APP.OVR", &error)) << error;
  const struct {
    const char* what;
    const char* keys;
    const char* a1;
    const char* a2;
  } cases[] = {
      {"as added", "/OE", "long\t8", "(none)"},
      {"after two rows inserted above it", "/RIA2..A3~/OE", "long\t8", "(none)"},
      {"the loaded item beside it", "/RIA2..A3~/OG", "(none)", "long\t7"},
      {"after its row was deleted", "/RDA3~/OE", "(none)", "(none)"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    EngineResult r = run(k.keys, "APP");
    EXPECT_EQ(enginetest::dumpedCell(r.cells, "A1"), k.a1);
    EXPECT_EQ(enginetest::dumpedCell(r.cells, "A2"), k.a2);
  }
}

}  // namespace
