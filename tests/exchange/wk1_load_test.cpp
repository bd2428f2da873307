// Loading a data file into the worksheet: failures that change nothing,
// values by record type, what the target cells keep.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "wk1_fixture.h"

namespace {

using namespace wk1test;

// Shared base of the load tests: load() writes hand-made record bytes to a real file and retrieves
// it, so what is checked is the worksheet, the result struct and the file hold. A successful load
// leaves its file open in dataFile, and tests that look at that hold call loadDataFile directly
// instead. Record bytes count columns and rows from 0, the cell helpers from 1: cellBody(1, 2) is
// read back with valueAt(2, 3).
class Wk1Load : public StoreFixture {
 protected:
  // Lets go of a file that an earlier load holds, so that it can be rewritten.
  DataFileResult load(const Bytes& bytes, std::string_view name = "DATA.WK1") {
    closeDataFile();
    return loadDataFile(writeBytes(name, bytes), kLoadRetrieve);
  }
};

TEST_F(Wk1Load, FailuresNameTheirMessageAndLeaveTheWorksheetAlone) {
  makeReal(1, 1, 5, 0);
  makeStyledLabel(2, 3, "keep", 0);
  const std::string before = worksheetDump();

  // Both records aim at cells that already hold something: A1 has 5 and would become 9, B3 has
  // "keep" and would become "changed". A load that stored even one of them before failing would
  // show in the dump.
  Bytes good = file({record(kWk1Integer, cellBody(0, 0, {9, 0})),
                     record(kWk1Label, cellBody(1, 2, textBytes("'changed")))});
  // An EOF record has no body, so its type and length words are the last four bytes of the file.
  Bytes withoutEof(good.begin(), good.end() - 4);
  Bytes overlong = good;
  overlong[overlong.size() - 2] = 0x65;   // EOF length 0x865 = 2149
  overlong[overlong.size() - 1] = 0x08;
  // The second integer has one value byte where two are needed. The first record is whole and
  // would set A1 to 9, so the file has to be judged before its first value is stored.
  Bytes shortInteger = file({record(kWk1Integer, cellBody(0, 0, {9, 0})),
                             record(kWk1Integer, cellBody(1, 1, {1}))});

  struct Case {
    const char* what;
    Bytes bytes;
    DataFileStatus status;
    int message;
  };
  Case cases[] = {
      {"first record a NUMBER", record(kWk1Number, cellBody(0, 0, doubleBytes(1))),
       DataFileStatus::kInvalid, 375},
      {"header length above 2148", overlong, DataFileStatus::kInvalid, 375},
      {"no EOF record", withoutEof, DataFileStatus::kInvalid, 375},
      {"cell record too short for its value", shortInteger, DataFileStatus::kInvalid, 375},
      {"empty file", {}, DataFileStatus::kInvalid, 375},
  };
  // Each case reuses the same file name, which works because a refused load leaves no handle
  // behind. The result still carries the path, unlike the one for a missing file.
  for (const Case& c : cases) {
    DataFileResult r = load(c.bytes);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.message, c.message) << c.what;
    EXPECT_EQ(r.name, path("DATA.WK1")) << c.what;
    EXPECT_EQ(dataFile.handle, kNoFile) << c.what;
    EXPECT_EQ(openFiles(), 0) << c.what;
    EXPECT_EQ(worksheetDump(), before) << c.what;
  }

  // Cut anywhere before its end, the good file changes nothing either.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    // The good file is 39 bytes: 6 for BOF, 11 for the integer, 18 for the label and 4 for EOF.
    // Cuts 0 to 38 therefore run from an empty file to one that lacks only the last byte of the
    // EOF length.
    DataFileResult r = load(Bytes(good.begin(), good.begin() + long(cut)));
    ASSERT_FALSE(loaded(r)) << cut;
    // Either message is accepted, since the point here is that the load is refused and the cells
    // stay as they were.
    ASSERT_TRUE(r.message == 375 || r.message == 383) << cut;
    ASSERT_EQ(worksheetDump(), before) << cut;
  }
  // The uncut bytes must load and change the dump. Otherwise the checks above could pass merely
  // because the file was bad from the start.
  ASSERT_TRUE(loaded(load(good)));
  EXPECT_NE(worksheetDump(), before);
}

TEST_F(Wk1Load, MissingFileAndModesNotReadYet) {
  DataFileResult r = loadDataFile(path("NONE.WK1"), kLoadRetrieve);
  EXPECT_EQ(r.status, DataFileStatus::kMissing);
  EXPECT_EQ(r.message, 384);
  // A file that was not found gives no name back, and an empty path ends in the same message.
  EXPECT_TRUE(r.name.empty());
  EXPECT_EQ(loadDataFile("", kLoadRetrieve).message, 384);

  std::string p = writeBytes("DATA.WK1", file({}));
  // The file itself is valid, so the refusal can come only from the mode. It carries message 0, so
  // a caller has to look at the status to notice it.
  for (int mode : {int(kLoadCombine), int(kLoadLink), 0}) {
    DataFileResult m = loadDataFile(p, mode);
    EXPECT_EQ(m.status, DataFileStatus::kUnsupportedMode);
    EXPECT_EQ(m.message, 0);
  }
  EXPECT_EQ(openFiles(), 0);
}

TEST_F(Wk1Load, NameIsFoundWithoutRegardToCase) {
  writeBytes("data.wk1", file({record(kWk1Integer, cellBody(0, 0, {3, 0}))}));
  DataFileResult r = loadDataFile(path("DATA.WK1"), kLoadRetrieve);
  ASSERT_TRUE(loaded(r));
  // The hold records the name as it stands on disk, not as it was asked for.
  EXPECT_EQ(dataFile.path, path("data.wk1"));
  EXPECT_EQ(valueAt(1, 1).integer, 3);
}

TEST_F(Wk1Load, ValuesByRecordType) {
  // A formula value that differs from the ERR pattern in a single byte is neither a number nor
  // ERR. It announces a text, which the String record for the same cell then delivers.
  Bytes textResult(kWk1ErrBytes, kWk1ErrBytes + 8);
  textResult[1] = 0x12;   // not ERR: the text value follows
  Bytes result = file({
      record(kWk1Integer, cellBody(0, 0, {0xFF, 0xFF})),                  // A1 -1
      record(kWk1Number, cellBody(0, 1, doubleBytes(2.5))),               // A2
      record(kWk1Number, cellBody(0, 2, Bytes(kWk1ErrBytes, kWk1ErrBytes + 8))),
      record(kWk1Number, cellBody(0, 3, Bytes(kWk1NaBytes, kWk1NaBytes + 8))),
      record(kWk1Number, cellBody(0, 4, doubleBytes(7.0))),               // A5 integral
      record(kWk1Number, cellBody(0, 5, doubleBytes(4e9))),               // A6 beyond a long
      record(kWk1Formula, cellBody(0, 6, [&] {                            // A7 text result
               Bytes b = textResult;
               b.insert(b.end(), {3, 0, 1, 2});   // formula bytes, not read
               return b;
             }())),
      record(kWk1String, cellBody(0, 6, textBytes("from formula"))),
      record(kWk1Formula, cellBody(0, 7, Bytes(kWk1ErrBytes, kWk1ErrBytes + 8))),
      record(kWk1Formula, cellBody(0, 8, doubleBytes(-3.25))),
      record(kWk1Label, cellBody(0, 9, textBytes("\"right"))),
      record(kWk1Number, cellBody(0, 10, doubleBytes(100000.0))),         // A11 a long
      record(kWk1Number, cellBody(0, 11, doubleBytes(2147483647.0))),     // A12 read as a real
  });
  ASSERT_TRUE(loaded(load(result)));

  struct Expect {
    int row;
    CellValueKind kind;
    double real;
    int32_t integer;
    const char* text;
  };
  // The member that does not belong to the kind must read as 0. An unmarked cell turns a whole
  // NUMBER into a long, so 7.0 becomes 7 and 100000.0 becomes 100000, past 16 bits. 4e9 does not
  // fit 32 bits and stays real, and so does 2147483647.0, although it would just fit. The integer
  // bytes FF FF are signed and give -1.
  Expect expected[] = {
      {1, CellValueKind::kLong, 0, -1, ""},
      {2, CellValueKind::kReal, 2.5, 0, ""},
      {3, CellValueKind::kErr, 0, 0, ""},
      {4, CellValueKind::kNa, 0, 0, ""},
      {5, CellValueKind::kLong, 0, 7, ""},
      {6, CellValueKind::kReal, 4e9, 0, ""},
      {7, CellValueKind::kLabel, 0, 0, "from formula"},
      {8, CellValueKind::kErr, 0, 0, ""},
      {9, CellValueKind::kReal, -3.25, 0, ""},
      {10, CellValueKind::kLabel, 0, 0, "right"},
      {11, CellValueKind::kLong, 0, 100000, ""},
      {12, CellValueKind::kReal, 2147483647.0, 0, ""},
  };
  for (const Expect& e : expected) {
    CellValue v = valueAt(1, e.row);
    EXPECT_EQ(v.kind, e.kind) << "row " << e.row;
    EXPECT_EQ(v.real, e.real) << "row " << e.row;
    EXPECT_EQ(v.integer, e.integer) << "row " << e.row;
    EXPECT_EQ(v.text, e.text) << "row " << e.row;
  }
}

TEST_F(Wk1Load, FormulaCellsTakeTheValueAsTheirResult) {
  int style = internStyle(0x0010, 0x0100, 2);
  // The three cells already carry a formula mark, which decides how the values are stored: 12.0
  // stays a real here, while a whole number loaded into an unmarked cell becomes a long.
  makeReal(2, 2, 1, style, kFormulaMark | kProtectedMark);
  makeReal(2, 3, 1, style, kFormulaMark);
  makeReal(2, 4, 1, style, kFormulaMark);
  Bytes textResult(kWk1ErrBytes, kWk1ErrBytes + 8);
  textResult[0] = 1;
  ASSERT_TRUE(loaded(load(file({
      record(kWk1Formula, cellBody(1, 1, doubleBytes(12.0))),
      record(kWk1Formula, cellBody(1, 2, textResult)),
      record(kWk1String, cellBody(1, 2, textBytes("text result"))),
      record(kWk1Number, cellBody(1, 3, Bytes(kWk1NaBytes, kWk1NaBytes + 8))),
  }))));

  // A real result stays a real (the evaluator's storing, not an entry's).
  EXPECT_EQ(headerAt(2, 2), CellHeader(kFormulaMark | kProtectedMark | kKindReal | style));
  EXPECT_EQ(valueAt(2, 2).real, 12.0);
  // A text result changes the kind from real to styled label, but the formula mark and the style
  // index survive the change.
  EXPECT_EQ(headerAt(2, 3), CellHeader(kFormulaMark | kKindStyledLabel | style));
  EXPECT_EQ(valueAt(2, 3).text, "text result");
  // NA lives in the value state bits of a real. It arrives here in a NUMBER record, which leaves
  // the formula mark in place just as a FORMULA record does.
  EXPECT_EQ(headerAt(2, 4), CellHeader(kFormulaMark | kKindReal | kValueNa | style));
}

TEST_F(Wk1Load, TypedOverMarkDetachesAnExistingFormulaOnly) {
  int style = internStyle(0, 0x0100, 0);
  makeReal(1, 1, 0, style, kFormulaMark);
  // This cell starts in the ERR state, so that the expected header below can show what the mark
  // does without a value after it.
  makeCell(1, 2, CellHeader(kFormulaMark | kKindReal | kValueErr | style));
  makeReal(1, 3, 0, style);   // no formula: the mark does nothing
  ASSERT_TRUE(loaded(load(file({
      record(kWk1TypedOver, cellBody(0, 0)),
      record(kWk1Integer, cellBody(0, 0, {42, 0})),
      record(kWk1TypedOver, cellBody(0, 1)),   // no value record follows
      record(kWk1TypedOver, cellBody(0, 2)),
      record(kWk1TypedOver, cellBody(5, 5)),   // no cell
  }))));
  // The detached cell keeps its formula mark and gains the detached bit. Since the mark comes
  // before the value, 42 is stored as a long, as in a cell without a formula.
  EXPECT_EQ(headerAt(1, 1), CellHeader(kFormulaMark | kFormulaDetached | kKindLong | style));
  EXPECT_EQ(valueAt(1, 1).integer, 42);
  // The mark alone sets the detached bit and clears the ERR state.
  EXPECT_EQ(headerAt(1, 2), CellHeader(kFormulaMark | kFormulaDetached | kKindReal | style));
  EXPECT_EQ(headerAt(1, 3), CellHeader(kKindReal | style));
  EXPECT_FALSE(exists(6, 6));
}

TEST_F(Wk1Load, BlankEmptiesACellAndCreatesNone) {
  int style = internStyle(0, 0x0100, 0);
  makeReal(1, 1, 8, style);
  makeStyledLabel(1, 2, "a longer text in chunks", style);
  makePlainLabel(1, 3, "plain", kAlignRight);
  // The first three blanks hit a real, a styled label and a plain label, the fourth a cell that
  // does not exist. Kind, style and alignment stay, and only the value state turns to empty.
  ASSERT_TRUE(loaded(load(file({
      record(kWk1Blank, cellBody(0, 0)),
      record(kWk1Blank, cellBody(0, 1)),
      record(kWk1Blank, cellBody(0, 2)),
      record(kWk1Blank, cellBody(0, 3)),
  }))));
  EXPECT_EQ(headerAt(1, 1), CellHeader(kKindReal | kValueEmpty | style));
  EXPECT_EQ(headerAt(1, 2), CellHeader(kKindStyledLabel | kValueEmpty | style));
  EXPECT_EQ(valueAt(1, 2).text, "");
  EXPECT_EQ(headerAt(1, 3), CellHeader(kKindPlainLabel | kValueEmpty | kAlignRight));
  EXPECT_FALSE(exists(1, 4));
  std::string problem;
  // Emptying a label drops its text, so the store's own consistency check runs after the cell
  // checks.
  EXPECT_TRUE(storeCheck(&problem)) << problem;
}

TEST_F(Wk1Load, LabelPrefixes) {
  int style = internStyle(0x0120, 0x0100, 3);
  // Plain labels take the prefix's alignment into their label bits, styled
  // labels into their style entry (the other words kept); a text without
  // a prefix takes the default prefix.
  makePlainLabel(1, 1, "x");
  // This label starts right-aligned with a colour mark. The prefix ' must replace the alignment
  // and leave the colour mark alone.
  makePlainLabel(1, 2, "x", kAlignRight | kLabelColourMark);
  makePlainLabel(1, 3, "x");
  makePlainLabel(1, 4, "x");
  makePlainLabel(1, 5, "x");
  for (int row = 6; row <= 9; ++row) makeStyledLabel(1, row, "x", style);
  // Set before the load because the prefix is applied while labels are stored: "No prefix" in row
  // 5 comes out centred.
  sheet.defaultLabelPrefix = '^';
  ASSERT_TRUE(loaded(load(file({
      record(kWk1Label, cellBody(0, 0, textBytes("\"Right"))),
      record(kWk1Label, cellBody(0, 1, textBytes("'Left"))),
      record(kWk1Label, cellBody(0, 2, textBytes("^Centre"))),
      record(kWk1Label, cellBody(0, 3, textBytes("\\-"))),
      record(kWk1Label, cellBody(0, 4, textBytes("No prefix"))),
      record(kWk1Label, cellBody(0, 5, textBytes("\"Styled"))),
      record(kWk1Label, cellBody(0, 6, textBytes("'Styled"))),
      record(kWk1Label, cellBody(0, 7, textBytes("\\="))),
      record(kWk1Label, cellBody(0, 8, textBytes("No prefix"))),
  }))));
  auto styled = [](int attr) { return CellHeader(kKindStyledLabel | internStyle(attr, 0x0100, 3)); };
  struct Expect {
    int row;
    CellHeader header;
    const char* text;
  };
  Expect expected[] = {
      {1, CellHeader(kKindPlainLabel | kAlignRight), "Right"},
      {2, CellHeader(kKindPlainLabel | kAlignLeft | kLabelColourMark), "Left"},
      {3, CellHeader(kKindPlainLabel | kAlignCentre), "Centre"},
      {4, CellHeader(kKindPlainLabel | kAlignRepeat), "-"},
      {5, CellHeader(kKindPlainLabel | kAlignCentre), "No prefix"},
      {6, styled(0x0110), "Styled"},
      {7, styled(0x0100), "Styled"},
      {8, styled(0x0130), "="},
      {9, CellHeader(kKindStyledLabel | style), "No prefix"},
  };
  for (const Expect& e : expected) {
    EXPECT_EQ(headerAt(1, e.row), e.header) << "row " << e.row;
    EXPECT_EQ(valueAt(1, e.row).text, e.text) << "row " << e.row;
  }
}

TEST_F(Wk1Load, NamesAndUnknownRecordsAreSkipped) {
  Bytes name(24, 0);
  std::memcpy(name.data(), "TOTAL", 5);
  // Skipping relies on each record's length word. If the 300-byte body or the empty one were
  // stepped over wrongly, the integer at the end would not reach C4.
  ASSERT_TRUE(loaded(load(file({
      record(kWk1Range, Bytes(8, 0)),
      record(kWk1Name, name),
      record(kWk1NamedRange, name),
      record(77, Bytes(300, 0xEE)),
      record(255, {}),
      record(kWk1Integer, cellBody(2, 3, {5, 0})),
  }))));
  EXPECT_EQ(store.rangeNameCount, 0);
  EXPECT_EQ(valueAt(3, 4).integer, 5);
  std::string problem;
  EXPECT_TRUE(storeCheck(&problem)) << problem;
}

TEST_F(Wk1Load, TargetsOutsideTheSheetAreSkipped) {
  // Column 255 and row 31999, counted from 0, are the last ones inside the sheet. One step past
  // either edge is skipped and counted, and the load as a whole still succeeds.
  DataFileResult r = load(file({
      record(kWk1Integer, cellBody(255, 31999, {1, 0})),   // IV32000
      record(kWk1Integer, cellBody(256, 0, {2, 0})),
      record(kWk1Integer, cellBody(0, 32000, {3, 0})),
      record(kWk1Integer, cellBody(0xFFFF, 0xFFFF, {4, 0})),
  }));
  ASSERT_TRUE(loaded(r));
  EXPECT_EQ(valueAt(256, 32000).integer, 1);
  EXPECT_EQ(r.cellsStored, 1);
  EXPECT_EQ(r.cellsSkipped, 3);
}

TEST_F(Wk1Load, EditLockOnCreatingCellsSkipsMissingCells) {
  makeReal(1, 1, 0, 0);
  // The lock stops new cells, not new values: A1 exists and takes 1, while A2 is missing, so its
  // record is counted as skipped.
  setEditLocks(appSettings, 1 << kLockCreateCells);
  DataFileResult r = load(file({
      record(kWk1Integer, cellBody(0, 0, {1, 0})),
      record(kWk1Integer, cellBody(0, 1, {2, 0})),
  }));
  ASSERT_TRUE(loaded(r));
  EXPECT_EQ(valueAt(1, 1).integer, 1);
  EXPECT_FALSE(exists(1, 2));
  EXPECT_EQ(r.cellsSkipped, 1);

  // The keyboard-only lock does not stop a file read.
  setEditLocks(appSettings, 1 << (kLockCreateCells + 4));
  ASSERT_TRUE(loaded(load(file({record(kWk1Integer, cellBody(0, 1, {2, 0}))}))));
  EXPECT_TRUE(exists(1, 2));
}

TEST_F(Wk1Load, FileIsHeldOpenAndReplacedByTheNextLoad) {
  std::string first = writeBytes("ONE.WK1", file({record(kWk1Integer, cellBody(0, 0, {1, 0}))}));
  std::string second = writeBytes("TWO.WK1", file({record(kWk1Integer, cellBody(0, 0, {2, 0}))}));
  // Called directly, because load() would close the held file first and hide how one hold gives
  // way to the next.
  DataFileResult r = loadDataFile(first, kLoadRetrieve);
  ASSERT_TRUE(loaded(r));
  EXPECT_FALSE(r.readOnly);
  EXPECT_NE(dataFile.handle, kNoFile);
  EXPECT_FALSE(dataFile.readOnly);
  EXPECT_EQ(openFiles(), 1);
  // Held deny-write: nobody else may open it for writing.
  EXPECT_EQ(fileOpen(first, FileAccess::ReadWrite, FileShare::DenyWrite), kNoFile);

  // The same file again: the hold does not stand in the way.
  ASSERT_TRUE(loaded(loadDataFile(first, kLoadRetrieve)));
  // Still one open file: reloading replaces the old handle instead of adding a second.
  EXPECT_EQ(openFiles(), 1);
  // A failed load keeps the file that is held.
  EXPECT_FALSE(loaded(loadDataFile(path("NONE.WK1"), kLoadRetrieve)));
  EXPECT_EQ(dataFile.path, first);
  // Three bytes are too few even for a record's four-byte header. This file exists and is refused
  // for its content, so together with the missing one it covers both kinds of failure under a
  // hold.
  writeBytes("BAD.WK1", Bytes{1, 2, 3});
  EXPECT_FALSE(loaded(loadDataFile(path("BAD.WK1"), kLoadRetrieve)));
  EXPECT_EQ(dataFile.path, first);
  EXPECT_EQ(openFiles(), 1);

  ASSERT_TRUE(loaded(loadDataFile(second, kLoadRetrieve)));
  EXPECT_EQ(dataFile.path, second);
  EXPECT_EQ(openFiles(), 1);
  EXPECT_EQ(valueAt(1, 1).integer, 2);
  closeDataFile();
  EXPECT_EQ(openFiles(), 0);
}

TEST_F(Wk1Load, HeldByAnotherOpenTheFileCannotBeOpened) {
  std::string p = writeBytes("DATA.WK1", file({}));
  // The file's content is valid, so this exclusive open is the only thing that can make the load
  // fail.
  FileHandle other = fileOpen(p, FileAccess::ReadWrite, FileShare::DenyAll);
  ASSERT_NE(other, kNoFile);
  DataFileResult r = loadDataFile(p, kLoadRetrieve);
  EXPECT_EQ(r.status, DataFileStatus::kCannotOpen);
  EXPECT_EQ(r.message, 382);
  EXPECT_EQ(r.name, p);
  fileClose(other);
}

TEST_F(Wk1Load, WriteProtectedFileOpensReadOnly) {
  std::string p = writeBytes("DATA.WK1", file({record(kWk1Integer, cellBody(0, 0, {6, 0}))}));
  ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
  // A privileged user can write despite mode 0444. The read-only fallback cannot be provoked then,
  // so the test is skipped instead of failing.
  FileHandle probe = fileOpen(p, FileAccess::ReadWrite);
  if (probe != kNoFile) {
    fileClose(probe);
    GTEST_SKIP() << "write access is not denied to this user";
  }
  DataFileResult r = loadDataFile(p, kLoadRetrieve);
  ASSERT_TRUE(loaded(r));
  EXPECT_TRUE(r.readOnly);
  EXPECT_TRUE(dataFile.readOnly);
  EXPECT_EQ(valueAt(1, 1).integer, 6);
}

TEST_F(Wk1Load, CompressedFilesReadThroughTheirStream) {
  setSavingSwitches(appSettings, kSaveCompressed);
  Bytes records = file({record(kWk1Integer, cellBody(0, 0, {6, 0}))});
  Bytes bytes = frameDataFile(records, true, false, 0);
  // Makes sure the framed bytes really start with the compressed marker, so the loads below go
  // through the stream.
  ASSERT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), Bytes(kWk1CompressedHeader, kWk1CompressedHeader + 4));
  DataFileResult r = load(bytes, "DATA.DAT");
  ASSERT_TRUE(loaded(r)) << r.message;
  EXPECT_EQ(valueAt(1, 1).integer, 6);
  closeDataFile();
  // A WK1 name is never compressed: the same bytes are no valid file there.
  EXPECT_EQ(load(bytes, "DATA.WK1").message, 375);
  EXPECT_TRUE(loaded(load(records, "DATA.WK1")));
  closeDataFile();
  // A stream cut anywhere, or with a damaged code, is refused whole.
  for (size_t cut = 4; cut < bytes.size(); ++cut) {
    DataFileResult t = load(Bytes(bytes.begin(), bytes.begin() + long(cut)), "CUT.DAT");
    if (loaded(t)) {
      // The cut fell into the padding after the end code.
      closeDataFile();
      continue;
    }
    EXPECT_EQ(t.message, 375) << cut;
  }
  EXPECT_EQ(openFiles(), 0);
}

TEST_F(Wk1Load, ScrambledFileReadsWithTheApplicationsPassword) {
  setSavingSwitches(appSettings, kSaveScrambled);
  setSettingsPassword(appSettings, "KEY!");
  uint8_t key = 0;
  ASSERT_TRUE(wk1ScrambleKey("KEY!", &key));
  // The marker record and its 115-byte body stay unscrambled, which puts the first scrambled byte
  // at offset 119.
  Bytes bytes = record(kWk1ScrambledBof, Bytes(115, 0));
  Bytes rest = record(kWk1Integer, cellBody(0, 0, {77, 0}));
  Bytes e = eof();
  rest.insert(rest.end(), e.begin(), e.end());
  // One key byte is XORed over everything after the marker, record headers and EOF included. XOR
  // undoes itself, so the loader needs the same key, derived from the password in the settings.
  for (uint8_t& b : rest) b ^= key;
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  ASSERT_TRUE(loaded(load(bytes)));
  EXPECT_EQ(valueAt(1, 1).integer, 77);

  // Without the setting the marker is no BOF.
  setSavingSwitches(appSettings, 0);
  // The password is still set at this point. Only the switch is off, and that is enough for the
  // file to be refused at its first record.
  EXPECT_EQ(load(bytes).message, 375);
}

}  // namespace
