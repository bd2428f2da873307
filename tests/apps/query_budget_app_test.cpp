// The budget example's Find menu as its users meet it: Over walks the
// categories whose year comes to more than the amount in K28, List copies
// them beside the criteria, and F7 lists again after the amount changed.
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
      {"/AFO{DOWN}{DOWN}{DOWN}{QUERY}", "A10", "then the total income, then the rent"},
      {"/AFO{END}{UP}{QUERY}", "A20", "the savings come before the total spending"},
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
  const char* names[] = {"Salary", "Total income", "Rent", "Groceries", "Transport", "Savings", "Total spending"};
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(dumpedCell(r.cells, "L" + std::to_string(28 + i)), std::string("plain-label\t'") + names[i]) << r.cells;
  EXPECT_EQ(dumpedCell(r.cells, "M28"), "long\t41600");
  EXPECT_EQ(dumpedCell(r.cells, "M34"), "long\t33609");
  EXPECT_EQ(dumpedCell(r.cells, "L35"), "(none)");

  // A higher amount, then F7: the list is made again, the rest erased.
  r = talyx("/AFL/AFA10000~{QUERY}");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(dumpedCell(r.cells, "L30"), "plain-label\t'Rent");
  EXPECT_EQ(dumpedCell(r.cells, "L31"), "plain-label\t'Total spending");
  EXPECT_EQ(dumpedCell(r.cells, "M31"), "long\t33609");
  EXPECT_EQ(dumpedCell(r.cells, "L32"), "empty\t");
  EXPECT_EQ(dumpedCell(r.cells, "M34"), "empty\t");
}

}  // namespace
