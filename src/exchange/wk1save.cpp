// Writing data files: the engine's save and extract of the worksheet, the
// framing of compressed and scrambled files, and the initial data file
// that the application builder puts beside an application.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "codec/lzw.h"
#include "exchange/wk1.h"
#include "formula/recalc.h"
#include "platform/save.h"
#include "store/cellfunc.h"
#include "store/settings.h"

namespace {

// Low byte goes first whatever the host's byte order: 0x1234 is written as 34 12.
void putWord(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(uint8_t(value & 0xFF));
  out.push_back(uint8_t(value >> 8));
}

// The length field holds 16 bits, so a body must stay within 65535 bytes. The length counts the
// body only, not these four header bytes.
void putRecordHeader(std::vector<uint8_t>& out, uint16_t type, size_t length) {
  putWord(out, type);
  putWord(out, uint16_t(length));
}

// Appends records for one cell position to a buffer it only refers to, so the buffer must outlive
// the writer. Several records may go out through one writer, and they all carry the same position.
struct CellWriter {
  std::vector<uint8_t>& out;
  uint16_t column;   // from 0 at the saved range's corner
  uint16_t row;

  // Writes everything up to the value. The caller must then append exactly valueBytes bytes, or a
  // reader would look for the next record header in the wrong place.
  void start(uint16_t type, size_t valueBytes) {
    putRecordHeader(out, type, kWk1CellBytes + valueBytes);
    out.push_back(kWk1FormatByte);
    putWord(out, column);
    putWord(out, row);
  }
  // Takes raw bytes so that the fixed ERR and NA patterns go out bit for bit, without passing
  // through a double.
  void number(const uint8_t bytes[8]) {
    start(kWk1Number, 8);
    out.insert(out.end(), bytes, bytes + 8);
  }
  void real(double value) {
    uint8_t bytes[8];
    std::memcpy(bytes, &value, 8);
    number(bytes);
  }
  // A negative value goes out in two's complement: -2 becomes 0xFFFE, bytes FE FF.
  void integer(int16_t value) {
    start(kWk1Integer, 2);
    putWord(out, uint16_t(value));
  }
  void label(char prefix, std::string_view text) {
    // The cut must come before start(), because the record length is computed from the text that
    // is really written. The 2 added there covers the prefix and the closing zero: "abc" counts 5
    // value bytes.
    if (text.size() > size_t(kWk1MaxLabelText)) text = text.substr(0, size_t(kWk1MaxLabelText));
    start(kWk1Label, text.size() + 2);
    out.push_back(uint8_t(prefix));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
  }
};

// A number whose absolute value is below 32768 and which has no fraction
// is an INTEGER (so -32768 is a NUMBER); any other is a NUMBER.
void writeNumber(CellWriter& w, double value) {
  // The range test also keeps the int16_t cast defined. 12.0 becomes an INTEGER, while 12.5, 32768
  // and any infinity or NaN stay a NUMBER.
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 32768)
    w.integer(int16_t(value));
  else
    w.real(value);
}

void writeCell(CellWriter& w, const DataCell& cell) {
  // The typed-over marker is a record of its own with no value bytes, put ahead of the value
  // record for the same cell.
  if (cell.formulaDetached) w.start(kWk1TypedOver, 0);
  const EntryValue& v = cell.value;
  switch (v.kind) {
    case EntryKind::kEmpty:
      w.start(kWk1Blank, 0);
      break;
    case EntryKind::kErr:
      w.number(kWk1ErrBytes);
      break;
    case EntryKind::kNa:
      w.number(kWk1NaBytes);
      break;
    case EntryKind::kText:
      w.label(prefixForAlignment(v.alignment), v.text);
      break;
    case EntryKind::kReal:
      writeNumber(w, v.real);
      break;
    case EntryKind::kLong:
      writeNumber(w, double(v.integer));
      break;
  }
}

// Columns and rows count from 1 here; the file's count from 0.
bool sheetCell(int column, int row) {
  return column >= 1 && column <= kLastSheetColumn && row >= 1 && row <= kLastSheetRow;
}

}  // namespace

// body may be null when length is 0, as it is not read then.
void wk1AppendRecord(std::vector<uint8_t>& out, uint16_t type, const uint8_t* body, size_t length) {
  putRecordHeader(out, type, length);
  if (length > 0) out.insert(out.end(), body, body + length);
}

// Builds the plain record stream: BOF, RANGE, the cells, EOF. The corners of the range may come in
// any order, and so may the cells; those outside the range are dropped.
std::vector<uint8_t> dataFileImage(const std::vector<DataCell>& cells, CellRange saved) {
  int c1 = std::min(saved.firstColumn, saved.lastColumn);
  int c2 = std::max(saved.firstColumn, saved.lastColumn);
  int r1 = std::min(saved.firstRow, saved.lastRow);
  int r2 = std::max(saved.firstRow, saved.lastRow);

  std::vector<uint8_t> out;
  putRecordHeader(out, kWk1Bof, kWk1BofLength);
  putWord(out, kWk1Version);
  putRecordHeader(out, kWk1Range, kWk1RangeLength);
  // RANGE holds sheet positions less 1: columns 2 to 4 and rows 3 to 9 are written as 1, 2, 3, 8.
  for (int v : {c1, r1, c2, r2}) putWord(out, uint16_t(v - 1));

  std::vector<const DataCell*> inside;
  inside.reserve(cells.size());
  for (const DataCell& cell : cells)
    if (cell.column >= c1 && cell.column <= c2 && cell.row >= r1 && cell.row <= r2)
      inside.push_back(&cell);
  // Column by column, and by row within a column. Two entries for the same cell are both written,
  // in the order given, because the sort is stable.
  std::stable_sort(inside.begin(), inside.end(), [](const DataCell* a, const DataCell* b) {
    return a->column != b->column ? a->column < b->column : a->row < b->row;
  });
  for (const DataCell* cell : inside) {
    // Cell positions are relative to the saved corner, unlike those in RANGE: with a corner at
    // column 2, row 3, the cell at column 4, row 3 gets 2 and 0.
    CellWriter w{out, uint16_t(cell->column - c1), uint16_t(cell->row - r1)};
    writeCell(w, *cell);
  }

  putRecordHeader(out, kWk1Eof, 0);
  return out;
}

// Settings are passed in, not read from the running application's, and the path's name takes part
// in the choice of compression.
std::vector<uint8_t> initialDataFileBytes(std::string_view path, const std::vector<DataCell>& cells,
                                          CellRange saved, const ApplicationSettings& settings) {
  uint8_t key = 0;
  bool scramble = scramblingOn(settings) && wk1ScrambleKey(settingsPassword(settings), &key);
  bool compress = wk1IsCompressedName(path, compressionOn(settings));
  return frameDataFile(dataFileImage(cells, saved), compress, scramble, key);
}

// Without settings the records are written plain, neither compressed nor scrambled. A bad path or
// corner returns kInvalidName before anything is built or written.
int writeDataFile(std::string_view path, const std::vector<DataCell>& cells, CellRange saved,
                  const ApplicationSettings* settings) {
  if (path.empty() || !sheetCell(saved.firstColumn, saved.firstRow) ||
      !sheetCell(saved.lastColumn, saved.lastRow))
    return kInvalidName;
  std::vector<uint8_t> image =
      settings ? initialDataFileBytes(path, cells, saved, *settings) : dataFileImage(cells, saved);
  return saveErrorCode(saveFileWhole(path, image.data(), image.size()).error);
}

// ---------------------------------------------------------------------------
// The engine's save

namespace {

// Takes values already reduced by 1, since they are written as they come.
void putRange(std::vector<uint8_t>& out, int type, int c1, int r1, int c2, int r2) {
  putRecordHeader(out, uint16_t(type), kWk1RangeLength);
  for (int v : {c1, r1, c2, r2}) putWord(out, uint16_t(v));
}

// A NAME for each range name wholly inside the saved range: its corners
// minus 1, an open last row as -2.
void putNames(std::vector<uint8_t>& out, int c1, int r1, int c2, int r2) {
  for (int row = 1; row <= store.rangeNameCount; ++row) {
    std::string text, name;
    CellRange range;
    if (!rangeNameEntryText(row, &text) || !decodeRangeNameEntry(text, &name, &range)) continue;
    bool open = range.lastRow < 0;
    // An open last row is measured against the sheet's last row in use, for the test below only.
    // With rows 1 to 10 saved and row 12 in use, an open name is left out.
    int lastRow = open ? sheet.lastRowInUse : range.lastRow;
    int nc1 = std::min<int>(range.firstColumn, range.lastColumn), nc2 = std::max<int>(range.firstColumn, range.lastColumn);
    int nr1 = std::min<int>(range.firstRow, lastRow), nr2 = std::max<int>(range.firstRow, lastRow);
    if (nc1 < c1 || nc2 > c2 || nr1 < r1 || nr2 > r2) continue;
    putRecordHeader(out, kWk1Name, kWk1NameLength);
    uint8_t field[kWk1NameChars] = {};
    // The field is zero-filled first, so a short name is padded with zeros; one that fills the
    // field has no closing zero.
    std::memcpy(field, name.data(), std::min<size_t>(name.size(), kWk1NameChars));
    out.insert(out.end(), field, field + kWk1NameChars);
    // The corners go out in the order the name holds them, not sorted, and as sheet positions
    // rather than relative to the saved corner.
    putWord(out, uint16_t(range.firstColumn - 1));
    putWord(out, uint16_t(range.firstRow - 1));
    putWord(out, uint16_t(range.lastColumn - 1));
    putWord(out, uint16_t(open ? -2 : range.lastRow - 1));
  }
}

// The prefix of a label's text: a plain label's own label bits, a styled
// label's style entry.
char labelPrefix(CellHeader header) {
  if (isPlainLabel(header)) return prefixForAlignment(labelAlignment(header));
  return prefixForAlignment(store.attrWord[styleIndex(header)] & 0x70);
}

void putValue(CellWriter& w, const CellRecord& record) {
  // The empty, ERR and NA states are settled from the header alone, before the value is fetched.
  switch (valueState(record.header)) {
    case kValueEmpty: w.start(kWk1Blank, 0); return;
    case kValueErr: w.number(kWk1ErrBytes); return;
    case kValueNa: w.number(kWk1NaBytes); return;
    default: break;
  }
  CellValue v = cellValueOf(record);
  switch (v.kind) {
    case CellValueKind::kReal: writeNumber(w, v.real); break;
    case CellValueKind::kLong: writeNumber(w, double(v.integer)); break;
    case CellValueKind::kLabel:
    case CellValueKind::kPlainLabel: w.label(labelPrefix(record.header), v.text); break;
    case CellValueKind::kEmpty: w.start(kWk1Blank, 0); break;
    case CellValueKind::kErr: w.number(kWk1ErrBytes); break;
    case CellValueKind::kNa: w.number(kWk1NaBytes); break;
  }
}

}  // namespace

// A negative scope writes every kind of cell. Zero or above leaves out plain labels, and exactly 0
// also leaves out formula cells, unless the formula is detached.
std::vector<uint8_t> worksheetImage(const CellRange& saved, int scope) {
  int c1 = std::min(saved.firstColumn, saved.lastColumn), c2 = std::max(saved.firstColumn, saved.lastColumn);
  int r1 = std::min(saved.firstRow, saved.lastRow), r2 = std::max(saved.firstRow, saved.lastRow);
  std::vector<uint8_t> out;
  putRecordHeader(out, kWk1Bof, kWk1BofLength);
  putWord(out, kWk1Version);
  putRange(out, kWk1Range, c1 - 1, r1 - 1, c2 - 1, r2 - 1);
  putNames(out, c1, r1, c2, r2);

  RecordSpanVisit visit;
  visitRecordSpansStart(visit, CellRange{int16_t(c1), int16_t(r1), int16_t(c2), int16_t(r2)});
  const CellRecord* records = nullptr;
  int count = 0;
  while (visitRecordSpansNext(visit, &records, &count)) {
    for (int i = 0; i < count; ++i) {
      // A copy: the label texts are read through the store, which may map
      // another page over the span.
      CellRecord record = records[i];
      CellHeader h = record.header;
      if (isPlainLabel(h)) {
        if (scope >= 0) continue;
        // One record can stand for a run of equal labels in consecutive rows: row 5 with a count
        // of 3 covers rows 5 to 7.
        int first = record.row, last = isLabelRun(h) ? record.row + payloadRunCount(record) - 1 : record.row;
        std::string text;
        // A label whose text can't be read still gets a record, with empty text.
        if (!recordText(record, &text)) text.clear();
        char prefix = labelPrefix(h);
        // The file has no runs, so each row gets its own LABEL. The run is clipped to the saved
        // rows: rows 5 to 7 saved from row 6 give labels for 6 and 7.
        for (int row = std::max(first, r1); row <= std::min(last, r2); ++row) {
          CellWriter w{out, uint16_t(visit.column - c1), uint16_t(row - r1)};
          w.label(prefix, text);
        }
        continue;
      }
      // This test must stay below the label branch: a run may start above the saved range and
      // still reach into it.
      if (record.row < r1 || record.row > r2) continue;
      bool detached = (h & kFormulaDetached) != 0;
      if ((h & kFormulaMark) && scope == 0 && !detached) continue;
      CellWriter w{out, uint16_t(visit.column - c1), uint16_t(record.row - r1)};
      if (detached) w.start(kWk1TypedOver, 0);
      putValue(w, record);
    }
  }
  putRecordHeader(out, kWk1Eof, 0);
  return out;
}

// Scrambling comes first and compression wraps the result, so a reader has to undo them in the
// opposite order. The compressed header stays readable in front of the packed stream.
std::vector<uint8_t> frameDataFile(std::vector<uint8_t> records, bool compress, bool scramble, uint8_t key) {
  // Input shorter than a BOF record is passed on unscrambled, as there is no marker to replace.
  if (scramble && records.size() >= size_t(kWk1RecordHeaderBytes + kWk1BofLength)) {
    // The BOF gives way to the marker; every later byte is XOR-ed.
    std::vector<uint8_t> framed;
    framed.reserve(records.size() + kWk1ScrambledBofLength);
    putRecordHeader(framed, kWk1ScrambledBof, kWk1ScrambledBofLength);
    putWord(framed, kWk1ScrambledBofBody);
    // The word just written takes 2 bytes of the marker's body; zeros fill the rest up to the
    // declared length.
    framed.resize(framed.size() + kWk1ScrambledBofLength - 2, 0);
    for (size_t i = kWk1RecordHeaderBytes + kWk1BofLength; i < records.size(); ++i)
      framed.push_back(uint8_t(records[i] ^ key));
    records = std::move(framed);
  }
  if (!compress) return records;
  std::vector<uint8_t> out(kWk1CompressedHeader, kWk1CompressedHeader + sizeof kWk1CompressedHeader);
  out.reserve(records.size() / 2 + 64);
  lzwWriteStream(vectorSink(&out), records.data(), records.size());
  return out;
}

// The dot before an extension stays in base, so one is added only where it is missing: "SALES" and
// "SALES." both give "SALES.BAK".
std::string backupNameFor(std::string_view path) {
  std::string_view extension = pathExtension(path);
  std::string base(path.substr(0, path.size() - extension.size()));
  if (extension.empty() && (base.empty() || base.back() != '.')) base += '.';
  return base + "BAK";
}

// Builds the whole file in memory, saves it, then takes hold of the new file where needed. A
// refusal or failure returns early with a message, leaving the hold and the change tracking as
// they were.
DataSaveResult saveDataFile(const DataSaveRequest& request) {
  DataSaveResult result;
  setCombineMode(0);
  // Saving over the data file of the run: it is held again afterwards,
  // and refused while the user has released it.
  bool overHeld = false;
  // Full paths are compared, so the same file named in two ways is still recognised.
  std::string target = fullPath(request.path);
  for (const std::string& name : {request.runDataFile, dataFile.path}) {
    if (name.empty() || fullPath(name) != target) continue;
    if (dataFile.handle == kNoFile) {
      result.message = kWk1MsgNotHeld;
      return result;
    }
    overHeld = true;
  }

  uint8_t key = 0;
  bool scramble = scramblingOn(appSettings) && wk1ScrambleKey(settingsPassword(appSettings), &key);
  bool compress = wk1IsCompressedName(request.path, compressionOn(appSettings));
  std::vector<uint8_t> bytes = frameDataFile(worksheetImage(request.range, saveScope()), compress, scramble, key);

  SaveOptions options;
  // Without a backup the path stays empty, which the failure branch below relies on.
  if (request.keepBackup) options.backupPath = backupNameFor(request.path);
  result.save = saveFileWhole(request.path, bytes.data(), bytes.size(), options);
  if (!saved(result.save)) {
    // Tested first, because a failed backup may carry the same error codes as a failed save and
    // would otherwise be reported against the data file.
    if (!options.backupPath.empty() && result.save.path == options.backupPath) {
      result.message = kWk1MsgBackupFailed;
    } else if (result.save.error == SaveError::NoPermission || result.save.error == SaveError::IsDirectory ||
               result.save.error == SaveError::NoDirectory || result.save.error == SaveError::ReadOnly) {
      result.message = kWk1MsgCantOpen;
      result.name = request.path;
    } else {
      result.message = kWk1MsgReadError;
      result.name = saveFailureText(result.save);
    }
    return result;
  }

  // The new file is held from now on (the old hold is on the old
  // contents, which the rename replaced).
  if (overHeld || request.wholeSave) {
    std::string name = fileFindCaseless(request.path);
    if (name.empty()) name = request.path;
    // The new file is opened before the old one is closed, so a failed open leaves the previous
    // handle and path in place.
    FileHandle f = fileOpen(name, FileAccess::ReadWrite, FileShare::DenyWrite);
    if (f != kNoFile) {
      closeDataFile();
      dataFile.handle = f;
      dataFile.path = name;
      dataFile.readOnly = false;
    }
  }
  // An extract leaves these alone, since it doesn't count as saving the worksheet.
  if (request.wholeSave) {
    changedCells.count = kChangedAfterLoad;
    recalcState.recalculatedSinceSave = false;
  }
  return result;
}
