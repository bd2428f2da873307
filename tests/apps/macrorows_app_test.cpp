// A running macro that inserts or deletes rows, in the engine program: it
// goes on with its own next line wherever that line went, returns from a
// subroutine to where its caller's cell went, runs a FOR loop's body and
// an error trap's branch where they went, and ends cleanly when the rows
// it reads, or the loop's body, are deleted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/engine_files.h"
#include "compiler/builder.h"
#include "store/cellentry.h"

namespace {

using enginetest::EngineResult;
using enginetest::Expect;

struct Macro {
  const char* name;   // its range name
  int row;            // its cell in column H
  const char* text;
};

// Macros in column H under their names; MSG is J1; a label "mark" in J20
// shows how many rows came or went above it.
class MacroRows : public enginetest::TempDirTest {
 protected:
  EngineResult run(const std::vector<Macro>& macros) {
    ApplicationDescription d;
    d.styles.push_back(StyleSpec{});
    for (const Macro& m : macros) {
      d.cells.push_back(plainLabelCell(8, m.row, m.text));
      d.rangeNames.push_back({m.name, CellRange{8, int16_t(m.row), 8, int16_t(m.row)}});
    }
    d.cells.push_back(plainLabelCell(10, 20, "mark"));
    d.rangeNames.push_back({"MSG", CellRange{10, 1, 10, 1}});
    d.worksheet.lastColumnInUse = 13;
    d.worksheet.lastRowInUse = 40;
    d.settings = defaultSettings();
    setDataFileExtensionSetting(d.settings, "WK1");
    d.messages = {{255, "Bad location", true}, {278, "Bad macro command", true}, {333, "No such routine", true}};
    std::string error;
    EXPECT_TRUE(writeApplicationFile(d, dir_ + "/APP.OVR", &error)) << error;
    EngineResult r = enginetest::runHeadless(dir_, "");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r;
  }
};

// {CHARCODE 3088} inserts the rows its range names, {CHARCODE 3089}
// deletes them. Cells of row 1 (K1, L1, M1, J1) stay where they are.
TEST_F(MacroRows, TheRunningMacroKeepsItsPlace) {
  const struct {
    const char* what;
    std::vector<Macro> macros;
    std::vector<Expect> cells;
  } cases[] = {
      {"a row inserted above its own cell: inserted once, then the next line",
       {{"\\0", 2, "{CHARCODE 3088}A2~{LET K1,5}"}, {"NEXT", 3, "{LET L1,6}"}},
       {{"H2", "(none)"}, {"H3", "plain-label\t'{CHARCODE 3088}A2~{LET K1,5}"}, {"H4", "plain-label\t'{LET L1,6}"},
        {"K1", "long\t5"}, {"L1", "long\t6"}, {"J21", "plain-label\t'mark"}}},
      {"rows deleted above it: the next line runs from where it went",
       {{"\\0", 5, "{CHARCODE 3089}A2..A3~{LET K1,5}"}, {"NEXT", 6, "{LET L1,6}"}},
       {{"H3", "plain-label\t'{CHARCODE 3089}A2..A3~{LET K1,5}"}, {"K1", "long\t5"}, {"L1", "long\t6"},
        {"J18", "plain-label\t'mark"}}},
      {"a subroutine inserts rows above its caller: the caller goes on where it went",
       {{"\\0", 2, "{SUB}{LET K1,5}"}, {"NEXT", 3, "{LET L1,6}"}, {"SUB", 10, "{CHARCODE 3088}A2..A3~{LET M1,7}"}},
       {{"H4", "plain-label\t'{SUB}{LET K1,5}"}, {"H12", "plain-label\t'{CHARCODE 3088}A2..A3~{LET M1,7}"},
        {"K1", "long\t5"}, {"L1", "long\t6"}, {"M1", "long\t7"}, {"J22", "plain-label\t'mark"}}},
      {"a FOR loop's body moves down on its first pass: every pass runs it",
       {{"\\0", 2, "{FOR K1,1,3,1,BODY}{LET L1,9}"}, {"BODY", 10, "{LET M1,M1+1}{IF K1=1}{CHARCODE 3088}A5~"}},
       {{"H11", "plain-label\t'{LET M1,M1+1}{IF K1=1}{CHARCODE 3088}A5~"}, {"K1", "long\t4"}, {"L1", "long\t9"},
        {"M1", "long\t3"}, {"J21", "plain-label\t'mark"}}},
      {"a FOR loop's body deletes its own row: the loop ends, its caller reads on",
       {{"\\0", 2, "{FOR K1,1,3,1,BODY}{LET L1,9}"}, {"BODY", 10, "{LET M1,M1+1}{CHARCODE 3089}A10~{LET M1,100}"}},
       {{"H10", "(none)"}, {"K1", "long\t1"}, {"L1", "long\t9"}, {"M1", "long\t1"}, {"J19", "plain-label\t'mark"}}},
      {"the error trap's branch moves down: the trap runs it there",
       {{"\\0", 2, "{ONERROR TRAP,MSG}{CHARCODE 3088}A2~{CALL \"xyz\"}{LET L1,6}"}, {"TRAP", 10, "{LET K1,5}"}},
       {{"H11", "plain-label\t'{LET K1,5}"}, {"K1", "long\t5"}, {"L1", "(none)"},
        {"J1", "label\t'No such routine: XYZ     "}, {"J21", "plain-label\t'mark"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineResult r = run(c.macros);
    enginetest::expectCells(r.cells, c.cells);
  }
}

// A macro that deletes the row of its own cell ends there: neither the
// rest of its line nor the line that moved up into its row runs, and the
// sheet holds nothing but the cells that moved up.
TEST_F(MacroRows, AMacroThatDeletesItsOwnRowEnds) {
  EngineResult r = run({{"\\0", 2, "{CHARCODE 3089}A2~{LET K1,5}"}, {"NEXT", 3, "{LET L1,6}"}});
  EXPECT_EQ(r.cells, "H2\tplain-label\t'{LET L1,6}\nJ19\tplain-label\t'mark\n");
  EXPECT_EQ(r.err, "");
}

// Compiles `source` (ROWSEDIT replaced by `rowsEdit`), runs it with the
// keys typed, and expects it to end with the cells.
void expectRun(const std::string& dir, std::string source, const std::string& rowsEdit, const std::string& keys,
               const std::vector<Expect>& cells) {
  source.replace(source.find("ROWSEDIT"), 8, rowsEdit);
  ASSERT_TRUE(enginetest::compileApp(dir, source));
  EngineResult r = enginetest::runHeadless(dir, keys, "", "APP.OVR");
  EXPECT_EQ(r.exitCode, 0) << r.err << r.screen;
  enginetest::expectCells(r.cells, cells);
}

// The menu M has a cascading item (Quit, "*SUB"), so {MENUCALL} keeps it
// for showing again after the chosen item's subroutine; Rows edits rows.
const char* const kMenuSource = R"([worksheet]
used_area = "M40"

[[styles]]
name = "default"

[names]
M = "J10"
SUB = "J14"

[cells]
J10 = "Add"
K10 = "Rows"
L10 = "Quit"
J11 = "Add one"
K11 = "Edit rows"
L11 = "*SUB"
J12 = "{LET K1,K1+1}"
K12 = "ROWSEDIT"
L12 = "{QUIT}"
J14 = "Now"
J15 = "Now"
J16 = "{QUIT}"
J20 = "mark"

[[macros]]
name = "\\0"
at = "H2"
lines = ["{MENUCALL M}{LET L1,9}"]
)";

TEST_F(MacroRows, AMenuKeptForShowingAgainFollowsTheRows) {
  const struct {
    const char* what;
    const char* rowsEdit;
    const char* keys;
    std::vector<Expect> cells;
  } cases[] = {
      {"a row inserted above the menu: shown again where it went", "{CHARCODE 3088}A5~", "RA{ESC}",
       {{"J11", "plain-label\t'Add"}, {"K1", "long\t1"}, {"L1", "long\t9"}, {"J21", "plain-label\t'mark"}}},
      {"rows deleted above it", "{CHARCODE 3089}A5..A6~", "RA{ESC}",
       {{"J8", "plain-label\t'Add"}, {"K1", "long\t1"}, {"L1", "long\t9"}, {"J18", "plain-label\t'mark"}}},
      {"its descriptions' row deleted: not shown again, the macro reads on", "{CHARCODE 3089}A11~", "R",
       {{"J11", "plain-label\t'{LET K1,K1+1}"}, {"K1", "(none)"}, {"L1", "long\t9"}, {"J19", "plain-label\t'mark"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectRun(dir_, kMenuSource, c.rowsEdit, c.keys, c.cells);
  }
}

// The form over IN lets F7 run a key macro that edits rows and opens a
// form over E1; Esc ends that one, and the outer form is back over IN
// wherever its rows went, with the pointer on its first cell.
const char* const kFormSource = R"([worksheet]
used_area = "J40"

[[styles]]
name = "default"

[[styles]]
name = "in"
input = true

[names]
IN = "A10..A12"
INNER = "E1"
CALLS = "A30..B30"

[cells]
A10 = { value = 0, style = "in" }
A11 = { value = 0, style = "in" }
A12 = { value = 0, style = "in" }
E1 = { value = 0, style = "in" }
A30 = "{F7}"
B30 = "ROWSEDIT{FORM INNER}"

[[macros]]
name = "\\0"
at = "H1"
lines = ["{FORM IN,CALLS}{LET C1,1}"]
)";

TEST_F(MacroRows, AnOuterFormComesBackWhereItsRowsWent) {
  const struct {
    const char* what;
    const char* rowsEdit;
    std::vector<Expect> cells;
  } cases[] = {
      {"a row inserted above the form", "{CHARCODE 3088}A5~",
       {{"A10", "(none)"}, {"A11", "long\t5"}, {"A12", "long\t0"}, {"C1", "long\t1"}}},
      {"rows deleted above it", "{CHARCODE 3089}A5..A6~",
       {{"A8", "long\t5"}, {"A9", "long\t0"}, {"A10", "long\t0"}, {"C1", "long\t1"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expectRun(dir_, kFormSource, c.rowsEdit, "{F7}{ESC}5~~", c.cells);
  }
}

}  // namespace
