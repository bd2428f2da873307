// Data and file commands: assignment, erasing, display texts, partial
// recalculation in its two orders, appending to a table, views and the
// pointer restriction, the text-file channel, directories, the saving
// switches, the product's texts and running other programs.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codec/graphrecord.h"
#include "compiler/talyxc_fixture.h"
#include "data/datarun.h"
#include "formula/formulalist.h"
#include "formula/recalc.h"
#include "macro/datacmds.h"
#include "macro_fixture.h"
#include "platform/files.h"
#include "screen/viewcmds.h"
#include "store/settings.h"
#include "store/settings_print.h"

namespace {

using namespace macrotest;

// Each test lays out a small sheet with start(), runs a macro kept in H1 and reads the sheet, the
// messages in shown() or a file on disk afterwards. The text-file channel lives outside the
// fixture, so tests that loop over several macros close it themselves between cases.
class DataCommandTest : public MacroTest {
 protected:
  void TearDown() override {
    // A macro may end with its file still open; closing it here keeps that file from being carried
    // into the next test.
    closeMacroTextFile();
    MacroTest::TearDown();
  }

  // Runs one macro cell at H1 (more cells below it when given).
  void runMacro(std::vector<CellSpec> cells, std::vector<Name> names = {}) {
    start(std::move(cells), std::move(names));
    run("H1");
  }

  // Both messages name the cell the macro was running in, and H1 is written in here, so these
  // helpers fit only commands that fail in H1. After the cell come the arguments exactly as the
  // macro wrote them.
  static std::string badCommand(const std::string& text) { return std::string(kBadCommandText) + " H1: " + text; }
  static std::string badLocation(const std::string& text) { return std::string(kBadLocationText) + " H1: " + text; }

  static void setNumber(const char* at, double v) {
    CellAddress a = cell(at);
    // A failing ASSERT in a helper leaves the helper, not the test that called it, so the test
    // would run on with the old value in the cell.
    ASSERT_EQ(storeCellValue(a.column, a.row, numberEntry(v)), EntryResult::kStored);
  }
  static double numberIn(const char* at) {
    std::string v = value(at);
    // value() also returns words such as "missing" or a label with its prefix, and atof would turn
    // those into a plain 0. The first character is therefore checked, and the odd text is reported
    // with its cell.
    EXPECT_TRUE(!v.empty() && (std::isdigit(static_cast<unsigned char>(v[0])) || v[0] == '-')) << at << " " << v;
    return std::atof(v.c_str());
  }

  std::string file(const std::string& name) const { return path(name); }
  static std::string contents(const std::string& p) {
    // Binary mode keeps carriage returns and zero bytes as they are on disk, which the line-end
    // and open-mode tests compare byte by byte. A file that can't be opened reads as an empty
    // string.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void write(const std::string& p, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // macro can open a complete file right after.
    std::ofstream(p, std::ios::binary) << bytes;
  }
};

// ---- assignment ----------------------------------------------------------------

TEST_F(DataCommandTest, LetAndPutStoreValuesLabelsOrTheTextAsWritten) {
  struct Case {
    const char* macro;
    const char* at;
    const char* stored;
  };
  // PUT counts its offsets from zero, column first: TAB is B1..D2, so 2,1 is two columns right and
  // one row down, D2. With 7 in B9, B9*2 stores 14, while a :STRING suffix stores 2+3 unevaluated
  // as a label.
  const Case cases[] = {
      {"{LET A1,\"abc\"}", "A1", "'abc"},
      {"{LET A1,abc}", "A1", "'abc"},            // no such name: the text itself
      {"{LET A1,2+3:STRING}", "A1", "'2+3"},
      {"{LET A1,2+3}", "A1", "5"},
      {"{LET A1,2+3:v}", "A1", "5"},
      {"{LET A1,B9*2}", "A1", "14"},
      {"{LET A1,@STRING(B9,1)}", "A1", "'7.0"},
      {"{LET \"C3\",1/4}", "C3", "0.25"},
      {"{LET TAB,\"x\"\"y\"}", "B1", "'x\"y"},   // a range: its top-left cell
      {"{PUT TAB,0,0,7}", "B1", "7"},
      {"{PUT TAB,2,1,\"x\"}", "D2", "'x"},
      {"{PUT TAB,1,0,2+3:STRING}", "C1", "'2+3"},
      {"{PUT TAB,1,1,abc}", "C2", "'abc"},
      {"{PUT TAB,0,1,B9+1:VALUE}", "B2", "8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    start({label("H1", c.macro), number("B9")}, {{"TAB", "B1..D2"}});
    // B9 gets its 7 after start() has laid out the sheet and before the macro reads it.
    setNumber("B9", 7);
    run("H1");
    // The streamed part of a gtest check is evaluated only when the check fails, so front() isn't
    // called on an empty list here.
    EXPECT_TRUE(shown().empty()) << shown().front();
    EXPECT_EQ(value(c.at), c.stored);
  }
}

TEST_F(DataCommandTest, ArgumentAndLocationFailuresGiveTheirMessages) {
  struct Case {
    const char* macro;
    bool badLocationMessage;   // 255; else 278
    const char* text;
  };
  // Most macros go on with x~, which would enter a label in A1 if the failure didn't stop them.
  // TAB is B1..D2, so column offsets run from 0 to 2 and row offsets from 0 to 1; 3,0 and 0,2 are
  // each one step too far. For CONTENTS the message depends on the argument: an unknown target is
  // a bad location, an unknown source a bad command.
  const Case cases[] = {
      {"{LET A1,abc:VALUE}x~", false, "A1,abc:VALUE"},
      {"{LET A1}x~", false, "A1"},
      {"{LET NOWHERE,1}x~", false, "NOWHERE,1"},
      {"{PUT TAB,3,0,7}x~", false, "TAB,3,0,7"},      // TAB has three columns
      {"{PUT TAB,0,2,7}x~", false, "TAB,0,2,7"},
      {"{PUT TAB,-1,0,7}x~", false, "TAB,-1,0,7"},
      {"{PUT TAB,0,0}x~", false, "TAB,0,0"},
      {"{PUT TAB,x,0,7}x~", false, "TAB,x,0,7"},
      {"{PUT NOWHERE,0,0,7}x~", false, "NOWHERE,0,0,7"},
      {"{BLANK NOWHERE}x~", false, "NOWHERE"},
      {"{CONTENTS NOWHERE,B9}x~", true, "NOWHERE,B9"},
      {"{CONTENTS C1,NOWHERE}x~", false, "C1,NOWHERE"},
      {"{CONTENTS C1,B9,\"wide\"}x~", false, "C1,B9,\"wide\""},
      {"{CONTENTS C1}x~", false, "C1"},
      {"{RECALC NOWHERE}x~", true, "NOWHERE"},
      {"{RECALCCOL NOWHERE,1}x~", true, "NOWHERE,1"},
      {"{RECALC B1..D2,,5}x~", false, "B1..D2,,5"},
      {"{APPENDBELOW TAB,NOWHERE}x~", false, "TAB,NOWHERE"},
      {"{APPENDBELOW TAB,B9..B9,C1}x~", false, "TAB,B9..B9,C1"},
      {"{APPENDRIGHT IV1,B9}x~", false, "IV1,B9"},    // no room right of the sheet's last column
      {"{OPEN \"X.TXT\",\"Q\"}x~", false, "\"X.TXT\",\"Q\""},
      {"{OPEN \"X.TXT\"}x~", false, "\"X.TXT\""},
      {"{READ 10,NOWHERE}x~", true, "10,NOWHERE"},
      {"{READ ten,B1}x~", false, "ten,B1"},
      {"{READLN NOWHERE}x~", true, "NOWHERE"},
      {"{GETPOS NOWHERE}x~", true, "NOWHERE"},
      {"{FILESIZE NOWHERE}x~", true, "NOWHERE"},
      {"{SETPOS 1.5}x~", false, "1.5"},
      {"{SETPOS \"x\"}x~", false, "\"x\""},
      {"{SAVEPOS NOWHERE}x~", false, "NOWHERE"},
      {"{RESTOREPOS NOWHERE}x~", true, "NOWHERE"},
      {"{RESTOREPOS B9}x~", true, "B9"},             // a number, no saved view
      {"{RESTOREPOS B8}x~", true, "B8"},             // a label whose words name no cell
      {"{SAVEPOS S1}x{RESTOREPOS S1}x~", false, "S1"},  // while an entry is typed
      {"{RESTRICT NOWHERE}x~", false, "NOWHERE"},
      {"{PRODUCT NOWHERE}x~", false, "NOWHERE"},
      {"{GETDIR NOWHERE}x~", false, "NOWHERE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    start({label("H1", c.macro), number("B9"), label("B8", "short")}, {{"TAB", "B1..D2"}});
    run("H1");
    // A1 was never written, which shows that the macro stopped at the failing command instead of
    // typing the rest of its cell.
    EXPECT_EQ(value("A1"), "missing");
    // This has to be an ASSERT, because the next line indexes the first message.
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0], c.badLocationMessage ? badLocation(c.text) : badCommand(c.text));
    EXPECT_FALSE(macroRunning());
  }
}

TEST_F(DataCommandTest, BlankErasesTheRangeAndKeepsTheRest) {
  start({label("H1", "{BLANK B1..C2}"), number("B1"), number("C2"), number("D1"), label("B2", "x")});
  setNumber("B1", 1);
  setNumber("C2", 2);
  setNumber("D1", 3);
  run("H1");
  EXPECT_TRUE(shown().empty()) << shown().front();
  // An erased cell may read as "empty" or "missing", and both count as erased. D1 lies just right
  // of the range and must keep its 3.
  for (const char* at : {"B1", "C2", "B2"}) EXPECT_TRUE(value(at) == "empty" || value(at) == "missing") << at;
  EXPECT_EQ(value("D1"), "3");
}

TEST_F(DataCommandTest, ContentsStoresTheCellAsTheScreenShowsItCutToTheWidth) {
  // The column is nine wide, so 12345.6 is shown as a space, seven characters and a space. A width
  // of 4 takes the first four characters of that text, a space and 123, without formatting the
  // number anew; a width of 0 or below gives the column's own width.
  struct Case {
    const char* macro;
    const char* stored;
  };
  // B9 holds 12345.6 in a column of the default width 9, general format.
  const Case cases[] = {
      {"{CONTENTS C1,B9}", "' 12345.6 "},
      {"{CONTENTS C1,B9,0}", "' 12345.6 "},
      {"{CONTENTS C1,B9,-3}", "' 12345.6 "},
      {"{CONTENTS C1,B9,4}", "' 123"},
      {"{CONTENTS C1,B9,4,99}", "' 123"},   // the format is not used
      {"{CONTENTS C1,B8,3}", "'lab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    start({label("H1", c.macro), number("B9"), label("B8", "label")});
    setNumber("B9", 12345.6);
    run("H1");
    EXPECT_TRUE(shown().empty()) << shown().front();
    EXPECT_EQ(value("C1"), c.stored);
  }
}

TEST_F(DataCommandTest, StoredTextsTakeTheWorksheetsDefaultLabelPrefix) {
  struct Case {
    char prefix;
    const char* shown;   // A1 as the screen shows it, through {CONTENTS}
  };
  // The two letters leave seven of the nine places free. The left prefix puts all seven behind,
  // the right prefix six in front and one behind, and the centring prefix three in front and four
  // behind, so the odd space goes to the right.
  const Case cases[] = {{'\'', "'ab       "}, {'"', "'      ab "}, {'^', "'   ab    "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix);
    start({label("H1", "{LET A1,\"ab\"}{CONTENTS C1,A1}")});
    // The prefix must be set between start() and run(), as LET uses the sheet's default at the
    // moment it stores the label.
    sheet.defaultLabelPrefix = c.prefix;
    run("H1");
    EXPECT_TRUE(shown().empty()) << shown().front();
    EXPECT_EQ(value("C1"), c.shown);
  }
}

// ---- partial recalculation -----------------------------------------------------------

// Four formulas that each take the largest of the four plus one: the
// values they get say in which order they were evaluated.
constexpr const char* kOrderSource = R"([application]
name = "ORDER"

[worksheet]
used_area = "J30"

[[styles]]
name = "default"

[cells]
A1 = "@MAX($A$1..$B$2)+1"
B1 = "@MAX($A$1..$B$2)+1"
A2 = "@MAX($A$1..$B$2)+1"
B2 = "@MAX($A$1..$B$2)+1"
)";

TEST_F(DataCommandTest, RecalcGoesAlongTheRowsAndRecalccolDownTheColumns) {
  struct Case {
    const char* macro;
    std::vector<const char*> order;   // the cells in the order of their last evaluation
    int passes;
  };
  // The stop condition is tested after a pass, so one pass is made even when the count is 0. With
  // H9 at 0, B2 is 4, 8 and 12 after the first three passes, and B2>H9+9 first holds at 12, well
  // before the limit of 50.
  const Case cases[] = {
      {"{RECALC A1..B2}", {"A1", "B1", "A2", "B2"}, 1},
      {"{RECALCCOL A1..B2}", {"A1", "A2", "B1", "B2"}, 1},
      {"{RECALCCOL B2..A1}", {"A1", "A2", "B1", "B2"}, 1},
      {"{RECALC A1..B2,0,3}", {"A1", "B1", "A2", "B2"}, 3},        // never true: every pass
      {"{RECALC A1..B2,A1>0,50}", {"A1", "B1", "A2", "B2"}, 1},    // true at once
      {"{RECALC A1..B2,B2>H9+9,50}", {"A1", "B1", "A2", "B2"}, 3}, // true after the third pass
      {"{RECALC A1..B2,0,0}", {"A1", "B1", "A2", "B2"}, 1},        // below 1: one pass
      {"{RECALC A1..B2,1+,5}", {"A1", "B1", "A2", "B2"}, 1},       // no value: stops
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    talyxctest::Compiled compiled = talyxctest::compileText(kOrderSource);
    ASSERT_TRUE(compiled.ok) << talyxctest::problems(compiled.errors);
    // The macro and H9 are added to the compiled description by number, column 8 being H, because
    // the source text holds just the four formulas.
    compiled.description.cells.push_back(plainLabelCell(8, 1, c.macro));
    compiled.description.cells.push_back(realCell(8, 9));
    startDescription(compiled.description);
    // The formula list must be built before results are stored and the macro runs, since the
    // commands evaluate formulas.
    ASSERT_EQ(startRecalculation(formulaList).result, BuildResult::kBuilt);
    // Results to start from; the cycle alone would make every one ERR.
    for (const char* at : {"A1", "B1", "A2", "B2"})
      ASSERT_EQ(storeFormulaResult(cell(at).column, cell(at).row, longEntry(0)), EntryResult::kStored);
    double before = 0;
    setNumber("H9", before);
    run("H1");
    EXPECT_TRUE(shown().empty()) << shown().front();
    // A pass over the four cells raises the largest value by 4, so the last of n passes gives
    // 4(n-1)+1 to 4n in evaluation order. After three passes of RECALC A1..B2 the cells A1, B1, A2
    // and B2 hold 9, 10, 11 and 12; a wrong order or a wrong number of passes changes these
    // figures.
    double expected = before + 4 * (c.passes - 1);
    for (const char* at : c.order) EXPECT_EQ(numberIn(at), ++expected) << at;
  }
}

// ---- appending -----------------------------------------------------------------------

TEST_F(DataCommandTest, AppendCopiesTheSourceAndGrowsTheRangesThatEndThere) {
  struct Case {
    const char* macro;
    std::vector<std::pair<const char*, const char*>> cells;   // cell, value after
    const char* grown;                                         // DB's range after
    const char* far;                                           // FAR's range after
  };
  // A range grows only if it ends on the edge where the new cells are joined. DB is B1..C2 and NEW
  // has three rows, so appending below fills rows 3 to 5; FAR ends on row 1 and stays. Appending
  // right joins at column C, where both DB and FAR end, so both reach column E.
  const Case cases[] = {
      {"{APPENDBELOW DB,NEW}",
       {{"B3", "1"}, {"C3", "'a"}, {"B5", "3"}, {"C5", "'c"}},
       "B1..C5",
       "B1..C1"},   // ends on another row
      {"{APPENDRIGHT DB,NEW}",
       {{"D1", "1"}, {"E1", "'a"}, {"D2", "2"}, {"E2", "'b"}, {"F1", "missing"}},
       "B1..E2",
       "B1..E1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    start({label("H1", c.macro), number("K1"), label("L1", "a"), number("K2"), label("L2", "b"), number("K3"),
           label("L3", "c")},
          {{"DB", "B1..C2"}, {"NEW", "K1..L3"}, {"SIDE", "D1..D2"}, {"FAR", "B1..C1"}});
    setNumber("K1", 1);
    setNumber("K2", 2);
    setNumber("K3", 3);
    run("H1");
    EXPECT_TRUE(shown().empty()) << shown().front();
    for (const auto& [at, v] : c.cells) EXPECT_EQ(value(at), v) << at;
    CellRange r{};
    // The names are looked up again after the macro, so this reads the ranges as the sheet now
    // keeps them, not the ones handed to start().
    ASSERT_TRUE(parseRange("DB", &r));
    EXPECT_EQ(rangeText(r), c.grown);
    ASSERT_TRUE(parseRange("FAR", &r));
    EXPECT_EQ(rangeText(r), c.far);
    ASSERT_TRUE(parseRange("SIDE", &r));
    EXPECT_EQ(rangeText(r), "D1..D2");   // in the new area's way, ends nowhere near it
  }
}

// Ranges another module keeps, grown through the hook.
CellRange g_keptRanges[2];
// The hook is a plain function without a context argument, so it reaches its ranges through a
// global. It passes on the area and direction unchanged and leaves the decision to grow to
// growRangeForAppend.
void growKeptRanges(const CellRange& area, bool below) {
  for (CellRange& r : g_keptRanges) growRangeForAppend(&r, area, below);
}

// The one source cell K1 makes a new area of a single row, row 3 under columns B..C. Sharing just
// column C with it is enough for C1..D2 to grow, and the whole range grows, column D included.
TEST_F(DataCommandTest, AppendGrowsTheRangesOtherModulesKeepThroughTheHook) {
  start({label("H1", "{APPENDBELOW B1..C2,K1}"), number("K1")});
  g_keptRanges[0] = rangeOf("C1..D2");   // ends on row 2 and overlaps B..C
  g_keptRanges[1] = rangeOf("D1..D2");   // ends there, beside the new area
  appendHooks.growStoredRanges = growKeptRanges;
  run("H1");
  // The shared hooks are put back before the checks, so the test's function isn't left in place
  // for later tests whatever the checks find.
  appendHooks = AppendHooks{};
  EXPECT_TRUE(shown().empty()) << shown().front();
  EXPECT_EQ(rangeText(g_keptRanges[0]), "C1..D3");
  EXPECT_EQ(rangeText(g_keptRanges[1]), "D1..D2");
}

// The engine's own hook: the graphs', the data commands' and the print
// settings' ranges that end on row 2 over columns B..C grow to row 3;
// those beside the new area or not set stay.
TEST_F(DataCommandTest, AppendGrowsTheGraphDataAndPrintRanges) {
  // Below, the ranges are chosen around the joining edge: B1..B2 and A1..B2 end on row 2 and touch
  // columns B..C, while D1..D2 and D1..E2 end on the same row but lie beside them.
  start({label("H1", "{APPENDBELOW B1..C2,K1}"), number("K1")});
  GraphRecord g{};
  g.xRange = rangeOf("B1..B2");
  g.data[0] = rangeOf("C2..C2");
  g.data[1] = rangeOf("D1..D2");
  g.dataLabels[5] = rangeOf("A1..B2");
  setCurrentGraph(g);
  // The same record is kept twice, as the current graph and packed under a name, because the
  // append has to update both copies.
  ASSERT_GT(addGraphName("SALES", packedGraphRecord(g)), 0);
  storeRange(kLayoutSortRange, rangeOf("B1..C2"));
  storeRange(kLayoutQueryInput, rangeOf("D1..E2"));
  setPrintRangeSetting(appSettings, PrintRangeField::kPrintRange, rangeOf("A1..C2"));
  run("H1");
  EXPECT_TRUE(shown().empty()) << shown().front();

  GraphRecord named{};
  ASSERT_TRUE(namedGraph("SALES", &named));
  for (const GraphRecord& after : {currentGraph(), named}) {
    EXPECT_EQ(rangeText(after.xRange), "B1..B3");
    EXPECT_EQ(rangeText(after.data[0]), "C2..C3");
    EXPECT_EQ(rangeText(after.data[1]), "D1..D2");
    EXPECT_EQ(rangeText(after.dataLabels[5]), "A1..B3");
    // A range that was never set must stay unset; growing it would make up a data range out of
    // nothing. The fill range and the border rows are checked for the same reason.
    EXPECT_FALSE(rangeSet(after.data[2]));
  }
  CellRange r{};
  ASSERT_TRUE(storedRange(kLayoutSortRange, &r));
  EXPECT_EQ(rangeText(r), "B1..C3");
  ASSERT_TRUE(storedRange(kLayoutQueryInput, &r));
  EXPECT_EQ(rangeText(r), "D1..E2");
  EXPECT_FALSE(storedRange(kLayoutFillRange, &r));
  EXPECT_EQ(rangeText(printRangeSetting(appSettings, PrintRangeField::kPrintRange)), "A1..C3");
  EXPECT_FALSE(printRangeIsSet(printRangeSetting(appSettings, PrintRangeField::kBorderRows)));
}

TEST_F(DataCommandTest, AppendedCellsKeepTheirSourcesFormatsAndAlignments) {
  ApplicationDescription d;
  StyleWords general, fixed;
  setFormat(&general, kFormatGeneral, 0);
  setFormat(&fixed, kFormatFixed, 2);
  // The order of the styles matters: K1 refers to the second one, index 1, fixed with two
  // decimals, while a cell that names no style falls back on another.
  d.styles = {{general.attrWord, general.styleWord, general.numberWord},
              {fixed.attrWord, fixed.styleWord, fixed.numberWord}};
  // The macro appends first and then shows the copies through CONTENTS in the same cell. The
  // targets B2 and C2 aren't declared, so the two decimals and the right alignment seen there can
  // only have come from K1 and L1.
  d.cells = {label("H1", "{APPENDBELOW B1..C1,K1..L1}{CONTENTS C9,B2}{CONTENTS C10,C2}"), realCell(11, 1, 1),
             plainLabelCell(12, 1, "r", kAlignRight)};
  startDescription(d);
  setNumber("K1", 2.5);
  run("H1");
  EXPECT_TRUE(shown().empty()) << shown().front();
  EXPECT_EQ(value("C9"), "'    2.50 ");
  EXPECT_EQ(value("C10"), "'       r ");
}

TEST_F(DataCommandTest, AppendRefusesANewAreaThatHoldsData) {
  // NEW has three rows, so the new area would be B3..C5, and C4 lies in the middle of it.
  start({label("H1", "{APPENDBELOW DB,NEW}x~"), number("K1"), number("C4")}, {{"DB", "B1..C2"}, {"NEW", "K1..K3"}});
  setNumber("C4", 9);
  run("H1");
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0], badCommand("DB,NEW"));
  // The whole area is examined before anything is copied: B3 comes before the occupied C4, yet it
  // stays unwritten, and DB keeps its old end.
  EXPECT_EQ(value("B3"), "missing");
  CellRange r{};
  ASSERT_TRUE(parseRange("DB", &r));
  EXPECT_EQ(rangeText(r), "B1..C2");
}

// ---- views -----------------------------------------------------------------------

TEST_F(DataCommandTest, RestoreposPutsPointerAndWindowBackWhereSaveposFoundThem) {
  // Going down 30 from row 40 and up 5 ends on row 65 with the window's first row somewhere else.
  // Pointer and window therefore differ, and restoring just the pointer wouldn't pass.
  start({label("H1", "{GOTO}C40~{DOWN 30}{UP 5}{SAVEPOS S1}"), label("H3", "{GOTO}M300~{RESTOREPOS S1}")});
  run("H1");
  // This must be a copy, because the run of H3 moves the window away before the two are compared.
  WorksheetWindow saved = currentWindow();
  EXPECT_EQ(value("S1").size(), 17u);   // "'" and sixteen bytes
  // There is no new start() before this run, so S1 still holds the view saved by the first macro.
  run("H3");
  EXPECT_TRUE(shown().empty()) << shown().front();
  EXPECT_EQ(pointerText(), "C65");
  const WorksheetWindow& w = currentWindow();
  EXPECT_EQ(w.firstRow, saved.firstRow);
  EXPECT_EQ(w.firstColumn, saved.firstColumn);
  EXPECT_NE(w.firstRow, 65);   // the pointer is not simply at the top
}

TEST_F(DataCommandTest, RestrictKeepsThePointerInsideTheRange) {
  struct Case {
    const char* macro;
    const char* pointer;
  };
  // Going 9 right and 9 down stops at E5, the far corner. RESTRICT without an argument lifts the
  // limit, so 9 right from C3 reaches L3. In the last case D4 is inside the range, yet the pointer
  // still moves to C3, and corners given in reverse order name the same range.
  const Case cases[] = {
      {"{RESTRICT C3..E5}", "C3"},               // the pointer was outside: to the top-left cell
      {"{RESTRICT C3..E5}{RIGHT 9}{DOWN 9}", "E5"},
      {"{RESTRICT C3..E5}{HOME}", "C3"},
      {"{RESTRICT C3..E5}{RESTRICT}{RIGHT 9}", "L3"},
      {"{GOTO}D4~{RESTRICT E5..C3}", "C3"},      // the window's top-left cell was outside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    start({label("H1", c.macro)});
    run("H1");
    EXPECT_TRUE(shown().empty()) << shown().front();
    EXPECT_EQ(pointerText(), c.pointer);
    // The restriction is part of the pointer's state, so it is cleared before the next case starts
    // its own macro.
    resetPointerState();
  }
}

// ---- the text-file channel ---------------------------------------------------------------

TEST_F(DataCommandTest, TextFilesGoRoundTripWithCodePageBytesAndLineEnds) {
  // A file command that succeeds skips the rest of its cell, so the words failed and eof are typed
  // only where a read meets the end. The {DOWN} after the first moves the pointer to A2, which
  // keeps the two labels apart.
  std::string name = file("ROUND.TXT");
  std::string macro = "{OPEN \"" + name + "\",\"w\"}";
  start({label("H1", macro), label("H2", "{WRITELN \"caf\x82 \xC9\xCD\xBB\"}"), label("H3", "{WRITE B8}"),
         label("H4", "{WRITELN \"\"}"), label("H5", "{WRITE \"end\"}"), label("H6", "{CLOSE}"),
         label("H7", "{OPEN \"" + name + "\",\"R\"}"), label("H8", "{READLN C1}"), label("H9", "{READLN C2}"),
         label("H10", "{READLN C3}"), label("H11", "{READLN C4}"), label("H12", "{READLN C5}failed~{DOWN}"),
         label("H13", "{FILESIZE D1}"), label("H14", "{GETPOS D2}"), label("H15", "{SETPOS -5}"),
         label("H16", "{READ 4,D3}"), label("H17", "{GETPOS D4}"), label("H18", "{SETPOS 17}"),
         label("H19", "{READ 10,D5}"), label("H20", "{READ 10,D6}eof~"), label("B8", "label")});
  run("H1");
  EXPECT_TRUE(shown().empty()) << shown().front();
  // The bytes above 127 are written unchanged, one byte a character. The three lines take 10, 7
  // and 3 bytes, which gives the size of 20 below and makes 17 the position where "end" starts.
  EXPECT_EQ(contents(name), "caf\x82 \xC9\xCD\xBB\r\nlabel\r\nend");
  EXPECT_EQ(value("C1"), "'caf\x82 \xC9\xCD\xBB");
  EXPECT_EQ(value("C2"), "'label");
  EXPECT_EQ(value("C3"), "'end");       // the last line has no line end
  EXPECT_EQ(value("C4"), "missing");    // end of file: the cell goes on
  EXPECT_EQ(value("A1"), "'failed");
  EXPECT_EQ(value("D1"), "20");
  EXPECT_EQ(value("D2"), "20");         // the size did not move the position
  EXPECT_EQ(value("D3"), "'caf\x82");
  // SETPOS -5 went to the start of the file: reading four bytes from there leaves the position at
  // 4.
  EXPECT_EQ(value("D4"), "4");
  EXPECT_EQ(value("D5"), "'end");       // three bytes before the end: those three
  EXPECT_EQ(value("D6"), "missing");    // at the end: nothing to read
  EXPECT_EQ(value("A2"), "'eof");
}

TEST_F(DataCommandTest, ReadTakesAtMost240BytesAndReadlnSplitsLongLines) {
  std::string name = file("long.txt");
  std::string line(300, 'x');
  // The marks stand at 238 to 241, across the cut at 240 bytes, so the first piece ends in AB and
  // the second starts with CD. A byte lost or doubled at the cut would show.
  line.replace(238, 4, "ABCD");
  // The file mixes its line ends on purpose: carriage return with line feed, line feed alone, an
  // empty line and a lone carriage return at the very end, which must not appear in the label
  // "last".
  write(name, line + "\r\nnext\n\nlast\r");
  // The macro names the file in upper case, with a backslash before it:
  // the one that differs only in case is found.
  std::string upper = file("LONG.TXT");
  // Only the last separator is turned into a backslash, so the directory keeps its spelling and
  // the lookup has to cope with the file name alone.
  upper[upper.rfind('/')] = '\\';
  start({label("H1", "{OPEN \"" + upper + "\",\"R\"}"), label("H2", "{READLN C1}"), label("H3", "{READLN C2}"),
         label("H4", "{READLN C3}"), label("H5", "{READLN C4}"), label("H6", "{READLN C5}"),
         label("H7", "{SETPOS 0}"), label("H8", "{READ 500,D1}"), label("H9", "{READ 0,D2}")});
  run("H1");
  EXPECT_TRUE(shown().empty()) << shown().front();
  EXPECT_EQ(value("C1"), "'" + line.substr(0, 240));
  // The second READLN takes the remaining 60 bytes and the line end behind them, which is why the
  // third begins at "next".
  EXPECT_EQ(value("C2"), "'" + line.substr(240));
  EXPECT_EQ(value("C3"), "'next");
  EXPECT_EQ(value("C4"), "'");
  EXPECT_EQ(value("C5"), "'last");
  // 240 bytes and the label prefix make 241, although 500 were asked for. A READ of 0 bytes still
  // succeeds and stores an empty label.
  EXPECT_EQ(value("D1").size(), 241u);
  EXPECT_EQ(value("D2"), "'");
}

TEST_F(DataCommandTest, FileCommandsSkipTheCellOnSuccessAndGoOnInItOnFailure) {
  std::string there = file("THERE.TXT");
  write(there, "abc");
  struct Case {
    std::string macro;
    bool succeeds;   // the rest of the cell is skipped
  };
  // R and M both need a file that exists, and the mode may be in lower case. CLOSE counts as a
  // success even with nothing open, unlike the reading, writing and position commands.
  const Case cases[] = {
      {"{OPEN \"" + file("MISSING.TXT") + "\",\"R\"}", false},
      {"{OPEN \"" + file("MISSING.TXT") + "\",\"M\"}", false},
      {"{OPEN \"" + there + "\",\"r\"}", true},
      {"{CLOSE}", true},
      {"{READLN C1}", false},   // no file open
      {"{READ 3,C1}", false},
      {"{WRITE \"x\"}", false},
      {"{WRITELN \"x\"}", false},
      {"{SETPOS 1}", false},
      {"{GETPOS C1}", false},
      {"{FILESIZE C1}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    // Without this the file opened by the third case would still be open for the later ones, which
    // expect no file.
    closeMacroTextFile();
    start({label("H1", c.macro + "rest~"), label("H2", "{DOWN}below~")});
    run("H1");
    EXPECT_TRUE(shown().empty()) << shown().front();
    EXPECT_EQ(value("A1"), c.succeeds ? "missing" : "'rest");
    // H2 runs in both cases: success skips only the rest of H1 and not the macro, so "below" is
    // stored either way.
    EXPECT_EQ(value("A2"), "'below");
  }
}

TEST_F(DataCommandTest, OpenModesCreateTruncateModifyAndAppend) {
  struct Case {
    const char* mode;
    const char* after;   // the file after writing "XY" at position 1
  };
  // The file starts as abcd. W empties it, and writing at position 1 leaves a zero byte in front;
  // M overwrites bc in place; A writes at the end in spite of SETPOS; R refuses the write and
  // leaves the file alone.
  const Case cases[] = {{"W", "\0XY"}, {"M", "aXYd"}, {"A", "abcdXY"}, {"R", "abcd"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    closeMacroTextFile();
    std::string name = file("MODES.TXT");
    write(name, "abcd");
    start({label("H1", "{OPEN \"" + name + "\",\"" + c.mode + "\"}"), label("H2", "{SETPOS 1}"),
           label("H3", "{WRITE \"XY\"}"), label("H4", "{CLOSE}")});
    run("H1");
    EXPECT_TRUE(shown().empty()) << shown().front();
    // The W result begins with a zero byte, so building a string from the C text would stop at
    // once and give an empty one. The length of 3 is therefore given explicitly.
    std::string expected = std::string(c.mode) == "W" ? std::string("\0XY", 3) : std::string(c.after);
    EXPECT_EQ(contents(name), expected);
  }
}

// The failure has to show at WRITELN itself. Bytes left waiting in a buffer would look like a
// success, and "failed~" would be skipped.
TEST_F(DataCommandTest, AFailedWriteGoesOnInTheCell) {
  // A device that takes no byte: the write fails, and the macro goes on
  // in the same cell.
  start({label("H1", "{OPEN \"/dev/full\",\"M\"}"), label("H2", "{WRITELN \"x\"}failed~")});
  run("H1");
  EXPECT_TRUE(shown().empty()) << shown().front();
  EXPECT_EQ(value("A1"), "'failed");
}

TEST_F(DataCommandTest, AnotherOpenClosesTheFileBefore) {
  std::string a = file("A.TXT"), b = file("B.TXT");
  write(b, "from b");
  start({label("H1", "{OPEN \"" + a + "\",\"W\"}"), label("H2", "{OPEN \"" + b + "\",\"R\"}"),
         label("H3", "{READLN C1}"), label("H4", "{OPEN \"" + file("NONE.TXT") + "\",\"R\"}{READLN C2}")});
  run("H1");
  EXPECT_EQ(value("C1"), "'from b");
  EXPECT_EQ(value("C2"), "missing");
  // The last OPEN names a file that doesn't exist, yet B.TXT is closed all the same: the old file
  // goes before the new one is tried. An empty C2 wouldn't prove that alone, as B.TXT had already
  // been read to its end.
  EXPECT_FALSE(macroTextFileOpen());
}

// ---- directories, switches, product ------------------------------------------------------

TEST_F(DataCommandTest, DirectoriesProductAndVersionAreLabels) {
  start({label("H1", "{GETDEFDIR C1}{GETDIR C2}{PRODUCT C3}{VERSION C4}")});
  run("H1");
  EXPECT_TRUE(shown().empty()) << shown().front();
  std::string current = currentDirectory();
  // The command's label ends in a slash, while currentDirectory() may come without one; at the
  // root it already has it, and a second must not be added.
  if (current.back() != '/') current += '/';
  EXPECT_EQ(value("C1"), "'" + current);
  EXPECT_EQ(value("C2").back(), '/');
  EXPECT_EQ(value("C3"), "'TalyxXE");
  EXPECT_EQ(value("C4"), "'2.00");
}

TEST_F(DataCommandTest, SavingSwitchesSetAndClearTheirBits) {
  struct Case {
    const char* macro;
    int before, after;
  };
  // The on and off names run against the bit: WKTCOMPATIBLEOFF sets kSaveCompressed and
  // WKTCOMPATIBLEON clears it. Starting with the other bit set shows that a command leaves its
  // neighbour alone.
  const Case cases[] = {
      {"{WKTCOMPATIBLEOFF}", 0, kSaveCompressed},
      {"{WKTCOMPATIBLEON}", kSaveCompressed | kSaveScrambled, kSaveScrambled},
      {"{ENCRYPTON}", kSaveCompressed, kSaveCompressed | kSaveScrambled},
      {"{ENCRYPTOFF}", kSaveCompressed | kSaveScrambled, kSaveCompressed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    start({label("H1", c.macro)});
    setSavingSwitches(appSettings, c.before);
    run("H1");
    EXPECT_EQ(savingSwitches(appSettings), c.after);
  }
}

// ---- other programs ----------------------------------------------------------------

TEST_F(DataCommandTest, SystemRunsTheCommandAndReportsOneThatIsNotFound) {
  std::string made = file("made.txt");
  struct Case {
    std::string macro;
    std::string message;   // empty: none
  };
  // The first command redirects its output, so it needs a shell to run it. The message for the
  // missing program names the program alone, without the -x.
  const Case cases[] = {
      {"{SYSTEM \"echo made >" + made + "\"}after~", ""},
      {"{SYSTEM \"exit 3\"}after~", ""},   // a failing program is no error
      {"{SYSTEM \"talyx-no-such-program-here -x\"}after~", "Program not found: talyx-no-such-program-here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    std::string directory = currentDirectory();
    // The message text is supplied with the sheet, so the expected line is this text, a colon and
    // the program's name.
    start({label("H1", c.macro)}, {}, {{kMsgProgramNotFound, "Program not found", true}});
    run("H1");
    EXPECT_EQ(currentDirectory(), directory);
    if (c.message.empty()) {
      EXPECT_TRUE(shown().empty()) << shown().front();
      EXPECT_EQ(value("A1"), "'after");
    } else {
      ASSERT_EQ(shown().size(), 1u);
      EXPECT_EQ(shown()[0], c.message);
      EXPECT_EQ(value("A1"), "missing");   // the message stopped the macro
    }
  }
  // The file is read after the loop, as proof that the first command really ran and didn't merely
  // return without a message.
  EXPECT_EQ(contents(made), "made\n");
}

TEST_F(DataCommandTest, EveryCommandOfTheFamilyHasItsHandler) {
  // The codes are listed by hand, so a command added to the family is covered only once its code
  // is added here. commandNotBuilt stands for a command without a handler of its own.
  for (int code : {284, 285, 286, 287, 288, 289, 290, 291, 292, 293, 294, 295, 296, 297, 298, 933, 934, 935, 948,
                   949, 950, 951, 953, 979, 980, 986, 988, 989, 990})
    EXPECT_NE(commandHandler(code), commandNotBuilt) << code;
}

}  // namespace
