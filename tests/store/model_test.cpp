// Worksheet model: header bits, record payloads, label prefixes, chunk
// counts and the row adjustment of ranges.
#include "store/model.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Checks the worksheet model from single header bits up to whole ranges. A record's header tells
// how its payload is to be read, and for labels the text length then decides which characters lie
// in the record and which in chunks. Label prefixes turn into alignment bits of the header and
// back, and ranges are adjusted in place when rows are inserted or deleted. Some of these
// functions depend on the shared sheet values, such as the default label prefix and the last row
// in use, so this fixture resets them before and after each of its tests.
class ModelTest : public ::testing::Test {
 protected:
  void SetUp() override { resetWorksheetValues(); }
  void TearDown() override { resetWorksheetValues(); }
};

// Copies the raw memory of the record, so the comparisons pin down field order, byte order and the
// total of 12 bytes, which the accessors alone would not reveal.
std::vector<uint8_t> bytesOf(const CellRecord& r) {
  std::vector<uint8_t> out(sizeof r);
  std::memcpy(out.data(), &r, sizeof r);
  return out;
}

// ---------------------------------------------------------------------------
// Header

TEST(CellHeaderTest, FieldsAreReadFromTheirBits) {
  struct Case {
    CellHeader header;
    CellKind kind;
    ValueState state;
    int style;
    bool label, plain, run;
  };
  // The low byte is the style index, so 0xA242 gives 0x42. The last row sets the bits 0xC900 and
  // still reads as a present real, so those bits belong to neither kind nor state.
  const Case cases[] = {
      {0x0000, kKindReal, kValuePresent, 0, false, false, false},
      {0xA242, kKindLong, kValueErr, 0x42, false, false, false},
      {0x3400, kKindStyledLabel, kValueNa, 0, true, false, false},
      // A styled label's low byte is a style index: bit 0x02 is no run mark.
      {0x0402, kKindStyledLabel, kValuePresent, 2, true, false, false},
      {0x160A, kKindPlainLabel, kValueEmpty, 0x0A, true, true, true},
      {0xC9F5, kKindReal, kValuePresent, 0xF5, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    EXPECT_EQ(cellKind(c.header), c.kind);
    EXPECT_EQ(valueState(c.header), c.state);
    EXPECT_EQ(styleIndex(c.header), c.style);
    EXPECT_EQ(isLabel(c.header), c.label);
    EXPECT_EQ(isPlainLabel(c.header), c.plain);
    EXPECT_EQ(isLabelRun(c.header), c.run);
  }
  // The other label flags share the header with the alignment and must be masked out of it.
  EXPECT_EQ(labelAlignment(kKindPlainLabel | kAlignBar | kLabelHidden | kLabelColourMark), kAlignBar);
}

// ---------------------------------------------------------------------------
// Payload

TEST(CellRecordTest, PayloadIsLittleEndianAtItsOffsets) {
  CellRecord r{};
  r.header = 0x0000;
  r.row = 7;
  setPayloadReal(r, 1.0);
  // Header and row take bytes 0 to 3 and the payload bytes 4 to 11. 1.0 is 0x3FF0000000000000 as a
  // double, so its two non-zero bytes come last.
  EXPECT_EQ(bytesOf(r), (std::vector<uint8_t>{0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  EXPECT_EQ(payloadReal(r), 1.0);
  setPayloadReal(r, -1234.5e-200);
  EXPECT_EQ(payloadReal(r), -1234.5e-200);

  CellRecord l{};
  setPayloadLong(l, -2);
  // A long fills only bytes 4 to 7; the last four stay as they were, here zero.
  EXPECT_EQ(bytesOf(l), (std::vector<uint8_t>{0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  EXPECT_EQ(payloadLong(l), -2);
  setPayloadLong(l, 2147483647);
  EXPECT_EQ(payloadLong(l), 2147483647);

  CellRecord t{};
  setPayloadTextLength(t, 0x0123);
  setPayloadChunk(t, 0x3FF0, 0x09FE);
  // The length is at byte 4, the chunk offset at 8 and the chunk buffer at 10. Bytes 6 and 7 are
  // left alone because a chunked label keeps its first two characters there.
  EXPECT_EQ(bytesOf(t), (std::vector<uint8_t>{0, 0, 0, 0, 0x23, 0x01, 0, 0, 0xF0, 0x3F, 0xFE, 0x09}));
  EXPECT_EQ(payloadTextLength(t), 0x0123);
  EXPECT_EQ(payloadChunkOffset(t), 0x3FF0);
  EXPECT_EQ(payloadChunkBuffer(t), 0x09FE);
}

TEST(CellRecordTest, InlineTextFollowsTheLength) {
  CellRecord r{};
  ASSERT_TRUE(setPayloadInlineText(r, "Budget"));
  // Six characters fit into bytes 6 to 11. The refused seventh leaves the earlier text in place,
  // as the next reads show.
  EXPECT_FALSE(setPayloadInlineText(r, "Budgets"));
  setPayloadTextLength(r, 6);
  EXPECT_EQ(payloadInlineText(r), "Budget");
  // The stored length alone decides how much is read, so a writer has to set it along with the
  // text.
  setPayloadTextLength(r, 3);
  EXPECT_EQ(payloadInlineText(r), "Bud");
  // A chunked text keeps only its first two characters in the record.
  setPayloadTextLength(r, 20);
  EXPECT_EQ(payloadInlineText(r), "Bu");
  setPayloadTextLength(r, 0xFFFF);   // damaged length
  EXPECT_EQ(payloadInlineText(r), "Bu");
}

TEST(CellRecordTest, RunKeepsCountAtSixAndTextAtEight) {
  CellRecord r{};
  r.header = kKindPlainLabel | kLabelRunMark;
  setPayloadRunCount(r, 4);
  // The run count occupies bytes 6 and 7, which leaves room for only four characters from byte 8
  // on.
  ASSERT_TRUE(setPayloadRunInlineText(r, "----"));
  EXPECT_FALSE(setPayloadRunInlineText(r, "-----"));
  // A run's length includes the two bytes of its count, so four characters are stored as 6, the
  // same inline limit as for other labels.
  setPayloadTextLength(r, 4 + 2);
  EXPECT_EQ(payloadRunCount(r), 4);
  EXPECT_EQ(bytesOf(r)[6], 4);
  EXPECT_EQ(payloadRunInlineText(r), "----");
  setPayloadTextLength(r, 5 + 2);   // wholly in chunks
  EXPECT_EQ(payloadRunInlineText(r), "");
  setPayloadTextLength(r, 1);       // damaged: less than the run's 2
  EXPECT_EQ(payloadRunInlineText(r), "");
}

TEST(LabelChunkTest, CountAndCharactersPerChunk) {
  struct Case {
    int length;
    std::vector<int> chunks;
  };
  // Two characters stay in the record, each chunk but the last holds 10, and the last holds up to
  // 12. Length 24 leaves 22 = 10 + 12, while 25 leaves 23 and needs a third chunk: 10 + 10 + 3.
  const Case cases[] = {
      {0, {}},  {6, {}},         {7, {5}},          {14, {12}},
      {15, {10, 3}},             {24, {10, 12}},    {25, {10, 10, 3}},
      {-3, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    ASSERT_EQ(labelChunkCount(c.length), int(c.chunks.size()));
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      EXPECT_EQ(labelChunkCharacters(c.length, int(i)), c.chunks[i]);
    }
    // An index behind the last chunk gives 0 characters.
    EXPECT_EQ(labelChunkCharacters(c.length, int(c.chunks.size())), 0);
  }
  // Every chain holds exactly the characters after the two in the record.
  for (int n = 7; n <= 240; ++n) {
    int sum = 0, k = labelChunkCount(n);
    for (int i = 0; i < k; ++i) {
      int chars = labelChunkCharacters(n, i);
      EXPECT_GE(chars, 1);
      // Only the last chunk may go up to the larger limit.
      EXPECT_LE(chars, i + 1 < k ? kChunkCharacters : kLastChunkCharacters);
      sum += chars;
    }
    EXPECT_EQ(sum, n - 2) << n;
  }
}

// ---------------------------------------------------------------------------
// Label prefixes

TEST(LabelPrefixTest, PrefixesAndAlignmentsMapBothWays) {
  const std::pair<char, LabelAlignment> pairs[] = {
      {'\'', kAlignLeft}, {'"', kAlignRight}, {'^', kAlignCentre},
      {'\\', kAlignRepeat}, {'|', kAlignBar},
  };
  for (const auto& [prefix, alignment] : pairs) {
    SCOPED_TRACE(prefix);
    LabelAlignment got = kAlignBar;
    EXPECT_TRUE(alignmentForPrefix(prefix, &got));
    EXPECT_EQ(got, alignment);
    EXPECT_EQ(prefixForAlignment(alignment), prefix);
  }
  LabelAlignment untouched = kAlignRepeat;
  EXPECT_FALSE(alignmentForPrefix('T', &untouched));
  EXPECT_FALSE(alignmentForPrefix('\0', &untouched));
  // A character that is no prefix leaves the output argument unchanged.
  EXPECT_EQ(untouched, kAlignRepeat);
  // Alignment values without a prefix of their own fall back to the apostrophe.
  EXPECT_EQ(prefixForAlignment(0x50), '\'');
  EXPECT_EQ(prefixForAlignment(0x70), '\'');
}

TEST_F(ModelTest, TypedLabelIsStoredWithoutItsPrefix) {
  std::string_view text;
  LabelAlignment alignment = splitLabelPrefix("^Total", &text);
  EXPECT_EQ(alignment, kAlignCentre);
  EXPECT_EQ(text, "Total");

  CellRecord r{};
  r.header = CellHeader(kKindPlainLabel | alignment);
  setPayloadTextLength(r, uint16_t(text.size()));
  ASSERT_TRUE(setPayloadInlineText(r, text));
  EXPECT_EQ(payloadTextLength(r), 5);
  // The prefix is not stored as a character; it is rebuilt from the alignment bits in the header.
  EXPECT_EQ(prefixedLabelText(labelAlignment(r.header), payloadInlineText(r)), "^Total");

  // A prefix stands for itself only at the start.
  EXPECT_EQ(splitLabelPrefix("'^x", &text), kAlignLeft);
  EXPECT_EQ(text, "^x");
  EXPECT_EQ(splitLabelPrefix("|", &text), kAlignBar);
  EXPECT_EQ(text, "");
}

TEST_F(ModelTest, LabelWithoutPrefixTakesTheDefault) {
  struct Case {
    char defaultPrefix;
    LabelAlignment expected;
  };
  // Only ' " ^ are defaults; anything else counts as the apostrophe.
  const Case cases[] = {
      {'\'', kAlignLeft}, {'"', kAlignRight}, {'^', kAlignCentre},
      {'\\', kAlignLeft}, {'|', kAlignLeft},  {'x', kAlignLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defaultPrefix);
    // The default is read from the sheet at each call. Backslash and bar work as typed prefixes
    // but not as defaults.
    sheet.defaultLabelPrefix = c.defaultPrefix;
    std::string_view text;
    EXPECT_EQ(splitLabelPrefix("Total", &text), c.expected);
    EXPECT_EQ(text, "Total");
    // An empty entry has no prefix to look at and takes the default as well.
    EXPECT_EQ(splitLabelPrefix("", &text), c.expected);
  }
}

TEST(LabelPrefixTest, DefaultPrefixIsNormalised) {
  EXPECT_EQ(normalisedLabelPrefix('\''), '\'');
  EXPECT_EQ(normalisedLabelPrefix('"'), '"');
  EXPECT_EQ(normalisedLabelPrefix('^'), '^');
  // 0x5E + 0x100 has the caret as its low byte, so it would pass if the value were cut to a char
  // before the comparison.
  for (int bad : {0, int('\\'), int('|'), int('A'), 0x5E + 0x100, -1}) {
    EXPECT_EQ(normalisedLabelPrefix(bad), '\'') << bad;
  }
}

// ---------------------------------------------------------------------------
// Range adjustment

struct RowCase {
  // The range r1..r2 is adjusted for the rows a..b and has to become e1..e2. A last row of -1
  // means through the last row in use.
  int r1, r2, a, b;
  int e1, e2;
};

// The columns are fixed at 3 and 5 so that the tests can see that row changes leave them alone.
// The casts are needed because braces do not allow narrowing from int.
CellRange rowsRange(int r1, int r2) { return CellRange{3, int16_t(r1), 5, int16_t(r2)}; }

TEST_F(ModelTest, InsertedRows) {
  // Inserting 6..7 adds two rows, and every bound from row 6 on moves down by 2, so 2..10 becomes
  // 2..12. A range ending in row 5, directly above, is extended to 7, while one ending in row 4 is
  // not. The -1 is a marker and is never shifted.
  const RowCase cases[] = {
      {1, 5, 6, 7, 1, 7},      // ends just above: takes the new rows in
      {7, 9, 6, 7, 9, 11},     // below: moves down
      {6, 9, 6, 7, 8, 11},     // starts at the first inserted row: moves
      {1, 3, 6, 7, 1, 3},      // ends well above: unchanged
      {1, 4, 6, 7, 1, 4},
      {2, 10, 6, 7, 2, 12},    // spans the insertion: grows
      {8, -1, 6, 7, 10, -1},   // through the last row, starting below
      {3, -1, 6, 7, 3, -1},    // through the last row, starting above
      {6, -1, 6, 7, 8, -1},
      {1, 1, 1, 1, 2, 2},      // before the first row
      {5, 1, 6, 7, 7, 1},      // corners upside down: orientation kept
      {9, 7, 6, 7, 11, 9},
      {4, 2, 6, 7, 4, 2},
      {32000, 32000, 1, 10, 32010, 32010},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r1 << ".." << c.r2 << " insert " << c.a << ".." << c.b);
    CellRange r = rowsRange(c.r1, c.r2);
    adjustRangeForInsertedRows(r, c.a, c.b);
    EXPECT_EQ(r.firstRow, c.e1);
    EXPECT_EQ(r.lastRow, c.e2);
    EXPECT_EQ(r.firstColumn, 3);
    EXPECT_EQ(r.lastColumn, 5);
  }
}

TEST_F(ModelTest, DeletedRows) {
  // Deleting 3..4 then leaves rows 5 to 10, so a range from row 3 through the last row still has
  // something to cover.
  sheet.lastRowInUse = 10;
  // Bounds below the deletion move up by its two rows. A start inside it becomes a = 3, the first
  // row that moved up, and an end inside it becomes a - 1 = 2, so 4..8 turns into 3..6 and 1..3
  // into 1..2.
  const RowCase cases[] = {
      {2, 6, 3, 4, 2, 4},      // spans the deletion: shrinks
      {4, 8, 3, 4, 3, 6},      // starts inside: first row becomes a
      {3, 8, 3, 4, 3, 6},
      {5, 8, 3, 4, 3, 6},      // below: moves up
      {1, 2, 3, 4, 1, 2},      // above: unchanged
      {1, 3, 3, 4, 1, 2},      // ends inside: cut at a - 1
      {1, 4, 3, 4, 1, 2},
      {1, -1, 3, 4, 1, -1},    // through the last row, starting above
      {3, -1, 3, 4, 3, -1},    // starting inside with rows left below
      {4, -1, 3, 4, 3, -1},
      {6, -1, 3, 4, 4, -1},    // starting below
      {6, 2, 3, 4, 4, 2},      // corners upside down: orientation kept
      {8, 5, 3, 4, 6, 3},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r1 << ".." << c.r2 << " delete " << c.a << ".." << c.b);
    CellRange r = rowsRange(c.r1, c.r2);
    // The result is true as long as part of the range survives.
    EXPECT_TRUE(adjustRangeForDeletedRows(r, c.a, c.b));
    EXPECT_EQ(r.firstRow, c.e1);
    EXPECT_EQ(r.lastRow, c.e2);
    EXPECT_EQ(r.firstColumn, 3);
    EXPECT_EQ(r.lastColumn, 5);
  }
}

TEST_F(ModelTest, DeletedRowsInvalidateWhatTheyCover) {
  struct Case {
    int r1, r2, a, b, lastRowInUse;
  };
  // In the open-ended cases the last row in use decides: with 4 in use, deleting 3..4 leaves
  // nothing from row 3 on.
  const Case cases[] = {
      {3, 4, 3, 4, 10},
      {3, 3, 3, 4, 10},
      {4, 3, 3, 4, 10},        // upside down, still wholly deleted
      {3, -1, 3, 4, 4},        // through the last row, nothing left below
      {4, -1, 3, 4, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r1 << ".." << c.r2 << " delete " << c.a << ".." << c.b);
    sheet.lastRowInUse = int16_t(c.lastRowInUse);
    CellRange r = rowsRange(c.r1, c.r2);
    EXPECT_FALSE(adjustRangeForDeletedRows(r, c.a, c.b));
    // A first row of 0, which no real row has, marks the lost range.
    EXPECT_EQ(r.firstRow, 0);
  }
}

TEST_F(ModelTest, RowsThatAreNoRowsChangeNothing) {
  // A first row below 1 or an end before the start counts as no rows at all; the deletion still
  // returns true because the range stays valid.
  for (auto [a, b] : {std::pair{0, 3}, std::pair{-5, -1}, std::pair{5, 4}}) {
    CellRange r = rowsRange(2, 6);
    adjustRangeForInsertedRows(r, a, b);
    EXPECT_TRUE(adjustRangeForDeletedRows(r, a, b));
    EXPECT_EQ(r.firstRow, 2);
    EXPECT_EQ(r.lastRow, 6);
  }
}

}  // namespace
