// Label texts: inline and chunk storage, runs, the shared text area, the
// free lists of the text pages, and running out of text pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ems.h"
#include "platform/memory.h"
#include "store/cellfunc.h"
#include "store_fixture.h"

namespace {

class StoreText : public StoreFixture {
 protected:
  static int freeSlots(int page) {
    TextPageInfo info{};
    EXPECT_TRUE(textPageInfo(page, &info));
    return info.freeSlots;
  }

  static std::string sample(size_t length) {
    std::string text(length, ' ');
    for (size_t i = 0; i < length; ++i) text[i] = char('A' + i % 26);
    return text;
  }
};

TEST_F(StoreText, TextsRoundTripWithTheirChunkCounts) {
  struct Case {
    int length;
    int chunks;       // as a plain label
    int runChunks;    // as a run (two more in its length)
  };
  const Case cases[] = {{0, 0, 0},  {4, 0, 0},  {5, 0, 1},   {6, 0, 1},   {7, 1, 1},  {12, 1, 1},
                        {13, 1, 2}, {14, 1, 2}, {15, 2, 2},  {24, 2, 3},  {25, 3, 3}, {100, 10, 10},
                        {235, 24, 24}, {240, 24, 24}};
  int page = store.firstTextPage;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    std::string text = sample(size_t(c.length));
    ASSERT_TRUE(createCells(1, 1, 2, 1, kKindPlainLabel));
    ASSERT_TRUE(findCell(1, 1));
    int before = freeSlots(page);
    ASSERT_TRUE(setCellText(text));
    EXPECT_EQ(before - freeSlots(page), c.chunks);
    ASSERT_TRUE(findCell(2, 1));
    before = freeSlots(page);
    ASSERT_TRUE(setCellText(text, 3));
    EXPECT_EQ(before - freeSlots(page), c.runChunks);
    EXPECT_TRUE(isLabelRun(store.currentHeader));

    std::string back;
    ASSERT_TRUE(findCell(1, 1));
    ASSERT_TRUE(cellText(&back));
    EXPECT_EQ(back, text);
    EXPECT_EQ(payloadTextLength(*store.current), c.length);
    ASSERT_TRUE(findCell(2, 3));
    ASSERT_TRUE(cellText(&back));
    EXPECT_EQ(back, text);
    EXPECT_EQ(payloadTextLength(*store.current), c.length + 2);
    EXPECT_EQ(payloadRunCount(*store.current), 3);
    ASSERT_TRUE(deleteCells(1, 1, 2, 32767));
  }
  EXPECT_EQ(freeSlots(page), kTextPageSlots);
}

TEST_F(StoreText, ASevenCharacterLabelTakesOneChunkAndGivesItBack) {
  ASSERT_TRUE(createCells(1, 1, 1, 3, kKindPlainLabel));
  for (int row = 1; row <= 3; ++row) {
    ASSERT_TRUE(findCell(1, row));
    ASSERT_TRUE(setCellText(row == 2 ? "seven c" : "other labels"));
  }
  int page = store.firstTextPage;
  int before = freeSlots(page);
  ASSERT_TRUE(findCell(1, 2));
  uint16_t chunk = payloadChunkOffset(*store.current);
  EXPECT_EQ(payloadChunkBuffer(*store.current), page);
  ASSERT_TRUE(deleteCells(1, 2, 1, 2));
  EXPECT_EQ(freeSlots(page), before + 1);
  TextPageInfo info;
  ASSERT_TRUE(textPageInfo(page, &info));
  EXPECT_EQ(info.firstFree, chunk);   // the freed chunk is taken first again
  EXPECT_EQ(store.textPageHint, page);
  std::string text;
  ASSERT_TRUE(findCell(1, 3));
  ASSERT_TRUE(cellText(&text));
  EXPECT_EQ(text, "other labels");
}

TEST_F(StoreText, ReplacingATextFreesTheOldChunks) {
  ASSERT_TRUE(createCells(1, 1, 1, 1, kKindStyledLabel | 3));
  ASSERT_TRUE(findCell(1, 1));
  int page = store.firstTextPage;
  int empty = freeSlots(page);
  ASSERT_TRUE(setCellText(sample(200)));
  ASSERT_TRUE(setCellText(sample(30)));
  EXPECT_EQ(empty - freeSlots(page), labelChunkCount(30));
  ASSERT_TRUE(setCellText("short"));
  EXPECT_EQ(freeSlots(page), empty);
  std::string text;
  ASSERT_TRUE(cellText(&text));
  EXPECT_EQ(text, "short");
}

TEST_F(StoreText, SharedTextLabelsUseTheSharedArea) {
  const CellHeader shared = kKindPlainLabel | kLabelSharedText;
  ASSERT_TRUE(createCells(1, 1, 1, 2, shared));
  ASSERT_TRUE(findCell(1, 1));
  int fill = store.sharedFill;
  int textFree = freeSlots(store.firstTextPage);
  ASSERT_TRUE(setCellText("a label in the shared area"));
  EXPECT_EQ(store.sharedFill, fill + 26);
  EXPECT_EQ(freeSlots(store.firstTextPage), textFree);
  EXPECT_EQ(payloadChunkBuffer(*store.current), store.sharedBlock);
  EXPECT_EQ(payloadChunkOffset(*store.current), fill);
  // A shorter text reuses its space, a longer one is appended.
  ASSERT_TRUE(setCellText("shorter"));
  EXPECT_EQ(store.sharedFill, fill + 26);
  ASSERT_TRUE(setCellText(sample(40)));
  EXPECT_EQ(store.sharedFill, fill + 66);
  std::string text;
  ASSERT_TRUE(cellText(&text));
  EXPECT_EQ(text, sample(40));

  // A text that would end beyond the block starts a new one at offset 0.
  int block = store.sharedBlock;
  store.sharedFill = kSharedBlockBytes - 10;
  ASSERT_TRUE(findCell(1, 2));
  ASSERT_TRUE(setCellText(sample(11)));
  EXPECT_NE(store.sharedBlock, block);
  EXPECT_EQ(payloadChunkOffset(*store.current), 0);
  ASSERT_TRUE(cellText(&text));
  EXPECT_EQ(text, sample(11));
  // Deleting shared-text cells frees nothing.
  ASSERT_TRUE(deleteCells(1, 1, 1, 2));
  EXPECT_EQ(freeSlots(store.firstTextPage), textFree);
}

TEST_F(StoreText, RunningOutOfTextPagesIsError5) {
  // Six 16 KB blocks, no EMS and no swap file: text pages run out quickly.
  start(16 * 6, 0, /*swapPossible=*/false);
  const std::string text = sample(240);
  int stored = 0;
  for (int row = 1; row <= 2000; ++row) {
    ASSERT_TRUE(createCells(1, row, 1, row, kKindPlainLabel));
    ASSERT_TRUE(findCell(1, row));
    if (!setCellText(text)) break;
    ++stored;
  }
  EXPECT_EQ(lastStoreError(), kErrNoTextSpace);
  EXPECT_GT(stored, 100);
  EXPECT_LT(stored, 2000);
  // The cell that failed holds an empty label; the others keep theirs.
  std::string back;
  ASSERT_TRUE(findCell(1, stored + 1));
  ASSERT_TRUE(cellText(&back));
  EXPECT_EQ(back, "");
  ASSERT_TRUE(findCell(1, stored));
  ASSERT_TRUE(cellText(&back));
  EXPECT_EQ(back, text);
  std::string problem;
  EXPECT_TRUE(storeCheck(&problem)) << problem;
}

TEST_F(StoreText, LeftoverBlockBecomesASmallTextPage) {
  // Four blocks and 2 KB: once the blocks are gone the 2 KB are the
  // leftover block, and a later text page is made of it.
  start(16 * 4 + 2, 0);
  int smallPage = -1;
  const std::string text = sample(240);
  for (int row = 1; row <= 400 && smallPage < 0; ++row) {
    ASSERT_TRUE(createCells(1, row, 1, row, kKindPlainLabel));
    ASSERT_TRUE(findCell(1, row));
    ASSERT_TRUE(setCellText(text)) << row;
    for (int page = store.firstTextPage, seen = 0; page > 0 && seen < store.textPageCount; ++seen) {
      TextPageInfo info;
      ASSERT_TRUE(textPageInfo(page, &info));
      if (info.capacity != kTextPageSlots) smallPage = page;
      page = info.next;
    }
  }
  ASSERT_GE(smallPage, 0);
  TextPageInfo info;
  ASSERT_TRUE(textPageInfo(smallPage, &info));
  EXPECT_EQ(info.capacity, 2048 / 12 - 1);
  std::string problem;
  EXPECT_TRUE(storeCheck(&problem)) << problem;
}

}  // namespace
