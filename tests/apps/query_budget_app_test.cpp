// The budget example's Find menu as its users meet it: Over walks the
// categories (totals left out) whose year comes to more than the amount in
// K28, List copies them beside the criteria, and F7 lists again after the
// amount changed.
#include <gtest/gtest.h>

#include <string>

#include "apps/engine_files.h"

namespace {

using enginetest::dumpedCell;
using enginetest::pointerCell;

class BudgetQuery : public enginetest::BudgetTest {};

TEST_F(BudgetQuery, OverWalksTheCategoriesAboveTheAmount) {
  struct Case {
    const char* keys;
    const char* pointer;
    const char* why;
  } cases[] = {
      {"/AFO{DOWN}{QUERY}", "A5", "the salary is the first"},
      {"/AFO{DOWN}{DOWN}{QUERY}", "A10", "then the rent: the total income is no category"},
      {"/AFO{DOWN}{DOWN}{DOWN}{QUERY}", "A12", "then the groceries"},
      {"/AFO{END}{QUERY}", "A20", "the savings are the last: the total spending is no category"},
      {"/AFO{END}{UP}{QUERY}", "A13", "the transport before them"},
      {"/AFO{DOWN}{DOWN}{ESC}", "B5", "Esc goes back to where the pointer was"},
  };
  for (const Case& c : cases) {
    auto r = talyx(c.keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(pointerCell(r.screen), c.pointer) << c.why << "\n" << r.screen;
  }
}

TEST_F(BudgetQuery, ListCopiesThemAndF7ListsAgain) {
  auto r = talyx("/AFL");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const char* names[] = {"Salary", "Rent", "Groceries", "Transport", "Savings"};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(dumpedCell(r.cells, "L" + std::to_string(28 + i)), std::string("plain-label\t'") + names[i]) << r.cells;
  EXPECT_EQ(dumpedCell(r.cells, "M28"), "long\t41600");
  EXPECT_EQ(dumpedCell(r.cells, "M32"), "long\t4910");
  EXPECT_EQ(dumpedCell(r.cells, "L33"), "(none)");

  // A higher amount, then F7: the list is made again, the rest erased.
  r = talyx("/AFL/AFA10000~{QUERY}");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dumpedCell(r.cells, "L28"), "plain-label\t'Salary");
  EXPECT_EQ(dumpedCell(r.cells, "L29"), "plain-label\t'Rent");
  EXPECT_EQ(dumpedCell(r.cells, "M29"), "long\t13310");
  EXPECT_EQ(dumpedCell(r.cells, "L30"), "empty\t");
  EXPECT_EQ(dumpedCell(r.cells, "M32"), "empty\t");
}

}  // namespace
