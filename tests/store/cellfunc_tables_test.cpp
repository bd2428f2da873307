// The style table with its compaction, and the range and graph name tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ems.h"
#include "platform/memory.h"
#include "store/cellfunc.h"
#include "store_fixture.h"

namespace {

// Checks three tables of the store: styles, range names and graph names. internStyle hands out an
// index that cells carry in the low byte of their header, so compacting the full table means
// renumbering those headers too, which is read back through findCell and store.currentHeader.
// Names sit in sorted rows numbered from 1, and their number is kept apart from the rows, in
// store.rangeNameCount or store.graphNameCount. Two tests set the range name count by hand to
// reach a missing row and a full table.
class StoreTables : public StoreFixture {
 protected:
  static CellHeader headerAt(int column, int row) {
    EXPECT_TRUE(findCell(column, row)) << column << "," << row;
    return store.currentHeader;
  }

  // Reads the names in row order without sorting them, so comparing the result also checks the
  // stored order.
  static std::vector<std::string> rangeNames() {
    std::vector<std::string> names;
    for (int row = 1; row <= store.rangeNameCount; ++row) {
      std::string entry, name;
      CellRange range{};
      EXPECT_TRUE(rangeNameEntryText(row, &entry));
      EXPECT_TRUE(decodeRangeNameEntry(entry, &name, &range));
      names.push_back(name);
    }
    return names;
  }
};

TEST_F(StoreTables, SameStyleGivesTheSameIndex) {
  EXPECT_EQ(internStyle(1, 2, 3), 0);
  EXPECT_EQ(internStyle(1, 2, 4), 1);
  EXPECT_EQ(internStyle(1, 2, 3), 0);
  // styleCount is the highest index in use, not the number of styles: two styles give 1.
  EXPECT_EQ(store.styleCount, 1);
}

TEST_F(StoreTables, The257thStyleCompactsTheTable) {
  for (int i = 0; i < kStyleTableSize; ++i) ASSERT_EQ(internStyle(uint16_t(i), 7, 9), i);
  // Worksheet cells use every third style; a table column and plain
  // labels carry low bytes that are no style index.
  for (int i = 0; i < kStyleTableSize; i += 3) {
    // Each i has its own row and one of five columns, so i = 99 lies in column 5, row 100. The
    // header loop below computes the same address again.
    ASSERT_TRUE(createCells(1 + i % 5, 1 + i, 1 + i % 5, 1 + i, CellHeader(kKindReal | i)));
  }
  // 100 is no multiple of 3, so this styled label alone keeps style 100 in the table.
  ASSERT_TRUE(createCells(6, 1, 6, 1, CellHeader(kKindStyledLabel | 100)));
  ASSERT_TRUE(createCells(7, 1, 7, 1, CellHeader(kKindPlainLabel | kAlignCentre | 1)));
  // 200 is no multiple of 3 either; if this cell counted as a user, 88 styles would remain instead
  // of 87.
  ASSERT_TRUE(createCells(300, 1, 300, 1, CellHeader(kKindReal | 200)));

  int index = internStyle(1000, 7, 9);
  // 0, 3, ..., 255 (86 styles) and 100 remain, in their old order.
  EXPECT_EQ(index, 87);
  EXPECT_EQ(store.styleCount, 87);
  EXPECT_EQ(store.attrWord[0], 0);
  EXPECT_EQ(store.attrWord[1], 3);
  EXPECT_EQ(store.attrWord[33], 99);
  EXPECT_EQ(store.attrWord[34], 100);
  EXPECT_EQ(store.attrWord[35], 102);
  EXPECT_EQ(store.attrWord[86], 255);
  EXPECT_EQ(store.attrWord[87], 1000);
  // Slots behind the last style are cleared; this one held style 88 before.
  EXPECT_EQ(store.attrWord[88], 0);
  for (int i = 0; i < kStyleTableSize; i += 3) {
    SCOPED_TRACE(i);
    // Style 100 comes between 99 and 102 and pushes the later ones up by one: 99 becomes 33, but
    // 102 becomes 34 + 1 = 35.
    int renumbered = i / 3 + (i > 100 ? 1 : 0);
    EXPECT_EQ(headerAt(1 + i % 5, 1 + i), CellHeader(kKindReal | renumbered));
  }
  EXPECT_EQ(headerAt(6, 1), CellHeader(kKindStyledLabel | 34));
  EXPECT_EQ(headerAt(7, 1), CellHeader(kKindPlainLabel | kAlignCentre | 1));
  EXPECT_EQ(headerAt(300, 1), CellHeader(kKindReal | 200));
  EXPECT_EQ(internStyle(100, 7, 9), 34);
}

TEST_F(StoreTables, FullTableOfUsedStylesIsError9) {
  for (int i = 0; i < kStyleTableSize; ++i) {
    ASSERT_EQ(internStyle(uint16_t(i), 0, 0), i);
    // With a cell on each style, compaction has nothing to drop, so a new style finds no slot.
    ASSERT_TRUE(createCells(1, 1 + i, 1, 1 + i, CellHeader(kKindLong | i)));
  }
  EXPECT_EQ(internStyle(5000, 0, 0), -1);
  EXPECT_EQ(lastStoreError(), kErrStyleTableFull);
  EXPECT_EQ(store.styleCount, kStyleTableSize - 1);
  EXPECT_EQ(internStyle(17, 0, 0), 17);   // existing styles are still found
}

TEST_F(StoreTables, RangeNamesStayInOrder) {
  EXPECT_EQ(addRangeName("beta", {2, 1, 2, 5}), 1);
  // The result is the row of the new name: ALPHA takes row 1 and BETA moves down.
  EXPECT_EQ(addRangeName("ALPHA", {1, 1, 1, 5}), 1);
  EXPECT_EQ(addRangeName("GAMMA", {3, 1, 4, -1}), 3);
  EXPECT_EQ(addRangeName("ALP", {5, 5, 5, 5}), 1);
  EXPECT_EQ(rangeNames(), (std::vector<std::string>{"ALP", "ALPHA", "BETA", "GAMMA"}));
  EXPECT_EQ(store.rangeNameCount, 4);

  // model.h's lookup and range reader go through the store's rows.
  EXPECT_EQ(findRangeName("Beta"), 3);
  // A missing name gives the negated row where it would go: behind ALP and ALPHA, so -3.
  EXPECT_EQ(findRangeName("ALPHAB"), -3);
  CellRange range{};
  // GAMMA was stored with last row -1, which is resolved against the last row in use when the
  // range is read.
  sheet.lastRowInUse = 200;
  ASSERT_TRUE(parseRange("gamma", &range));
  EXPECT_EQ(range.lastColumn, 4);
  EXPECT_EQ(range.lastRow, 200);

  // Adding an existing name replaces its range.
  EXPECT_EQ(addRangeName("beta", {7, 7, 8, 8}), 3);
  ASSERT_TRUE(parseRange("BETA", &range));
  EXPECT_EQ(range.firstColumn, 7);
  EXPECT_EQ(store.rangeNameCount, 4);

  EXPECT_TRUE(removeRangeName("alpha"));
  EXPECT_FALSE(removeRangeName("ALPHA"));
  EXPECT_EQ(rangeNames(), (std::vector<std::string>{"ALP", "BETA", "GAMMA"}));
  EXPECT_TRUE(removeRangeName("GAMMA"));
  EXPECT_TRUE(removeRangeName("ALP"));
  EXPECT_EQ(rangeNames(), (std::vector<std::string>{"BETA"}));
  EXPECT_TRUE(findCell(kRangeNameTable, 1));
  EXPECT_FALSE(findCell(kRangeNameTable, 2));
  // An empty name is refused with 0 but leaves no store error, unlike the failures in the next two
  // tests.
  EXPECT_EQ(addRangeName("", {1, 1, 1, 1}), 0);
  EXPECT_EQ(lastStoreError(), 0);
}

TEST_F(StoreTables, MissingNameRowIsError7) {
  ASSERT_EQ(addRangeName("ONE", {1, 1, 1, 1}), 1);
  store.rangeNameCount = 3;   // rows 2 and 3 are not there
  EXPECT_EQ(addRangeName("TWO", {1, 1, 1, 1}), 0);
  EXPECT_EQ(lastStoreError(), kErrNameRowMissing);
}

TEST_F(StoreTables, TableOf32766NamesIsFull) {
  // Empty entries stand for names that sort before any other.
  ASSERT_TRUE(createCells(kRangeNameTable, 1, kRangeNameTable, kMaxTableNames, kKindPlainLabel));
  store.rangeNameCount = kMaxTableNames;
  EXPECT_EQ(addRangeName("LAST", {1, 1, 1, 1}), 0);
  EXPECT_EQ(lastStoreError(), kErrTooManyNames);
  EXPECT_EQ(store.rangeNameCount, kMaxTableNames);
  EXPECT_FALSE(findCell(kRangeNameTable, kMaxTableNames + 1));
}

TEST_F(StoreTables, GraphNamesKeepTheirRecords) {
  std::string first(kGraphRecordBytes, '\x01');
  // One differing byte far into the record would reveal a shifted or shortened copy.
  first[465] = '\x7F';
  EXPECT_EQ(addGraphName("sales", first), 1);
  EXPECT_EQ(addGraphName("COSTS", "short record"), 1);
  EXPECT_EQ(findGraphName("Sales"), 2);
  EXPECT_EQ(findGraphName("ZZZ"), -3);
  std::string name, record;
  ASSERT_TRUE(graphNameEntry(2, &name, &record));
  EXPECT_EQ(name, "SALES");
  EXPECT_EQ(record, first);
  ASSERT_TRUE(graphNameEntry(1, &name, &record));
  EXPECT_EQ(name, "COSTS");
  // A shorter record comes back at the full record length.
  EXPECT_EQ(record.size(), size_t(kGraphRecordBytes));
  EXPECT_EQ(record.substr(0, 12), "short record");
  EXPECT_TRUE(removeGraphName("costs"));
  EXPECT_EQ(findGraphName("SALES"), 1);
  EXPECT_EQ(store.graphNameCount, 1);
  EXPECT_EQ(store.rangeNameCount, 0);
}

}  // namespace
