// The example applications' data files as their users meet them, through
// the menus with typed keys: a value typed and saved over the data file,
// another typed and the saved file retrieved, and Quit asking only while
// typed values would be lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/engine_files.h"

namespace {

using enginetest::dumpedCell;
using enginetest::lines;

struct Example {
  const char* name;       // the application, with its data file beside it
  const char* input;      // the input cell the pointer starts on
  const char* save;       // the menu keys that save over the data file ("FER" asks: Replace)
  const char* retrieve;   // the menu keys that retrieve it
};

// The example's files, its help file among them (a missing one is a
// message at the start).
class ExampleFiles : public enginetest::ExampleTest, public ::testing::WithParamInterface<Example> {
 protected:
  ExampleFiles() : ExampleTest(GetParam().name) {}
};

TEST_P(ExampleFiles, SaveChangeRetrieveAndQuitWithTheConfirmation) {
  const Example& e = GetParam();
  // Typed and saved from the menu: the next run starts with it.
  auto saved = talyx(std::string("20000~") + e.save);
  ASSERT_EQ(saved.exitCode, 0) << saved.err;
  auto next = talyx("");
  EXPECT_EQ(dumpedCell(next.cells, e.input), "long\t20000") << next.err;

  // Changed, then the saved file retrieved from the menu.
  auto retrieved = talyx(std::string("30000~") + e.retrieve);
  ASSERT_EQ(retrieved.exitCode, 0) << retrieved.err;
  EXPECT_EQ(dumpedCell(retrieved.cells, e.input), "long\t20000");

  // Quit with a typed value not saved: the confirmation asks (the keys run
  // out while it waits), "Yes" leaves.
  auto asked = talyx("30000~/Q");
  EXPECT_EQ(asked.exitCode, 1);
  ASSERT_GE(lines(asked.screen).size(), 2u);
  EXPECT_EQ(lines(asked.screen)[1], "No Yes") << asked.screen;
  EXPECT_EQ(talyx("30000~/QY").exitCode, 0);
  // "No" stays with the worksheet.
  auto stayed = talyx("30000~/QN");
  EXPECT_EQ(stayed.exitCode, 0) << stayed.err;
  EXPECT_EQ(dumpedCell(stayed.cells, e.input), "long\t30000");
  // Nothing typed since the start: Quit leaves without asking.
  EXPECT_EQ(talyx("/Q").exitCode, 0);
  // And the data file still holds what was saved.
  EXPECT_EQ(dumpedCell(talyx("").cells, e.input), "long\t20000");
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleFiles,
                         ::testing::Values(Example{"LOAN", "B4", "/S~R", "/RLOAN~"},
                                           Example{"BUDGET", "B5", "/V~R", "/RBUDGET~"}),
                         [](const auto& test) { return std::string(test.param.name); });

// The loan calculator's Layout menu: a currency format on the amount and
// a wider column, as the screen shows them.
class ExampleLayout : public enginetest::LoanTest {};

TEST_F(ExampleLayout, TheLoanMenuFormatsARangeAndWidensAColumn) {
  struct Shown {
    const char* keys;
    int line;
    const char* text;
  } cases[] = {
      {"20000~/LFC2~B4~", 7, "4   Amount borrowed                20,000.00$    Alt-C clears the three inputs."},
      {"/LW40~", 3, "                 A                                 B                     C"},
  };
  for (const Shown& c : cases) {
    SCOPED_TRACE(c.keys);
    enginetest::copyExample(dir_, "LOAN");   // as shipped, for each case
    auto r = talyx(c.keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::string> shown = lines(r.screen);
    ASSERT_GT(shown.size(), size_t(c.line));
    EXPECT_EQ(shown[size_t(c.line)], c.text);
  }
}

}  // namespace
