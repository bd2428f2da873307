// Cell store lookups: findCell and its runs, bad arguments, seekCell and
// nextInColumn, the two range walks, value writes and read-only mode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ems.h"
#include "platform/memory.h"
#include "store/cellfunc.h"
#include "store_fixture.h"

namespace {

class StoreLookup : public StoreFixture {
 protected:
  static void putReal(int column, int row, double value) {
    ASSERT_TRUE(createCells(column, row, column, row, kKindReal));
    ASSERT_TRUE(findCell(column, row));
    ASSERT_TRUE(setReal(value));
  }

  static void putRun(int column, int row, int count, std::string_view text) {
    ASSERT_TRUE(createCells(column, row, column, row, kKindPlainLabel | kLabelRunMark));
    ASSERT_TRUE(findCell(column, row));
    ASSERT_TRUE(setCellText(text, count));
  }
};

TEST_F(StoreLookup, RunCoversItsRowsOnly) {
  putRun(4, 3, 4, "====");   // rows 3..6
  struct Case {
    int row;
    bool found;
  };
  for (Case c : {Case{2, false}, Case{3, true}, Case{5, true}, Case{6, true}, Case{7, false}}) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(findCell(4, c.row), c.found);
    if (c.found) {
      EXPECT_EQ(store.current->row, 3);
      EXPECT_TRUE(isLabelRun(store.currentHeader));
    } else {
      EXPECT_EQ(store.currentOffset, -1);
    }
  }
  // Not found past the run: the insertion position is after it.
  EXPECT_FALSE(findCell(4, 7));
  EXPECT_EQ(slotIndexOf(store.insertPage, store.insertOffset), columnStartSlot(4) + 1);
}

TEST_F(StoreLookup, BadAddressesAreNotFoundWithoutTouchingPages) {
  start(1, 1024);   // store pages in EMS: any page access would map a window
  putReal(798, 1, 1.0);
  putReal(1, 1, 2.0);
  long maps = emsMapCalls();
  for (auto [column, row] : {std::pair{799, 1}, {800, 1}, {-1, 1}, {32767, 1}, {1, 0}, {1, -3},
                             {798, 0}, {1, 40000}}) {
    SCOPED_TRACE(testing::Message() << column << "," << row);
    EXPECT_FALSE(findCell(column, row));
    EXPECT_FALSE(seekCell(column, row));
    EXPECT_EQ(store.current, nullptr);
  }
  EXPECT_EQ(emsMapCalls(), maps);
  EXPECT_EQ(lastStoreError(), 0);
  EXPECT_FALSE(setReal(3.0));   // nothing is current
}

TEST_F(StoreLookup, FindsEveryCellAcrossManyPages) {
  // Column 2 spans several pages; columns 1 and 3 frame it.
  ASSERT_TRUE(createCells(1, 1, 3, 3000, kKindLong));
  ASSERT_TRUE(deleteCells(2, 1, 2, 3000));
  for (int row = 1; row <= 9000; row += 2) ASSERT_TRUE(createCells(2, row, 2, row, kKindLong));
  EXPECT_GE(store.storePages, 7);
  for (int row = 1; row <= 9000; row += 2) {
    ASSERT_TRUE(findCell(2, row)) << row;
    ASSERT_TRUE(setLong(row * 3));
  }
  for (int row = 1; row <= 9000; ++row) {
    bool found = findCell(2, row);
    ASSERT_EQ(found, row % 2 == 1) << row;
    if (found) {
      ASSERT_EQ(payloadLong(*store.current), row * 3);
    } else {
      // A record for the row would go in front of the next greater row.
      int32_t insertion = slotIndexOf(store.insertPage, store.insertOffset);
      ASSERT_EQ(insertion, columnStartSlot(2) + row / 2) << row;
    }
  }
  EXPECT_TRUE(findCell(1, 3000));
  EXPECT_TRUE(findCell(3, 1));
  EXPECT_FALSE(findCell(4, 1));
}

TEST_F(StoreLookup, SeekAndStepThroughAColumn) {
  putReal(5, 2, 1);
  putRun(5, 10, 5, "run");   // 10..14
  putReal(5, 20, 3);
  putReal(6, 1, 4);
  ASSERT_TRUE(seekCell(5, 12));   // inside the run
  EXPECT_EQ(store.current->row, 10);
  ASSERT_TRUE(nextInColumn());
  EXPECT_EQ(store.current->row, 20);
  EXPECT_FALSE(nextInColumn());   // column 6 is not reached
  ASSERT_TRUE(seekCell(5, 3));
  EXPECT_EQ(store.current->row, 10);
  EXPECT_FALSE(seekCell(5, 21));
  EXPECT_FALSE(seekCell(7, 1));
}

TEST_F(StoreLookup, RangeWalkGoesRowByRowFromTheFirstCorner) {
  putReal(2, 2, 1);
  putReal(3, 3, 2);
  RangeVisit visit;
  visitRangeStart(visit, CellRange{3, 3, 2, 2});   // corners reversed
  std::vector<std::string> seen;
  while (visitRangeNext(visit))
    seen.push_back(addressText({int16_t(visit.column), int16_t(visit.row)}) +
                   (visit.found ? "*" : ""));
  EXPECT_EQ(seen, (std::vector<std::string>{"C3*", "B3", "C2", "B2*"}));

  visitRangeStart(visit, CellRange{1, 0, 2, 2});
  EXPECT_FALSE(visitRangeNext(visit));
}

TEST_F(StoreLookup, RecordWalkVisitsExistingRecordsColumnByColumn) {
  putReal(3, 5, 1);
  putReal(2, 9, 2);
  putReal(2, 1, 3);
  putRun(2, 3, 4, "-");   // 3..6
  putReal(2, 7, 4);
  putReal(4, 6, 5);
  RecordVisit visit;
  visitRecordsStart(visit, CellRange{3, 8, 2, 4});
  std::vector<std::pair<int, int>> seen;
  while (visitRecordsNext(visit)) {
    seen.emplace_back(visit.column, visit.row);
    // The walk keeps its own place: a lookup elsewhere does not disturb it.
    findCell(4, 6);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{2, 3}, {2, 7}, {3, 5}}));
}

// The span walk of the aggregates sees exactly the records of the record
// walk, across page ends, with or without a hint from an earlier start.
TEST_F(StoreLookup, SpanWalkSeesTheRecordsOfTheRecordWalk) {
  // Column 2 holds more than two pages of records; a run covers 3000..3004.
  ASSERT_TRUE(createCells(2, 1, 2, 2999, kKindReal));
  putRun(2, 3000, 5, "-");
  ASSERT_TRUE(createCells(2, 3005, 2, 4000, kKindReal));
  putReal(3, 10, 1);
  putReal(3, 2000, 2);

  auto recordWalk = [](const CellRange& range) {
    std::vector<std::pair<int, int>> seen;
    RecordVisit visit;
    visitRecordsStart(visit, range);
    while (visitRecordsNext(visit)) seen.emplace_back(visit.column, visit.row);
    return seen;
  };
  auto spanWalk = [](const CellRange& range, int32_t hint, int32_t* firstSlot) {
    std::vector<std::pair<int, int>> seen;
    RecordSpanVisit visit;
    visitRecordSpansStart(visit, range, hint);
    const CellRecord* records = nullptr;
    int count = 0;
    int column = 0;
    while (visitRecordSpansNext(visit, &records, &count)) {
      column = visit.column;
      for (int i = 0; i < count; ++i) seen.emplace_back(column, records[i].row);
    }
    if (firstSlot) *firstSlot = visit.firstSlot;
    return seen;
  };
  const CellRange ranges[] = {
      {2, 2, 1, 4000},     {2, 2, 1360, 1370},   {2, 2, 2729, 2732},  {2, 2, 3002, 3010},
      {2, 3, 1995, 2005},  {3, 2, 5, 20},        {2, 2, 4001, 5000},  {4, 5, 1, 100},
  };
  int32_t hint = -1;
  for (const CellRange& range : ranges) {
    std::vector<std::pair<int, int>> expected = recordWalk(range);
    int32_t firstSlot = -1;
    EXPECT_EQ(spanWalk(range, -1, &firstSlot), expected) << rangeText(range);
    // A hint from an earlier start at or above this one gives the same.
    if (hint >= 0 && std::min(range.firstColumn, range.lastColumn) == 2) {
      EXPECT_EQ(spanWalk(range, hint, nullptr), expected) << rangeText(range) << " with a hint";
    }
    if (range.firstColumn == 2 && range.firstRow == 1) hint = firstSlot;
  }
  // Walking down the column, each start the hint of the next.
  int32_t previous = -1;
  for (int first = 2990; first <= 3010; ++first) {
    CellRange range{2, 2, int16_t(first), int16_t(first + 3)};
    int32_t firstSlot = -1;
    EXPECT_EQ(spanWalk(range, previous, &firstSlot), recordWalk(range)) << rangeText(range);
    previous = firstSlot;
  }
}

TEST_F(StoreLookup, ValuesAreWrittenIntoTheCurrentRecord) {
  ASSERT_TRUE(createCells(1, 1, 1, 4, kKindReal | 7));
  ASSERT_TRUE(findCell(1, 1));
  ASSERT_TRUE(setReal(2.5));
  ASSERT_TRUE(findCell(1, 2));
  ASSERT_TRUE(setHeader(kKindLong | 7));
  ASSERT_TRUE(setLong(-9));
  ASSERT_TRUE(findCell(1, 3));
  ASSERT_TRUE(setHeader(kKindReal | kValueNa));
  ASSERT_TRUE(findCell(1, 4));
  ASSERT_TRUE(setHeader(kKindStyledLabel | 7));
  ASSERT_TRUE(setCellText("styled text"));

  struct Case {
    int row;
    CellValueKind kind;
    double real;
    int32_t integer;
    std::string text;
  };
  const Case cases[] = {{1, CellValueKind::kReal, 2.5, 0, ""},
                        {2, CellValueKind::kLong, 0, -9, ""},
                        {3, CellValueKind::kNa, 0, 0, ""},
                        {4, CellValueKind::kLabel, 0, 0, "styled text"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    ASSERT_TRUE(findCell(1, c.row));
    CellValue value = currentCellValue();
    EXPECT_EQ(value.kind, c.kind);
    EXPECT_EQ(value.real, c.real);
    EXPECT_EQ(value.integer, c.integer);
    EXPECT_EQ(value.text, c.text);
  }
}

TEST_F(StoreLookup, LabelTurnedIntoANumberGivesItsChunksBack) {
  ASSERT_TRUE(createCells(1, 1, 1, 1, kKindPlainLabel));
  ASSERT_TRUE(findCell(1, 1));
  TextPageInfo before;
  ASSERT_TRUE(textPageInfo(store.firstTextPage, &before));
  ASSERT_TRUE(setCellText("a text of thirty characters..."));
  ASSERT_TRUE(setHeader(kKindReal));
  ASSERT_TRUE(setReal(1.5));
  TextPageInfo after;
  ASSERT_TRUE(textPageInfo(store.firstTextPage, &after));
  EXPECT_EQ(after.freeSlots, before.freeSlots);
  // And back to a label: no stale text is read from the number's bytes.
  ASSERT_TRUE(setHeader(kKindPlainLabel));
  std::string text = "x";
  ASSERT_TRUE(cellText(&text));
  EXPECT_EQ(text, "");
}

TEST_F(StoreLookup, ReadOnlyLookupsLeaveSwapPagesClean) {
  start(16 * 8, 0);   // eight blocks: everything beyond goes through swap frames
  for (int c = 1; c <= 40; ++c) ASSERT_TRUE(createCells(c, 1, c, 1000, kKindReal));
  ASSERT_GT(vmCounters().swapSlots, 0);
  std::string problem;
  ASSERT_TRUE(storeCheck(&problem)) << problem;
  long writes = vmCounters().swapWrites;
  raiseReadOnly();
  for (int pass = 0; pass < 3; ++pass)
    for (int c = 1; c <= 40; ++c) ASSERT_TRUE(findCell(c, 500));
  lowerReadOnly();
  EXPECT_EQ(vmCounters().swapWrites, writes);
  // Outside read-only mode a found record's page counts as modified.
  for (int pass = 0; pass < 3; ++pass)
    for (int c = 1; c <= 40; ++c) ASSERT_TRUE(findCell(c, 500));
  EXPECT_GT(vmCounters().swapWrites, writes);
}

TEST_F(StoreLookup, CurrentRecordStaysAddressableWhileOtherPagesAreMapped) {
  start(1, 1024);   // store pages in EMS behind four windows
  for (int c = 1; c <= 30; ++c) ASSERT_TRUE(createCells(c, 1, c, 800, kKindReal));
  ASSERT_TRUE(findCell(1, 1));
  CellRecord* current = store.current;
  ASSERT_TRUE(setReal(42));
  // Walk every other page; the current record's window is never reused.
  for (int c = 2; c <= 30; ++c) {
    CellRecord record;
    ASSERT_TRUE(storeGetRecord(columnStartSlot(c), &record));
  }
  EXPECT_EQ(payloadReal(*current), 42);
}

}  // namespace
