// Computing a data table in process, over a recalculation program built
// here: how many recalculations a table makes, and the input cells and
// the sheet exactly as before afterwards.
#include <gtest/gtest.h>

#include <cstring>

#include "data/datatable.h"
#include "data/rows.h"
#include "formula/recalc_fixture.h"

namespace formulatest {
namespace {

class DataTableCompute : public RecalcTest {
 protected:
  // The record of a cell as the store holds it (header and payload).
  static CellRecord recordOf(std::string_view name) {
    CellAddress a = cellNamed(name);
    CellRecord r{};
    if (findCell(a.column, a.row)) {
      r = *store.current;
      r.header = store.currentHeader;
    }
    return r;
  }
  static int passesOf(int index) {
    uint64_t before = recalcStats.passes;
    TableReport report = computeDataTable(index);
    EXPECT_EQ(report.outcome, TableOutcome::kComputed);
    return int(recalcStats.passes - before);
  }
};

// A1 the input (a real with style 3 and the protection mark), B1 and C1 a
// chain over it; the table D1..G6 has three formula columns reading the
// chain's cells and five input values.
TEST_F(DataTableCompute, OneInputRecalculatesOncePerValueAndOnceAtTheEnd) {
  setNumber("A1", 2, CellHeader(3 | kProtectedMark));
  for (int i = 1; i <= 5; ++i) setNumber("D" + std::to_string(i + 1), i);
  start({formula("B1", "Cell A1 IntAdd 1"), formula("C1", "Cell B1 IntMultiply 10"),
         formula("E1", "Cell A1 IntAdd 0"), formula("F1", "Cell B1 IntAdd 0"), formula("G1", "Cell C1 IntAdd 0")});
  CellRecord input = recordOf("A1");
  setDataTableAt(kMainDataTable, DataTable{CellRange{4, 1, 7, 6}, kDataTableOneInput});
  setMainInputCell(1, cellNamed("A1"));

  EXPECT_EQ(passesOf(kMainDataTable), 6);
  for (int i = 1; i <= 5; ++i) {
    std::string row = std::to_string(i + 1);
    EXPECT_EQ(cell("E" + row), R(i)) << row;
    EXPECT_EQ(cell("F" + row), R(i + 1)) << row;
    EXPECT_EQ(cell("G" + row), R((i + 1) * 10)) << row;
  }
  CellRecord after = recordOf("A1");
  EXPECT_EQ(after.header, input.header);
  EXPECT_EQ(std::memcmp(after.payload, input.payload, sizeof input.payload), 0);
  EXPECT_EQ(cell("B1"), R(3));
  EXPECT_EQ(cell("C1"), R(30));
  EXPECT_EQ(cell("G1"), R(30));
}

// Rows inserted below the table and deleted again before it runs: the
// program the table recalculates is the one the edit left.
TEST_F(DataTableCompute, ATableAfterARowEditComputesAsBefore) {
  setNumber("A1", 2);
  for (int i = 1; i <= 3; ++i) setNumber("D" + std::to_string(i + 1), i);
  start({formula("B1", "Cell A1 IntAdd 1"), formula("E1", "Cell B1 IntAdd 0")});
  setDataTableAt(kMainDataTable, DataTable{CellRange{4, 1, 5, 4}, kDataTableOneInput});
  setMainInputCell(1, cellNamed("A1"));
  insertRows(10, 10);
  computeDataTable(kMainDataTable);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(cell("E" + std::to_string(i + 1)), R(i + 1)) << i;
}

// A 4 x 3 interior: a recalculation per crossing and the final one.
TEST_F(DataTableCompute, TwoInputsRecalculateOncePerCrossingAndOnceAtTheEnd) {
  setNumber("A1", 5);
  setNumber("A2", 6);
  for (int i = 1; i <= 4; ++i) setNumber("D" + std::to_string(i + 1), i);
  setNumber("E1", 1);
  setNumber("F1", 2);
  setNumber("G1", 3);
  start({formula("B1", "Cell A1 IntMultiply 10 Cell A2 Add"), formula("D1", "Cell B1 IntAdd 0")});
  setDataTableAt(kMainDataTable, DataTable{CellRange{4, 1, 7, 5}, kDataTableTwoInputs});
  setMainInputCell(1, cellNamed("A1"));
  setMainInputCell(2, cellNamed("A2"));

  EXPECT_EQ(passesOf(kMainDataTable), 13);
  EXPECT_EQ(cell("E2"), R(11));
  EXPECT_EQ(cell("G5"), R(43));
  EXPECT_EQ(cell("A1"), R(5));
  EXPECT_EQ(cell("A2"), R(6));
  EXPECT_EQ(cell("D1"), R(56));
}

}  // namespace
}  // namespace formulatest
