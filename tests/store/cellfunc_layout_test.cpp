// The layout block, the skeleton and label text interface of the loader
// and saver, and the worksheet walk of the cell dump.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/ems.h"
#include "platform/memory.h"
#include "store/cellfunc.h"
#include "store_fixture.h"

namespace {

// Checks that a store can be taken apart into its layout block, record headers and rows, and label
// texts, and be rebuilt from them. The block comes first because it says where each column starts,
// then the pages are made, the records written and the texts added. Other tests feed damaged
// blocks, which must leave the store alone, and read worksheet cells back as values. The helpers
// build a valid block by hand and put single labels in place.
class StoreLayout : public StoreFixture {
 protected:
  void restart() { start(8192, 0); }

  // Stores the low byte first, so -1 becomes two 0xFF bytes. The offset must leave room for the
  // second byte.
  static void putWord(std::vector<uint8_t>& block, int offset, int value) {
    block[size_t(offset)] = uint8_t(value);
    block[size_t(offset) + 1] = uint8_t(value >> 8);
  }

  // A block of patterned bytes with an empty directory and valid counters.
  static std::vector<uint8_t> patternedBlock() {
    std::vector<uint8_t> block(kLayoutBlockBytes);
    // Neighbouring bytes differ, so a byte that is dropped, zeroed or shifted on the way through
    // shows in the comparison.
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7 + 3);
    // Zero page and offset for each column describe a store without records. The pattern itself
    // would be refused as a directory, and so could be the counters set below.
    for (int c = 0; c < kDirectoryEntries; ++c) {
      putWord(block, kLayoutColumnStartPage + 2 * c, 0);
      putWord(block, kLayoutColumnStartOffset + 2 * c, 0);
    }
    putWord(block, kLayoutRangeNameCount, 0);
    putWord(block, kLayoutGraphNameCount, 0);
    putWord(block, kLayoutStyleCount, 3);
    putWord(block, kLayoutLastColumnInUse, 40);
    putWord(block, kLayoutLastRowInUse, 900);
    putWord(block, kLayoutDefaultLabelPrefix, '^');
    return block;
  }

  static CellHeader headerAt(int column, int row) {
    // A function that returns a value cannot use ASSERT_TRUE. If the cell is missing the test is
    // marked failed, and the header returned is not that of the wanted cell.
    EXPECT_TRUE(findCell(column, row));
    return store.currentHeader;
  }

  static void putLabel(int column, int row, CellHeader header, std::string_view text, int run = 0) {
    ASSERT_TRUE(createCells(column, row, column, row, header));
    ASSERT_TRUE(findCell(column, row));
    ASSERT_TRUE(setCellText(text, run));
  }
};

TEST_F(StoreLayout, BlockGoesBackWithItsUnknownBytes) {
  std::vector<uint8_t> block = patternedBlock();
  ASSERT_TRUE(loadLayoutBlock(block.data()));
  EXPECT_EQ(store.styleCount, 3);
  EXPECT_EQ(store.attrWord[1], uint16_t(block[3214] | block[3215] << 8));
  EXPECT_EQ(sheet.lastColumnInUse, 40);
  EXPECT_EQ(sheet.lastRowInUse, 900);
  EXPECT_EQ(sheet.defaultLabelPrefix, '^');
  EXPECT_EQ(sheet.columnWidth[2], int16_t(block[5390] | block[5391] << 8));
  EXPECT_EQ(layoutWord(kLayoutFixedRows), int16_t(block[5980] | block[5981] << 8));

  std::vector<uint8_t> out(kLayoutBlockBytes);
  saveLayoutBlock(out.data());
  // The whole block is compared, so bytes the program gives no meaning to must survive as well.
  EXPECT_EQ(out, block);

  // Changes made since the load are written over the kept bytes.
  sheet.lastRowInUse = 1234;
  setLayoutWord(kLayoutCellPointerRow, 77);
  // The block brought in three styles, so a new one gets number 4. Its two-byte word then lies 4 *
  // 2 = 8 bytes into the style words, as checked below.
  ASSERT_EQ(internStyle(1, 2, 3), 4);
  saveLayoutBlock(out.data());
  // One byte is compared: 1234 is 0x04D2, so the low byte is 0xD2.
  EXPECT_EQ(out[kLayoutLastRowInUse], 1234 & 0xFF);
  EXPECT_EQ(out[kLayoutCellPointerRow], 77);
  EXPECT_EQ(out[kLayoutStyleCount], 4);
  EXPECT_EQ(out[kLayoutStyleWords + 8], 2);
  EXPECT_EQ(layoutWord(kLayoutBlockBytes - 1), 0);   // outside the block
}

TEST_F(StoreLayout, DamagedBlocksAreRefused) {
  struct Case {
    const char* what;
    int offset, value;
  };
  // Each case damages one word of a block that is otherwise valid, so a refusal can be put down to
  // that word. Column 4 on page 2 is out of order because the columns after it start on page 0.
  const Case cases[] = {
      {"offset that is no slot", kLayoutColumnStartOffset + 2 * 5, 13},
      {"offset past the last slot", kLayoutColumnStartOffset + 2 * 5, 0x3FFC},
      {"columns out of order", kLayoutColumnStartPage + 2 * 4, 2},
      {"column 0 not at the start", kLayoutColumnStartOffset, 12},
      {"negative page", kLayoutColumnStartPage + 2 * 799, -1},
      {"style count 256", kLayoutStyleCount, 256},
      {"style count below -1", kLayoutStyleCount, -2},
      {"negative name count", kLayoutRangeNameCount, -1},
      {"too many graph names", kLayoutGraphNameCount, 32767},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // From the second case on the cell is already there and this changes nothing, because the
    // refused loads have left it in place.
    ASSERT_TRUE(createCells(1, 1, 1, 1, kKindReal));
    std::vector<uint8_t> block = patternedBlock();
    putWord(block, c.offset, c.value);
    EXPECT_FALSE(loadLayoutBlock(block.data()));
    EXPECT_TRUE(findCell(1, 1));   // the store is as it was
  }
}

// What the saver writes and the loader reads back, with the help tables
// left out and the texts of the formula code columns not carried.
TEST_F(StoreLayout, SkeletonAndTextsRebuildTheStore) {
  ASSERT_TRUE(createCells(1, 1, 3, 2000, kKindReal | 5));   // over two pages
  putLabel(2, 2001, kKindPlainLabel | kAlignRight, "a plain label of some length");
  // Seven rows from 2005 make the last row 2011, which the lookups after the rebuild rely on.
  putLabel(2, 2005, kKindPlainLabel | kLabelRunMark, "====", 7);
  putLabel(2, 2020, kKindPlainLabel | kLabelRunMark, "a run with a longer text", 3);
  putLabel(2, 2030, kKindPlainLabel | kLabelSharedText, "shared text");
  putLabel(3, 2001, kKindStyledLabel | 5, "styled labels carry no text in the file");
  putLabel(257, 1, kKindPlainLabel, "help index");
  putLabel(258, 36, kKindPlainLabel, "help index 2");
  putLabel(537, 5, kKindPlainLabel, "formula code");
  ASSERT_EQ(addRangeName("TOTAL", {1, 1, 3, 20}), 1);
  ASSERT_TRUE(findCell(1, 7));
  // The mark is set on one cell to show that it does not come back: the walk below strips it, and
  // row 7 must then have its plain header.
  ASSERT_TRUE(setHeader(store.currentHeader | kPointerStopMark));

  std::vector<uint8_t> block(kLayoutBlockBytes);
  saveLayoutBlock(block.data());
  struct SkeletonRecord {
    CellHeader header;
    int16_t row;
  };
  struct Text {
    int32_t slot;
    int run;
    std::string text;
  };
  std::vector<SkeletonRecord> skeleton;
  std::vector<Text> texts;
  SlotVisit visit;
  visitSlotsStart(visit);
  while (visitSlotsNext(visit)) {
    // Saved slots count on without a gap where the help columns are left out, so they serve as
    // indexes into the skeleton. Store slots would be two too high after those columns.
    ASSERT_EQ(visit.savedSlot, int32_t(skeleton.size()));
    ASSERT_NE(visit.column, kHelpIndexColumn);
    ASSERT_NE(visit.column, kHelpIndexColumn2);
    const CellRecord& r = visit.record;
    skeleton.push_back({CellHeader(r.header & ~kPointerStopMark), r.row});
    bool carried = visit.column < kFormulaCodeColumnFirst || visit.column > kUnsavedTableColumn;
    std::string text;
    // A run's row count travels with its text and not in the skeleton. Plain labels pass 0.
    if (isPlainLabel(r.header) && carried && recordText(r, &text))
      texts.push_back({visit.savedSlot, isLabelRun(r.header) ? payloadRunCount(r) : 0, text});
  }
  // The directory has one entry past the last column, 798, and its start is the end of the saved
  // records. The two help labels are not in it, hence the difference of 2 from the store's own
  // end.
  int32_t savedEnd = slotIndexOf(int16_t(block[kLayoutColumnStartPage + 2 * 799] |
                                         block[kLayoutColumnStartPage + 2 * 799 + 1] << 8),
                                 int16_t(block[kLayoutColumnStartOffset + 2 * 799] |
                                         block[kLayoutColumnStartOffset + 2 * 799 + 1] << 8));
  EXPECT_EQ(savedEnd, int32_t(skeleton.size()));
  EXPECT_EQ(savedEnd, storeEndSlot() - 2);

  restart();
  ASSERT_TRUE(loadLayoutBlock(block.data()));
  // Records are written by slot number into pages that must already exist, so pages are made up to
  // the one with the last saved slot.
  ASSERT_TRUE(storeEnsurePages(slotPageOf(savedEnd - 1)));
  for (size_t i = 0; i < skeleton.size(); ++i)
    ASSERT_TRUE(writeSkeletonRecord(int32_t(i), skeleton[i].header, skeleton[i].row));
  // Texts follow the records because each is attached to the label already at its slot. The store
  // is checked after this, when the runs have their row counts.
  for (const Text& t : texts)
    ASSERT_TRUE(setTextAtSlot(slotPageOf(t.slot), slotOffsetOf(t.slot), t.text, t.run));
  std::string problem;
  ASSERT_TRUE(storeCheck(&problem)) << problem;

  std::string text;
  struct Case {
    int column, row;
    const char* text;
  };
  // Rows 2011 and 2022 are the last rows of their runs, 2005 + 7 - 1 and 2020 + 3 - 1, so finding
  // them proves the counts came back. The last two labels exist but have no text, since none was
  // carried for them.
  const Case cases[] = {{2, 2001, "a plain label of some length"},
                        {2, 2011, "===="},
                        {2, 2022, "a run with a longer text"},
                        {2, 2030, "shared text"},
                        {3, 2001, ""},
                        {537, 5, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(findCell(c.column, c.row));
    ASSERT_TRUE(cellText(&text));
    EXPECT_EQ(text, c.text);
  }
  // One row past the end of the first run, so the restored count is not too large either.
  EXPECT_FALSE(findCell(2, 2012));
  EXPECT_FALSE(findCell(257, 1));
  EXPECT_FALSE(findCell(258, 36));
  EXPECT_EQ(headerAt(1, 7), CellHeader(kKindReal | 5));
  EXPECT_EQ(findRangeName("TOTAL"), 1);
  // A run in the skeleton needs its row count from the text stream.
  ASSERT_TRUE(findCell(2, 2005));
  EXPECT_FALSE(setTextAtSlot(store.currentPage, store.currentOffset, "x", 0));
  // Offset 13 is not the start of a slot, and page 900 in the next call is far past this store's
  // pages. Both are refused.
  EXPECT_FALSE(setTextAtSlot(0, 13, "x", 0));
  EXPECT_FALSE(setTextAtSlot(900, 0, "x", 0));
}

// The cells are made out of order, so the walk has to give them by column and then by row: A9
// comes before B3.
TEST_F(StoreLayout, WorksheetCellsComeInStoreOrderWithTheirValues) {
  ASSERT_TRUE(createCells(2, 3, 2, 3, kKindLong));
  ASSERT_TRUE(findCell(2, 3));
  ASSERT_TRUE(setLong(-7));
  ASSERT_TRUE(createCells(1, 9, 1, 9, kKindReal));
  ASSERT_TRUE(findCell(1, 9));
  ASSERT_TRUE(setReal(0.25));
  putLabel(1, 2, kKindPlainLabel, "plain");
  putLabel(256, 1, kKindStyledLabel, "styled");
  ASSERT_TRUE(createCells(1, 4, 1, 6, kKindReal | kValueEmpty));
  ASSERT_TRUE(findCell(1, 5));
  ASSERT_TRUE(setHeader(kKindReal | kValueErr));
  ASSERT_TRUE(findCell(1, 6));
  // The cell has the long kind, yet the expected result is na: the mark for a special value counts
  // before the kind.
  ASSERT_TRUE(setHeader(kKindLong | kValueNa));
  // Columns 798 and 0 lie on either side of the worksheet's columns, 1 to 256, and must not appear
  // in the walk.
  putLabel(798, 1, kKindPlainLabel, "not worksheet");
  putLabel(0, 1, kKindPlainLabel, "not worksheet");

  std::vector<std::string> seen;
  WorksheetCellVisit visit;
  visitWorksheetCellsStart(visit);
  while (visitWorksheetCellsNext(visit)) {
    CellValue value = cellValueOf(visit.record);
    std::string line = addressText({int16_t(visit.column), int16_t(visit.row)}) + " ";
    switch (value.kind) {
      case CellValueKind::kReal: line += "real " + std::to_string(value.real); break;
      case CellValueKind::kLong: line += "long " + std::to_string(value.integer); break;
      case CellValueKind::kLabel: line += "label " + value.text; break;
      case CellValueKind::kPlainLabel: line += "plain " + value.text; break;
      case CellValueKind::kEmpty: line += "empty"; break;
      case CellValueKind::kErr: line += "err"; break;
      case CellValueKind::kNa: line += "na"; break;
    }
    seen.push_back(line);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A2 plain plain", "A4 empty", "A5 err", "A6 na",
                                            "A9 real 0.250000", "B3 long -7", "IV1 label styled"}));
}

}  // namespace
