// Reading cells for the primitives and storing results into cells.
//
// Lookups by coordinates go through findCell in read-only mode; resolved
// references read the record at its slot directly, on a resident page
// without any call. A result is written straight into the record when
// neither the old nor the new content is a text; otherwise through the
// current record, so that the store releases and places label texts
// itself, unless the cell holds that very text already.
#include <bit>
#include <cstring>
#include <string>

#include "formula/internal.h"
#include "store/cellfunc.h"

namespace {

uint32_t layoutCount = 0;

// Label texts are read into this; its capacity is kept, so reading cells
// allocates nothing after the first long label.
std::string& textScratch() {
  static std::string scratch = [] {
    std::string s;
    s.reserve(kStringAreaBytes);
    return s;
  }();
  return scratch;
}

// The payload of a number record, the eight bytes little endian as the
// store keeps them: on a little-endian machine one load, which the hot
// path wants without a call; elsewhere through the store's readers.
double recordReal(const CellRecord& record) {
  if constexpr (std::endian::native == std::endian::little) {
    double value;
    std::memcpy(&value, record.payload, sizeof value);
    return value;
  } else {
    return payloadReal(record);
  }
}

int32_t recordLong(const CellRecord& record) {
  if constexpr (std::endian::native == std::endian::little) {
    int32_t value;
    std::memcpy(&value, record.payload, sizeof value);
    return value;
  } else {
    return payloadLong(record);
  }
}

// The record of a handle: a resident page directly, others through the
// virtual memory.
CellRecord* slotRecord(int32_t slot, bool writable) {
  CellRecord* record = residentSlotRecord(slot);
  if (record != nullptr || slot < 0) return record;
  return storeSlotPointer(slotPageOf(slot), slotOffsetOf(slot), writable);
}

}  // namespace

void pushRecordValue(const CellRecord* record, CellPush how) {
  if (how == CellPush::kArithmetic && evaluator.integerMode) how = CellPush::kValue;
  if (record == nullptr) {
    pushInteger(0);
    return;
  }
  CellHeader header = record->header;
  switch (valueState(header)) {
    case kValueNa: pushNa(); return;
    case kValueErr: pushErr(); return;
    case kValueEmpty:
      if (how == CellPush::kValue && isLabel(header))
        pushEmptyString();
      else
        pushInteger(0);
      return;
    default: break;
  }
  if (isLabel(header)) {
    if (how != CellPush::kValue) {
      pushInteger(0);
      return;
    }
    std::string& text = textScratch();
    if (!recordText(*record, &text)) text.clear();
    pushString(text.data(), int(text.size()));
    return;
  }
  if (cellKind(header) == kKindLong) {
    int32_t value = recordLong(*record);
    if (how == CellPush::kTruth)
      pushInteger(value != 0);
    else
      pushLong(value);
    return;
  }
  double value = recordReal(*record);
  if (how == CellPush::kTruth) {
    pushInteger(realTruth(value));
  } else if (how == CellPush::kValue && evaluator.integerMode) {
    int32_t rounded;
    if (realToLong(value, &rounded))
      pushLong(rounded);
    else
      pushErr();
  } else {
    pushReal(value);
  }
}

void pushCellValue(int column, int row, CellPush how) {
  if (row > kLastSheetRow) {
    pushErr();
    return;
  }
  raiseReadOnly(1);
  bool found = row >= 1 && findCell(column, row) && store.current != nullptr;
  CellRecord record{};
  if (found) record = *store.current;
  lowerReadOnly(1);
  pushRecordValue(found ? &record : nullptr, how);
}

namespace {

// ---------------------------------------------------------------------------
// Storing

constexpr CellHeader kKeptMarks = kProtectedMark | kPointerStopMark | kFormulaMark | kFormulaDetached;

// The header a cell gets for a value of `kind`: marks and style stay; a
// plain label keeps its label bits when the value is a text.
CellHeader headerFor(CellHeader old, ValueKind kind) {
  CellHeader marks = old & kKeptMarks;
  CellHeader style = isPlainLabel(old) ? 0 : CellHeader(old & kStyleIndexMask);
  switch (kind) {
    case ValueKind::kString:
      if (isPlainLabel(old))
        return CellHeader((old & ~(kValueStateMask | kLabelRunMark | kLabelSharedText)) |
                          kValuePresent);
      return CellHeader(marks | kKindStyledLabel | style | kValuePresent);
    case ValueKind::kInteger:
    case ValueKind::kLong: return CellHeader(marks | kKindLong | style | kValuePresent);
    case ValueKind::kReal: return CellHeader(marks | kKindReal | style | kValuePresent);
    default: {
      CellKind number = isLabel(old) ? kKindReal : cellKind(old);
      ValueState state = kind == ValueKind::kNa ? kValueNa : kValueErr;
      return CellHeader(marks | number | style | state);
    }
  }
}

ValueKind storedKind(const StackEntry& value) {
  switch (value.kind) {
    case ValueKind::kInteger:
    case ValueKind::kLong:
    case ValueKind::kString:
    case ValueKind::kReal:
    case ValueKind::kNa: return value.kind;
    default: return ValueKind::kErr;
  }
}

// The payload a number, NA or ERR leaves: the value's bytes in the
// store's little-endian layout, the rest zero.
void fillPayload(CellRecord& record, const StackEntry& value, ValueKind kind) {
  if constexpr (std::endian::native == std::endian::little) {
    uint8_t bytes[sizeof record.payload] = {};
    int32_t whole = kind == ValueKind::kInteger ? int32_t(value.integer) : value.longValue;
    if (kind == ValueKind::kInteger || kind == ValueKind::kLong)
      std::memcpy(bytes, &whole, sizeof whole);
    else if (kind == ValueKind::kReal)
      std::memcpy(bytes, &value.real, sizeof value.real);
    std::memcpy(record.payload, bytes, sizeof bytes);
  } else {
    std::memset(record.payload, 0, sizeof record.payload);
    if (kind == ValueKind::kInteger) setPayloadLong(record, value.integer);
    if (kind == ValueKind::kLong) setPayloadLong(record, value.longValue);
    if (kind == ValueKind::kReal) setPayloadReal(record, value.real);
  }
}

// Through the current record: texts are the store's to place and release.
bool storeThroughCurrent(const StackEntry& value, ValueKind kind, int column, int row) {
  if (!findCell(column, row)) return false;
  CellHeader old = store.currentHeader;
  if (isLabelRun(old)) return false;
  if (isLabel(old)) {
    if (!setCellText("")) return false;
  } else {
    setReal(0);   // the payload is read as a text's chunk chain once the header says label
  }
  if (!setHeader(headerFor(old, kind))) return false;
  switch (kind) {
    case ValueKind::kString: {
      std::string_view text = entryText(value);
      return setCellText(text);
    }
    case ValueKind::kInteger: return setLong(value.integer);
    case ValueKind::kLong: return setLong(value.longValue);
    case ValueKind::kReal: return setReal(value.real);
    default: return setReal(0);
  }
}

// Whether the label record already holds `text` under the header a text
// result would give it. Such a result is left in place: rewriting it would
// free its chunks only to place the same bytes again, and a full
// recalculation of unchanged inputs gives most text results anew.
bool holdsText(const CellRecord& record, std::string_view text) {
  CellRecord copy = record;   // reading the text may map another buffer
  if (!isLabel(copy.header) || headerFor(copy.header, ValueKind::kString) != copy.header)
    return false;
  std::string& held = textScratch();
  return recordText(copy, &held) && std::string_view(held) == text;
}

bool storeAt(const StackEntry& value, int column, int row, int32_t slot) {
  ValueKind kind = storedKind(value);
  CellRecord* record = slot >= 0 ? slotRecord(slot, true) : nullptr;
  if (record == nullptr || record->row != row) {
    if (!findCell(column, row)) return false;
    record = storeSlotPointer(store.currentPage, store.currentOffset, true);
    if (record == nullptr) return false;
  }
  CellHeader old = record->header;
  if (isLabel(old) || kind == ValueKind::kString) {
    if (kind == ValueKind::kString && holdsText(*record, entryText(value))) return true;
    return storeThroughCurrent(value, kind, column, row);
  }
  CellHeader header = headerFor(old, kind);
  listWorksheetWrite(column, row);
  record->header = header;
  fillPayload(*record, value, kind);
  if (store.current == record) store.currentHeader = header;
  return true;
}

}  // namespace

uint32_t storeLayoutCount() { return layoutCount; }
void noteStoreLayoutChange() { ++layoutCount; }

void pushCellOperand(const uint8_t* operand, CellPush how) {
  CodeCell cell = readCodeCell(operand);
  pushCellValue(cell.column, cell.row, how);
}

void pushRecordOperand(const uint8_t* operand, CellPush how) {
  CodeCell cell = readCodeCell(operand);
  pushCellValue(cell.column, cell.row + evaluator.currentRecordOffset, how);
}

void pushResolvedOperand(const uint8_t* operand, CellPush how) {
  int32_t slot = readHandle(operand);
  const CellRecord* record = slotRecord(slot, false);
  if (record == nullptr) {
    pushErr();
    return;
  }
  CellRecord copy = *record;
  pushRecordValue(&copy, how);
}

namespace {

// The directory entry read in place (columnStartSlot, without its call
// and clamp: every column asked for here lies in 0..kEndStoreColumn).
inline int32_t directoryStart(int column) {
  return slotIndexOf(store.columnStartPage[column], store.columnStartOffset[column]);
}

}  // namespace

int columnOfSlot(int32_t slot) {
  if (slot < 0 || slot >= directoryStart(kEndStoreColumn)) return -1;
  // Units follow one another down a column: the last answer is checked
  // first, against the directory as it is now.
  static int lastColumn = 0;
  if (lastColumn < kEndStoreColumn - 1 && directoryStart(lastColumn) <= slot &&
      slot < directoryStart(lastColumn + 1))
    return lastColumn;
  // The last column that starts at or before the slot: empty columns
  // share their start with the next one, and the slot belongs to the
  // column whose records reach past it.
  int low = 0, high = kEndStoreColumn - 1;
  while (low < high) {
    int middle = (low + high + 1) / 2;
    if (directoryStart(middle) <= slot)
      low = middle;
    else
      high = middle - 1;
  }
  lastColumn = low;
  return low;
}

bool openTarget(const uint8_t* operand, bool resolved, UnitTarget* target) {
  if (resolved) {
    int32_t slot = readHandle(operand);
    const CellRecord* record = slotRecord(slot, false);
    if (record == nullptr || (record->header & kFormulaDetached) || isLabelRun(record->header))
      return false;
    int column = columnOfSlot(slot);
    if (column < kFirstWorksheetColumn || column > kLastWorksheetColumn) return false;
    *target = UnitTarget{column, record->row, slot, layoutCount};
    return true;
  }
  CodeCell cell = readCodeCell(operand);
  if (cell.row < 1 || cell.row > kLastSheetRow) return false;
  raiseReadOnly(1);
  bool found = findCell(cell.column, cell.row) && store.current != nullptr;
  CellHeader header = store.currentHeader;
  int32_t slot = found ? slotIndexOf(store.currentPage, store.currentOffset) : -1;
  lowerReadOnly(1);
  if (!found || (header & kFormulaDetached) || isLabelRun(header)) return false;
  *target = UnitTarget{cell.column, cell.row, slot, layoutCount};
  return true;
}

bool storeIntoTarget(const StackEntry& value, UnitTarget& target) {
  int32_t slot = target.layout == layoutCount ? target.slot : -1;
  // A recalculation's own results are no writes behind its back.
  if (recalcPassRunning) ++store.writes.paused;
  bool stored = storeAt(value, target.column, target.row, slot);
  if (recalcPassRunning) --store.writes.paused;
  return stored;
}

bool storeValueInCell(const StackEntry& value, int column, int row) {
  if (column < kFirstWorksheetColumn || column > kLastWorksheetColumn || row < 1 ||
      row > kLastSheetRow)
    return false;
  return storeAt(value, column, row, -1);
}
