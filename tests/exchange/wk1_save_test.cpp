// Writing initial data files: the save rules for values, the order and
// coordinates of the records, the safe replacement of an existing file,
// and the round trip through the loader.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>

#include "wk1_fixture.h"

namespace {

using namespace wk1test;

// Turns lists of DataCell into data-file bytes and checks the result at three levels. Record tests
// pass the image in memory to parse, which reads it back with the record reader and keeps each
// type with a copy of its body. File tests call writeDataFile in the fixture's directory and count
// what is left there. The last test loads a written file into a worksheet and compares each cell
// with its source.
struct ParsedRecord {
  int type;
  Bytes body;
};

std::vector<ParsedRecord> parse(const Bytes& bytes) {
  std::vector<ParsedRecord> out;
  Wk1MemorySource source{bytes.data(), bytes.size(), 0};
  auto reader = std::make_unique<Wk1Reader>();
  auto rec = std::make_unique<Wk1Record>();
  wk1ReaderStart(*reader, wk1MemoryInput(&source));
  // A read that fails ends the list without an error of its own, so callers check the number of
  // records before they index. EOF is pushed before the loop stops and counts as a record.
  while (wk1ReadRecord(*reader, rec.get()) == Wk1Read::kRecord) {
    out.push_back({rec->type, Bytes(rec->body, rec->body + rec->length)});
    if (rec->type == kWk1Eof) break;
  }
  return out;
}

DataCell cellAt(int column, int row, EntryValue value, bool detached = false) {
  return DataCell{int16_t(column), int16_t(row), std::move(value), detached};
}

TEST(Wk1Save, NumbersChooseIntegerOrNumber) {
  struct Case {
    EntryValue value;
    int type;
  };
  // Whole numbers from -32767 to 32767 become INTEGER records. -32768 would fit in 16 bits but is
  // written as NUMBER, like larger values and fractions, whether the entry is real or long.
  Case cases[] = {
      {realEntry(32767), kWk1Integer}, {realEntry(-32767), kWk1Integer},
      {realEntry(0), kWk1Integer},     {longEntry(32767), kWk1Integer},
      {realEntry(32768), kWk1Number},  {realEntry(-32768), kWk1Number},
      {longEntry(-32768), kWk1Number}, {longEntry(100000), kWk1Number},
      {realEntry(2.5), kWk1Number},    {realEntry(-0.25), kWk1Number},
  };
  for (const Case& c : cases) {
    auto records = parse(dataFileImage({cellAt(1, 1, c.value)}, {1, 1, 1, 1}));
    // One cell gives BOF, RANGE, the cell record and EOF, so index 2 is the cell.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[2].type, c.type) << c.value.real << " " << c.value.integer;
    double expected = c.value.kind == EntryKind::kLong ? c.value.integer : c.value.real;
    if (c.type == kWk1Integer) {
      ASSERT_EQ(records[2].body.size(), size_t(kWk1IntegerLength));
      // The cast to int16_t brings back the sign: bytes 01 80 join to 0x8001, which is 32769 as an
      // int and -32767 after the cast.
      EXPECT_EQ(int16_t(records[2].body[5] | records[2].body[6] << 8), expected);
    } else {
      ASSERT_EQ(records[2].body.size(), size_t(kWk1NumberLength));
      double written;
      std::memcpy(&written, records[2].body.data() + 5, 8);
      EXPECT_EQ(written, expected);
    }
  }
}

TEST(Wk1Save, RecordsForEveryKindInColumnOrder) {
  std::vector<DataCell> cells = {
      cellAt(3, 2, textEntry("Total", kAlignCentre)),
      cellAt(2, 5, specialEntry(EntryKind::kNa)),
      cellAt(2, 3, specialEntry(EntryKind::kErr)),
      cellAt(3, 1, specialEntry(EntryKind::kEmpty)),
      cellAt(2, 4, realEntry(1), true),
      cellAt(9, 9, realEntry(1)),   // outside the saved range
      cellAt(4, 2, textEntry("x", kAlignRepeat)),
  };
  // The corners are put in order as columns 2 to 4 and rows 1 to 6. The RANGE record counts from 0
  // at the sheet's first cell, but cell records count from the range's own corner: column 2, row 3
  // becomes 0, 2. The detached cell yields two records, a typed-over mark and then its value.
  auto records = parse(dataFileImage(cells, {4, 6, 2, 1}));   // corners reversed
  std::vector<ParsedRecord> expected = {
      {kWk1Bof, {0x04, 0x04}},
      {kWk1Range, {1, 0, 0, 0, 3, 0, 5, 0}},
      {kWk1Number, cellBody(0, 2, Bytes(kWk1ErrBytes, kWk1ErrBytes + 8))},
      {kWk1TypedOver, cellBody(0, 3)},
      {kWk1Integer, cellBody(0, 3, {1, 0})},
      {kWk1Number, cellBody(0, 4, Bytes(kWk1NaBytes, kWk1NaBytes + 8))},
      {kWk1Blank, cellBody(1, 0)},
      {kWk1Label, cellBody(1, 1, textBytes("^Total"))},
      {kWk1Label, cellBody(2, 1, textBytes("\\x"))},
      {kWk1Eof, {}},
  };
  ASSERT_EQ(records.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(records[i].type, expected[i].type) << i;
    EXPECT_EQ(records[i].body, expected[i].body) << i;
  }
}

class Wk1SaveFile : public StoreFixture {};

TEST_F(Wk1SaveFile, WriteReplacesAnOldFileAndLeavesNoTemporaries) {
  std::string p = writeBytes("INIT.WK1", Bytes{1, 2, 3});
  std::vector<DataCell> cells = {cellAt(1, 1, longEntry(5))};
  ASSERT_EQ(writeDataFile(p, cells, {1, 1, 10, 10}), kFileOk);
  EXPECT_EQ(fileSizeOf(p), long(dataFileImage(cells, {1, 1, 10, 10}).size()));
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    (void)e;
    ++entries;
  }
  // Only the data file itself may be there; a temporary left over would be a second entry.
  EXPECT_EQ(entries, 1);
}

TEST_F(Wk1SaveFile, FailedWritesKeepWhatWasThere) {
  std::vector<DataCell> cells = {cellAt(1, 1, longEntry(5))};
  // A directory where the file should go: the old entry stays, no temporary is left.
  std::filesystem::create_directory(path("DIR.WK1"));
  EXPECT_NE(writeDataFile(path("DIR.WK1"), cells, {1, 1, 1, 1}), kFileOk);
  EXPECT_TRUE(directoryExists(path("DIR.WK1")));
  // A directory that does not exist.
  EXPECT_NE(writeDataFile(path("NO/DATA.WK1"), cells, {1, 1, 1, 1}), kFileOk);
  // A range outside the sheet writes nothing.
  EXPECT_EQ(writeDataFile(path("BAD.WK1"), cells, {0, 1, 1, 1}), kInvalidName);
  // Columns end at 256, so 257 is just outside, as column 0 is on the other side.
  EXPECT_EQ(writeDataFile(path("BAD.WK1"), cells, {1, 1, 257, 1}), kInvalidName);
  EXPECT_FALSE(fileExists(path("BAD.WK1")));
  int entries = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

// A few hundred cells of every kind written and loaded back into a
// worksheet that has the matching records.
TEST_F(Wk1SaveFile, RoundTripThroughTheLoader) {
  std::mt19937 random(1234);
  int style = internStyle(0, 0x0100, 2);
  std::vector<DataCell> cells;
  for (int column = 1; column <= 12; ++column) {
    for (int row = 1; row <= 30; ++row) {
      // About one cell in five is left out, so the file has gaps and some 288 of the 360 places
      // remain.
      if (random() % 5 == 0) continue;
      EntryValue v;
      switch (random() % 7) {
        // Eighths are exact in binary, so the loaded value can be compared for equality. About one
        // in eight is whole, which reaches the branch that expects a long.
        case 0: v = realEntry(double(int(random() % 200000) - 100000) / 8); break;
        case 1: v = longEntry(int32_t(random() % 65536) - 32768); break;
        case 2: v = longEntry(int32_t(random())); break;
        case 3: v = textEntry(std::string(random() % 40, char('a' + column)), kAlignLeft); break;
        case 4: v = specialEntry(EntryKind::kErr); break;
        case 5: v = specialEntry(EntryKind::kNa); break;
        default: v = specialEntry(EntryKind::kEmpty); break;
      }
      cells.push_back(cellAt(column, row, v));
      // The worksheet has the cell already: numbers in real records, texts
      // in styled labels, so the round trip keeps the kinds.
      if (v.kind == EntryKind::kText)
        makeStyledLabel(column, row, "placeholder text", style);
      else
        makeReal(column, row, -1, style);
    }
  }
  ASSERT_GT(cells.size(), 250u);
  std::string p = path("ROUND.WK1");
  ASSERT_EQ(writeDataFile(p, cells, {1, 1, 12, 30}), kFileOk);
  DataFileResult r = loadDataFile(p, kLoadRetrieve);
  ASSERT_TRUE(loaded(r));
  EXPECT_EQ(r.cellsStored, long(cells.size()));

  for (const DataCell& c : cells) {
    SCOPED_TRACE(addressText({c.column, c.row}));
    CellValue v = valueAt(c.column, c.row);
    switch (c.value.kind) {
      case EntryKind::kReal:
        // The file does not record whether an entry was real or long. A whole real such as 16 / 8
        // = 2 goes out as an INTEGER record and comes back as a long.
        if (c.value.real == std::trunc(c.value.real)) {
          EXPECT_EQ(v.kind, CellValueKind::kLong);
          EXPECT_EQ(v.integer, c.value.real);
        } else {
          EXPECT_EQ(v.kind, CellValueKind::kReal);
          EXPECT_EQ(v.real, c.value.real);
        }
        break;
      case EntryKind::kLong:
        EXPECT_EQ(v.kind, CellValueKind::kLong);
        EXPECT_EQ(v.integer, c.value.integer);
        break;
      case EntryKind::kText:
        EXPECT_EQ(v.kind, CellValueKind::kLabel);
        EXPECT_EQ(v.text, c.value.text);
        break;
      case EntryKind::kErr: EXPECT_EQ(v.kind, CellValueKind::kErr); break;
      case EntryKind::kNa: EXPECT_EQ(v.kind, CellValueKind::kNa); break;
      case EntryKind::kEmpty: EXPECT_EQ(valueState(headerAt(c.column, c.row)), kValueEmpty); break;
    }
    // Loading must replace the value and leave the style the cell was given before.
    EXPECT_EQ(styleIndex(headerAt(c.column, c.row)), style);
  }
  std::string problem;
  EXPECT_TRUE(storeCheck(&problem)) << problem;
}

}  // namespace
