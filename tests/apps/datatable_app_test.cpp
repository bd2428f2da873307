// The engine program computing data tables: the commands 3004 to 3009
// delivered by a macro with {CHARCODE} as a menu item delivers them, the
// answers to their prompts typed by the macro, and F8 as {TABLE}. The
// applications are compiled from source by talyxc; the cell dump and the
// messages on standard error are checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/engine_files.h"

namespace {

using enginetest::EngineResult;
using enginetest::Expect;

struct Case {
  const char* what;
  std::string cells;
  std::string macro;
  std::vector<Expect> expected;
  const char* message = nullptr;   // a message the run shows; nullptr: none at all
};

class DataTableEngine : public enginetest::TempDirTest {
 protected:
  void compile(const std::string& cells, const std::string& macro) {
    std::string source =
        "[worksheet]\nused_area = \"Z40\"\n\n"
        "[[styles]]\nname = \"default\"\n\n"
        "[[styles]]\nname = \"entry\"\ninput = true\n\n"
        "[names]\nINPUTS = \"A1..A2\"\n\n"
        "[cells]\n" +
        cells + "\n[[macros]]\nname = \"\\\\0\"\nat = \"Z1\"\nlines = [" + enginetest::tomlString(macro) + "]\n";
    ASSERT_TRUE(enginetest::compileApp(dir_, source));
  }

  void check(const Case& c) {
    SCOPED_TRACE(c.what);
    compile(c.cells, c.macro);
    EngineResult r = enginetest::runHeadless(dir_, "{ESC}");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    enginetest::expectCells(r.cells, c.expected);
    if (c.message) EXPECT_NE(r.err.find(std::string("talyx: ") + c.message), std::string::npos) << r.err;
    else EXPECT_EQ(r.err.find("talyx: "), std::string::npos) << r.err;
  }
};

// The model: A1 the input, B1 and C1 a chain of formulas over it.
const std::string kModel = "A1 = 2\nB1 = \"+A1*10\"\nC1 = \"+B1+1\"\n";

// A one-input table D1..G6: five values, a formula cell at the end of
// the chain, a label formula and a label that does not compile.
const std::string kOneInput =
    kModel + "D2 = 1\nD3 = 2\nD4 = 3\nD5 = 4\nD6 = 5\nE1 = \"+C1\"\nF1 = { label = \"+B1*2\" }\nG1 = { label = \"+(\" }\n";

const std::vector<Expect> kOneInputFilled = {
    {"E2", "long\t11"}, {"E4", "long\t31"}, {"E6", "long\t51"}, {"F2", "long\t20"}, {"F6", "long\t100"},
    {"G2", "err\t"},    {"G6", "err\t"},    {"A1", "long\t2"},  {"B1", "long\t20"}, {"C1", "long\t21"},
};

// A1 and A2 the inputs; the table D10..G14 has the formula in its corner,
// the second input's values across and the first's down.
const std::string kTwoInputs =
    "A1 = 5\nA2 = 6\nB1 = \"+A1*10+A2\"\nD10 = \"+B1\"\nE10 = 1\nF10 = 2\nG10 = 3\n"
    "D11 = 1\nD12 = 2\nD13 = 3\nD14 = 4\n";

TEST_F(DataTableEngine, TheMainTableFillsItsResultsAndPutsTheInputsBack) {
  const Case cases[] = {
      {"one input: each formula column, the chain followed, the sheet as before", kOneInput,
       "{CHARCODE 1005}{CHARCODE 3004}D1..G6~A1~{TABLE}", kOneInputFilled},
      {"two inputs: the corner's formula at each crossing", kTwoInputs,
       "{CHARCODE 1005}{CHARCODE 3005}D10..G14~A1~A2~{TABLE}",
       {{"E11", "long\t11"}, {"G11", "long\t13"}, {"E14", "long\t41"}, {"G14", "long\t43"}, {"F12", "long\t22"},
        {"A1", "long\t5"}, {"A2", "long\t6"}, {"B1", "long\t56"}}},
      {"labels, reals, NA and empty inputs go in as they are",
       kModel + "D2 = 1.5\nD3 = \"@NA\"\nD4 = { label = \"x\" }\nE1 = \"+A1\"\nF1 = \"+B1\"\n",
       "{CHARCODE 1005}{CHARCODE 3004}D1..F5~A1~{TABLE}",
       {{"E2", "real\t1.5"}, {"F2", "real\t15"}, {"E3", "na\t"}, {"F3", "na\t"}, {"E4", "label\t'x"},
        {"F4", "long\t0"}, {"E5", "label\t'"}, {"A1", "long\t2"}, {"B1", "long\t20"}}},
      // Typed over, A1 would keep its last input and lose its formula; put
      // back with its header, it follows H1 again.
      {"a formula input cell keeps its formula",
       "H1 = 2\nA1 = \"+H1\"\nB1 = \"+A1*10\"\nD2 = 1\nD3 = 5\nE1 = \"+B1\"\n",
       "{CHARCODE 1005}{CHARCODE 3004}D1..E3~A1~{TABLE}{LET H1,3}",
       {{"E2", "long\t10"}, {"E3", "long\t50"}, {"A1", "long\t3"}, {"B1", "long\t30"}}},
      {"an input cell that was not there is gone again", "B1 = \"+A1*10\"\nD2 = 4\nE1 = \"+B1\"\n",
       "{CHARCODE 1005}{CHARCODE 3004}D1..E2~A1~{TABLE}", {{"E2", "long\t40"}, {"A1", "(none)"}, {"B1", "long\t0"}}},
      {"F8 again recomputes with the values changed", kOneInput,
       "{CHARCODE 1005}{CHARCODE 3004}D1..G6~A1~{TABLE}{LET D2,7}{TABLE}",
       {{"E2", "long\t71"}, {"F2", "long\t140"}, {"E3", "long\t21"}, {"A1", "long\t2"}, {"B1", "long\t20"}}},
      {"a range given for the input cell asks for the table again, offering it", kOneInput,
       "{CHARCODE 1005}{CHARCODE 3004}D1..G6~A1..A2~~A1~{TABLE}", kOneInputFilled},
      {"the next definition offers the range and the input cell", kOneInput,
       "{CHARCODE 1005}{CHARCODE 3004}D1..G6~A1~{CHARCODE 3004}~~{TABLE}", kOneInputFilled},
      {"after clearing the main table its range is still offered", kOneInput,
       "{CHARCODE 1005}{CHARCODE 3004}D1..G6~A1~{CHARCODE 3009}{CHARCODE 3004}~A1~{TABLE}", kOneInputFilled},
  };
  for (const Case& c : cases) check(c);
}

// Further tables name their input cells in the sheet: the label left of
// the second row (a range name stands for its first cell), for two inputs
// also the label above the second column.
TEST_F(DataTableEngine, FurtherTablesReadTheirInputCellsFromTheSheet) {
  const Case cases[] = {
      {"one input named by a range name; F8 from outside computes the table defined last",
       kModel + "C11 = { label = \"inputs\" }\nD11 = 1\nD12 = 2\nE10 = \"+C1\"\n",
       "{CHARCODE 1005}{CHARCODE 3006}D10..E12~{TABLE}",
       {{"E11", "long\t11"}, {"E12", "long\t21"}, {"A1", "long\t2"}, {"C1", "long\t21"}}},
      {"two inputs", kTwoInputs + "C11 = { label = \"A1\" }\nE9 = { label = \"A2\" }\n",
       "{CHARCODE 1005}{CHARCODE 3007}D10..G14~{TABLE}",
       {{"E11", "long\t11"}, {"G14", "long\t43"}, {"A1", "long\t5"}, {"A2", "long\t6"}}},
      // The main table is set, but the pointer on the further table's
      // naming cell chooses the further one.
      {"the pointer on a naming cell chooses its table over the main table",
       kOneInput + "C11 = { label = \"A1\" }\nD11 = 3\nE10 = \"+B1\"\n",
       "{CHARCODE 1005}{CHARCODE 3004}D1..G6~A1~{CHARCODE 3006}D10..E11~{GOTO}C11~{TABLE}",
       {{"E11", "long\t30"}, {"E2", "(none)"}}},
      {"the main table when the pointer is in no further table",
       kOneInput + "C11 = { label = \"A1\" }\nD11 = 3\nE10 = \"+B1\"\n",
       "{CHARCODE 1005}{CHARCODE 3006}D10..E11~{CHARCODE 3004}D1..G6~A1~{GOTO}A20~{TABLE}",
       {{"E11", "(none)"}, {"E2", "long\t11"}}},
      {"removing the table under the pointer leaves the main table",
       kOneInput + "C11 = { label = \"A1\" }\nD11 = 3\nE10 = \"+B1\"\n",
       "{CHARCODE 1005}{CHARCODE 3004}D1..G6~A1~{CHARCODE 3006}D10..E11~{GOTO}D10~{CHARCODE 3008}{TABLE}",
       {{"E11", "(none)"}, {"E2", "long\t11"}}},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(DataTableEngine, BadDefinitionsAndTablesGiveTheirMessagesAndChangeNothing) {
  std::string tenTables = "{CHARCODE 1005}";
  for (int i = 0; i < 10; ++i) tenTables += "{CHARCODE 3006}D1..E3~";
  const Case cases[] = {
      {"F8 without a table", kOneInput, "{TABLE}", {{"E2", "(none)"}, {"A1", "long\t2"}}, "No data table"},
      {"a table of one row", kOneInput, "{CHARCODE 1005}{CHARCODE 3004}D1..G1~{TABLE}", {{"E2", "(none)"}},
       "A data table needs two rows and two columns"},
      {"a table of one column", kOneInput, "{CHARCODE 1005}{CHARCODE 3004}D1..D6~{TABLE}", {{"E2", "(none)"}},
       "A data table needs two rows and two columns"},
      {"the main table's input cell not given", kOneInput, "{CHARCODE 1005}{CHARCODE 3004}D1..G6~{ESC}{TABLE}",
       {{"E2", "(none)"}}, "No data table"},
      {"a cleared main table", kOneInput, "{CHARCODE 1005}{CHARCODE 3004}D1..G6~A1~{CHARCODE 3009}{TABLE}",
       {{"E2", "(none)"}}, "No data table"},
      {"a further table without its naming label", kOneInput, "{CHARCODE 1005}{CHARCODE 3006}D1..G6~{TABLE}",
       {{"E2", "(none)"}}, "A data table's naming cell must hold a label: C2"},
      {"a two-input further table without its second naming label", kTwoInputs + "C11 = { label = \"A1\" }\n",
       "{CHARCODE 1005}{CHARCODE 3007}D10..G14~{TABLE}", {{"E11", "(none)"}},
       "A data table's naming cell must hold a label: E9"},
      {"a naming label that names no cell", kOneInput + "C2 = { label = \"nowhere\" }\n",
       "{CHARCODE 1005}{CHARCODE 3006}D1..G6~{TABLE}", {{"E2", "(none)"}, {"A1", "long\t2"}},
       "The naming cell does not name a cell: C2"},
      {"an eleventh table", kOneInput + "C2 = { label = \"A1\" }\n", tenTables, {}, "No more data tables can be added"},
  };
  for (const Case& c : cases) check(c);
}

// Under protection the table's missing result cells refuse their values:
// computing stops at the first, the input cell keeps the value last put
// into it, and no final recalculation runs.
TEST_F(DataTableEngine, ARefusedEntryStopsTheComputation) {
  Case c{"protected results", "A1 = { value = 2, style = \"entry\" }\nB1 = \"+A1*10\"\nD2 = 1\nD3 = 5\nE1 = \"+B1\"\n",
         "{CHARCODE 3004}D1..E3~A1~{TABLE}",
         {{"E2", "(none)"}, {"E3", "(none)"}, {"A1", "long\t1"}, {"B1", "long\t10"}}};
  check(c);
}

}  // namespace
