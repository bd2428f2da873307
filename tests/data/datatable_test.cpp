// The data-table list: which table is current for a pointer position, and
// what removing a further table (3008) does to the list and the current
// index. The list lives in the store layout block, set up here directly.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "data/datatable.h"
#include "screen/panel.h"
#include "screen/window.h"
#include "store/cellfunc.h"

namespace {

std::vector<int>& shown() {
  static std::vector<int> numbers;
  return numbers;
}

CellRange range(int c1, int r1, int c2, int r2) {
  return CellRange{int16_t(c1), int16_t(r1), int16_t(c2), int16_t(r2)};
}
CellAddress cell(int column, int row) { return CellAddress{int16_t(column), int16_t(row)}; }

class DataTableList : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(store.layoutBlock, 0, sizeof store.layoutBlock);
    shown().clear();
    setPanelMessagePath(+[](int number) { shown().push_back(number); });
  }
  void TearDown() override { setPanelMessagePath(nullptr); }

  // The main table (kind 0 when `mainKind` is 0) and the further tables.
  static void setList(int mainKind, const std::vector<DataTable>& further, int current) {
    setDataTableAt(1, DataTable{range(1, 30, 3, 35), mainKind});
    for (size_t i = 0; i < further.size(); ++i) setDataTableAt(int(i) + 2, further[i]);
    setLayoutWord(kLayoutDataTableCount, int16_t(further.size() + 1));
    setCurrentDataTable(current);
  }
};

// Entry 2 holds entry 3; entry 4 has two inputs (naming cells J6, L4).
const std::vector<DataTable> kNested = {
    {range(5, 10, 8, 20), kDataTableOneInput},
    {range(6, 12, 7, 14), kDataTableOneInput},
    {range(11, 5, 12, 8), kDataTableTwoInputs},
};

TEST_F(DataTableList, TheCurrentTableIsTheLastThatHoldsThePointerElseTheMainElseTheOneBefore) {
  struct Case {
    const char* what;
    int mainKind, current;
    CellAddress pointer;
    int chosen;
  } cases[] = {
      {"inside two tables: the later entry", 1, 0, cell(6, 13), 3},
      {"inside the outer one only", 1, 0, cell(5, 15), 2},
      {"on the first naming cell", 1, 0, cell(4, 11), 2},
      {"on the second naming cell of a two-input table", 1, 0, cell(12, 4), 4},
      {"above the second column of a one-input table is no naming cell", 0, 0, cell(6, 9), 0},
      {"outside all: the main table", 2, 3, cell(1, 1), 1},
      {"outside all, no main table: the current one", 0, 3, cell(1, 1), 3},
      {"outside all, no main table, none before", 0, 0, cell(1, 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setList(c.mainKind, kNested, c.current);
    EXPECT_EQ(chooseDataTable(c.pointer), c.chosen);
  }
}

// Four further tables side by side in row 1 (entries 2 to 5), each two
// columns wide, starting at columns 2, 5, 8 and 11.
const std::vector<DataTable> kRow = {
    {range(2, 1, 3, 3), kDataTableOneInput},
    {range(5, 1, 6, 3), kDataTableOneInput},
    {range(8, 1, 9, 3), kDataTableOneInput},
    {range(11, 1, 12, 3), kDataTableOneInput},
};

TEST_F(DataTableList, RemovingATableMovesTheLaterOnesUpAndKeepsTheCurrentOne) {
  struct Case {
    const char* what;
    int mainKind, current;
    CellAddress pointer;
    int countAfter, currentAfter;
    std::vector<int> firstColumns;   // entries 2.. afterwards
    int message;
  } cases[] = {
      {"entry 3 removed while 5 is current: the same table is entry 4", 0, 5, cell(5, 2), 4, 4, {2, 8, 11}, 0},
      {"the current table removed: none", 0, 3, cell(5, 2), 4, 0, {2, 8, 11}, 0},
      {"a table after the current one", 0, 2, cell(8, 2), 4, 2, {2, 5, 11}, 0},
      {"the last entry", 1, 0, cell(12, 3), 4, 0, {2, 5, 8}, 0},
      {"the pointer in no further table, the main table set: nothing", 1, 4, cell(20, 20), 5, 4, {2, 5, 8, 11}, 0},
      {"no table at all", 0, 0, cell(20, 20), 5, 0, {2, 5, 8, 11}, kMsgNoDataTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    shown().clear();
    setList(c.mainKind, kRow, c.current);
    currentWindow().pointer = c.pointer;
    dataTableCommand(3008);
    EXPECT_EQ(dataTableCount(), c.countAfter);
    EXPECT_EQ(currentDataTable(), c.currentAfter);
    for (size_t i = 0; i < c.firstColumns.size(); ++i) {
      DataTable t;
      ASSERT_TRUE(dataTableAt(int(i) + 2, &t));
      EXPECT_EQ(t.range.firstColumn, c.firstColumns[i]) << "entry " << i + 2;
    }
    EXPECT_EQ(shown(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
  }
}

// A cleared main table keeps its range for the next definition; its
// input cells go.
TEST_F(DataTableList, ClearingTheMainTableKeepsItsRange) {
  setList(2, {}, 1);
  setMainInputCell(1, cell(1, 1));
  setMainInputCell(2, cell(1, 2));
  dataTableCommand(3009);
  DataTable main;
  ASSERT_TRUE(dataTableAt(1, &main));
  EXPECT_EQ(main.kind, kDataTableNotSet);
  EXPECT_EQ(main.range.firstRow, 30);
  EXPECT_EQ(mainInputCell(1).column, 0);
  EXPECT_EQ(mainInputCell(2).row, 0);
  EXPECT_EQ(chooseDataTable(cell(1, 1)), 0);
}

}  // namespace
