// The budget example's Rows menu, run by the engine program with typed
// keys: a new category row is typed into and counted in the totals, a
// deleted one leaves them, the heading rows stay, Esc changes nothing,
// and a saved budget comes back with its rows and formulas as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/engine_files.h"

namespace {

using enginetest::EngineResult;
using enginetest::Expect;

class RowsMenu : public enginetest::BudgetTest {};

// The budget's January: spending 2801 in rows 10..21, its total in row 22.
TEST_F(RowsMenu, CategoryRowsComeAndGoWithTheirTotals) {
  const struct {
    const char* what;
    const char* keys;
    std::vector<Expect> cells;
    const char* message;   // "" none
    bool unchanged;        // the cells are those of a run without keys
  } cases[] = {
      {"two rows before Groceries, one of them typed into", "/AOIA12..A13~{GOTO}B12~500~",
       {{"A14", "plain-label\t'Groceries"}, {"B12", "long\t500"}, {"B13", "empty\t"}, {"A24", "plain-label\t'Total spending"},
        {"B24", "long\t3301"}, {"B26", "long\t-86"}},
       "", false},
      {"Groceries deleted", "/AODA12~",
       {{"A12", "plain-label\t'Transport"}, {"A21", "plain-label\t'Total spending"}, {"B21", "long\t2376"},
        {"B23", "long\t839"}},
       "", false},
      {"the heading rows stay", "/AOIA4~~",
       {{"A4", "plain-label\t\\-"}, {"A12", "plain-label\t'Groceries"}, {"B22", "long\t2801"}},
       "talyx: Cannot change rows above or at fixed row 4", true},
      {"Esc at the prompt", "/AOI{ESC}{ESC}{ESC}{ESC}",
       {{"A12", "plain-label\t'Groceries"}, {"B22", "long\t2801"}},
       "", true},
  };
  EngineResult untouched = talyx("");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineResult r = talyx(c.keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    enginetest::expectCells(r.cells, c.cells);
    if (*c.message != '\0') {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    if (c.unchanged) {
      EXPECT_EQ(r.cells, untouched.cells);
    }
  }
}

// Save (Replace) writes the figures and the application; the next run
// has the new rows, and its totals still add them up.
TEST_F(RowsMenu, ASavedBudgetKeepsItsRows) {
  EngineResult saved = talyx("/AOIA12..A13~{GOTO}B12~500~/AODA14~/V~R");
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  EngineResult next = talyx("{GOTO}B12~100~");
  EXPECT_EQ(next.exitCode, 0) << next.err;
  enginetest::expectCells(next.cells, {{"A12", "(none)"},
                                       {"A14", "plain-label\t'Transport"},
                                       {"B12", "long\t100"},
                                       {"A23", "plain-label\t'Total spending"},
                                       {"B23", "long\t2476"},
                                       {"B25", "long\t739"}});
}

}  // namespace
