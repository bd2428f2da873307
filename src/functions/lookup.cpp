// Table lookup, indexing, range dimensions and indirect reference:
// "@VLOOKUP", "@HLOOKUP", "@INDEX", "@COLS", "@ROWS", "@@". The range of
// each lies in register 1; the other arguments are on the stack
// (key, offset for the lookups; column, row for "@INDEX").
#include <algorithm>
#include <string>

#include "formula/evaluator.h"
#include "functions/callframe.h"
#include "functions/functions.h"
#include "store/cellfunc.h"

namespace {

// Register 1 with its corners in order; false when it is invalid.
bool rangeOne(CellRange* out) {
  const CellRange& r = evaluator.rangeRegister[1];
  if (r.firstColumn < 1 || r.firstRow < 1) return false;
  *out = CellRange{int16_t(std::min(r.firstColumn, r.lastColumn)), int16_t(std::min(r.firstRow, r.lastRow)),
                   int16_t(std::max(r.firstColumn, r.lastColumn)), int16_t(std::max(r.firstRow, r.lastRow))};
  return true;
}

// A key cell as the lookups see it.
struct Key {
  enum Kind : uint8_t { kBlank, kLabel, kNumber, kNa, kErr } kind = kBlank;
  double number = 0;
  std::string text;
};

Key keyOfRecord(const CellRecord& record, bool wantText) {
  Key key;
  switch (valueState(record.header)) {
    case kValueEmpty: break;
    case kValueNa: key.kind = Key::kNa; break;
    case kValueErr: key.kind = Key::kErr; break;
    default:
      if (isLabel(record.header)) {
        key.kind = Key::kLabel;
        if (wantText) recordText(record, &key.text);
      } else {
        key.kind = Key::kNumber;
        key.number = cellKind(record.header) == kKindLong ? payloadLong(record) : payloadReal(record);
      }
      break;
  }
  return key;
}

// The keys of a vertical lookup, read in one walk down the column's
// records instead of one search per row; rows between records are missing
// cells.
struct ColumnKeys {
  int column = 0;
  bool atEnd = true;
  CellRecord record{};
  int first = 0, last = 0;   // the rows the current record covers

  void take() {
    record = *store.current;
    first = last = record.row;
    if (isLabelRun(record.header)) last = first + payloadRunCount(record) - 1;
  }
  void start(int keyColumn, int firstRow) {
    column = keyColumn;
    raiseReadOnly(1);
    atEnd = !(seekCell(column, firstRow) && store.current != nullptr);
    if (!atEnd) take();
    lowerReadOnly(1);
  }
  Key at(int row, bool wantText) {
    raiseReadOnly(1);
    while (!atEnd && last < row) {
      atEnd = !(nextInColumn() && store.current != nullptr);
      if (!atEnd) take();
    }
    Key key;
    if (!atEnd && first <= row) key = keyOfRecord(record, wantText);
    lowerReadOnly(1);
    return key;
  }
};

bool blankCell(int column, int row) {
  raiseReadOnly(1);
  bool blank = !findCell(column, row) || valueState(store.currentHeader) == kValueEmpty;
  lowerReadOnly(1);
  return blank;
}

// The cell's value replaces the arguments: as "CELL" reads it, or 0 for
// a blank or missing cell when `blankIsZero`.
void resultCell(const CallFrame& f, int column, int row, bool blankIsZero) {
  if (blankIsZero && blankCell(column, row)) {
    resultInteger(f, 0);
    return;
  }
  valueStack.level = f.base - 1;
  pushCellValue(column, row);
}

bool numericKind(ValueKind kind) {
  return kind == ValueKind::kInteger || kind == ValueKind::kLong || kind == ValueKind::kReal;
}

double numberOf(const StackEntry& e) {
  return e.kind == ValueKind::kInteger ? e.integer : e.kind == ValueKind::kLong ? e.longValue : e.real;
}

// "@VLOOKUP" and "@HLOOKUP": keys down the first column or along the
// first row.
const uint8_t* lookup(uint16_t code, const uint8_t* op) {
  CallFrame f = callFrame(2);
  const StackEntry& x = f.arg(0);
  int offset;
  if (!integerArgument(f.arg(1), &offset)) {
    resultKind(f, f.arg(1).kind);
    return op;
  }
  if (isNaOrErr(x)) {
    resultKind(f, x.kind);
    return op;
  }
  CellRange r;
  bool vertical = code == kOpVlookup;
  if (!rangeOne(&r)) {
    resultErr(f);
    return op;
  }
  int across = vertical ? r.lastColumn - r.firstColumn : r.lastRow - r.firstRow;
  int keys = vertical ? r.lastRow - r.firstRow + 1 : r.lastColumn - r.firstColumn + 1;
  if (offset < 0 || offset > across) {
    resultErr(f);
    return op;
  }
  bool wantText = x.kind == ValueKind::kString;
  ColumnKeys column;
  if (vertical) column.start(r.firstColumn, r.firstRow);
  auto keyAt = [&](int i) {
    if (vertical) return column.at(r.firstRow + i, wantText);
    Key key;
    raiseReadOnly(1);
    if (findCell(r.firstColumn + i, r.firstRow) && store.current != nullptr)
      key = keyOfRecord(*store.current, wantText);
    lowerReadOnly(1);
    return key;
  };
  int selected = -1;
  if (x.kind == ValueKind::kString) {
    std::string_view wanted = entryText(x);
    for (int i = 0; i < keys && selected < 0; ++i) {
      Key key = keyAt(i);
      if (key.kind == Key::kLabel && key.text == wanted) selected = i;
    }
    if (selected < 0) {
      resultErr(f);
      return op;
    }
    if (offset == 0) {
      resultInteger(f, selected);
      return op;
    }
  } else if (numericKind(x.kind)) {
    double wanted = numberOf(x);
    selected = keys - 1;   // running off the end selects the last row
    for (int i = 0; i < keys; ++i) {
      Key key = keyAt(i);
      if (key.kind == Key::kLabel) continue;
      if (key.kind == Key::kNa || key.kind == Key::kErr) {
        resultKind(f, key.kind == Key::kNa ? ValueKind::kNa : ValueKind::kErr);
        return op;
      }
      if (wanted > key.number) continue;
      selected = wanted == key.number ? i : i - 1;
      break;
    }
    if (selected < 0) {
      resultErr(f);
      return op;
    }
  } else {
    resultErr(f);
    return op;
  }
  if (vertical)
    resultCell(f, r.firstColumn + offset, r.firstRow + selected, true);
  else
    resultCell(f, r.firstColumn + selected, r.firstRow + offset, true);
  return op;
}

const uint8_t* indexCell(uint16_t, const uint8_t* op) {
  CallFrame f = callFrame(2);
  int column, row;
  CellRange r;
  if (!integerArgument(f.arg(0), &column) || !integerArgument(f.arg(1), &row) || column < 0 ||
      row < 0 || !rangeOne(&r) || r.firstColumn + column > r.lastColumn || r.firstRow + row > r.lastRow) {
    resultErr(f);
    return op;
  }
  resultCell(f, r.firstColumn + column, r.firstRow + row, false);
  return op;
}

const uint8_t* dimension(uint16_t code, const uint8_t* op) {
  CellRange r;
  if (!rangeOne(&r)) {
    pushErr();
    return op;
  }
  pushInteger(code == kOpCols ? r.lastColumn - r.firstColumn + 1 : r.lastRow - r.firstRow + 1);
  return op;
}

// "@@": the text names a cell, a range (its top-left cell) or a range name.
const uint8_t* indirect(uint16_t, const uint8_t* op) {
  CallFrame f = callFrame(1);
  if (f.arg(0).kind != ValueKind::kString) {
    resultErr(f);
    return op;
  }
  std::string text(entryText(f.arg(0)));
  int flag = sharedErrorFlag;   // a macro's test of the flag is not disturbed
  CellRange r;
  bool named = parseRange(text, &r);
  sharedErrorFlag = flag;
  if (!named) {
    resultErr(f);
    return op;
  }
  resultCell(f, std::min(r.firstColumn, r.lastColumn), std::min(r.firstRow, r.lastRow), false);
  return op;
}

}  // namespace

void registerLookupFunctions() {
  registerPrimitiveHandler(kOpVlookup, lookup);
  registerPrimitiveHandler(kOpHlookup, lookup);
  registerPrimitiveHandler(kOpIndex, indexCell);
  registerPrimitiveHandler(kOpCols, dimension);
  registerPrimitiveHandler(kOpRows, dimension);
  registerPrimitiveHandler(kOpIndirect, indirect);
}
