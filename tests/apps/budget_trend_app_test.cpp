// The budget example's trend of spending: Trend in the menu regresses
// each month's total spending on the month's number and writes the block
// beside the summary. The expected line is worked out here from the
// month totals the engine shows, by the closed form of a straight-line
// fit, and so follows a new entry too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "apps/engine_files.h"

namespace {

using enginetest::dumpedCell;

class BudgetTrend : public enginetest::BudgetTest {};

double number(const std::string& cells, const std::string& address) {
  std::string dumped = dumpedCell(cells, address);
  size_t tab = dumped.find('\t');
  EXPECT_TRUE(dumped.rfind("real\t", 0) == 0 || dumped.rfind("long\t", 0) == 0) << address << ": " << dumped;
  return tab == std::string::npos ? 0 : std::strtod(dumped.c_str() + tab + 1, nullptr);
}

TEST_F(BudgetTrend, TrendFitsAStraightLineToTheMonthsSpending) {
  // As shipped, and after 900 more of December's other spending.
  for (const char* before : {"", "/E12{DOWN}900~~"}) {
    SCOPED_TRACE(before);
    enginetest::EngineResult r = talyx(std::string(before) + "/AN");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    for (int month = 1; month <= 12; ++month) {
      double y = number(r.cells, "K" + std::to_string(39 + month));
      sx += month;
      sy += y;
      sxx += month * month;
      sxy += month * y;
      syy += y * y;
    }
    double slope = (12 * sxy - sx * sy) / (12 * sxx - sx * sx);
    double constant = (sy - slope * sx) / 12;
    double r2 = slope * (sxy - sx * sy / 12) / (syy - sy * sy / 12);
    EXPECT_NEAR(number(r.cells, "F47"), slope, 1e-9 * (1 + std::abs(slope))) << r.cells;
    EXPECT_NEAR(number(r.cells, "G41"), constant, 1e-9 * constant);
    EXPECT_NEAR(number(r.cells, "G43"), r2, 1e-9);
    EXPECT_EQ(dumpedCell(r.cells, "G44"), "long\t12");
    EXPECT_EQ(dumpedCell(r.cells, "E40"), "label\t'Regression Output:");
    // The macro ends on the summary.
    EXPECT_EQ(enginetest::pointerCell(r.screen), "A40") << r.screen;
  }
}

}  // namespace
