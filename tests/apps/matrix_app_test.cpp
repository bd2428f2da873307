// The engine program running matrix inversion, multiplication and the
// regression (3025 to 3033), delivered by a macro with {CHARCODE} as a
// menu item would deliver them, the answers to their prompts typed by the
// macro. An error trap catches the message a command shows.
//
// MatrixReference compares the results with a table computed by numpy
// (tools/matrix_reference.py): the recorded table in the sources, or the
// one TALYX_MATRIX_TABLE names (the "numpy" test writes it afresh).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "apps/engine_files.h"
#include "compiler/catalogue.h"

namespace {

using enginetest::EngineResult;
using enginetest::readAll;

// Where the trap puts a shown message.
constexpr const char* kMessageCell = "Z20";

// Lets the cases name a message by its number and still compare the full wording that the trap
// stores. An unknown number yields a text containing that number, so the comparison fails with a
// readable hint instead of matching the empty string that stands for "no message".
std::string catalogueText(int number) {
  for (const CatalogueMessage& m : defaultCatalogue())
    if (m.number == number) return m.text;
  return "(no message " + std::to_string(number) + ")";
}

// compile() leaves the application in dir_ and run() executes it from there, so the two go in
// pairs, compile() first.
class MatrixEngine : public enginetest::TempDirTest {
 protected:
  // `cells` are TOML lines of the [cells] table; the macro "\0" in Z1
  // turns protection off (unless `protect`), sets the trap and types
  // `keys`.
  void compile(const std::string& cells, const std::string& keys, bool protect = false,
               const std::string& settings = "") {
    // The order counts: protection goes off before a command writes its results, and the trap is
    // set before the first command that may show a message. When the trap fires, the rest of
    // `keys` is not read.
    std::string macro = std::string(protect ? "" : "{CHARCODE 1005}") + "{ONERROR TRAP,MSG}" + keys;
    // `settings` comes before the first table header, so plain keys in it stay at TOML's top
    // level. `cells` must be whole lines, as they go unchanged into [cells]. The name loses its
    // backslashes in two steps: four in C++ are two in the TOML text, which reads as the range
    // name \0. TRAP just beeps and ends, leaving the message in MSG for trapped().
    std::string source = settings +
        "[worksheet]\nused_area = \"Z40\"\n\n"
        "[[styles]]\nname = \"default\"\n\n"
        "[names]\nMSG = \"" + std::string(kMessageCell) + "\"\n\n"
        "[cells]\n" + cells +
        "\n[[macros]]\nname = \"\\\\0\"\nat = \"Z1\"\nlines = [" + enginetest::tomlString(macro) + "]\n"
        "\n[[macros]]\nname = \"TRAP\"\nat = \"Z10\"\nlines = [\"{BEEP}\"]\n";
    ASSERT_TRUE(enginetest::compileApp(dir_, source));
  }

  EngineResult run() {
    // The prompts are answered by the macro's own keys; this Esc is the one key typed from
    // outside. Exit code 0 is expected of refused commands too, because the trap takes their
    // message.
    EngineResult r = enginetest::runHeadless(dir_, "{ESC}");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r;
  }
};

std::string cell(const std::string& cells, const std::string& address) {
  return enginetest::dumpedCell(cells, address);
}

// The number a dumped cell holds; false for anything else.
bool dumpedNumber(const std::string& dumped, double* value) {
  // A dumped cell is its kind, a tab and its value: "long\t30" gives 30, while "label\t'x" is
  // refused. Both number kinds count, since a command may enter a whole result as a long. `*value`
  // is left alone when the answer is false.
  size_t tab = dumped.find('\t');
  if (tab == std::string::npos) return false;
  std::string kind = dumped.substr(0, tab);
  if (kind != "real" && kind != "long") return false;
  *value = std::strtod(dumped.c_str() + tab + 1, nullptr);
  return true;
}

// The message the trap caught, "" when none.
std::string trapped(const std::string& cells) {
  std::string dumped = cell(cells, kMessageCell);
  // The first quote is the label's prefix, so "label\t'Bad location" gives "Bad location", and
  // later apostrophes stay in the text. A cell without a label has no quote and counts as no
  // message.
  size_t quote = dumped.find('\'');
  return quote == std::string::npos ? std::string() : dumped.substr(quote + 1);
}

// ---------------------------------------------------------------------------
// The numpy table

struct Expected {
  std::string address;
  // The tolerance is absolute and belongs to this one cell, so the table can allow more for large
  // results than for small ones.
  double value = 0, tolerance = 0;
};

// One block of the table; `keys` and `cells` are already in the form compile() takes.
struct ReferenceCase {
  std::string name, keys, cells;
  std::vector<Expected> expected;
  int message = 0;   // 0: none
};

// Each line starts with a word that says what it holds, and a case runs from "case" to "end". For
// example "cell A1 4" adds the TOML line "A1 = 4", and "expect D1 0.6 1e-9" asks for 0.6 in D1,
// give or take 1e-9. Lines with an unknown first word are passed over.
std::vector<ReferenceCase> readTable(const std::string& text) {
  std::vector<ReferenceCase> out;
  ReferenceCase c;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string word;
    words >> word;
    // The keys are cut from the line rather than read with >>, because "{CHARCODE 3025}" contains
    // a space. The 5 is the length of "keys" and one separator, so the word must start the line.
    if (word == "case") words >> c.name;
    else if (word == "keys") c.keys = line.substr(5);
    else if (word == "cell") {
      std::string at, value;
      // The value is read as one word, so it cannot contain a space.
      words >> at >> value;
      c.cells += at + " = " + value + "\n";
    } else if (word == "expect") {
      Expected e;
      words >> e.address >> e.value >> e.tolerance;
      c.expected.push_back(e);
    } else if (word == "message") {
      std::string m;
      words >> m;
      c.message = m == "none" ? 0 : std::atoi(m.c_str());
    } else if (word == "end") {
      // A case counts once its "end" is read; a block without one is not added. The reset keeps
      // cells and expectations from leaking into the next case.
      out.push_back(c);
      c = ReferenceCase{};
    }
  }
  return out;
}

class MatrixReference : public MatrixEngine {};

TEST_F(MatrixReference, ResultsAgreeWithNumpy) {
  const char* fresh = std::getenv("TALYX_MATRIX_TABLE");
  // A variable that is set but empty counts as unset, and the recorded table is used.
  std::string path = fresh != nullptr && *fresh ? fresh : TALYX_MATRIX_TABLE_RECORDED;
  std::vector<ReferenceCase> table = readTable(readAll(path));
  // Without this check an empty table would pass, as the loop would compare nothing.
  ASSERT_FALSE(table.empty()) << "no cases in " << path;
  for (const ReferenceCase& c : table) {
    SCOPED_TRACE(c.name);
    compile(c.cells, c.keys);
    EngineResult r = run();
    EXPECT_EQ(trapped(r.cells), c.message == 0 ? "" : catalogueText(c.message)) << r.cells;
    for (const Expected& e : c.expected) {
      double value = 0;
      std::string dumped = cell(r.cells, e.address);
      // A cell without a number ends the whole test, later cases included; a number out of
      // tolerance is reported and the loop goes on.
      ASSERT_TRUE(dumpedNumber(dumped, &value)) << e.address << ": " << dumped << "\n" << r.cells;
      EXPECT_NEAR(value, e.value, e.tolerance) << e.address;
    }
  }
}

// ---------------------------------------------------------------------------
// Prompts, settings, refusals and the output block

using enginetest::Expect;

struct Case {
  const char* what;
  std::string cells;
  std::string keys;
  int message;   // 0: none
  // Written as the dump shows them, kind, tab and value, with "(none)" for a cell the command must
  // leave unwritten.
  std::vector<Expect> expected;
};

class MatrixCommands : public MatrixEngine {
 protected:
  // Runs the case and compares the message caught and the cells.
  void check(const Case& c) {
    SCOPED_TRACE(c.what);
    compile(c.cells, c.keys);
    EngineResult r = run();
    EXPECT_EQ(trapped(r.cells), c.message == 0 ? "" : catalogueText(c.message)) << r.cells;
    enginetest::expectCells(r.cells, c.expected);
  }
};

// The determinant is 4*6 - 7*2 = 10, so the inverse has 6/10 and 4/10 on its diagonal. The matrix
// times itself is 30, 70 / 20, 50.
constexpr const char* kTwoByTwo = "A1 = 4\nB1 = 7\nA2 = 2\nB2 = 6\n";
// B is 2*A + 1 exactly, five points on one line.
constexpr const char* kLine = "A1 = 1\nA2 = 2\nA3 = 3\nA4 = 4\nA5 = 5\nB1 = 3\nB2 = 5\nB3 = 7\nB4 = 9\nB5 = 11\n";
// Sets the X range, the Y range and the output cell, which the regression 3031 then finds; a case
// can put another command in between, such as the reset 3030.
constexpr const char* kLineKeys = "{CHARCODE 3027}A1..A5~{CHARCODE 3028}B1..B5~{CHARCODE 3029}D1~";

TEST_F(MatrixCommands, InversionAndProductRefuseWhatTheyCannotDo) {
  // The non-square case has no output answer among its keys: 307 must come as soon as the matrix
  // is given. The small pivot is noticed later, so message 308 leaves the half-done elimination in
  // the output cells.
  const Case cases[] = {
      {"the inverse lands at the output's first cell", kTwoByTwo, "{CHARCODE 3025}A1..B2~D5..H9~", 0,
       {{"D5", "real\t0.60000000000000009"}, {"E6", "real\t0.40000000000000002"}, {"F5", "(none)"}}},
      {"a matrix that is not square", "A1 = 1\nB1 = 2\n", "{CHARCODE 3025}A1..B1~", 307, {{"D1", "(none)"}}},
      {"a label in the matrix", "A1 = 1\nB1 = { label = \"x\" }\nA2 = 2\nB2 = 3\n", "{CHARCODE 3025}A1..B2~D1~",
       311, {{"D1", "(none)"}}},
      {"an empty cell in the matrix", "A1 = 1\nA2 = 2\nB2 = 3\n", "{CHARCODE 3025}A1..B2~D1~", 311,
       {{"D1", "(none)"}}},
      {"NA in a factor", "A1 = 1\nB1 = \"@NA\"\n", "{CHARCODE 3026}A1~B1~D1~", 311, {{"D1", "(none)"}}},
      // The last pivot, 1e-12, is below 1e-11 of the first's scaled size
      // (1/2), though numpy would still invert it.
      {"a pivot too small for the elimination", "A1 = 1\nB1 = 1\nA2 = 1\nB2 = 1.000000000001\n",
       "{CHARCODE 3025}A1..B2~D1~", 308, {{"D1", "real\t1"}, {"E2", "real\t1.000088900582341e-12"}}},
      {"left at the first prompt", kTwoByTwo, "{CHARCODE 3025}{ESC}{ESC}", 0, {{"D1", "(none)"}}},
      {"Esc at the output goes back to the matrix", kTwoByTwo, "{CHARCODE 3025}A1..B2~{ESC}A1..B2~D1~", 0,
       {{"D1", "real\t0.60000000000000009"}}},
      {"Esc at the second factor goes back to the first", kTwoByTwo,
       "{CHARCODE 3026}A1..B2~{ESC}{ESC}A1..B1~A1..A2~D1~", 0, {{"D1", "long\t30"}, {"D2", "(none)"}}},
      {"a product of longs enters longs", kTwoByTwo, "{CHARCODE 3026}A1..B2~A1..B2~D1~", 0,
       {{"D1", "long\t30"}, {"E1", "long\t70"}, {"D2", "long\t20"}, {"E2", "long\t50"}}},
  };
  for (const Case& c : cases) check(c);
}

TEST_F(MatrixCommands, RegressionWritesItsBlockOrRefuses) {
  std::string sixteen, seventeen;
  for (int col = 0; col < 18; ++col)
    for (int row = 1; row <= 20; ++row) {
      // B4 is 2*4 % 7 + 1 = 2. Column H is column A plus 7 (A1 = 1, H1 = 8), so the X columns
      // depend on each other; the sixteen-column case therefore checks a label and the counts, not
      // coefficients.
      std::string line = std::string(1, char('A' + col)) + std::to_string(row) + " = " +
                         std::to_string((col + 1) * row % 7 + col) + "\n";
      seventeen += line;
      // The last column of each text is Y: `sixteen` has X in A..P and Y in Q, `seventeen` has X
      // in A..Q and Y in R.
      if (col < 17) sixteen += line;
    }
  // The block is placed relative to the output cell: the number of observations stands three
  // columns right and four rows down, in G5 for D1 and D26 for A22. Degrees of freedom are the
  // rows less the X columns less one for the constant: 5-1-1 = 3, 4 with the constant forced to
  // zero, and 20-16-1 = 3.
  const Case cases[] = {
      {"the labels and figures of the block", kLine, std::string(kLineKeys) + "{CHARCODE 3031}", 0,
       {{"E1", "label\t'Regression Output:"}, {"D2", "label\t'Constant"}, {"D3", "label\t'Std Err of Y Est"},
        {"D4", "label\t'R Squared"}, {"D5", "label\t'No. of Observations"}, {"D6", "label\t'Degrees of Freedom"},
        {"D8", "label\t'X Coefficient(s)"}, {"D9", "label\t'Std Err of Coef."}, {"G5", "long\t5"},
        {"G6", "long\t3"}, {"G7", "(none)"}, {"H8", "(none)"}}},
      {"the constant forced to zero shows 0", kLine,
       std::string(kLineKeys) + "{CHARCODE 3033}{CHARCODE 3031}", 0,
       {{"G2", "long\t0"}, {"G6", "long\t4"}}},
      {"X columns that repeat each other: the counts, no figures, no message",
       "A1 = 1\nA2 = 2\nA3 = 3\nA4 = 4\nA5 = 5\nB1 = 2\nB2 = 4\nB3 = 6\nB4 = 8\nB5 = 10\n"
       "C1 = 3\nC2 = 5\nC3 = 7\nC4 = 9\nC5 = 11\n",
       "{CHARCODE 3027}A1..B5~{CHARCODE 3028}C1..C5~{CHARCODE 3029}E1~{CHARCODE 3031}", 0,
       {{"F1", "label\t'Regression Output:"}, {"H5", "long\t5"}, {"H6", "long\t2"}, {"H2", "(none)"},
        {"G8", "(none)"}}},
      {"reset forgets the ranges", kLine, std::string(kLineKeys) + "{CHARCODE 3030}{CHARCODE 3031}", 0,
       {{"E1", "(none)"}}},
      {"no ranges set", kLine, "{CHARCODE 3031}", 0, {{"E1", "(none)"}}},
      {"a label among the X values", "A1 = 1\nA2 = { label = \"x\" }\nA3 = 3\nB1 = 1\nB2 = 2\nB3 = 3\n",
       "{CHARCODE 3027}A1..A3~{CHARCODE 3028}B1..B3~{CHARCODE 3029}D1~{CHARCODE 3031}", 312, {{"E1", "(none)"}}},
      {"a Y range of other rows", kLine,
       "{CHARCODE 3027}A1..A5~{CHARCODE 3028}B1..B4~{CHARCODE 3029}D1~{CHARCODE 3031}", 313, {{"E1", "(none)"}}},
      {"a Y range two columns wide", kLine,
       "{CHARCODE 3027}A1..A5~{CHARCODE 3028}A1..B5~{CHARCODE 3029}D1~{CHARCODE 3031}", 313, {{"E1", "(none)"}}},
      {"sixteen X columns are taken", sixteen,
       "{CHARCODE 3027}A1..P20~{CHARCODE 3028}Q1..Q20~{CHARCODE 3029}A22~{CHARCODE 3031}", 0,
       {{"A23", "label\t'Constant"}, {"D26", "long\t20"}, {"D27", "long\t3"}}},
      {"seventeen are too many", seventeen,
       "{CHARCODE 3027}A1..Q20~{CHARCODE 3028}R1..R20~{CHARCODE 3029}A22~{CHARCODE 3031}", 322,
       {{"A23", "(none)"}}},
  };
  for (const Case& c : cases) check(c);
}

// With protection on, the output's protected cells refuse the results:
// the first entry is refused and the command ends there.
TEST_F(MatrixCommands, ProtectionRefusesTheResults) {
  // The output cells start at 1, so a product that got through would show as 30 in D1 or 50 in E2.
  compile(std::string(kTwoByTwo) + "D1 = 1\nE1 = 1\nD2 = 1\nE2 = 1\n", "{CHARCODE 3026}A1..B2~A1..B2~D1~", true);
  EngineResult r = run();
  EXPECT_EQ(cell(r.cells, "D1"), "long\t1") << r.cells;
  EXPECT_EQ(cell(r.cells, "E2"), "long\t1") << r.cells;
}

}  // namespace
