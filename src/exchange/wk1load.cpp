// Reading data files: the record reader with its checks, the decoding of
// compressed files, the load of the data file at application start and by
// the retrieve command, and the combine. Every read takes the whole file
// into a list of pending stores and applies it only when the file read to
// its EOF record.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codec/lzw.h"
#include "exchange/wk1.h"
#include "store/cellfunc.h"
#include "store/settings.h"

DataFileState dataFile;

namespace {

uint16_t word(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

long readFromFile(void* context, uint8_t* bytes, size_t n) {
  return fileRead(*static_cast<FileHandle*>(context), bytes, long(n));
}

long readFromMemory(void* context, uint8_t* bytes, size_t n) {
  auto* source = static_cast<Wk1MemorySource*>(context);
  size_t left = source->position < source->size ? source->size - source->position : 0;
  if (n > left) n = left;
  if (n > 0) std::memcpy(bytes, source->data + source->position, n);
  source->position += n;
  return long(n);
}

// Up to n bytes from the reader's buffer, refilled as needed. Gives the
// number taken (fewer at the end of the input), -1 on a read error.
long take(Wk1Reader& reader, uint8_t* out, size_t n) {
  size_t got = 0;
  if (reader.input.exact) {
    while (got < n && !reader.inputEnded) {
      long r = reader.input.read(reader.input.context, out + got, n - got);
      if (r < 0) return -1;
      if (r == 0) reader.inputEnded = true;
      got += size_t(r);
    }
    return long(got);
  }
  while (got < n) {
    if (reader.position == reader.fill) {
      if (reader.inputEnded) break;
      long r = reader.input.read(reader.input.context, reader.buffer, sizeof reader.buffer);
      if (r < 0) return -1;
      if (r == 0) {
        reader.inputEnded = true;
        break;
      }
      reader.fill = size_t(r);
      reader.position = 0;
    }
    size_t step = reader.fill - reader.position;
    if (step > n - got) step = n - got;
    std::memcpy(out + got, reader.buffer + reader.position, step);
    reader.position += step;
    got += step;
  }
  return long(got);
}

}  // namespace

// ---------------------------------------------------------------------------
// Record layout

bool wk1CellOf(const Wk1Record& record, Wk1Cell* cell) {
  if (record.length < kWk1CellBytes) return false;
  cell->format = record.body[0];
  cell->column = word(record.body + 1);
  cell->row = word(record.body + 3);
  return true;
}

bool wk1RangeOf(const Wk1Record& record, Wk1Range* range) {
  if (record.length < kWk1RangeLength) return false;
  range->firstColumn = int16_t(word(record.body));
  range->firstRow = int16_t(word(record.body + 2));
  range->lastColumn = int16_t(word(record.body + 4));
  range->lastRow = int16_t(word(record.body + 6));
  return true;
}

bool wk1NameOf(const Wk1Record& record, Wk1Name* name) {
  if (record.length < kWk1NameLength) return false;
  const char* text = reinterpret_cast<const char*>(record.body);
  name->name.assign(text, strnlen(text, kWk1NameChars));
  const uint8_t* r = record.body + kWk1NameChars;
  name->range = {int16_t(word(r)), int16_t(word(r + 2)), int16_t(word(r + 4)), int16_t(word(r + 6))};
  return true;
}

Wk1Value wk1ClassifyValue(const uint8_t bytes[8], bool formula, double* real) {
  if (bytes[6] == 0xF0 && bytes[7] == 0xFF) return Wk1Value::kNa;
  if (bytes[6] == 0xF0 && bytes[7] == 0x7F) {
    if (!formula) return Wk1Value::kErr;
    for (int i = 0; i < 6; ++i)
      if (bytes[i] != 0) return Wk1Value::kTextFollows;
    return Wk1Value::kErr;
  }
  std::memcpy(real, bytes, 8);
  return Wk1Value::kReal;
}

std::string_view wk1TextOf(const Wk1Record& record) {
  if (record.length <= kWk1CellBytes) return {};
  const char* text = reinterpret_cast<const char*>(record.body + kWk1CellBytes);
  return {text, strnlen(text, size_t(record.length - kWk1CellBytes))};
}

// ---------------------------------------------------------------------------
// Reading records

Wk1Input wk1FileInput(FileHandle* file) { return {file, readFromFile}; }
Wk1Input wk1MemoryInput(Wk1MemorySource* source) { return {source, readFromMemory}; }

namespace {

long sourceFileRead(void* context, uint8_t* bytes, size_t n) {
  auto* source = static_cast<Wk1FileSource*>(context);
  long r = fileRead(source->file, bytes, long(n));
  if (r < 0) source->readError = true;
  return r;
}

constexpr size_t kReadAheadBytes = 64 * 1024;

// The decoder's bytes, from the read-ahead buffer.
long sourceStreamRead(void* context, uint8_t* bytes, size_t n) {
  auto* source = static_cast<Wk1FileSource*>(context);
  size_t got = 0;
  while (got < n) {
    if (source->aheadAt == source->ahead.size()) {
      source->ahead.resize(kReadAheadBytes);
      long r = fileRead(source->file, source->ahead.data(), long(kReadAheadBytes));
      if (r < 0) {
        source->readError = true;
        source->ahead.clear();
        return -1;
      }
      source->ahead.resize(size_t(r));
      source->aheadAt = 0;
      if (r == 0) break;
    }
    size_t step = std::min(n - got, source->ahead.size() - source->aheadAt);
    std::memcpy(bytes + got, source->ahead.data() + source->aheadAt, step);
    source->aheadAt += step;
    got += step;
  }
  return long(got);
}

long sourceLzwRead(void* context, uint8_t* bytes, size_t n) {
  auto* source = static_cast<Wk1FileSource*>(context);
  size_t got = lzwRead(source->lzw, bytes, n);
  // A damaged stream reads as a file that ends early; a failing file is
  // a read error.
  if (got < n && source->readError) return -1;
  return long(got);
}

}  // namespace

bool wk1SourceStart(Wk1FileSource& source, FileHandle file, bool compressed) {
  wk1SourceEnd(source);
  source.file = file;
  source.compressed = compressed;
  source.readError = false;
  if (fileSeek(file, 0, SeekFrom::Start) < 0) return false;
  if (!compressed) return true;
  // The four header bytes are skipped unchecked.
  uint8_t header[sizeof kWk1CompressedHeader];
  long got = fileRead(file, header, sizeof header);
  if (got < 0) {
    source.readError = true;
    return false;
  }
  source.lzw = new LzwReader;
  source.ahead.clear();
  source.aheadAt = 0;
  lzwReaderStart(source.lzw, ByteSource{&source, sourceStreamRead, nullptr});
  return true;
}

Wk1Input wk1SourceInput(Wk1FileSource* source) {
  if (source->compressed) return {source, sourceLzwRead, true};
  return {source, sourceFileRead, false};
}

void wk1SourceEnd(Wk1FileSource& source) {
  delete source.lzw;
  source.lzw = nullptr;
}

void wk1ReaderStart(Wk1Reader& reader, Wk1Input input, bool unscramble, uint8_t key) {
  reader.input = input;
  reader.unscramble = unscramble;
  reader.key = key;
  reader.scrambled = false;
  reader.records = 0;
  reader.fill = reader.position = 0;
  reader.inputEnded = false;
  reader.failed = false;
  reader.failure = Wk1Read::kRecord;
}

Wk1Read wk1ReadRecord(Wk1Reader& reader, Wk1Record* record) {
  // A failed reader stays failed: a later call must not read on from the
  // middle of a bad record.
  if (reader.failed) return reader.failure;
  auto fail = [&](Wk1Read why) {
    reader.failed = true;
    reader.failure = why;
    return why;
  };

  uint8_t header[kWk1RecordHeaderBytes];
  long got = take(reader, header, sizeof header);
  if (got < 0) return fail(Wk1Read::kReadError);
  if (got < long(sizeof header)) return fail(Wk1Read::kTruncated);
  const bool keyed = reader.scrambled;
  if (keyed)
    for (uint8_t& b : header) b ^= reader.key;
  uint16_t type = word(header);
  uint16_t length = word(header + 2);
  if (type > kWk1MaxRecordType || length > kWk1MaxBodyLength) return fail(Wk1Read::kInvalid);

  if (reader.records == 0) {
    bool bof = type == kWk1Bof && length == kWk1BofLength;
    bool marker = reader.unscramble && type == kWk1ScrambledBof && length == kWk1ScrambledBofLength;
    if (!bof && !marker) return fail(Wk1Read::kInvalid);
    reader.scrambled = marker;
  }

  got = take(reader, record->body, length);
  if (got < 0) return fail(Wk1Read::kReadError);
  if (got < long(length)) return fail(Wk1Read::kTruncated);
  if (keyed)
    for (uint16_t i = 0; i < length; ++i) record->body[i] ^= reader.key;
  record->type = type;
  record->length = length;
  ++reader.records;
  return Wk1Read::kRecord;
}

bool wk1ScrambleKey(std::string_view password, uint8_t* key) {
  if (password.empty()) return false;
  unsigned sum = 0;
  for (size_t i = 0; i + 1 < password.size(); ++i) sum += uint8_t(password[i]);
  *key = uint8_t(sum);
  return true;
}

bool wk1IsCompressedName(std::string_view path, bool compressionOn) {
  if (!compressionOn) return false;
  std::string_view extension = pathExtension(path);
  for (std::string_view plain : kWk1PlainExtensions) {
    if (extension.size() != plain.size()) continue;
    bool same = true;
    for (size_t i = 0; i < plain.size() && same; ++i) {
      char c = extension[i];
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      same = c == plain[i];
    }
    if (same) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The held data file

void closeDataFile() {
  if (dataFile.handle != kNoFile) fileClose(dataFile.handle);
  dataFile = DataFileState{};
}

// ---------------------------------------------------------------------------
// Settings of the data-file commands

int saveScope() { return layoutWord(kLayoutSaveScope); }
void setSaveScope(int scope) { setLayoutWord(kLayoutSaveScope, int16_t(scope < 0 ? -1 : scope > 0 ? 1 : 0)); }
int combineMode() { return layoutWord(kLayoutCombineMode); }
void setCombineMode(int mode) { setLayoutWord(kLayoutCombineMode, int16_t(mode < 0 ? -1 : mode > 0 ? 1 : 0)); }

ReadOnlyOfferHook readOnlyOffer = nullptr;

// ---------------------------------------------------------------------------
// Reading a whole file

namespace {

DataFileResult failure(DataFileStatus status, int message, std::string_view name = {}) {
  DataFileResult r;
  r.status = status;
  r.message = message;
  r.name = std::string(name);
  return r;
}

}  // namespace

Wk1Pass wk1ReadFile(FileHandle file, std::string_view name, const Wk1RecordVisitor& visit) {
  uint8_t key = 0;
  bool unscramble = scramblingOn(appSettings) && wk1ScrambleKey(settingsPassword(appSettings), &key);
  Wk1FileSource source;
  if (!wk1SourceStart(source, file, wk1IsCompressedName(name, compressionOn(appSettings)))) {
    wk1SourceEnd(source);
    return Wk1Pass::kReadError;
  }
  auto reader = std::make_unique<Wk1Reader>();
  auto record = std::make_unique<Wk1Record>();
  wk1ReaderStart(*reader, wk1SourceInput(&source), unscramble, key);
  Wk1Pass end = Wk1Pass::kDone;
  for (;;) {
    Wk1Read r = wk1ReadRecord(*reader, record.get());
    if (r != Wk1Read::kRecord) {
      end = r == Wk1Read::kReadError || source.readError ? Wk1Pass::kReadError : Wk1Pass::kInvalid;
      break;
    }
    if (record->type == kWk1Eof) break;
    Wk1Step step = visit(*record);
    if (step == Wk1Step::kDamaged) {
      end = Wk1Pass::kInvalid;
      break;
    }
    if (step == Wk1Step::kStop) break;
  }
  wk1SourceEnd(source);
  return end;
}

bool wk1RecordValue(const Wk1Record& record, bool linkRead, Wk1CellValue* out) {
  out->use = false;
  out->typedOver = false;
  if (!wk1CellOf(record, &out->cell)) return false;
  const uint8_t* value = record.body + kWk1CellBytes;
  switch (record.type) {
    case kWk1Blank:
      out->value = linkRead ? longEntry(0) : specialEntry(EntryKind::kEmpty);
      break;
    case kWk1Integer:
      if (record.length < kWk1IntegerLength) return false;
      out->value = longEntry(int16_t(word(value)));
      break;
    case kWk1Number:
    case kWk1Formula: {
      if (record.length < kWk1NumberLength) return false;
      double real = 0;
      Wk1Value kind = wk1ClassifyValue(value, record.type == kWk1Formula, &real);
      // The formula's text value follows in a STRING record.
      if (kind == Wk1Value::kTextFollows) return true;
      if (kind == Wk1Value::kErr) out->value = specialEntry(EntryKind::kErr);
      else if (kind == Wk1Value::kNa) out->value = specialEntry(EntryKind::kNa);
      // No writer of ours puts a NaN other than the two markers into a
      // file; the sheet holds none, as the evaluator turns them into ERR.
      else if (real != real) out->value = specialEntry(EntryKind::kErr);
      else out->value = realEntry(real);
      break;
    }
    case kWk1Label: {
      std::string_view text;
      if (linkRead) {
        // A link's value is the label's text without its prefix.
        text = wk1TextOf(record);
        if (!text.empty()) text.remove_prefix(1);
        out->value = resultTextEntry(std::string(text));
      } else {
        // The first character is the prefix, as a typed label's would be.
        LabelAlignment alignment = splitLabelPrefix(wk1TextOf(record), &text);
        out->value = textEntry(std::string(text), alignment);
      }
      break;
    }
    case kWk1String:
      out->value = resultTextEntry(std::string(wk1TextOf(record)));
      break;
    case kWk1TypedOver:
      out->typedOver = true;
      break;
    default:
      return true;
  }
  out->use = true;
  return true;
}

bool wk1SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = char(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = char(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool wk1IsCellRecord(int type) {
  switch (type) {
    case kWk1Blank:
    case kWk1Integer:
    case kWk1Number:
    case kWk1Label:
    case kWk1Formula:
    case kWk1String:
    case kWk1TypedOver:
      return true;
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------
// Loading and combining

namespace {

// One change the file asks for, kept until the whole file has been read.
struct PendingStore {
  int16_t column;
  int16_t row;
  bool typedOver;     // record 211: no value
  EntryValue value;
};

// Record 211: the formula of an existing formula cell was typed over; its
// value follows in the next record.
bool markTypedOver(int column, int row) {
  if (!findCell(column, row) || !(store.currentHeader & kFormulaMark)) return false;
  CellHeader header = store.currentHeader & CellHeader(~kValueStateMask);
  return setHeader(header | kFormulaDetached | kValuePresent);
}

// The value as the data file gives it to the cell: a formula cell takes
// it as its result, any other as a keyboard entry would enter it.
EntryResult storeFileValue(int column, int row, const EntryValue& value) {
  // A formula's result keeps the kind the file gives; a value entered as
  // the keyboard would enter it is a long when the number reader would
  // make it one.
  if (findCell(column, row) && (store.currentHeader & kFormulaMark))
    return storeFormulaResult(column, row, value);
  if (value.kind == EntryKind::kReal) return storeCellValue(column, row, numberEntry(value.real));
  return storeCellValue(column, row, value);
}

void applyPending(const std::vector<PendingStore>& pending, DataFileResult& result) {
  // Cell protection is off from the opening of the file to the end of the
  // read; the entry core does not check it, so there is nothing to switch
  // off here.
  for (const PendingStore& p : pending) {
    bool stored = p.typedOver ? markTypedOver(p.column, p.row)
                              : storeFileValue(p.column, p.row, p.value) == EntryResult::kStored;
    if (stored)
      ++result.cellsStored;
    else
      ++result.cellsSkipped;
  }
}

// Every typed-over mark of the worksheet goes before a retrieve applies
// the file's own.
void clearTypedOverMarks() {
  // Only the headers are read: the records' spans, page by page.
  RecordSpanVisit visit;
  visitRecordSpansStart(visit, CellRange{kFirstWorksheetColumn, 1, kLastWorksheetColumn, INT16_MAX});
  std::vector<CellAddress> marked;
  const CellRecord* records;
  int count;
  while (visitRecordSpansNext(visit, &records, &count))
    for (int i = 0; i < count; ++i)
      if (records[i].header & kFormulaDetached) marked.push_back({int16_t(visit.column), records[i].row});
  for (CellAddress a : marked)
    if (findCell(a.column, a.row)) setHeader(CellHeader(store.currentHeader & ~kFormulaDetached));
}

// The values of add and subtract: file value + cell value, or cell value
// - file value, as the formula operators give them: ERR on either side
// wins, then NA; a text is no number (ERR); an overflow is ERR.
EntryValue combined(const CellValue& cell, const EntryValue& file, int mode) {
  auto isKind = [](EntryKind k, const EntryValue& v) { return v.kind == k; };
  bool cellErr = cell.kind == CellValueKind::kErr, cellNa = cell.kind == CellValueKind::kNa;
  if (cellErr || isKind(EntryKind::kErr, file)) return specialEntry(EntryKind::kErr);
  if (cellNa || isKind(EntryKind::kNa, file)) return specialEntry(EntryKind::kNa);
  double a = 0;
  switch (cell.kind) {
    case CellValueKind::kReal: a = cell.real; break;
    case CellValueKind::kLong: a = cell.integer; break;
    case CellValueKind::kEmpty: a = 0; break;
    default: return specialEntry(EntryKind::kErr);
  }
  double b = file.kind == EntryKind::kReal ? file.real : double(file.integer);
  double v = mode > 0 ? b + a : a - b;
  if (!std::isfinite(v)) return specialEntry(EntryKind::kErr);
  bool whole = cell.kind != CellValueKind::kReal && file.kind != EntryKind::kReal;
  if (whole && std::fabs(v) < 2147483648.0) return longEntry(int32_t(v));
  return realEntry(v);
}

// Opens the file to load: read/write and deny-write; when write access is
// denied, read-only after the offer.
FileHandle openForLoad(const std::string& name, DataFileResult* result) {
  FileHandle file = fileOpen(name, FileAccess::ReadWrite, FileShare::DenyWrite);
  if (file == kNoFile && fileLastError() == kAccessDenied) {
    if (readOnlyOffer != nullptr && !readOnlyOffer(name)) {
      *result = failure(DataFileStatus::kRefused, 0);
      return kNoFile;
    }
    file = fileOpen(name, FileAccess::Read, FileShare::DenyWrite);
    result->readOnly = file != kNoFile;
  }
  if (file == kNoFile) *result = failure(DataFileStatus::kCannotOpen, kWk1MsgCantOpen, name);
  return file;
}

}  // namespace

DataFileResult loadDataFile(std::string_view path, int mode) {
  if (mode != kLoadRetrieve) return failure(DataFileStatus::kUnsupportedMode, 0);

  std::string name = path.empty() ? std::string() : fileFindCaseless(path);
  if (name.empty() || !fileExists(name)) return failure(DataFileStatus::kMissing, kWk1MsgMissing);

  // Loading the file that is held open already (a retrieve of the same
  // name): our own deny-write hold would refuse the new open.
  bool reopenHeld = false;
  DataFileState held = dataFile;
  if (held.handle != kNoFile && fullPath(held.path) == fullPath(name)) {
    fileClose(held.handle);
    dataFile.handle = kNoFile;
    reopenHeld = true;
  }
  auto restoreHeld = [&]() {
    if (!reopenHeld) return;
    FileAccess access = held.readOnly ? FileAccess::Read : FileAccess::ReadWrite;
    dataFile.handle = fileOpen(held.path, access, FileShare::DenyWrite);
    if (dataFile.handle == kNoFile) dataFile = DataFileState{};
  };

  DataFileResult result;
  FileHandle file = openForLoad(name, &result);
  if (file == kNoFile) {
    restoreHeld();
    return result;
  }

  // The whole file is read into a list of pending stores first and applied
  // only when it read to its EOF record without error: a damaged or
  // truncated file must not leave part of its values in the worksheet.
  std::vector<PendingStore> pending;
  long skipped = 0;
  Wk1Pass end = wk1ReadFile(file, name, [&](const Wk1Record& record) {
    // BOF, RANGE, NAME and NRANGE say nothing the load uses; unknown
    // types are skipped.
    if (!wk1IsCellRecord(record.type)) return Wk1Step::kGoOn;
    Wk1CellValue v;
    if (!wk1RecordValue(record, false, &v)) return Wk1Step::kDamaged;
    if (!v.use) return Wk1Step::kGoOn;
    int c = v.cell.column + 1, r = v.cell.row + 1;
    if (c > kLastSheetColumn || r > kLastSheetRow) {
      ++skipped;
      return Wk1Step::kGoOn;
    }
    pending.push_back({int16_t(c), int16_t(r), v.typedOver, std::move(v.value)});
    return Wk1Step::kGoOn;
  });
  if (end != Wk1Pass::kDone) {
    fileClose(file);
    restoreHeld();
    if (end == Wk1Pass::kReadError) return failure(DataFileStatus::kReadError, kWk1MsgReadError);
    return failure(DataFileStatus::kInvalid, kWk1MsgNotValid, name);
  }

  result.cellsSkipped = skipped;
  clearTypedOverMarks();
  applyPending(pending, result);

  if (held.handle != kNoFile && !reopenHeld) fileClose(held.handle);
  dataFile.handle = file;
  dataFile.readOnly = result.readOnly;
  dataFile.path = name;
  setCombineMode(0);
  result.status = DataFileStatus::kLoaded;
  result.name = name;
  return result;
}

DataFileResult combineFile(std::string_view path, std::string_view rangeName, int column, int row) {
  int mode = combineMode();
  setCombineMode(0);
  std::string name = path.empty() ? std::string() : fileFindCaseless(path);
  if (name.empty() || !fileExists(name)) return failure(DataFileStatus::kMissing, kWk1MsgMissing);
  FileHandle file = fileOpen(name, FileAccess::Read, FileShare::Compat);
  if (file == kNoFile) return failure(DataFileStatus::kCannotOpen, kWk1MsgCantOpen, name);

  // Without a name the file's corner lands at (column, row). With one,
  // cells are placed by their absolute position in the file (RANGE corner
  // plus the record's offset, 0-based): the range's first cell lands there.
  int cornerColumn = 0, cornerRow = 0;
  bool named = !rangeName.empty();
  bool resolved = !named, nameMissing = false;
  int c1 = 0, r1 = 0, c2 = kLastSheetColumn, r2 = kLastSheetRow;
  auto resolveFromWorksheet = [&]() {
    int found = findRangeName(rangeName);
    CellRange range;
    if (found <= 0 || !rangeNameRange(found, &range)) {
      nameMissing = true;
      return false;
    }
    c1 = std::min(range.firstColumn, range.lastColumn) - 1;
    c2 = std::max(range.firstColumn, range.lastColumn) - 1;
    r1 = std::min(range.firstRow, range.lastRow) - 1;
    r2 = std::max(range.firstRow, range.lastRow) - 1;
    resolved = true;
    return true;
  };

  std::vector<PendingStore> pending;
  long skipped = 0;
  Wk1Pass end = wk1ReadFile(file, name, [&](const Wk1Record& record) {
    if (record.type == kWk1Range) {
      Wk1Range range;
      if (!wk1RangeOf(record, &range)) return Wk1Step::kDamaged;
      cornerColumn = range.firstColumn;
      cornerRow = range.firstRow;
      return Wk1Step::kGoOn;
    }
    if (record.type == kWk1Name || record.type == kWk1NamedRange) {
      if (resolved) return Wk1Step::kGoOn;
      Wk1Name n;
      if (!wk1NameOf(record, &n)) return Wk1Step::kDamaged;
      if (!wk1SameText(n.name, rangeName)) return Wk1Step::kGoOn;
      c1 = n.range.firstColumn;
      r1 = n.range.firstRow;
      // A last corner before the first (0 relative, or a range saved open,
      // written as -2) reaches: 0 to the first, open to the end.
      c2 = n.range.lastColumn < 0 ? kLastSheetColumn : std::max<int>(n.range.lastColumn, c1);
      r2 = n.range.lastRow < 0 ? kLastSheetRow : std::max<int>(n.range.lastRow, r1);
      resolved = true;
      return Wk1Step::kGoOn;
    }
    if (!wk1IsCellRecord(record.type)) return Wk1Step::kGoOn;
    if (!resolved && !resolveFromWorksheet()) return Wk1Step::kStop;
    Wk1CellValue v;
    if (!wk1RecordValue(record, false, &v)) return Wk1Step::kDamaged;
    if (!v.use || v.typedOver) return Wk1Step::kGoOn;
    // A combine skips blanks; add and subtract use numbers only.
    EntryKind k = v.value.kind;
    if (k == EntryKind::kEmpty) return Wk1Step::kGoOn;
    if (mode != 0 && k == EntryKind::kText) return Wk1Step::kGoOn;
    int tc = column + v.cell.column, tr = row + v.cell.row;
    if (named) {
      int ac = cornerColumn + v.cell.column, ar = cornerRow + v.cell.row;
      if (ac < c1 || ac > c2 || ar < r1 || ar > r2) return Wk1Step::kGoOn;
      tc = column + (ac - c1);
      tr = row + (ar - r1);
    }
    if (tc < 1 || tc > sheet.lastColumnInUse || tr < 1 || tr > sheet.lastRowInUse) {
      ++skipped;
      return Wk1Step::kGoOn;
    }
    pending.push_back({int16_t(tc), int16_t(tr), false, std::move(v.value)});
    return Wk1Step::kGoOn;
  });
  fileClose(file);
  if (end == Wk1Pass::kReadError) return failure(DataFileStatus::kReadError, kWk1MsgReadError);
  if (end == Wk1Pass::kInvalid) return failure(DataFileStatus::kInvalid, kWk1MsgNotValid, name);
  if (!resolved && !nameMissing) resolveFromWorksheet();
  if (nameMissing) return failure(DataFileStatus::kNoSuchName, kWk1MsgNoSuchName, rangeName);

  DataFileResult result;
  result.cellsSkipped = skipped;
  if (mode != 0) {
    for (PendingStore& p : pending) {
      if (!findCell(p.column, p.row)) continue;
      p.value = combined(currentCellValue(), p.value, mode);
    }
  }
  applyPending(pending, result);
  result.name = name;
  return result;
}
