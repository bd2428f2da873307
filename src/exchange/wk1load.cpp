// Reading data files: the record reader with its checks, and the load of
// the data file at application start and by the retrieve command.
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
// Loading

namespace {

// One change the file asks for, kept until the whole file has been read.
struct PendingStore {
  int16_t column;
  int16_t row;
  bool typedOver;     // record 211: no value
  EntryValue value;
};

struct LoadRun {
  std::vector<PendingStore> pending;
  long skipped = 0;
};

// The worksheet address of a cell record, or false when it lies outside
// the sheet (such a record is skipped).
bool targetOf(const Wk1Cell& cell, int16_t* column, int16_t* row) {
  int c = cell.column + 1;
  int r = cell.row + 1;
  if (c > kLastSheetColumn || r > kLastSheetRow) return false;
  *column = int16_t(c);
  *row = int16_t(r);
  return true;
}

EntryValue numberValue(Wk1Value kind, double real) {
  switch (kind) {
    case Wk1Value::kErr:
      return specialEntry(EntryKind::kErr);
    case Wk1Value::kNa:
      return specialEntry(EntryKind::kNa);
    case Wk1Value::kReal:
    case Wk1Value::kTextFollows:
      break;
  }
  // No writer of ours puts a NaN other than the two markers into a file;
  // the sheet holds none, as the evaluator turns them into ERR.
  if (real != real) return specialEntry(EntryKind::kErr);
  return realEntry(real);
}

// Turns one record into a pending store. False for a cell record too
// short for its own fields (the file is damaged).
bool takeRecord(LoadRun& reading, const Wk1Record& record) {
  switch (record.type) {
    case kWk1Blank:
    case kWk1Integer:
    case kWk1Number:
    case kWk1Label:
    case kWk1Formula:
    case kWk1String:
    case kWk1TypedOver:
      break;
    default:
      // BOF, RANGE, NAME and NRANGE say nothing the start-up load uses;
      // unknown types are skipped.
      return true;
  }

  Wk1Cell cell;
  if (!wk1CellOf(record, &cell)) return false;
  PendingStore change{0, 0, false, {}};
  const uint8_t* value = record.body + kWk1CellBytes;
  switch (record.type) {
    case kWk1Blank:
      change.value = specialEntry(EntryKind::kEmpty);
      break;
    case kWk1Integer:
      if (record.length < kWk1IntegerLength) return false;
      change.value = longEntry(int16_t(word(value)));
      break;
    case kWk1Number:
    case kWk1Formula: {
      if (record.length < kWk1NumberLength) return false;
      double real = 0;
      Wk1Value kind = wk1ClassifyValue(value, record.type == kWk1Formula, &real);
      // The formula's text value follows in a STRING record.
      if (kind == Wk1Value::kTextFollows) return true;
      change.value = numberValue(kind, real);
      break;
    }
    case kWk1Label: {
      // The first character is the prefix, as a typed label's would be.
      std::string_view text;
      LabelAlignment alignment = splitLabelPrefix(wk1TextOf(record), &text);
      change.value = textEntry(std::string(text), alignment);
      break;
    }
    case kWk1String:
      change.value = resultTextEntry(std::string(wk1TextOf(record)));
      break;
    case kWk1TypedOver:
      change.typedOver = true;
      break;
    default:
      return true;
  }
  if (!targetOf(cell, &change.column, &change.row)) {
    ++reading.skipped;
    return true;
  }
  reading.pending.push_back(std::move(change));
  return true;
}

// Record 211: the formula of an existing formula cell was typed over; its
// value follows in the next record.
bool markTypedOver(int column, int row) {
  if (!findCell(column, row) || !(store.currentHeader & kFormulaMark)) return false;
  CellHeader header = store.currentHeader & CellHeader(~kValueStateMask);
  return setHeader(header | kFormulaDetached | kValuePresent);
}

void applyPending(const LoadRun& reading, DataFileResult& result) {
  // Cell protection is off from the opening of the file to the end of the
  // read; the entry core does not check it yet, so there is nothing to
  // switch off here. This is where it goes when it does.
  for (const PendingStore& p : reading.pending) {
    if (p.typedOver) {
      if (markTypedOver(p.column, p.row))
        ++result.cellsStored;
      else
        ++result.cellsSkipped;
      continue;
    }
    // A formula's result keeps the kind the file gives; a value entered
    // as the keyboard would enter it is a long when the number reader
    // would make it one.
    EntryResult r;
    if (findCell(p.column, p.row) && (store.currentHeader & kFormulaMark))
      r = storeFormulaResult(p.column, p.row, p.value);
    else if (p.value.kind == EntryKind::kReal)
      r = storeCellValue(p.column, p.row, numberEntry(p.value.real));
    else
      r = storeCellValue(p.column, p.row, p.value);
    if (r == EntryResult::kStored)
      ++result.cellsStored;
    else
      ++result.cellsSkipped;
  }
}

DataFileResult failure(DataFileStatus status, int message, std::string_view name = {}) {
  DataFileResult r;
  r.status = status;
  r.message = message;
  r.name = std::string(name);
  return r;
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
  FileHandle file = fileOpen(name, FileAccess::ReadWrite, FileShare::DenyWrite);
  if (file == kNoFile && fileLastError() == kAccessDenied) {
    // The application's "RO" menu will offer this choice; until menus
    // exist the file is opened read-only without asking.
    file = fileOpen(name, FileAccess::Read, FileShare::DenyWrite);
    result.readOnly = file != kNoFile;
  }
  if (file == kNoFile) {
    restoreHeld();
    return failure(DataFileStatus::kCannotOpen, kWk1MsgCantOpen, name);
  }
  auto fail = [&](DataFileStatus status, int message, bool withName) {
    fileClose(file);
    restoreHeld();
    return failure(status, message, withName ? std::string_view(name) : std::string_view());
  };

  if (wk1IsCompressedName(name, compressionOn(appSettings)))
    return fail(DataFileStatus::kUnsupportedForm, kWk1MsgNotValid, true);

  uint8_t key = 0;
  bool unscramble = scramblingOn(appSettings) && wk1ScrambleKey(settingsPassword(appSettings), &key);

  // The whole file is read into a list of pending stores first and applied
  // only when it read to its EOF record without error: a damaged or
  // truncated file must not leave part of its values in the worksheet.
  auto reader = std::make_unique<Wk1Reader>();
  auto record = std::make_unique<Wk1Record>();
  wk1ReaderStart(*reader, wk1FileInput(&file), unscramble, key);
  LoadRun reading;
  for (;;) {
    Wk1Read r = wk1ReadRecord(*reader, record.get());
    if (r == Wk1Read::kReadError) return fail(DataFileStatus::kReadError, kWk1MsgReadError, false);
    if (r != Wk1Read::kRecord) return fail(DataFileStatus::kInvalid, kWk1MsgNotValid, true);
    if (record->type == kWk1Eof) break;
    if (!takeRecord(reading, *record)) return fail(DataFileStatus::kInvalid, kWk1MsgNotValid, true);
  }

  result.cellsSkipped = reading.skipped;
  applyPending(reading, result);

  if (held.handle != kNoFile && !reopenHeld) fileClose(held.handle);
  dataFile.handle = file;
  dataFile.readOnly = result.readOnly;
  dataFile.path = name;
  result.status = DataFileStatus::kLoaded;
  result.name = name;
  return result;
}
