// The budget example as its users meet it: F1 shows the help of the part
// of the budget the pointer is in, or of the menu item; Entry in the menu
// opens the form of a new entry and adds its amount to the month typed;
// Detail (Alt-D, or Enter on a total) drills from a total to the figures it adds up, and
// from the summary to the totals, one level at a time.
#include <gtest/gtest.h>

#include <string>

#include "apps/engine_files.h"

namespace {

using enginetest::dumpedCell;
using enginetest::pointerCell;

class Budget : public enginetest::BudgetTest {};

TEST_F(Budget, F1ShowsTheHelpOfWhereThePointerIs) {
  expectHelpHeadings({
      {"{F1}", "INCOME", "the pointer starts on the income"},
      {"{GOTO}D12~{F1}", "SPENDING", "a category of spending"},
      {"{GOTO}D22~{F1}", "TOTALS AND THEIR DETAIL", "a total: the sheet's own screen"},
      {"{GOTO}B44~{F1}", "THE SUMMARY", "the summary below"},
      {"{GOTO}B55~{F1}", "A NEW ENTRY", "the new entry's cells"},
      {"{GOTO}R60~{F1}", "HOUSEHOLD BUDGET HELP", "outside every area: the contents"},
      {"{GOTO}D12~{CTRL-F1}", "HOUSEHOLD BUDGET HELP", "Ctrl-F1: the contents"},
      {"/E{F1}", "A NEW ENTRY", "F1 in the form"},
      {"{CTRL-F1}{END}~", "A NEW ENTRY", "the contents link to the last topic"},
      {"{F1}~", "TOTALS AND THEIR DETAIL", "a link from the income's screen"},
  });
  // Esc closes help: the worksheet as before.
  EXPECT_EQ(talyx("{GOTO}D12~{F1}{ESC}").screen, talyx("{GOTO}D12~").screen);
}

TEST_F(Budget, TheEntryFormAddsTheAmountToTheMonthTyped) {
  struct Case {
    const char* keys;
    const char* pointer;
    const char* d21;   // March's other spending, 52 at the start
    const char* b21;   // January's, 53
    const char* why;
  } cases[] = {
      {"/E3{DOWN}250~~", "B21", "long\t302", "long\t53", "month 3, 250: Enter on no entry ends the form"},
      {"/E{DOWN}99~{ESC}", "B21", "long\t52", "long\t152", "Esc ends it too; the month was 1"},
      {"/E3{DOWN}250~", "B55", "long\t52", "long\t53", "the form waits while the user types"},
      {"/E3{DOWN}{DOWN}{DOWN}", "B55", "long\t52", "long\t53", "the pointer stays in the form"},
      {"/E13{DOWN}250~~", "B21", "long\t52", "long\t53", "a month outside 1..12 adds nothing"},
  };
  for (const Case& c : cases) {
    auto r = talyx(c.keys);
    EXPECT_EQ(pointerCell(r.screen), c.pointer) << c.why << "\n" << r.screen << r.err;
    EXPECT_EQ(dumpedCell(r.cells, "D21"), c.d21) << c.why;
    EXPECT_EQ(dumpedCell(r.cells, "B21"), c.b21) << c.why;
  }
  // The totals follow the amount added.
  EXPECT_EQ(dumpedCell(talyx("/E3{DOWN}250~~").cells, "D22"), "long\t3070");
}

TEST_F(Budget, DetailDrillsFromATotalToItsFigures) {
  struct Case {
    const char* keys;
    const char* pointer;
    const char* why;
  } cases[] = {
      {"{GOTO}D22~/D", "D10", "a month's spending: its first category"},
      {"{GOTO}F8~{ALT-D}", "F5", "Alt-D on the month's income"},
      {"{GOTO}B43~/D", "B22", "the year's spending: the totals of the months"},
      {"{GOTO}B43~/D/D", "B10", "and from there on to the figures"},
      {"{GOTO}B42~/D/D", "B5", "the year's income, twice"},
      {"{GOTO}D12~/D", "D12", "no total under the pointer: nothing happens"},
      {"{GOTO}D22~~", "D10", "Enter on a marked total drills as well"},
      {"{GOTO}B43~~~", "B10", "twice, from the summary"},
      {"{GOTO}D12~~", "D12", "Enter on a figure does nothing"},
  };
  for (const Case& c : cases) {
    auto r = talyx(c.keys);
    ASSERT_EQ(r.exitCode, 0) << c.why << r.err;
    EXPECT_EQ(pointerCell(r.screen), c.pointer) << c.why << "\n" << r.screen;
  }
}

}  // namespace
