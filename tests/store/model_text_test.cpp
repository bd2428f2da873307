// Worksheet model: address and range text, and the range-name lookup
// against a table held by a fake source.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "store/model.h"
#include "vm/vm.h"

namespace {

// The fake range name table: entry texts in table order, row i at [i - 1].
std::vector<std::string> fakeTable;
// Makes each row unreadable while fakeCount() still gives the full count, so a lookup meets
// entries it cannot read, which is a different case from an empty table.
bool fakeTableBroken = false;

int fakeCount() { return int(fakeTable.size()); }
// Rows count from 1, so row 0 and rows past the count fail just like a broken table. On failure
// *text keeps what it held.
bool fakeEntryText(int row, std::string* text) {
  if (fakeTableBroken || row < 1 || row > int(fakeTable.size())) return false;
  *text = fakeTable[size_t(row - 1)];
  return true;
}
const RangeNameSource kFakeSource{fakeCount, fakeEntryText};

class ModelTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetWorksheetValues();
    clearStoreError();
    sharedErrorFlag = 0;
    fakeTable.clear();
    fakeTableBroken = false;
    setRangeNameSource(&kFakeSource);
  }
  // The sheet limits, the error state and the name source are global, so they are put back here as
  // well. Otherwise a test that narrows the used area would change what later suites read.
  void TearDown() override {
    setRangeNameSource(nullptr);
    resetWorksheetValues();
    clearStoreError();
    sharedErrorFlag = 0;
  }

  // Names given in any order; the table is kept sorted as the store keeps it.
  void addName(const std::string& name, CellRange range) {
    std::string entry;
    // A failed assertion leaves only this helper: the entry is then not in the table, and the
    // calling test goes on.
    ASSERT_TRUE(encodeRangeNameEntry(name, range, &entry));
    fakeTable.push_back(entry);
    // Compares the names alone, without the six range bytes at the end of an entry. With whole
    // entries, AB with a first column of 100 would have 0x63 as its third byte and sort after ABC,
    // whose third byte is 0x43, and the lookup would then search a table out of order.
    std::sort(fakeTable.begin(), fakeTable.end(), [](const std::string& x, const std::string& y) {
      return std::string_view(x).substr(0, x.size() - 6) < std::string_view(y).substr(0, y.size() - 6);
    });
  }
};

// ---------------------------------------------------------------------------
// Address text

TEST_F(ModelTextTest, AddressesThatRead) {
  struct Case {
    const char* text;
    bool unchecked;
    int column, row;
  };
  // Letters count from A as 1 in steps of 26: AA is 26 + 1 = 27, IV is 9 * 26 + 22 = 256 and IZ is
  // 260. Dollar signs are skipped wherever they stand, even between two letters, and small letters
  // read like capitals.
  const Case cases[] = {
      {"B5", false, 2, 5},      {"$B$5", false, 2, 5},   {"B$5", false, 2, 5},
      {"$B5", false, 2, 5},     {"b5", false, 2, 5},     {"$$b$$5$", false, 2, 5},
      {"A$A1", false, 27, 1},   {"A1", false, 1, 1},     {"iV32000", false, 256, 32000},
      {"A01", false, 1, 1},
      // Unchecked: anything the letter and digit limits let through.
      {"IW1", true, 257, 1},    {"IZ1", true, 260, 1},   {"A32001", true, 1, 32001},
      {"A32009", true, 1, 32009},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A stale value, so that the 0 expected below can only come from the parse itself clearing the
    // flag.
    sharedErrorFlag = 99;
    CellAddress a{};
    ASSERT_TRUE(parseAddress(c.text, c.unchecked, &a));
    EXPECT_EQ(a.column, c.column);
    EXPECT_EQ(a.row, c.row);
    EXPECT_EQ(sharedErrorFlag, 0);
  }
  EXPECT_EQ(lastStoreError(), 0);
}

TEST_F(ModelTextTest, TextsThatAreNoAddress) {
  struct Case {
    const char* text;
    bool unchecked;
    int flag;   // 1 + characters read before the failure was found
  };
  // A text that reads to its end but fails the area check counts its whole length: IW1 gives 3 + 1
  // = 4. A text stopped midway counts what came before: A32010 stops after A3201, so 5 + 1 = 6. A
  // row value of 3200 still takes one more digit, which is why A32009 reads unchecked, while 3201
  // takes none.
  const Case cases[] = {
      {"IW1", false, 4},        // column 257 is beyond the used area
      {"AAA1", true, 3},        // letter value above 260 at the third letter
      {"JA1", true, 2},         // 261 at the second letter
      {"A32001", false, 7},     // beyond the used area
      {"A32010", true, 6},      // 3201 refuses the next digit
      {"A99999", true, 6},
      {"A0", true, 3},
      {"A", true, 2},
      {"5", true, 2},
      {"$", true, 2},
      {"", true, 1},
      {"A1B", true, 3},         // trailing characters
      {"A 1", true, 2},
      {"A1..B5", true, 3},
      {"1A", true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The 7s are markers: a failed parse must leave the caller's address alone, even when it has
    // already read a valid column.
    CellAddress a{7, 7};
    EXPECT_FALSE(parseAddress(c.text, c.unchecked, &a, true));
    EXPECT_EQ(a.column, 7);
    EXPECT_EQ(a.row, 7);
    EXPECT_EQ(sharedErrorFlag, c.flag);
  }
  EXPECT_EQ(lastStoreError(), 0);   // silent throughout
}

// The limits belong to the area: with 5 columns and 10 rows in use, E10 reads, while F1 (column 6)
// and A11 (row 11) do not. The unchecked form skips both comparisons, so F11 gives 6 and 11.
TEST_F(ModelTextTest, CheckedAddressesStayInsideTheUsedArea) {
  sheet.lastColumnInUse = 5;
  sheet.lastRowInUse = 10;
  CellAddress a{};
  EXPECT_TRUE(parseAddress("E10", false, &a, true));
  EXPECT_FALSE(parseAddress("F1", false, &a, true));
  EXPECT_FALSE(parseAddress("A11", false, &a, true));
  EXPECT_TRUE(parseAddress("F11", true, &a, true));
  EXPECT_EQ(a.column, 6);
  EXPECT_EQ(a.row, 11);
}

// The last argument silences only the store error. The shared flag is set either way, so a silent
// caller can still see that the read failed.
TEST_F(ModelTextTest, FailureReportsErrorTenUnlessSilent) {
  CellAddress a{};
  EXPECT_FALSE(parseAddress("IW1", false, &a));
  EXPECT_EQ(lastStoreError(), kErrBadAddress);
  EXPECT_NE(sharedErrorFlag, 0);

  clearStoreError();
  sharedErrorFlag = 0;
  EXPECT_FALSE(parseAddress("B5x", false, &a));   // trailing text is reported too
  EXPECT_EQ(lastStoreError(), kErrBadAddress);
  EXPECT_NE(sharedErrorFlag, 0);

  clearStoreError();
  // The result is the number of characters read, so 0 stands for failure here, reported with the
  // same error as in parseAddress.
  EXPECT_EQ(readAddress("", false, &a), 0);
  EXPECT_EQ(lastStoreError(), kErrBadAddress);

  clearStoreError();
  EXPECT_FALSE(parseAddress("IW1", false, &a, true));
  EXPECT_EQ(lastStoreError(), 0);
  EXPECT_NE(sharedErrorFlag, 0);
}

TEST_F(ModelTextTest, ReadAddressTellsHowMuchItRead) {
  struct Case {
    const char* text;
    int consumed, column, row;
  };
  // Reading stops at the first character that cannot go on with the address, and the rest is left
  // to the caller. A99999 gives row 9999 and leaves the last 9, whereas parseAddress refuses the
  // same text because it must use all of it.
  const Case cases[] = {
      {"A1..B5", 2, 1, 1},
      {"$B$5$.C1", 5, 2, 5},   // a "$" after the row is still part of it
      {"A99999", 5, 1, 9999},  // the refused digit is left over
      {"C3+1", 2, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CellAddress a{};
    EXPECT_EQ(readAddress(c.text, true, &a, true), c.consumed);
    EXPECT_EQ(a.column, c.column);
    EXPECT_EQ(a.row, c.row);
  }
}

TEST_F(ModelTextTest, WriterGivesLettersAndRow) {
  struct Case {
    int column, row;
    const char* text;
  };
  // There is no zero letter, so 52 is AZ (26 + 26) and 53 is BA (2 * 26 + 1). Two letters end at
  // ZZ, 26 * 26 + 26 = 702. Column 703 and columns or rows below 1 give an empty text.
  const Case cases[] = {
      {1, 1, "A1"},    {26, 9, "Z9"},   {27, 10, "AA10"}, {52, 100, "AZ100"},
      {53, 1, "BA1"},  {256, 32000, "IV32000"},
      {0, 1, ""},      {1, 0, ""},      {-3, 5, ""},      {703, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(addressText({int16_t(c.column), int16_t(c.row)}), c.text);
  }
  char buffer[kAddressTextBytes];
  // Two letters and the largest 16-bit row make the longest text, 7 characters. The returned
  // length leaves out the closing zero, so the buffer needs room for one more.
  EXPECT_EQ(writeAddressText({702, 32767}, buffer), 7);
  EXPECT_STREQ(buffer, "ZZ32767");
}

TEST_F(ModelTextTest, WrittenAddressesReadBack) {
  for (int column = 1; column <= kLastSheetColumn; ++column) {
    // All columns are tried, but only those rows where the number of digits changes, where the
    // digit limit of the reader lies (3200 and 3201), or where the sheet ends.
    for (int row : {1, 9, 10, 99, 3200, 3201, 31999, 32000}) {
      CellAddress in{int16_t(column), int16_t(row)}, back{};
      std::string text = addressText(in);
      ASSERT_TRUE(parseAddress(text, false, &back, true)) << text;
      ASSERT_EQ(back.column, column) << text;
      ASSERT_EQ(back.row, row) << text;
    }
  }
}

// ---------------------------------------------------------------------------
// Range text

TEST_F(ModelTextTest, RangesThatRead) {
  struct Case {
    const char* text;
    CellRange range;
  };
  // A single address gives a range of one cell with both corners alike, and one dot or more may
  // stand between two corners. As C3..A1 stays 3, 3, 1, 1, code that uses a range cannot count on
  // the first corner being the upper left one.
  const Case cases[] = {
      {"A1", {1, 1, 1, 1}},          {"$b$7", {2, 7, 2, 7}},
      {"A1..B5", {1, 1, 2, 5}},      {"A1.B5", {1, 1, 2, 5}},
      {"A1...B5", {1, 1, 2, 5}},     {"A1....C3", {1, 1, 3, 3}},
      {"$A1..C3", {1, 1, 3, 3}},     {"$A$1..$C$3", {1, 1, 3, 3}},
      {"C3..A1", {3, 3, 1, 1}},      // corners kept as written
      {"iv32000..a1", {256, 32000, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    sharedErrorFlag = 99;
    CellRange r{};
    ASSERT_TRUE(parseRange(c.text, &r));
    EXPECT_EQ(r.firstColumn, c.range.firstColumn);
    EXPECT_EQ(r.firstRow, c.range.firstRow);
    EXPECT_EQ(r.lastColumn, c.range.lastColumn);
    EXPECT_EQ(r.lastRow, c.range.lastRow);
    EXPECT_EQ(sharedErrorFlag, 0);
  }
  CellRange r{1, 1, 2, 5};
  EXPECT_EQ(rangeText(r), "A1..B5");
}

TEST_F(ModelTextTest, TextsThatAreNoRange) {
  // A text that is neither an address nor a pair of them is tried as a range name last, so NONAME
  // fails only because the table is empty. A1..IW1 fails on its second corner, which lies outside
  // the used area.
  for (const char* text : {"", "A1..", "..A1", "A1..B", "A1-B5", "A1..B5..C6", "A1. .B5",
                           "A1..IW1", "A1..B5x", "NONAME", "."}) {
    SCOPED_TRACE(text);
    sharedErrorFlag = 0;
    CellRange r{9, 9, 9, 9};
    EXPECT_FALSE(parseRange(text, &r));
    EXPECT_EQ(r.firstColumn, 9);
    EXPECT_NE(sharedErrorFlag, 0);
  }
  EXPECT_EQ(lastStoreError(), 0);   // the caller reports
}

// ---------------------------------------------------------------------------
// Range names

TEST_F(ModelTextTest, EntryLayout) {
  std::string entry;
  ASSERT_TRUE(encodeRangeNameEntry("ab", {1, 2, 256, -1}, &entry));
  // The length is given because the literal holds zero bytes; without it the string would end
  // after AB.
  EXPECT_EQ(entry, std::string("AB\x00\xFF\x02\x00\xFF\xFF", 8));

  std::string name;
  CellRange r{};
  ASSERT_TRUE(decodeRangeNameEntry(entry, &name, &r));
  EXPECT_EQ(name, "AB");
  EXPECT_EQ(r.firstColumn, 1);
  EXPECT_EQ(r.firstRow, 2);
  EXPECT_EQ(r.lastColumn, 256);
  EXPECT_EQ(r.lastRow, -1);   // kept as stored

  // Both rows need two bytes, 32000 being 0x7D00 and 300 being 0x012C, so a lost or swapped byte
  // would show.
  ASSERT_TRUE(encodeRangeNameEntry("X", {3, 32000, 2, 300}, &entry));
  ASSERT_TRUE(decodeRangeNameEntry(entry, &name, &r));
  EXPECT_EQ(r.firstColumn, 3);
  EXPECT_EQ(r.firstRow, 32000);
  EXPECT_EQ(r.lastColumn, 2);
  EXPECT_EQ(r.lastRow, 300);

  // Six bytes are a range with no name in front of it, so decoding refuses them, just as encoding
  // refuses an empty name.
  EXPECT_FALSE(decodeRangeNameEntry(std::string("\x00\x00\x01\x00\x01\x00", 6), &name, &r));
  EXPECT_FALSE(decodeRangeNameEntry("", &name, &r));
  EXPECT_FALSE(encodeRangeNameEntry("", {1, 1, 1, 1}, &entry));
  EXPECT_FALSE(encodeRangeNameEntry("N", {0, 1, 1, 1}, &entry));
  EXPECT_FALSE(encodeRangeNameEntry("N", {1, 1, 257, 1}, &entry));
}

TEST_F(ModelTextTest, LookupFindsNamesInByteOrder) {
  const std::vector<std::string> names = {"TOTALS", "A", "ABC", "!HIDDEN", "B", "AB", "TOTAL"};
  for (size_t i = 0; i < names.size(); ++i) addName(names[i], {1, int16_t(i + 1), 1, int16_t(i + 1)});
  // Table order: !HIDDEN A AB ABC B TOTAL TOTALS.
  struct Case {
    const char* key;
    int row;
  };
  // AA belongs between A in row 2 and AB in row 3, so it would go in at row 3 and gives -3. A key
  // past the last of the seven names gives -8. Since rows start at 1, a missing name never gives
  // 0.
  const Case cases[] = {
      {"!HIDDEN", 1}, {"A", 2},    {"AB", 3},   {"ABC", 4},   {"B", 5},
      {"TOTAL", 6},   {"TOTALS", 7},
      {"total", 6},   {"ToTaLs", 7}, {"!hidden", 1},
      // Missing: minus the row at which the name would go.
      {"", -1},       {" ", -1},   {"AA", -3},  {"ABCD", -5}, {"TOT", -6},
      {"TOTALSX", -8}, {"ZZZ", -8}, {"b\xE9", -6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(findRangeName(c.key), c.row);
  }
}

// Two results must stay apart: -1 says that the name is missing and would go in at row 1, as with
// an empty table or no source, while 0 says that a row could not be read and no place is known.
TEST_F(ModelTextTest, LookupWithoutUsableTable) {
  EXPECT_EQ(findRangeName("A"), -1);   // empty table
  addName("A", {1, 1, 1, 1});
  fakeTableBroken = true;              // rows that cannot be read
  EXPECT_EQ(findRangeName("A"), 0);
  CellRange r{};
  EXPECT_FALSE(rangeNameRange(1, &r));
  EXPECT_FALSE(parseRange("A", &r));
  setRangeNameSource(nullptr);
  EXPECT_EQ(findRangeName("A"), -1);
  EXPECT_FALSE(rangeNameRange(1, &r));
}

TEST_F(ModelTextTest, NamedRangeThroughTheLastRowFollowsTheUsedArea) {
  addName("DATA", {2, 3, 4, -1});
  addName("Head", {1, 1, 6, 1});
  sheet.lastRowInUse = 50;

  // A last row of -1 stands for the last row in use and is filled in from sheet.lastRowInUse at
  // the time of each call. A resolved range is therefore a snapshot: it has to be asked for again
  // once rows are appended.
  CellRange r{};
  ASSERT_TRUE(parseRange("data", &r));
  EXPECT_EQ(r.firstColumn, 2);
  EXPECT_EQ(r.firstRow, 3);
  EXPECT_EQ(r.lastColumn, 4);
  EXPECT_EQ(r.lastRow, 50);

  sheet.lastRowInUse = 80;   // rows appended; the entry itself is unchanged
  ASSERT_TRUE(parseRange("DATA", &r));
  EXPECT_EQ(r.lastRow, 80);
  ASSERT_TRUE(rangeNameRange(findRangeName("Data"), &r));
  EXPECT_EQ(r.lastRow, 80);

  ASSERT_TRUE(parseRange("HEAD", &r));
  EXPECT_EQ(r.lastColumn, 6);
  EXPECT_EQ(r.lastRow, 1);
  // Two names are in the table, so row 3 is past its end. Row 0 is what the lookup gives for an
  // unreadable table, and it must not pass as an entry.
  EXPECT_FALSE(rangeNameRange(3, &r));
  EXPECT_FALSE(rangeNameRange(0, &r));
}

// The table is asked only after the text has failed as an address and as a pair. B2 therefore
// gives column 2, although the name B2 holds column 5.
TEST_F(ModelTextTest, AddressFormsComeBeforeNames) {
  addName("B2", {5, 5, 5, 5});
  addName("A1..B2", {6, 6, 6, 6});
  CellRange r{};
  ASSERT_TRUE(parseRange("B2", &r));
  EXPECT_EQ(r.firstColumn, 2);
  ASSERT_TRUE(parseRange("A1..B2", &r));
  EXPECT_EQ(r.firstColumn, 1);
  // Beyond the used area the address forms fail, and the name is found.
  sheet.lastColumnInUse = 1;
  ASSERT_TRUE(parseRange("B2", &r));
  EXPECT_EQ(r.firstColumn, 5);
}

// Only the first character decides, so the mark at the end of WORK! does not count. An empty name
// has no first character and is not hidden.
TEST(RangeNameTest, HiddenNamesStartWithExclamationMark) {
  EXPECT_TRUE(isHiddenRangeName("!WORK"));
  EXPECT_TRUE(isHiddenRangeName("!"));
  EXPECT_FALSE(isHiddenRangeName("WORK!"));
  EXPECT_FALSE(isHiddenRangeName(""));
}

}  // namespace
