// The row passes: references and ranges follow deleted and inserted rows.
#include <string>

#include "formula_fixture.h"

namespace formulatest {
namespace {

using RowPasses = FormulaTest;

// Copies the unit's bytes out of its block, so the result stays valid when a later pass rewrites
// the program. A cell without a unit gives an empty vector, which then fails the comparison with
// the expected code.
std::vector<uint8_t> unitOf(std::string_view cellName) {
  CellAddress a = cellNamed(cellName);
  UnitLocation at;
  if (!findUnitLocation(a.column, a.row, &at)) return {};
  const uint8_t* memory = bufferAddressReadOnly(at.block);
  return std::vector<uint8_t>(memory + at.offset, memory + at.offset + at.length);
}

// Each case: the formula before, the pass, and the formula after.
struct PassCase {
  const char* before;
  // Both ends belong to the block of rows: 5, 6 means two rows.
  int first, last;
  bool deleted;
  const char* after;
};

// Rebuilds the program for each case with IV1 as its single unit, so no case sees the result of
// the one before. Nothing is evaluated; the passes are judged by the code bytes alone. A failed
// build ends this helper and skips the remaining cases.
void expectPasses(std::initializer_list<PassCase> cases) {
  for (const PassCase& c : cases) {
    FormulaTest::setFormulaCell("IV1");
    ASSERT_EQ(FormulaTest::build({FormulaTest::formula("IV1", c.before)}).result, BuildResult::kBuilt)
        << c.before;
    if (c.deleted)
      adjustProgramForDeletedRows(c.first, c.last);
    else
      adjustProgramForInsertedRows(c.first, c.last);
    EXPECT_EQ(unitOf("IV1"), unitCode("IV1", c.after))
        << c.before << (c.deleted ? " deleting " : " inserting ") << c.first << ".." << c.last;
  }
}

// With rows 5..6 gone, a reference below moves up by two (A10 to A8), while one inside them
// becomes a Deleted code that keeps its old address. A range loses the rows it had in common with
// the block, so A3..B8 ends at row 6. Rows 0 and 32001 are not moved.
TEST_F(RowPasses, DeletedRowsTurnReferencesIntoErrAndMoveTheRestUp) {
  sheet.lastRowInUse = 100;
  expectPasses({
      {"Cell A5", 5, 6, true, "DeletedCell A5"},
      {"Cell A6", 5, 6, true, "DeletedCell A6"},
      {"Cell A4", 5, 6, true, "Cell A4"},
      {"Cell A10", 5, 6, true, "Cell A8"},
      {"Int 1 CellAdd B7", 5, 6, true, "Int 1 CellAdd B5"},
      {"Int 1 CellAdd B6", 5, 6, true, "Int 1 DeletedCell B6"},
      {"RecordCell C9 SumAccumulator SumCell D5 @SUM Add", 5, 6, true,
       "RecordCell C7 SumAccumulator DeletedCell D5 @SUM Add"},
      {"Range A3..B8 @COLS", 5, 6, true, "Range A3..B6 @COLS"},
      {"Range A5..B6 @COLS", 5, 6, true, "Range A0..B6 @COLS"},    // vanished: first row 0
      {"Range A8..B9 @COLS", 5, 6, true, "Range A6..B7 @COLS"},
      {"Range A1..A0 @COLS", 5, 6, true, "Range A1..A0 @COLS"},    // open end stays open
      {"RangeValue A2..A20", 5, 6, true, "RangeValue A2..A18"},
      {"Cell A32001", 5, 6, true, "Cell A32001"},
  });
}

// Two rows go in at row 4, so A4 becomes A6 and A3 stays. A range ending in row 3, directly above
// the new rows, ends at 3 + 2 = 5 afterwards, but one ending in row 2 is untouched. A31999 would
// land on 32001, the row that stands for a lost reference.
TEST_F(RowPasses, InsertedRowsMoveReferencesAtAndBelowDown) {
  sheet.lastRowInUse = 100;
  expectPasses({
      {"Cell A4", 4, 5, false, "Cell A6"},
      {"Cell A3", 4, 5, false, "Cell A3"},
      {"Int 2 CellSwapDivide C9", 4, 5, false, "Int 2 CellSwapDivide C11"},
      {"Range A3..B8 @COLS", 4, 5, false, "Range A3..B10 @COLS"},
      {"Range A3..B3 @COLS", 4, 5, false, "Range A3..B5 @COLS"},   // reaches the row above: grows
      {"Range A2..B2 @COLS", 4, 5, false, "Range A2..B2 @COLS"},
      {"Range A6..A0 @COLS", 4, 5, false, "Range A8..A0 @COLS"},
      {"Cell A31999", 4, 5, false, "Cell A32001"},                 // pushed off the sheet
  });
}

TEST_F(RowPasses, UnitTargetsStayAndSingleReferencesFollow) {
  setFormulaCell("C1");
  setFormulaCell("C2");
  ASSERT_EQ(build({{3, 1, singleReferenceUnit("C1", "A5")}, {3, 2, singleReferenceUnit("C2", "A9")}})
                .result,
            BuildResult::kBuilt);
  adjustProgramForDeletedRows(5, 6);
  EXPECT_EQ(unitOf("C1"), singleReferenceUnit("C1", "A32001"));
  EXPECT_EQ(unitOf("C2"), singleReferenceUnit("C2", "A7"));
  // Row 1 is pushed down here, yet the units still name C1 and C2 as their targets: the pass moves
  // only what a unit reads. A7 becomes A8, and the lost reference stays at 32001.
  adjustProgramForInsertedRows(1, 1);
  EXPECT_EQ(unitOf("C1"), singleReferenceUnit("C1", "A32001"));
  EXPECT_EQ(unitOf("C2"), singleReferenceUnit("C2", "A8"));
}

// Rows a..b go as the row command takes them out: the cells first, then
// the formula pass, then the rows below move up in every moving band.
void deleteRows(int a, int b) {
  ASSERT_TRUE(deleteCells(kFirstWorksheetColumn, a, kLastWorksheetColumn, b));
  adjustProgramForDeletedRows(a, b);
  for (int column = kFirstWorksheetColumn; column <= kLastWorksheetColumn; ++column)
    ASSERT_TRUE(shiftRowsUp(column, a, b));
  // The code columns lie outside the worksheet columns and need a loop of their own, or their
  // records would no longer match the rows of the moved cells.
  for (int column = kFormulaCodeColumnFirst; column <= kFormulaCodeColumnLast; ++column)
    ASSERT_TRUE(shiftRowsUp(column, a, b));
  sheet.lastRowInUse = int16_t(sheet.lastRowInUse - (b - a + 1));
}

TEST_F(RowPasses, AFormulaKeepsItsValueWhenRowsAboveItsReferenceGoAndErrWhenItsRowGoes) {
  sheet.lastRowInUse = 100;
  setNumber("A5", 7);
  setFormulaCell("C1");
  ASSERT_EQ(build({formula("C1", "Cell A5 Int 2 Multiply")}).result, BuildResult::kBuilt);
  runRecalcProgram();
  EXPECT_EQ(cell("C1"), R(14));
  deleteRows(2, 3);
  EXPECT_EQ(cell("A3"), R(7));
  runRecalcProgram();
  EXPECT_EQ(cell("C1"), R(14));
  // Row 3 now holds the 7 that began in A5, so this takes out the referenced cell itself and the
  // product turns into ERR.
  deleteRows(3, 3);
  runRecalcProgram();
  EXPECT_EQ(cell("C1"), ERR());
}

}  // namespace
}  // namespace formulatest
