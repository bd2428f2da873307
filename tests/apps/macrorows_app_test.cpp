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

}  // namespace
