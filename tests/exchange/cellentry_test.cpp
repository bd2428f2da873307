// The cell-entry core: which record a value lands in and what the cell
// keeps of what it was.
#include <gtest/gtest.h>

#include "wk1_fixture.h"

namespace {

using namespace wk1test;

// Each test builds its cells directly with the fixture's make helpers, enters a value through
// storeCellValue or storeFormulaResult, then reads back the packed header and the value. Headers
// are compared whole, so a lost style, mark or state bit fails the test just as a wrong kind does.
class CellEntry : public StoreFixture {};

TEST_F(CellEntry, NumbersIntoExistingCellsKeepStyleAndMarks) {
  int style = internStyle(0x0100, 0x0100, 3);
  CellHeader marks = kProtectedMark | kPointerStopMark;
  struct Case {
    const char* what;
    EntryValue value;
    CellHeader kindAndState;
    double real;
    int32_t integer;
  };
  // A row names only the kind and state bits it expects; the style and marks are ORed in at the
  // comparison, since they must come through unchanged in each case.
  Case cases[] = {
      {"whole real", realEntry(12.0), kKindReal, 12, 0},
      {"fraction", realEntry(0.5), kKindReal, 0.5, 0},
      {"beyond 32 bits", realEntry(3e9), kKindReal, 3e9, 0},
      {"long", longEntry(-7), kKindLong, 0, -7},
      {"most negative long", longEntry(INT32_MIN), kKindLong, 0, INT32_MIN},
      {"ERR", specialEntry(EntryKind::kErr), kKindReal | kValueErr, 0, 0},
      {"NA", specialEntry(EntryKind::kNa), kKindReal | kValueNa, 0, 0},
      {"empty", specialEntry(EntryKind::kEmpty), kKindReal | kValueEmpty, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting from 99.5 makes a value left behind visible, since no case expects that number.
    makeReal(3, 3, 99.5, style, marks);
    ASSERT_EQ(storeCellValue(3, 3, c.value), EntryResult::kStored) << c.what;
    EXPECT_EQ(headerAt(3, 3), CellHeader(c.kindAndState | style | marks)) << c.what;
    CellValue v = valueAt(3, 3);
    // ERR, NA and empty carry a state bit beside kKindReal, so they match neither test and are
    // judged by their header alone.
    if (c.kindAndState == kKindReal) {
      EXPECT_EQ(v.real, c.real) << c.what;
    }
    if (c.kindAndState == kKindLong) {
      EXPECT_EQ(v.integer, c.integer) << c.what;
    }
    // The cell goes so that the next case builds its own instead of starting from this one's
    // result.
    ASSERT_TRUE(deleteCells(3, 3, 3, 3));
  }
}

TEST_F(CellEntry, TextsIntoExistingCells) {
  int style = internStyle(0x0130, 0x0100, 2);
  // Swaps the alignment in the first style word and keeps the rest: 0x0130 becomes 0x0100 with the
  // given alignment, the other two words staying 0x0100 and 2.
  auto aligned = [](int alignment) { return internStyle(uint16_t(0x0100 | alignment), 0x0100, 2); };
  // A label's prefix gives the alignment: a number or a styled label gets
  // the style entry that differs from its own only in the alignment bits;
  // a plain label stays plain with the new alignment and its other label
  // bits. A text without a prefix leaves the alignment as it was.
  makeReal(1, 1, 4, style, kProtectedMark);
  makeStyledLabel(1, 2, "old text long enough for chunks", style);
  makePlainLabel(1, 3, "old", kLabelHidden | kLabelAttributeMark | kAlignRight);
  makeStyledLabel(1, 4, "old", style);
  makePlainLabel(1, 5, "old", kAlignRight);

  EXPECT_EQ(storeCellValue(1, 1, textEntry("new", kAlignCentre)), EntryResult::kStored);
  EXPECT_EQ(headerAt(1, 1), CellHeader(kKindStyledLabel | kProtectedMark | aligned(kAlignCentre)));
  EXPECT_EQ(valueAt(1, 1).text, "new");

  // With no alignment argument textEntry still counts as prefixed: the style moves to kAlignLeft
  // instead of staying as it was.
  EXPECT_EQ(storeCellValue(1, 2, textEntry("replaced by a text that needs two chunks")),
            EntryResult::kStored);
  EXPECT_EQ(headerAt(1, 2), CellHeader(kKindStyledLabel | aligned(kAlignLeft)));
  EXPECT_EQ(valueAt(1, 2).text, "replaced by a text that needs two chunks");

  // The old kAlignRight has to be cleared before kAlignCentre goes in; the hidden and attribute
  // bits beside it stay.
  EXPECT_EQ(storeCellValue(1, 3, textEntry("centred", kAlignCentre)), EntryResult::kStored);
  EXPECT_EQ(headerAt(1, 3), CellHeader(kKindPlainLabel | kLabelHidden | kLabelAttributeMark | kAlignCentre));
  EXPECT_EQ(valueAt(1, 3).text, "centred");

  // resultTextEntry makes the text without a prefix, so the style index here and the right
  // alignment in the next cell stay untouched.
  EXPECT_EQ(storeCellValue(1, 4, resultTextEntry("kept")), EntryResult::kStored);
  EXPECT_EQ(headerAt(1, 4), CellHeader(kKindStyledLabel | style));
  EXPECT_EQ(storeCellValue(1, 5, resultTextEntry("kept")), EntryResult::kStored);
  EXPECT_EQ(headerAt(1, 5), CellHeader(kKindPlainLabel | kAlignRight));

  std::string problem;
  EXPECT_TRUE(storeCheck(&problem)) << problem;
}

// A whole number becomes a long only inside a range narrower than int32_t: -2147483646 does, while
// -2147483647 and 2147483647 would fit but stay reals.
TEST_F(CellEntry, TheNumberReadersLongRule) {
  struct Case {
    double value;
    EntryKind kind;
  };
  Case cases[] = {
      {12.0, EntryKind::kLong},          {-2147483646.0, EntryKind::kLong},
      {2147483647.0, EntryKind::kReal},  {-2147483647.0, EntryKind::kReal},
      {0.5, EntryKind::kReal},           {3e9, EntryKind::kReal},
  };
  for (const Case& c : cases) {
    EntryValue v = numberEntry(c.value);
    EXPECT_EQ(v.kind, c.kind) << c.value;
    if (c.kind == EntryKind::kLong) {
      EXPECT_EQ(double(v.integer), c.value);
    } else {
      EXPECT_EQ(v.real, c.value);
    }
  }
}

TEST_F(CellEntry, NumberOverALabelFreesItsText) {
  int style = internStyle(0, 0x0100, 0);
  makeStyledLabel(2, 2, "a text of some thirty characters", style);
  TextPageInfo before;
  ASSERT_TRUE(textPageInfo(store.firstTextPage, &before));
  ASSERT_EQ(storeCellValue(2, 2, realEntry(1.5)), EntryResult::kStored);
  TextPageInfo after;
  ASSERT_TRUE(textPageInfo(store.firstTextPage, &after));
  // The old label is 32 characters long, hence the 32: all its chunks must return to the page. A
  // different text needs a different count here.
  EXPECT_EQ(after.freeSlots, before.freeSlots + labelChunkCount(32));
  EXPECT_EQ(headerAt(2, 2), CellHeader(kKindReal | style));
  EXPECT_EQ(valueAt(2, 2).real, 1.5);

  // A plain label has no style to keep: the number takes the new-cell style.
  makePlainLabel(2, 3, "plain", kAlignRight);
  ASSERT_EQ(storeCellValue(2, 3, longEntry(5)), EntryResult::kStored);
  EXPECT_EQ(headerAt(2, 3), CellHeader(kKindLong | newCellStyle()));
  EXPECT_EQ(valueAt(2, 3).integer, 5);
}

TEST_F(CellEntry, MissingCellsAreCreatedUnlessLocked) {
  ASSERT_EQ(storeCellValue(4, 9, realEntry(2.25)), EntryResult::kStored);
  EXPECT_EQ(headerAt(4, 9), CellHeader(kKindReal | newCellStyle()));
  EXPECT_EQ(valueAt(4, 9).real, 2.25);
  // A text that creates its cell makes a styled label, not a plain one, with its alignment held in
  // the style entry.
  ASSERT_EQ(storeCellValue(4, 10, textEntry("new label", kAlignRight)), EntryResult::kStored);
  EXPECT_EQ(headerAt(4, 10), CellHeader(kKindStyledLabel | internStyle(kAlignRight, 0x0200, 0)));
  EXPECT_EQ(valueAt(4, 10).text, "new label");
  // Nothing to hold: no record.
  EXPECT_EQ(storeCellValue(4, 11, specialEntry(EntryKind::kEmpty)), EntryResult::kSkipped);
  EXPECT_FALSE(exists(4, 11));

  // The setting is a bit mask, so the lock's number is shifted into place. It stops new cells
  // only: the last store still changes row 9, which already exists.
  setEditLocks(appSettings, 1 << kLockCreateCells);
  EXPECT_EQ(storeCellValue(4, 12, realEntry(1)), EntryResult::kSkipped);
  EXPECT_FALSE(exists(4, 12));
  EXPECT_EQ(storeCellValue(4, 9, realEntry(3)), EntryResult::kStored);
}

TEST_F(CellEntry, BadAddressesAreRefused) {
  // The first four pairs break one limit each, column or row, too low or too high, so each check
  // is exercised alone.
  for (auto [c, r] : {std::pair{0, 1}, {1, 0}, {257, 1}, {1, 32001}, {-1, -1}})
    EXPECT_EQ(storeCellValue(c, r, realEntry(1)), EntryResult::kBadAddress) << c << "," << r;
  EXPECT_EQ(storeFormulaResult(0, 0, realEntry(1)), EntryResult::kBadAddress);
  // A valid address without a cell is skipped, not refused: a result never creates its cell,
  // whereas storeCellValue does.
  EXPECT_EQ(storeFormulaResult(5, 5, realEntry(1)), EntryResult::kSkipped);
  EXPECT_FALSE(exists(5, 5));
}

TEST_F(CellEntry, EntryOverAFormulaDetachesItAResultDoesNot) {
  int style = internStyle(0, 0x0100, 0);
  // Both cells start out the same, so the difference in their headers comes from the function
  // called.
  makeReal(1, 1, 0, style, kFormulaMark);
  makeReal(1, 2, 0, style, kFormulaMark);
  ASSERT_EQ(storeCellValue(1, 1, realEntry(3)), EntryResult::kStored);
  // Detaching adds a bit and leaves kFormulaMark set, so that mark alone doesn't tell whether the
  // formula is still attached.
  EXPECT_EQ(headerAt(1, 1), CellHeader(kKindReal | kFormulaMark | kFormulaDetached | style));
  ASSERT_EQ(storeFormulaResult(1, 2, realEntry(3)), EntryResult::kStored);
  EXPECT_EQ(headerAt(1, 2), CellHeader(kKindReal | kFormulaMark | style));
  EXPECT_EQ(valueAt(1, 2).real, 3.0);
  // A result may change the cell's kind, here real to long, without detaching the formula.
  ASSERT_EQ(storeFormulaResult(1, 2, longEntry(4)), EntryResult::kStored);
  EXPECT_EQ(headerAt(1, 2), CellHeader(kKindLong | kFormulaMark | style));
}

TEST_F(CellEntry, ACellInsideARunIsSplitOut) {
  makeRun(2, 3, 5, "====");   // rows 3..7
  // Row 5 lies in the middle of the run, so text must survive on both sides, rows 3 to 4 and 6 to
  // 7.
  ASSERT_EQ(storeCellValue(2, 5, textEntry("mid", kAlignRight)), EntryResult::kStored);
  EXPECT_EQ(valueAt(2, 5).text, "mid");
  EXPECT_TRUE(isPlainLabel(headerAt(2, 5)));
  EXPECT_FALSE(isLabelRun(headerAt(2, 5)));
  EXPECT_EQ(labelAlignment(headerAt(2, 5)), kAlignRight);
  for (int row : {3, 4, 6, 7}) EXPECT_EQ(valueAt(2, row).text, "====") << row;
  // Row 8 is just past the old end; it would exist if the part after the split kept too long a
  // length.
  EXPECT_FALSE(exists(2, 8));

  // Now the first row of what is left above the split is taken, so the remainder has to start at
  // row 4.
  ASSERT_EQ(storeCellValue(2, 3, longEntry(1)), EntryResult::kStored);
  EXPECT_EQ(valueAt(2, 3).integer, 1);
  EXPECT_EQ(valueAt(2, 4).text, "====");
  std::string problem;
  EXPECT_TRUE(storeCheck(&problem)) << problem;
}

}  // namespace
