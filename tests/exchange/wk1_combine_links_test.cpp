// Combining a file into the worksheet (copy, add, subtract, a named range)
// and the file links (the link table read once per file, and link text
// handed over by the evaluator); damaged files change nothing in any of
// the reads.
#include <gtest/gtest.h>

#include <memory>

#include "formula/evaluator.h"
#include "wk1_fixture.h"

namespace {

using namespace wk1test;

Bytes integerAt(int column, int row, int v) { return record(kWk1Integer, cellBody(column, row, {uint8_t(v & 0xFF), uint8_t(v >> 8)})); }
Bytes numberAt(int column, int row, double v) { return record(kWk1Number, cellBody(column, row, doubleBytes(v))); }
Bytes labelAt(int column, int row, std::string_view text) { return record(kWk1Label, cellBody(column, row, textBytes(text))); }
Bytes blankAt(int column, int row) { return record(kWk1Blank, cellBody(column, row)); }
Bytes rangeRecord(int c1, int r1, int c2, int r2) {
  Bytes b;
  for (int v : {c1, r1, c2, r2}) put16(b, v);
  return record(kWk1Range, b);
}
Bytes nameRecord(std::string_view name, int c1, int r1, int c2, int r2, int type = kWk1Name) {
  Bytes b(16, 0);
  std::copy(name.begin(), name.end(), b.begin());
  for (int v : {c1, r1, c2, r2}) put16(b, v);
  return record(type, b);
}

double numberAt(int column, int row) {
  if (!findCell(column, row)) return -12345;
  CellValue v = currentCellValue();
  return v.kind == CellValueKind::kLong ? v.integer : v.real;
}

class Wk1Combine : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    sheet.lastColumnInUse = 10;
    sheet.lastRowInUse = 20;
  }
};

TEST_F(Wk1Combine, CopyPlacesTheFilesCornerAtTheCellPointer) {
  makeReal(3, 3, 1, 0);
  std::string p = writeBytes("PART.WK1", file({rangeRecord(4, 9, 5, 10), integerAt(0, 0, 5), labelAt(1, 1, "^x"),
                                               blankAt(0, 1), numberAt(9, 0, 2.5)}));
  setCombineMode(0);
  DataFileResult r = combineFile(p, "", 3, 3);
  ASSERT_TRUE(loaded(r)) << r.message;
  EXPECT_EQ(numberAt(3, 3), 5);
  EXPECT_EQ(valueAt(4, 4).text, "x");
  EXPECT_FALSE(exists(3, 4));      // a blank is skipped
  EXPECT_FALSE(exists(12, 3));     // outside the used area: skipped
  EXPECT_EQ(r.cellsSkipped, 1);
  EXPECT_EQ(dataFile.handle, kNoFile);   // a combine holds nothing
  EXPECT_EQ(openFiles(), 0);
}

TEST_F(Wk1Combine, AddAndSubtractUseTheFormulaOperators) {
  struct Case {
    const char* what;
    int mode;
    Bytes value;          // the file's record at (0,0)
    int cell;             // 0: missing; 1: the number 10; 2: a label; 3: ERR; 4: NA
    CellValueKind kind;
    double number;
  };
  Case cases[] = {
      {"subtract 3 from 10", -1, integerAt(0, 0, 3), 1, CellValueKind::kLong, 7},
      {"subtract 3 into a missing cell", -1, integerAt(0, 0, 3), 0, CellValueKind::kLong, 3},
      {"add 2.5 to 10", 1, numberAt(0, 0, 2.5), 1, CellValueKind::kReal, 12.5},
      {"add to a label", 1, integerAt(0, 0, 3), 2, CellValueKind::kErr, 0},
      {"add to ERR", 1, integerAt(0, 0, 3), 3, CellValueKind::kErr, 0},
      {"add to NA", 1, integerAt(0, 0, 3), 4, CellValueKind::kNa, 0},
      {"add NA to 10", 1, record(kWk1Number, cellBody(0, 0, Bytes(kWk1NaBytes, kWk1NaBytes + 8))), 1,
       CellValueKind::kNa, 0},
      {"add a label: skipped", 1, labelAt(0, 0, "'t"), 1, CellValueKind::kLong, 10},
  };
  for (const Case& c : cases) {
    deleteCells(1, 1, 10, 20);
    if (c.cell == 1) {
      makeCell(2, 2, kKindLong);
      ASSERT_TRUE(setLong(10));
    }
    if (c.cell == 2) makeStyledLabel(2, 2, "text", 0);
    if (c.cell >= 3) {
      makeReal(2, 2, 0, 0);
      ASSERT_TRUE(setHeader(CellHeader(store.currentHeader | (c.cell == 3 ? kValueErr : kValueNa))));
    }
    std::string p = writeBytes("ADD.WK1", file({c.value}));
    setCombineMode(c.mode);
    DataFileResult r = combineFile(p, "", 2, 2);
    ASSERT_TRUE(loaded(r)) << c.what;
    EXPECT_EQ(combineMode(), 0) << c.what;
    CellValue v = valueAt(2, 2);
    EXPECT_EQ(v.kind, c.kind) << c.what;
    if (c.kind == CellValueKind::kLong) {
      EXPECT_EQ(v.integer, c.number) << c.what;
    } else if (c.kind == CellValueKind::kReal) {
      EXPECT_EQ(v.real, c.number) << c.what;
    }
  }
}

TEST_F(Wk1Combine, NamedRangesFromTheFileOrTheWorksheet) {
  // The file's corner is C3 (2,2); TOTALS names D5..D6 (absolute).
  Bytes bytes = file({rangeRecord(2, 2, 5, 6), nameRecord("totals", 3, 4, 3, 5), nameRecord("LATE", 2, 2, 2, 2),
                      integerAt(0, 0, 1), integerAt(1, 2, 7), integerAt(1, 3, 8), integerAt(2, 2, 9),
                      nameRecord("AFTER", 2, 2, 2, 2, kWk1NamedRange)});
  std::string p = writeBytes("NAMED.WK1", bytes);
  ASSERT_TRUE(loaded(combineFile(p, "TOTALS", 1, 1)));
  EXPECT_EQ(numberAt(1, 1), 7);
  EXPECT_EQ(numberAt(1, 2), 8);
  EXPECT_FALSE(exists(2, 1));

  // A name only the worksheet has: its range in the file's coordinates.
  deleteCells(1, 1, 10, 20);
  ASSERT_GT(addRangeName("MINE", {3, 3, 3, 3}), 0);   // C3: the file's first cell
  ASSERT_TRUE(loaded(combineFile(p, "mine", 5, 5)));
  EXPECT_EQ(numberAt(5, 5), 1);
  EXPECT_FALSE(exists(6, 7));

  // Names after the first cell record are not compared; nowhere: 245.
  const std::string before = worksheetDump();
  DataFileResult r = combineFile(p, "AFTER", 1, 1);
  EXPECT_EQ(r.status, DataFileStatus::kNoSuchName);
  EXPECT_EQ(r.message, 245);
  EXPECT_EQ(r.name, "AFTER");
  EXPECT_EQ(worksheetDump(), before);
  EXPECT_EQ(combineFile(path("NONE.WK1"), "", 1, 1).message, 384);
}

// ---- file links ----

class Wk1Links : public StoreFixture {
 protected:
  // Link entries from row 100; their targets are formula cells in column A.
  void links(const std::vector<LinkEntry>& entries) {
    int row = kLinkFirstRow;
    for (const LinkEntry& e : entries) {
      makePlainLabel(kFileLinkColumn, row, linkEntryText(e));
      if (e.targetColumn > 0 && !exists(e.targetColumn, e.targetRow))
        makeReal(e.targetColumn, e.targetRow, -1, 0, kFormulaMark);
      ++row;
    }
    setLayoutWord(kLayoutLinkLastRow, int16_t(row - 1));
  }
  static LinkEntry cellLink(const std::string& file, int c, int r, int targetRow) {
    LinkEntry e;
    e.fileName = file;
    e.sourceColumn = int16_t(c);
    e.sourceRow = int16_t(r);
    e.targetColumn = 1;
    e.targetRow = int16_t(targetRow);
    return e;
  }
  static LinkEntry nameLink(const std::string& file, const std::string& name, int targetRow) {
    LinkEntry e = cellLink(file, 0, 0, targetRow);
    e.rangeName = name;
    return e;
  }
};

TEST_F(Wk1Links, EntryTextRoundTrip) {
  LinkEntry e = nameLink("/x/OTHER.WK1", "TOTAL", 7);
  std::string text = linkEntryText(e);
  EXPECT_EQ(text.size(), 10 + e.rangeName.size() + e.fileName.size());
  LinkEntry back;
  ASSERT_TRUE(parseLinkEntry(text, &back));
  EXPECT_EQ(back.fileName, e.fileName);
  EXPECT_EQ(back.rangeName, e.rangeName);
  EXPECT_EQ(back.targetRow, 7);
  EXPECT_FALSE(parseLinkEntry(text.substr(0, 9), &back));
  text.back() = 0x7F;   // a file name longer than the text
  EXPECT_FALSE(parseLinkEntry(text, &back));
}

TEST_F(Wk1Links, EachEntryGetsItsSourceOrTheFallback) {
  std::string other = writeBytes("OTHER.WK1", file({rangeRecord(0, 0, 5, 5), nameRecord("TOTAL", 1, 3, 1, 3),
                                                   integerAt(1, 3, 42), labelAt(2, 0, "^Hi"), blankAt(3, 3),
                                                   numberAt(4, 4, 1.5)}));
  links({
      cellLink(other, 2, 4, 1),           // B4: 42
      nameLink(other, "total", 2),        // the name's first cell, B4
      cellLink(other, 3, 1, 3),           // C1: the label without its prefix
      cellLink(other, 4, 4, 4),           // D4: blank, 0
      nameLink(other, "MISSING", 5),      // no such name: ERR
      cellLink(other, 9, 9, 6),           // no such cell: 0
      cellLink(path("NONE.WK1"), 1, 1, 7),  // no such file: ERR
      cellLink("OTHER.WK1", 5, 5, 8),     // without a directory: the current one
  });
  std::string cwd = currentDirectory();
  ASSERT_TRUE(changeDirectory(dir_));
  refreshFileLinks();
  ASSERT_TRUE(changeDirectory(cwd));
  EXPECT_EQ(numberAt(1, 1), 42);
  EXPECT_EQ(numberAt(1, 2), 42);
  EXPECT_EQ(valueAt(1, 3).text, "Hi");
  EXPECT_EQ(valueAt(1, 4).kind, CellValueKind::kLong);
  EXPECT_EQ(numberAt(1, 4), 0);
  EXPECT_EQ(valueAt(1, 5).kind, CellValueKind::kErr);
  EXPECT_EQ(numberAt(1, 6), 0);
  EXPECT_EQ(valueAt(1, 7).kind, CellValueKind::kErr);
  EXPECT_EQ(numberAt(1, 8), 1.5);
  // The entries are ready for the next read: names unresolved, sources positive.
  LinkEntry e;
  ASSERT_TRUE(findCell(kFileLinkColumn, 101));
  std::string text;
  ASSERT_TRUE(cellText(&text));
  ASSERT_TRUE(parseLinkEntry(text, &e));
  EXPECT_EQ(e.sourceColumn, 0);
  ASSERT_TRUE(findCell(kFileLinkColumn, 100));
  ASSERT_TRUE(cellText(&text));
  ASSERT_TRUE(parseLinkEntry(text, &e));
  EXPECT_EQ(e.sourceColumn, 2);
  EXPECT_EQ(openFiles(), 0);
}

// Consecutive entries of one file read it once; the same file in two
// groups is read twice.
TEST_F(Wk1Links, ConsecutiveEntriesOfOneFileReadItOnce) {
  std::string a = writeBytes("A.WK1", file({integerAt(0, 0, 1), integerAt(0, 1, 2)}));
  std::string b = writeBytes("B.WK1", file({integerAt(0, 0, 3)}));
  struct Case {
    std::vector<LinkEntry> entries;
    long reads;
  };
  Case cases[] = {
      {{cellLink(a, 1, 1, 1), cellLink(a, 1, 2, 2), cellLink(b, 1, 1, 3)}, 2},
      {{cellLink(a, 1, 1, 1), cellLink(b, 1, 1, 3), cellLink(a, 1, 2, 2)}, 3},
  };
  for (const Case& c : cases) {
    deleteCells(kFileLinkColumn, 100, kFileLinkColumn, 110);
    links(c.entries);
    long before = linkFilesRead;
    refreshFileLinks();
    EXPECT_EQ(linkFilesRead - before, c.reads);
    EXPECT_EQ(openFiles(), 0);
    EXPECT_EQ(numberAt(1, 1), 1);
    EXPECT_EQ(numberAt(1, 2), 2);
    EXPECT_EQ(numberAt(1, 3), 3);
  }
}

TEST_F(Wk1Links, LinkTextEvaluatesToTheOtherFilesCell) {
  std::string other = writeBytes("OTHER.WK1", file({nameRecord("TOTAL", 1, 3, 1, 3), integerAt(1, 3, 42)}));
  struct Case {
    std::string text;
    bool link;
    ValueKind kind;
    double number;
  };
  Case cases[] = {
      {"<<" + other + ">>B4", true, ValueKind::kLong, 42},
      {"+<<" + other + ">>$B$4", true, ValueKind::kLong, 42},
      {"<<" + other + ">>TOTAL", true, ValueKind::kLong, 42},
      {"<<" + other + ">>C9", true, ValueKind::kLong, 0},
      {"<<" + other + ">>NOPE", true, ValueKind::kErr, 0},
      {"<<" + path("NONE.WK1") + ">>B4", true, ValueKind::kErr, 0},
      {"<<>>B4", false, ValueKind::kString, 0},
      {"<<" + other + ">>", false, ValueKind::kString, 0},
      {"<<" + other + ">B4", false, ValueKind::kString, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isFileLinkText(c.text), c.link) << c.text;
    clearValueStack();
    ASSERT_TRUE(pushString(c.text));
    EXPECT_EQ(evaluateFileLinkOnStack(), c.link) << c.text;
    EXPECT_EQ(valueStack.level, 1) << c.text;
    EXPECT_EQ(stackTop().kind, c.kind) << c.text;
    if (c.kind == ValueKind::kLong) {
      EXPECT_EQ(stackTop().longValue, c.number) << c.text;
    }
  }
  EXPECT_EQ(openFiles(), 0);
}

// ---- damaged files, every read ----

class Wk1Damaged : public StoreFixture {};

TEST_F(Wk1Damaged, EveryReadRefusesADamagedFileAndChangesNothing) {
  sheet.lastColumnInUse = 10;
  sheet.lastRowInUse = 20;
  makeReal(1, 1, 5, 0, kFormulaMark);
  makeReal(2, 2, 6, 0);
  LinkEntry link;
  link.fileName = path("BAD.WK1");
  link.sourceColumn = 1;
  link.sourceRow = 1;
  link.targetColumn = 1;
  link.targetRow = 1;
  makePlainLabel(kFileLinkColumn, kLinkFirstRow, linkEntryText(link));
  setLayoutWord(kLayoutLinkLastRow, kLinkFirstRow);

  // Every kind of record cut short inside a good file, plus headers the
  // checks refuse.
  std::vector<Bytes> kinds = {rangeRecord(0, 0, 3, 3),     nameRecord("N", 0, 0, 0, 0), blankAt(0, 0),
                              integerAt(0, 0, 1),          numberAt(0, 0, 2),            labelAt(0, 0, "'abc"),
                              record(kWk1Formula, cellBody(0, 0, doubleBytes(3))),
                              record(kWk1String, cellBody(0, 0, textBytes("s"))),
                              nameRecord("N", 0, 0, 0, 0, kWk1NamedRange), record(kWk1TypedOver, cellBody(0, 0))};
  struct Case {
    std::string what;
    Bytes bytes;
  };
  std::vector<Case> cases;
  for (const Bytes& k : kinds) {
    int type = k[0];
    for (size_t keep = 1; keep + 4 < k.size(); keep += 3) {
      // The record's length says what it had; its body stops `keep` bytes in.
      Bytes cut = bof();
      cut.insert(cut.end(), k.begin(), k.begin() + long(4 + keep));
      cases.push_back({"type " + std::to_string(type) + " cut after " + std::to_string(keep), cut});
      // The same record claiming fewer bytes than its fields need.
      if (type != kWk1Range && type != kWk1Name && type != kWk1NamedRange && type != kWk1Label &&
          type != kWk1String && keep < size_t(kWk1CellBytes + 2)) {
        Bytes body(k.begin() + 4, k.begin() + long(4 + keep));
        cases.push_back({"type " + std::to_string(type) + " of length " + std::to_string(keep),
                         file({record(type, body)})});
      }
    }
  }
  Bytes huge = bof();
  put16(huge, kWk1Integer);
  put16(huge, 0xFFFF);
  cases.push_back({"a huge length", huge});
  Bytes past = file({integerAt(0, 0, 1)});
  past[4 + 2 + 2] = 200;   // the INTEGER's length runs past the end of the file
  cases.push_back({"a length past the end", past});
  Bytes otherBof = record(kWk1Bof, Bytes(26, 0));
  Bytes e = file({integerAt(0, 0, 1)});
  otherBof.insert(otherBof.end(), e.begin() + 6, e.end());
  cases.push_back({"a BOF of another length", otherBof});
  cases.push_back({"no BOF", integerAt(0, 0, 1)});

  for (const Case& c : cases) {
    std::string p = writeBytes("BAD.WK1", c.bytes);
    const std::string before = worksheetDump();
    DataFileResult r = loadDataFile(p, kLoadRetrieve);
    EXPECT_EQ(r.message, 375) << c.what;
    setCombineMode(1);
    r = combineFile(p, "", 1, 1);
    EXPECT_EQ(r.message, 375) << c.what;
    std::string invalid;
    refreshFileLinks(&invalid);
    // A link read skips typed-over marks without looking into them.
    if (c.what.rfind("type 211 of", 0) != 0) {
      EXPECT_EQ(invalid, p) << c.what;
      // The link's fallback for a file that failed its checks: 0.
      EXPECT_EQ(numberAt(1, 1), 0) << c.what;
    }
    ASSERT_EQ(storeFormulaResult(1, 1, realEntry(5)), EntryResult::kStored);
    EXPECT_EQ(worksheetDump(), before) << c.what;
    EXPECT_EQ(openFiles(), 0) << c.what;
  }
  // A BOF of length 2 with another version word is a BOF: the file loads.
  std::string p = writeBytes("V.WK1", [] {
    Bytes b = record(kWk1Bof, {0x06, 0x04});
    Bytes rest = integerAt(1, 1, 9);
    b.insert(b.end(), rest.begin(), rest.end());
    Bytes end = eof();
    b.insert(b.end(), end.begin(), end.end());
    return b;
  }());
  EXPECT_TRUE(loaded(loadDataFile(p, kLoadRetrieve)));
  EXPECT_EQ(numberAt(2, 2), 9);
  closeDataFile();
}

}  // namespace
