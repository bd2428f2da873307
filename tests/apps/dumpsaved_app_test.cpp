// The dump of an application the engine saved: the example saved after a
// few keys, dumped with talyxc, the dump compiled again into a directory
// of its own and both run headless: the cells and the screen are the same.
// What the source cannot write after a save (a menu item whose macro rows
// were deleted) is refused, saying so.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "apps/engine_files.h"

namespace {

using enginetest::EngineResult;
using enginetest::Expect;
using enginetest::quote;
using enginetest::readAll;

class DumpSaved : public enginetest::TempDirTest {
 protected:
  // `example` copied into saved/, the keys typed (ending in its save),
  // then the dump of its application file; `dumped` gets what talyxc said
  // on failure.
  bool saveAndDump(const std::string& example, const std::string& keys, std::string* dumped) {
    saved_ = dir_ + "/saved";
    std::filesystem::create_directories(saved_);
    enginetest::copyExample(saved_, example);
    EngineResult save = enginetest::runHeadless(saved_, keys, "", example);
    EXPECT_EQ(save.exitCode, 0) << save.err;
    std::string cmd = "cd " + quote(saved_) + " && '" TALYXC_BINARY "' --dump " + example +
                      ".OVR >../dump.toml 2>../dump.err";
    int status = std::system(cmd.c_str());
    *dumped = readAll(dir_ + "/dump.err");
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  // The dump compiled into again/ as the example's application.
  ::testing::AssertionResult recompile(const std::string& example) {
    again_ = dir_ + "/again";
    std::filesystem::create_directories(again_);
    std::string cmd = "cd " + quote(again_) + " && '" TALYXC_BINARY "' ../dump.toml -o " + example +
                      ".OVR >talyxc.txt 2>&1";
    int status = std::system(cmd.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << readAll(again_ + "/talyxc.txt") << readAll(dir_ + "/dump.toml");
  }
  std::string saved_, again_;
};

struct SavedCase {
  const char* what;
  const char* example;
  const char* keys;                // typed before and including the save
  std::vector<Expect> cells;       // of the saved application's next run
  const char* then = "{GOTO}B11~123~";   // typed into both afterwards
  std::vector<Expect> thenCells = {};      // of the recompiled application after those keys
};

TEST_F(DumpSaved, TheDumpOfASavedApplicationRunsTheSame) {
  const SavedCase cases[] = {
      {"a plain save", "BUDGET", "/V~R", {{"B22", "long\t2801"}}},
      {"the budget after entries in the sheet and in the January dialog", "BUDGET",
       "500~/JR{BS 4}900~{HOME}~{ESC}/V~R",
       {{"B5", "long\t500"}, {"B10", "long\t900"}, {"B22", "long\t2601"}}},
      {"the budget after a row insertion and an entry in the new row", "BUDGET", "/AOIA12~{GOTO}B12~77~/V~R",
       {{"A13", "plain-label\t'Groceries"}, {"B12", "long\t77"}, {"A23", "plain-label\t'Total spending"},
        {"B23", "long\t2878"}}},
      {"the budget after a row deletion: the summary's copy of the row reads ERR", "BUDGET", "/AODA12~/V~R",
       {{"A12", "plain-label\t'Transport"}, {"A29", "err\t"}, {"B21", "long\t2376"}}},
      {"the budget after Rank sorted the summary over its formulas", "BUDGET", "/AR/V~R",
       {{"A29", "label\t'Groceries"}}},
      {"the budget after a row deletion and Rank, ERR sorted over a formula", "BUDGET", "/AODA12~/AR/V~R",
       {{"A27", "err\t"}}},
      {"the budget after a row insertion above the January dialog's cells, which follow", "BUDGET",
       "/AOIA6~/V~R", {{"A7", "plain-label\t'Interest"}, {"B23", "long\t2801"}},
       "/JR{BS 4}900~{HOME}~{ESC}", {{"B11", "long\t900"}, {"B23", "long\t2601"}}},
      {"the budget after deleting Rent, whose January control then edits its variable only", "BUDGET",
       "/AODA10~/V~R", {{"A10", "plain-label\t'Utilities"}}, "/JR{BS 4}900~{HOME}~{ESC}",
       {{"A10", "plain-label\t'Utilities"}}},
      {"the loan after an entry, a format and a column width", "LOAN", "20000~/LFC2~B4~/LW40~/S~R",
       {{"B4", "long\t20000"}}},
  };
  for (const SavedCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_ + "/saved");
    std::filesystem::remove_all(dir_ + "/again");
    std::string said;
    ASSERT_TRUE(saveAndDump(c.example, c.keys, &said)) << said;
    ASSERT_TRUE(recompile(c.example));
    EngineResult before = enginetest::runHeadless(saved_, "", "", c.example);
    EngineResult after = enginetest::runHeadless(again_, "", "", c.example);
    ASSERT_EQ(before.exitCode, 0) << before.err;
    ASSERT_EQ(after.exitCode, 0) << after.err;
    enginetest::expectCells(before.cells, c.cells);
    EXPECT_EQ(after.cells, before.cells);
    EXPECT_EQ(after.screen, before.screen);
    // The recompiled application takes the same typing the same way.
    EngineResult typedBefore = enginetest::runHeadless(saved_, c.then, "", c.example);
    EngineResult typedAfter = enginetest::runHeadless(again_, c.then, "", c.example);
    EXPECT_EQ(typedAfter.cells, typedBefore.cells);
    enginetest::expectCells(typedAfter.cells, c.thenCells);
  }
}

TEST_F(DumpSaved, WhatTheSourceCannotWriteIsRefusedByName) {
  const struct {
    const char* what;
    const char* keys;
    const char* said;
  } cases[] = {
      {"the rows of the What-if macro deleted: its menu item runs nothing", "/AODA56..A57~/V~R",
       "the menu item \"&What-if\" runs nothing (its macro's rows were deleted)"},
      {"all the spending rows deleted: the totals' ranges are gone", "/AODA10..A21~/V~R",
       "B10: a reference to rows that are gone, which formula text cannot write"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir_ + "/saved");
    std::string said;
    EXPECT_FALSE(saveAndDump("BUDGET", c.keys, &said));
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
}

}  // namespace
