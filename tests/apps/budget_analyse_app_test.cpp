// The budget example's Analyse menu as its users meet it: What-if fills
// the data table of the year's left over for other savings in January and
// gives January its own savings back; Rank sorts the spending categories
// by the year's amount, and again after a change; Export writes the
// budget to a DIF file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/engine_files.h"

namespace {

using enginetest::Expect;

struct Case {
  const char* keys;
  std::vector<Expect> expected;
  const char* why;
};

class BudgetAnalyse : public enginetest::BudgetTest {
 protected:
  // Runs the keys and compares the cells.
  void check(const Case& c) {
    auto r = talyx(c.keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    SCOPED_TRACE(c.why);
    enginetest::expectCells(r.cells, c.expected);
  }
};


TEST_F(BudgetAnalyse, WhatIfFillsTheTableAndF8FollowsAChange) {
  const Case cases[] = {
      {"/AW",
       {{"E29", "long\t8637"}, {"E31", "long\t8237"}, {"E33", "long\t7837"}, {"F29", "long\t397"},
        {"F33", "long\t14"}, {"B20", "long\t400"}, {"N24", "long\t8237"}, {"B47", "long\t397"}},
       "savings of 0 to 800 in January; B20 and the totals as before"},
      {"/AW{GOTO}B10~1000~{TABLE}",
       {{"E29", "long\t8737"}, {"E33", "long\t7937"}, {"F33", "long\t114"}, {"B10", "long\t1000"},
        {"B20", "long\t400"}},
       "a lower rent in January, and F8"},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(BudgetAnalyse, RankSortsTheCategoriesByTheYearsAmount) {
  const Case cases[] = {
      {"",
       {{"A28", "label\t'Rent"}, {"A29", "label\t'Utilities"}, {"B29", "long\t1795"}, {"A39", "label\t'Other spending"}},
       "before Rank: the categories in their order"},
      {"/AR",
       {{"A28", "label\t'Rent"}, {"B28", "long\t13310"}, {"A29", "label\t'Groceries"}, {"B29", "long\t5160"},
        {"A37", "label\t'Phone and internet"}, {"A39", "label\t'Gifts"}, {"B39", "long\t506"},
        {"A11", "plain-label\t'Utilities"}, {"N11", "long\t1795"}},
       "largest first; the budget's own rows stay"},
      {"/AR{GOTO}B11~9999~/AR",
       {{"A28", "label\t'Rent"}, {"A29", "label\t'Utilities"}, {"B29", "long\t11639"}, {"A30", "label\t'Groceries"}},
       "after a change, Rank again takes the new amounts"},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(BudgetAnalyse, ExportWritesTheBudgetAsDif) {
  auto r = talyx("/AEBUDGET~A3..O22~C~");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::string dif = enginetest::readAll(dir_ + "/BUDGET.DIF");
  // Rows as tuples: 15 columns, 20 rows.
  EXPECT_EQ(dif.rfind("TABLE\n0,1\n\"\"\nVECTORS\n0,15\n\"\"\nTUPLES\n0,20\n\"\"\nDATA\n", 0), 0u) << dif;
  EXPECT_NE(dif.find("BOT\n1,0\n\"Category\"\n1,0\n\"Jan\"\n"), std::string::npos) << dif;
  EXPECT_NE(dif.find("BOT\n1,0\n\"Rent\"\n0,1100\nV\n0,1110\nV\n"), std::string::npos) << dif;
  EXPECT_NE(dif.find("0,33609\nV\n"), std::string::npos) << "the year's spending";
  EXPECT_EQ(dif.substr(dif.size() - 4), "EOD\n");
}

}  // namespace
