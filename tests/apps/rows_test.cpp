// Inserting and deleting rows in a loaded application: the cells move,
// formulas follow their references and their own cells, names and the
// kept ranges follow the rows, refused edits change nothing, and a saved
// and reloaded application keeps the adjusted formulas.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "codec/graphrecord.h"
#include "compiler/builder.h"
#include "compiler/app_fixture.h"
#include "compiler/talyxc_fixture.h"
#include "data/datarun.h"
#include "data/rows.h"
#include "exchange/wk1.h"
#include "formula/program.h"
#include "formula/recalc.h"
#include "functions/functions.h"
#include "apps/engine_files.h"
#include "screen/entry.h"
#include "screen/ready.h"
#include "startup/dumpcells.h"
#include "store/cellentry.h"
#include "store/settings_print.h"

namespace {

using apptest::storeContents;

// The used area ending at F20 is what makes sheet.lastRowInUse 20, the base for the row arithmetic
// in the tests below. RefusedEditsChangeNothing finds the used_area line by its exact text and
// replaces its 18 characters, so spelling and spacing must stay the same in both places.
const std::string kHead = R"toml(
[worksheet]
used_area = "F20"

[[styles]]
name = "default"

[[styles]]
name = "money"
format = "currency"
decimals = 2
input = true
)toml";

// Column A holds 1..6 in rows 3..8; the formulas read it in every way.
const std::string kSheet = kHead + R"toml(
[names]
DATA = "A3..A8"
MID = "A5..A6"
TOP = "A1..B2"

[cells]
A3 = 1
A4 = 2
A5 = 3
A6 = 4
A7 = 5
A8 = 6
B3 = "+A3*10"
B5 = 99
C1 = "@SUM(A3..A8)"
C2 = "+$A$8"
C10 = "@SUM(DATA)"
C11 = "+A5+A6"
C12 = "+C10*2"
)toml";

// Fixture that compiles a source text, loads the result with its data file and starts the formula
// program, so that a test can edit rows and compare cell dumps. The store, sheet, settings and
// program are globals, so a test that loads more than once calls freshStore() before each load.
class RowEdits : public apptest::AppFileTest {
 protected:
  void SetUp() override {
    AppFileTest::SetUp();
    registerAllFunctions();
  }

  // `companion`: the shared sections in SHARED.CMP beside the application.
  void loadSource(const std::string& source, bool companion = false) {
    // A failed ASSERT in this helper returns from the helper alone; the calling test carries on,
    // so the first failure reported is the one to read.
    talyxctest::Compiled c = talyxctest::compileText(source);
    ASSERT_TRUE(c.ok) << talyxctest::problems(c.errors);
    if (companion) {
      // The companion's name carries no directory, so the test directory is made the current one.
      // That change holds for the whole process and is not undone here.
      c.description.companion = true;
      c.description.companionName = "SHARED.CMP";
      std::filesystem::current_path(dir_);
    }
    setRangeNameSource(&storeRangeNames);   // the compiler had its own
    load(c.description);
    dataPath_ = dataFilePathFor(c.description, path("APP.OVR"));
    // The data file comes after the application and before startEngine(), because the first
    // recalculation reads the input values it brings.
    ASSERT_TRUE(loaded(loadDataFile(dataPath_, kLoadRetrieve))) << lastShown();
    startEngine();
  }
  // The program from the loaded list, recalculated.
  static void startEngine() {
    BuildResult built = startRecalculation(formulaList).result;
    // kEmpty counts as success because a sheet may have no formulas, as in
    // InsertedRowsTakeTheirNeighboursFormats.
    ASSERT_TRUE(built == BuildResult::kBuilt || built == BuildResult::kEmpty);
    recalculate();
  }
  // Row edits are followed by this full recalculation, so that every expected value comes from the
  // adjusted formulas and not from a result the moved cell already held. After enterCellValue()
  // the tests call plain recalculate() instead, which shows that the changed cell still leads to
  // the formulas reading it.
  static void recalculateAll() {
    requestFullRecalc();
    recalculate();
  }
  // Gives the cell's kind and value separated by a tab, such as "long\t21", or "(none)" where the
  // sheet has no cell. An existing cell without a value reads "empty\t", so the two cases can be
  // told apart.
  static std::string cell(const char* address) { return enginetest::dumpedCell(cellDumpText(), address); }
  // Name rows count from 1. Both an unknown name and a name whose range is gone give an all-zero
  // range, which is why firstRow 0 stands for "gone" in the expectations.
  static CellRange named(const char* name) {
    CellRange r{};
    int row = findRangeName(name);
    if (row < 1 || !rangeNameRange(row, &r)) return CellRange{};
    return r;
  }

  void saveAndReload(bool companion);

  std::string dataPath_;
};

using enginetest::Expect;

// In the unedited sheet C1 and C10 give 21, C2 gives 6, C11 gives 3 + 4 = 7 and C12 gives 42.
// Deleting rows 5 and 6 leaves 1 + 2 + 5 + 6 = 14 in the sums, while old C11, now C9, has lost
// both its references and gives ERR. Deleting rows 3 and 4 moves the 99 of B5 up to B3; it would
// be overwritten if the deleted B3 formula still wrote its result there.
TEST_F(RowEdits, FormulasNamesAndCellsFollowTheRows) {
  struct Case {
    const char* what;
    bool insert;
    int a, b;
    std::vector<Expect> cells;
    std::vector<std::pair<const char*, CellRange>> names;   // firstRow 0: gone
  } cases[] = {
      {"two rows inserted inside the data",
       true, 5, 6,
       {{"A4", "long\t2"}, {"A5", "empty\t"}, {"A6", "empty\t"}, {"A7", "long\t3"}, {"A10", "long\t6"},
        {"B3", "long\t10"}, {"B7", "long\t99"}, {"B5", "empty\t"}, {"B4", "(none)"}, {"C1", "long\t21"}, {"C2", "long\t6"},
        {"C10", "(none)"}, {"C12", "long\t21"}, {"C13", "long\t7"}, {"C14", "long\t42"}},
       {{"DATA", {1, 3, 1, 10}}, {"MID", {1, 7, 1, 8}}, {"TOP", {1, 1, 2, 2}}}},
      {"a row inserted just below the data takes it in",
       true, 9, 9,
       {{"A9", "empty\t"}, {"C1", "long\t21"}, {"C11", "long\t21"}, {"C12", "long\t7"}},
       {{"DATA", {1, 3, 1, 9}}}},
      {"the rows a formula reads deleted: it gives ERR",
       false, 5, 6,
       {{"A4", "long\t2"}, {"A5", "long\t5"}, {"A6", "long\t6"}, {"B3", "long\t10"}, {"C1", "long\t14"},
        {"C2", "long\t6"}, {"C8", "long\t14"}, {"C9", "err\t"}, {"C10", "long\t28"}, {"C11", "(none)"}},
       {{"DATA", {1, 3, 1, 6}}, {"MID", {0, 0, 0, 0}}}},
      {"a formula's own row deleted: it writes nowhere",
       false, 3, 4,
       {{"A3", "long\t3"}, {"B3", "long\t99"}, {"C1", "long\t18"}, {"C8", "long\t18"}, {"C9", "long\t7"},
        {"C10", "long\t36"}},
       {{"DATA", {1, 3, 1, 6}}, {"MID", {1, 3, 1, 4}}}},
      {"every row of a range deleted",
       false, 3, 8,
       {{"C1", "err\t"}, {"C2", "err\t"}, {"C4", "err\t"}, {"C5", "err\t"}, {"A3", "(none)"}},
       {{"DATA", {0, 0, 0, 0}}, {"MID", {0, 0, 0, 0}}, {"TOP", {1, 1, 2, 2}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshStore();
    loadSource(kSheet);
    ASSERT_EQ(c.insert ? insertRows(c.a, c.b) : deleteRows(c.a, c.b), RowEdit::kDone);
    // The last row moves by the number of rows edited, both ends included: inserting 5..6 gives
    // 22, deleting 3..8 gives 14.
    EXPECT_EQ(sheet.lastRowInUse, 20 + (c.insert ? 1 : -1) * (c.b - c.a + 1));
    recalculateAll();
    std::string problem;
    // The store's own consistency check runs before the values are compared, so a damaged cell
    // structure is reported as such and not just as wrong cells.
    EXPECT_TRUE(storeCheck(&problem)) << problem;
    enginetest::expectCells(cellDumpText(), c.cells);
    for (const auto& [name, range] : c.names) {
      CellRange r = named(name);
      EXPECT_EQ(r.firstRow, range.firstRow) << name;
      EXPECT_EQ(r.lastRow, range.lastRow) << name;
    }
  }
}

// A new value in the data recalculates through the moved formulas.
TEST_F(RowEdits, MovedFormulasRecalculateFromTheirNewInputs) {
  loadSource(kSheet);
  // Inserting two rows at the top moves the data from rows 3..8 to 5..10, so row 9 then holds old
  // A7. After both edits C1 is at C3, B3 at B5, C10 at C11 and C12 at C13.
  ASSERT_EQ(insertRows(1, 2), RowEdit::kDone);
  ASSERT_EQ(deleteRows(9, 9), RowEdit::kDone);   // old row 7 (A7 = 5)
  recalculateAll();
  ASSERT_TRUE(enterCellValue(1, 5, longEntry(100)));   // old A3
  recalculate();
  EXPECT_EQ(cell("C3"), "long\t115");   // 100 + 2 + 3 + 4 + 6
  EXPECT_EQ(cell("B5"), "long\t1000");
  EXPECT_EQ(cell("C11"), "long\t115");
  EXPECT_EQ(cell("C13"), "long\t230");
}

// Inserted rows take their formats from the row above, else the row
// below; plain labels give nothing.
TEST_F(RowEdits, InsertedRowsTakeTheirNeighboursFormats) {
  loadSource(kHead + R"toml(
[cells]
A9 = { value = 12.5, style = "money" }
B10 = { label = "note", style = "money" }
C9 = "'plain"
C10 = "'plain below"
D9 = "'plain"
D10 = { value = 3, style = "money" }
)toml");
  int money = 0;
  ASSERT_TRUE(findCell(1, 9));
  // findCell() leaves the header of the cell it found in store.currentHeader. The style number is
  // taken from A9 before the insertion and serves as the expected style for all the new cells.
  money = styleIndex(store.currentHeader);
  ASSERT_EQ(insertRows(10, 11), RowEdit::kDone);
  // A takes its format from row 9 and B from row 10, since B9 does not exist. C has plain labels
  // on both sides and gets no cell. D skips the plain label above and uses D10. The kind is not
  // copied from a number: D10 holds a long, yet the new empty cells are real.
  struct Want {
    int column;
    bool present;
    CellKind kind;
  } wants[] = {{1, true, kKindReal}, {2, true, kKindStyledLabel}, {3, false, kKindReal}, {4, true, kKindReal}};
  for (const Want& w : wants) {
    for (int row : {10, 11}) {
      SCOPED_TRACE(testing::Message() << "column " << w.column << " row " << row);
      ASSERT_EQ(findCell(w.column, row), w.present);
      if (!w.present) continue;
      CellHeader h = store.currentHeader;
      EXPECT_EQ(cellKind(h), w.kind);
      EXPECT_EQ(styleIndex(h), money);
      EXPECT_EQ(h & kValueStateMask, kValueEmpty);
      // The new cells take over the style but none of these marks, so an inserted cell does not
      // pass for a formula cell or a protected one.
      EXPECT_EQ(h & (kProtectedMark | kFormulaMark | kPointerStopMark | kFormulaDetached), 0);
    }
  }
  EXPECT_EQ(cell("A9"), "real\t12.5");
  EXPECT_EQ(cell("B12"), "label\t'note");
  EXPECT_EQ(cell("D12"), "long\t3");
}

// What is refused leaves the store, the program and the settings exactly
// as they were.
TEST_F(RowEdits, RefusedEditsChangeNothing) {
  // With five fixed rows an insertion at row 5 is refused, as is a deletion that merely begins
  // among them. Two more rows after 31999 would end at 32001, which is too far. Deleting 19..21
  // reaches past the last used row, 20.
  struct Case {
    const char* what;
    const char* worksheet;
    bool insert;
    int a, b;
    RowEdit result;
  } cases[] = {
      {"insertion at a fixed row", "used_area = \"F20\"\nfixed_rows = 5\n", true, 5, 6, RowEdit::kFixedRows},
      {"deletion among the fixed rows", "used_area = \"F20\"\nfixed_rows = 5\n", false, 3, 7, RowEdit::kFixedRows},
      {"no room below the last row", "used_area = \"F31999\"\n", true, 1, 2, RowEdit::kNoRoom},
      {"rows outside the sheet", "used_area = \"F20\"\n", false, 19, 21, RowEdit::kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshStore();
    std::string source = kSheet;
    source.replace(source.find("used_area = \"F20\"\n"), 18, c.worksheet);
    loadSource(source);
    // Everything an edit could touch is copied first: cells, layout block, settings bytes and the
    // program's formulas. The formulas are compared by row and by code, so a reference adjusted
    // before the refusal would show up.
    auto cellsBefore = storeContents(true);
    std::vector<uint8_t> layoutBefore(kLayoutBlockBytes), layoutAfter(kLayoutBlockBytes);
    saveLayoutBlock(layoutBefore.data(), false);
    std::vector<uint8_t> settingsBefore = appSettings.bytes;
    FormulaList programBefore, programAfter;
    ASSERT_TRUE(programFormulaList(&programBefore));
    EXPECT_EQ(c.insert ? insertRows(c.a, c.b) : deleteRows(c.a, c.b), c.result);
    EXPECT_EQ(storeContents(true), cellsBefore);
    saveLayoutBlock(layoutAfter.data(), false);
    EXPECT_EQ(layoutAfter, layoutBefore);
    EXPECT_EQ(appSettings.bytes, settingsBefore);
    ASSERT_TRUE(programFormulaList(&programAfter));
    ASSERT_EQ(programAfter.records.size(), programBefore.records.size());
    for (size_t i = 0; i < programAfter.records.size(); ++i) {
      EXPECT_EQ(programAfter.records[i].row, programBefore.records[i].row);
      EXPECT_EQ(programAfter.records[i].code, programBefore.records[i].code);
    }
    EXPECT_FALSE(recalcProgram.rowsMoved);
  }
  // The boundary from the other side: with five fixed rows, row 6 is the first where an insertion
  // is accepted.
  freshStore();
  std::string source = kSheet;
  source.replace(source.find("used_area = \"F20\"\n"), 18, "used_area = \"F20\"\nfixed_rows = 5\n");
  loadSource(source);
  EXPECT_EQ(insertRows(6, 6), RowEdit::kDone);
}

// The ranges the graphs, the data commands, printing, the data tables,
// the input range and the windows keep follow the rows.
TEST_F(RowEdits, KeptRangesFollowTheRows) {
  // One set of ranges, used both to fill the engine's state and to check it after the edit. A
  // range with firstColumn 0 means none. The current table is numbered from 1, with mainTable as
  // table 1 and furtherTables following it.
  struct Kept {
    CellRange graphX, namedGraphData, sort, queryInput, print, mainTable;
    std::vector<CellRange> furtherTables;
    int currentTable;
    CellRange input, limits;
  };
  auto range = [](int r1, int r2) { return CellRange{1, int16_t(r1), 2, int16_t(r2)}; };
  auto setUp = [&](const Kept& k) {
    GraphRecord g = currentGraph();
    g.xRange = k.graphX;
    setCurrentGraph(g);
    GraphRecord named{};
    named.data[2] = k.namedGraphData;
    ASSERT_GT(addGraphName("PIE", packedGraphRecord(named)), 0);
    storeRange(kLayoutSortRange, k.sort);
    storeRange(kLayoutQueryInput, k.queryInput);
    setPrintRangeSetting(appSettings, PrintRangeField::kPrintRange, k.print);
    std::vector<CellRange> tables = {k.mainTable};
    tables.insert(tables.end(), k.furtherTables.begin(), k.furtherTables.end());
    setLayoutWord(kLayoutDataTableCount, int16_t(tables.size()));
    setLayoutWord(kLayoutCurrentDataTable, int16_t(k.currentTable));
    for (size_t i = 0; i < tables.size(); ++i) {
      // The table words are indexed from 1, two bytes to an entry, so entry e lies at the field's
      // offset plus 2 * e. expectKept reads them back the same way.
      int e = int(i + 1);
      setLayoutWord(kLayoutDataTableFirstColumn + 2 * e, tables[i].firstColumn);
      setLayoutWord(kLayoutDataTableFirstRow + 2 * e, tables[i].firstRow);
      setLayoutWord(kLayoutDataTableKind + 2 * e, 1);
      setLayoutWord(kLayoutDataTableLastColumn + 2 * e, tables[i].lastColumn);
      setLayoutWord(kLayoutDataTableLastRow + 2 * e, tables[i].lastRow);
    }
    pointerState.inputRangeOn = true;
    pointerState.inputRange = k.input;
    pointerState.limits[0] = PointerLimits{1, 2, k.limits.firstRow, k.limits.lastRow};
  };
  // Only rows are compared, since row edits leave columns alone. The conversion to int gives both
  // sides of each comparison the same pair type.
  auto rowsOf = [](const CellRange& r) { return std::make_pair(int(r.firstRow), int(r.lastRow)); };
  auto expectKept = [&](const Kept& k) {
    EXPECT_EQ(rowsOf(currentGraph().xRange), rowsOf(k.graphX));
    std::string name, bytes;
    ASSERT_TRUE(graphNameEntry(findGraphName("PIE"), &name, &bytes));
    CellRange pie = unpackGraphRecord(reinterpret_cast<const uint8_t*>(bytes.data())).data[2];
    EXPECT_EQ(rowsOf(pie), rowsOf(k.namedGraphData));
    for (auto [offset, want] : {std::make_pair(int(kLayoutSortRange), k.sort),
                                std::make_pair(int(kLayoutQueryInput), k.queryInput)}) {
      CellRange r{};
      EXPECT_EQ(storedRange(offset, &r), want.firstColumn != 0) << offset;
      if (want.firstColumn != 0) {
        EXPECT_EQ(rowsOf(r), rowsOf(want)) << offset;
      }
    }
    EXPECT_EQ(rowsOf(printRangeSetting(appSettings, PrintRangeField::kPrintRange)), rowsOf(k.print));
    std::vector<CellRange> tables = {k.mainTable};
    tables.insert(tables.end(), k.furtherTables.begin(), k.furtherTables.end());
    ASSERT_EQ(layoutWord(kLayoutDataTableCount), int(tables.size()));
    EXPECT_EQ(layoutWord(kLayoutCurrentDataTable), k.currentTable);
    for (size_t i = 0; i < tables.size(); ++i) {
      int e = int(i + 1);
      EXPECT_EQ(std::make_pair(int(layoutWord(kLayoutDataTableFirstRow + 2 * e)),
                               int(layoutWord(kLayoutDataTableLastRow + 2 * e))),
                rowsOf(tables[i]))
          << "table " << e;
    }
    // Table 1 keeps its slot when its rows are deleted: it still counts, but its kind and rows
    // become 0. Further tables that vanish are removed and the later ones close up.
    EXPECT_EQ(layoutWord(kLayoutDataTableKind + 2), k.mainTable.firstColumn != 0 ? 1 : 0);
    EXPECT_EQ(pointerState.inputRangeOn, k.input.firstColumn != 0);
    if (k.input.firstColumn != 0) {
      EXPECT_EQ(rowsOf(pointerState.inputRange), rowsOf(k.input));
    }
    EXPECT_EQ(std::make_pair(pointerState.limits[0].firstRow, pointerState.limits[0].lastRow), rowsOf(k.limits));
  };
  // In the deletion case tables 3 and 4 disappear, so the count falls from 5 to 3 and the current
  // table from 5 to 3, still the one that was at 14..15 and is now at 11..12. The pointer limits
  // lay wholly in the deleted rows and open up to the whole sheet, 1..17, while the input range is
  // switched off. In the insertion case the sort range 1..3 grows to 1..5, because rows inserted
  // just below a range join it.
  const CellRange none{};
  const struct Case {
    const char* what;
    bool insert;
    int a, b;
    Kept before, after;
  } cases[] = {
      {"two rows inserted at row 4",
       true, 4, 5,
       {range(2, 9), range(4, 6), range(1, 3), range(3, 3), range(2, 9), range(4, 8), {range(12, 14)}, 2,
        range(3, 6), range(5, 9)},
       {range(2, 11), range(6, 8), range(1, 5), range(3, 5), range(2, 11), range(6, 10), {range(14, 16)}, 2,
        range(3, 8), range(7, 11)}},
      {"rows 4..6 deleted: what lay in them goes, the rest shrinks or moves up",
       false, 4, 6,
       {range(2, 9), range(4, 6), range(1, 3), range(5, 5), range(2, 9), range(4, 6),
        {range(10, 12), range(4, 5), range(5, 6), range(14, 15)}, 5, range(4, 6), range(4, 6)},
       {range(2, 6), none, range(1, 3), none, range(2, 6), none, {range(7, 9), range(11, 12)}, 3, none,
        range(1, 17)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    freshStore();
    loadSource(kSheet);
    setUp(c.before);
    ASSERT_EQ(c.insert ? insertRows(c.a, c.b) : deleteRows(c.a, c.b), RowEdit::kDone);
    expectKept(c.after);
  }
}

// The engine's save writes the adjusted formulas beside the moved cells;
// the reloaded application computes what it computed before the save, and
// a formula whose cell was deleted is no longer in it.
TEST_F(RowEdits, ASavedApplicationKeepsTheAdjustedFormulas) {
  for (bool companion : {false, true}) {
    SCOPED_TRACE(companion ? "with a companion file" : "alone");
    freshStore();
    saveAndReload(companion);
  }
}

// The three edits leave 2, 5 and 6 in A5..A7, so C3 gives 13, and the last row is 20 + 2 - 2 - 1 =
// 19. Old C11 ends at C10 with ERR, and that result has to survive the reload too.
void RowEdits::saveAndReload(bool companion) {
  loadSource(kSheet, companion);
  ASSERT_EQ(insertRows(1, 2), RowEdit::kDone);
  ASSERT_EQ(deleteRows(7, 8), RowEdit::kDone);   // old rows 5 and 6: C13 reads them
  ASSERT_EQ(deleteRows(5, 5), RowEdit::kDone);   // old row 3, with B3's formula
  recalculateAll();
  std::string before = cellDumpText();
  EXPECT_EQ(cell("C3"), "long\t13");
  EXPECT_EQ(cell("C10"), "err\t");
  // Values and formulas are saved separately: the data file takes the cells of the whole used
  // area, the application file the adjusted formulas. The reload below needs both, in the order
  // application, data, recalculation.
  DataSaveRequest save;
  save.path = dataPath_;
  save.range = CellRange{1, 1, sheet.lastColumnInUse, sheet.lastRowInUse};
  ASSERT_EQ(saveDataFile(save).message, 0);
  ASSERT_TRUE(saveApplication()) << lastShown();
  EXPECT_FALSE(recalcProgram.rowsMoved);

  // The path is copied out of the global run state before freshStore() and the reload.
  std::string app = run.appPath;
  freshStore();
  ASSERT_EQ(openAndLoad(app), AppResult::kOk) << lastShown();
  EXPECT_EQ(sheet.lastRowInUse, 19);
  ASSERT_EQ(formulaList.records.size(), 5u);   // B3's went with its row
  ASSERT_TRUE(loaded(loadDataFile(dataPath_, kLoadRetrieve))) << lastShown();
  startEngine();
  recalculateAll();
  EXPECT_EQ(cellDumpText(), before);
  // With 10 in place of 2 the sum is 10 + 5 + 6 = 21 and its double 42, which shows that the
  // reloaded formulas still depend on the moved cells and did not merely bring back saved results.
  ASSERT_TRUE(enterCellValue(1, 5, longEntry(10)));   // was 2
  recalculate();
  EXPECT_EQ(cell("C3"), "long\t21");
  EXPECT_EQ(cell("C9"), "long\t21");
  EXPECT_EQ(cell("C11"), "long\t42");
  EXPECT_EQ(named("DATA").lastRow, 7);

  // A second save of the reloaded application copies its formulas as
  // they are.
  ASSERT_TRUE(saveApplication()) << lastShown();
  freshStore();
  ASSERT_EQ(openAndLoad(app), AppResult::kOk) << lastShown();
  EXPECT_EQ(formulaList.records.size(), 5u);
}

}  // namespace
