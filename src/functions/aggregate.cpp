// The aggregates: "@SUM", "@AVG", "@COUNT", "@VAR", "@STD", "@MIN",
// "@MAX". A call is compiled as an accumulator push, one step per argument
// (a cell, every existing cell of range register 1, or the popped top)
// and a finishing primitive, so any mix of arguments needs no argument
// list:
//
//   454 | 455, 456            push a sum | extreme accumulator
//   457..461  cell operand    sum, count, maximum, minimum, variance step
//   462..466  -               the same steps over range register 1
//   467..471  -               the same steps for the popped top
//   80..84, 87, 88            finish: sum, avg, count, min, max, var, std
//
// The accumulator is a stack entry of kind kSum or kExtreme; `marks`
// records an NA or ERR met on the way (ERR wins when it finishes) and
// which extreme candidates are filled. Reads cells only, never writes.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "formula/evaluator.h"
#include <cstring>
#include "functions/functions.h"
#include "store/cellfunc.h"

namespace {

constexpr uint8_t kMetNa = 0x01;
constexpr uint8_t kMetErr = 0x02;
constexpr uint8_t kLongFilled = 0x04;   // extreme: longValue is a candidate
constexpr uint8_t kRealFilled = 0x08;   // extreme: real is a candidate

enum class Step : uint8_t { kSum, kCount, kMaximum, kMinimum, kVariance };

// The step codes of each form come in the order sum, count, maximum,
// minimum, variance.
Step stepOf(uint16_t code, int first) { return Step(code - first); }

// What one step meets.
struct Item {
  enum Kind : uint8_t { kAbsent, kBlank, kLabel, kLong, kReal, kNa, kErr } kind = kAbsent;
  int32_t longValue = 0;
  double real = 0;
};

Item itemOfRecord(const CellRecord& record) {
  Item item;
  switch (valueState(record.header)) {
    case kValueNa: item.kind = Item::kNa; return item;
    case kValueErr: item.kind = Item::kErr; return item;
    case kValueEmpty: item.kind = Item::kBlank; return item;
    default: break;
  }
  if (isLabel(record.header)) {
    item.kind = Item::kLabel;
  } else if (cellKind(record.header) == kKindLong) {
    item.kind = Item::kLong;
    item.longValue = payloadLong(record);
  } else {
    item.kind = Item::kReal;
    item.real = payloadReal(record);
  }
  return item;
}

Item itemOfEntry(const StackEntry& entry) {
  Item item;
  switch (entry.kind) {
    case ValueKind::kInteger: item.kind = Item::kLong; item.longValue = entry.integer; break;
    case ValueKind::kLong: item.kind = Item::kLong; item.longValue = entry.longValue; break;
    case ValueKind::kReal: item.kind = Item::kReal; item.real = entry.real; break;
    case ValueKind::kString: item.kind = Item::kLabel; break;
    case ValueKind::kNa: item.kind = Item::kNa; break;
    default: item.kind = Item::kErr; break;
  }
  return item;
}

bool isExtremeStep(Step step) { return step == Step::kMaximum || step == Step::kMinimum; }

// The accumulator a step works on; nullptr when the top is none of the
// step's kind. An NA or ERR there (a fault that hit it) stays as it is;
// anything else becomes ERR.
StackEntry* accumulatorFor(Step step) {
  StackEntry& top = stackTop();
  ValueKind wanted = isExtremeStep(step) ? ValueKind::kExtreme : ValueKind::kSum;
  if (top.kind == wanted) return &top;
  if (top.kind != ValueKind::kNa && top.kind != ValueKind::kErr) setTopErr();
  return nullptr;
}

void addLong(StackEntry& sum, int32_t value) {
  int32_t result;
  if (__builtin_add_overflow(sum.longValue, value, &result)) {
    // The long part moves into the real part and starts again.
    sum.real += sum.longValue;
    result = value;
  }
  sum.longValue = result;
}

void offer(StackEntry& extreme, Step step, const Item& item) {
  bool larger = step == Step::kMaximum;
  if (item.kind == Item::kReal) {
    if (!(extreme.marks & kRealFilled) ||
        (larger ? item.real > extreme.real : item.real < extreme.real))
      extreme.real = item.real;
    extreme.marks |= kRealFilled;
  } else {
    int32_t value = item.kind == Item::kLong ? item.longValue : 0;
    if (!(extreme.marks & kLongFilled) ||
        (larger ? value > extreme.longValue : value < extreme.longValue))
      extreme.longValue = value;
    extreme.marks |= kLongFilled;
  }
}

// One item, `rows` times (a run of equal labels counts once per row).
// `named`: the item comes from a cell the formula names, where a missing
// or blank cell is offered to an extreme as 0; in a range it is skipped.
// An NA or ERR marks the accumulator whatever the step; counting also
// counts it (the count's finish gives ERR for an ERR met, the count for NA).
void applyStep(StackEntry& acc, Step step, const Item& item, int32_t rows, bool named) {
  if (item.kind == Item::kNa || item.kind == Item::kErr) {
    if (step == Step::kCount) acc.count += rows;
    acc.marks |= item.kind == Item::kNa ? kMetNa : kMetErr;
    return;
  }
  bool empty = item.kind == Item::kAbsent || item.kind == Item::kBlank;
  if (isExtremeStep(step)) {
    if (!empty || named) offer(acc, step, item);
    return;
  }
  if (empty) return;
  acc.count += rows;
  if (step == Step::kCount) return;
  double value = 0;
  if (item.kind == Item::kLong) {
    addLong(acc, item.longValue);
    value = item.longValue;
  } else if (item.kind == Item::kReal) {
    acc.real += item.real;
    value = item.real;
  }
  if (step == Step::kVariance) acc.real2 += value * value;
}

// ---------------------------------------------------------------------------
// Pushing and stepping

const uint8_t* pushAccumulator(uint16_t code, const uint8_t* op) {
  if (pushInteger(0)) {
    StackEntry& top = stackTop();
    top = StackEntry{};
    top.kind = code == kOpSumAccumulator ? ValueKind::kSum : ValueKind::kExtreme;
  }
  return op;
}

const uint8_t* cellStep(uint16_t code, const uint8_t* op) {
  Step step = stepOf(code, kOpSumCell);
  StackEntry* acc = accumulatorFor(step);
  if (acc == nullptr) return op + 3;
  CodeCell cell = readCodeCell(op);
  Item item;
  if (cell.row > kLastSheetRow) {
    item.kind = Item::kErr;   // a reference to a deleted row
  } else {
    raiseReadOnly(1);
    if (cell.row >= 1 && findCell(cell.column, cell.row) && store.current != nullptr)
      item = itemOfRecord(*store.current);
    lowerReadOnly(1);
  }
  applyStep(*acc, step, item, 1, true);
  return op + 3;
}

// Rows of a record inside rows first..last: a run covers its count of
// rows from its own.
int32_t rowsInside(const CellRecord& record, int first, int last) {
  if (!isLabelRun(record.header)) return 1;
  int32_t top = std::max<int32_t>(record.row, first);
  int32_t bottom = std::min<int32_t>(int32_t(record.row) + payloadRunCount(record) - 1, last);
  return bottom >= top ? bottom - top + 1 : 0;
}

const uint8_t* rangeStep(uint16_t code, const uint8_t* op) {
  Step step = stepOf(code, kOpSumRange);
  StackEntry* acc = accumulatorFor(step);
  if (acc == nullptr) return op;
  const CellRange& range = evaluator.rangeRegister[1];
  if (range.firstColumn < 1 || range.firstRow < 1) {
    acc->marks |= kMetErr;
    return op;
  }
  // Sums down a column start a little below the previous one: the last
  // start is where the next search begins, while the store keeps its
  // layout.
  static struct {
    int column = 0;
    int32_t slot = -1;
    uint32_t layout = 0;
  } hint;
  int32_t hintSlot = hint.column == std::min(range.firstColumn, range.lastColumn) &&
                             hint.layout == storeLayoutCount()
                         ? hint.slot
                         : -1;
  RecordSpanVisit visit;
  visitRecordSpansStart(visit, range, hintSlot);
  const CellRecord* records = nullptr;
  int count = 0;
  while (visitRecordSpansNext(visit, &records, &count)) {
    // Numbers of a sum, the common case, go straight into a copy of the
    // accumulator held in registers; the additions come in the same order
    // as one by one, so the result is the same to the last bit.
    StackEntry sum = *acc;
    for (int i = 0; i < count; ++i) {
      CellRecord record;
      std::memcpy(&record, records + i, sizeof record);
      if (step == Step::kSum && valueState(record.header) == kValuePresent && !isLabel(record.header)) {
        ++sum.count;
        if (cellKind(record.header) == kKindLong) addLong(sum, payloadLong(record));
        else sum.real += payloadReal(record);
        continue;
      }
      int32_t rows = rowsInside(record, visit.firstRow, visit.lastRow);
      if (rows > 0) applyStep(sum, step, itemOfRecord(record), rows, false);
    }
    *acc = sum;
  }
  if (visit.firstSlot >= 0) {
    hint.column = visit.firstColumn;
    hint.slot = visit.firstSlot;
    hint.layout = storeLayoutCount();
  }
  return op;
}

const uint8_t* valueStep(uint16_t code, const uint8_t* op) {
  Step step = stepOf(code, kOpSumValue);
  Item item = itemOfEntry(stackTop());
  popValue();
  StackEntry* acc = accumulatorFor(step);
  if (acc != nullptr) applyStep(*acc, step, item, 1, true);
  return op;
}

// ---------------------------------------------------------------------------
// Finishing

// A finished real in the unit's arithmetic mode (509 in integer mode);
// longs are finished as they are.
void finishReal(double value) { setTopRealForMode(value); }

// The accumulator for a finishing primitive, or false when the top is
// the result already (NA or ERR met, or not the accumulator expected).
bool finishedEarly(ValueKind wanted, bool naCounts) {
  StackEntry& top = stackTop();
  if (top.kind == ValueKind::kNa || top.kind == ValueKind::kErr) return true;
  if (top.kind != wanted || (top.marks & kMetErr)) {
    setTopErr();
    return true;
  }
  if ((top.marks & kMetNa) && !naCounts) {
    setTopNa();
    return true;
  }
  return false;
}

double variance(const StackEntry& sum) {
  double n = sum.count;
  double total = double(sum.longValue) + sum.real;
  double result = (n * sum.real2 - total * total) / (n * n);
  return result < 0 ? 0 : result;
}

const uint8_t* finishSum(uint16_t code, const uint8_t* op) {
  if (finishedEarly(ValueKind::kSum, code == kOpCount)) return op;
  StackEntry sum = stackTop();
  if (code == kOpCount) {
    setTopLong(sum.count);
    return op;
  }
  if (code == kOpSum) {
    if (sum.longValue == 0)
      finishReal(sum.real);
    else if (sum.real == 0)
      setTopLong(sum.longValue);
    else
      finishReal(double(sum.longValue) + sum.real);
    return op;
  }
  if (sum.count == 0) {
    setTopErr();
    return op;
  }
  switch (code) {
    case kOpAvg: finishReal((double(sum.longValue) + sum.real) / sum.count); break;
    case kOpVar: finishReal(variance(sum)); break;
    case kOpStd: finishReal(std::sqrt(variance(sum))); break;
    default: setTopErr(); break;
  }
  return op;
}

const uint8_t* finishExtreme(uint16_t code, const uint8_t* op) {
  if (finishedEarly(ValueKind::kExtreme, false)) return op;
  StackEntry extreme = stackTop();
  bool hasLong = extreme.marks & kLongFilled;
  bool hasReal = extreme.marks & kRealFilled;
  if (hasLong && hasReal) {
    double asReal = extreme.longValue;
    bool larger = code == kOpMax;
    finishReal(larger ? std::fmax(asReal, extreme.real) : std::fmin(asReal, extreme.real));
  } else if (hasLong) {
    setTopLong(extreme.longValue);
  } else if (hasReal) {
    finishReal(extreme.real);
  } else {
    setTopErr();
  }
  return op;
}

}  // namespace

void registerAggregateFunctions() {
  registerPrimitiveHandler(kOpSumAccumulator, pushAccumulator);
  registerPrimitiveHandler(kOpMaxAccumulator, pushAccumulator);
  registerPrimitiveHandler(kOpMinAccumulator, pushAccumulator);
  for (int code = kOpSumCell; code <= kOpVarCell; ++code) registerPrimitiveHandler(code, cellStep);
  for (int code = kOpSumRange; code <= kOpVarRange; ++code)
    registerPrimitiveHandler(code, rangeStep);
  for (int code = kOpSumValue; code <= kOpVarValue; ++code)
    registerPrimitiveHandler(code, valueStep);
  for (int code : {kOpSum, kOpAvg, kOpCount, kOpVar, kOpStd})
    registerPrimitiveHandler(code, finishSum);
  registerPrimitiveHandler(kOpMin, finishExtreme);
  registerPrimitiveHandler(kOpMax, finishExtreme);
}
