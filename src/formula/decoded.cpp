// Decoding the recalculation program and running it in full mode.
#include "formula/decoded.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "formula/internal.h"
#include "formula/recalc.h"
#include "formula/rules.h"
#include "store/cellfunc.h"
#include "vm/vm.h"

bool decodedRecalcEnabled = true;
bool selectiveAfterOverflow = true;
DecodedProgram decodedProgram;

namespace {

// The interrupt hook is polled before every 64th unit, the first one
// included: often enough for Ctrl-Break, rarely enough to cost nothing.
constexpr unsigned kInterruptPollMask = 63;

// How a step runs.
enum class Form : uint8_t {
  kHandler,       // through the primitive's handler
  kInterpreted,   // its unit is the interpreter's: the next step is not the one behind it,
                  // it calls out of the evaluator, or it writes cells
  kResolvedPush,  // 263, 264
  kConstantOp,    // a number constant then "+", "-", "*" or a comparison
  kSumRange,      // 462: a column span when a "RANGE" stands in front
  kRangeLoad,     // 2: range register 1 from the operand
};

struct FormInfo {
  Form form;
  uint8_t op;     // kConstantOp: the operator
};

std::array<FormInfo, kPrimitiveCount> makeForms() {
  std::array<FormInfo, kPrimitiveCount> forms{};
  for (int code = 0; code < kPrimitiveCount; ++code) {
    const PrimitiveInfo& info = primitiveTable[size_t(code)];
    bool interpreted = info.operand == Operand::kJump || info.operand == Operand::kChoose ||
                       info.operand == Operand::kBlock || info.operand == Operand::kUnit ||
                       info.operand == Operand::kApp || info.scan == Scan::kEnd ||
                       info.scan == Scan::kLink || info.scan == Scan::kUnit || code == kOpStoreCell;
    forms[size_t(code)] = {interpreted ? Form::kInterpreted : Form::kHandler, 0};
  }
  forms[kOpResolvedCell] = forms[kOpResolvedCellArith] = {Form::kResolvedPush, 0};
  // Each family is its real, long and integer form in a row.
  static constexpr uint16_t families[][2] = {
      {270, kOpAdd},      {273, kOpSubtract},  {276, kOpMultiply},     {335, kOpEqual}, {338, kOpNotEqual},
      {346, kOpLessEqual}, {349, kOpGreaterEqual}, {352, kOpLess}, {365, kOpGreater},
  };
  for (const auto& f : families)
    for (int i = 0; i < 3; ++i) forms[size_t(f[0] + i)] = {Form::kConstantOp, uint8_t(f[1])};
  forms[kOpSumRange] = {Form::kSumRange, 0};
  forms[kOpRange] = {Form::kRangeLoad, 0};
  return forms;
}
const std::array<FormInfo, kPrimitiveCount> kForms = makeForms();

bool isUnitHeaderCode(uint16_t code) {
  return code == kOpRealUnit || code == kOpIntUnit || code == kOpResolvedRealUnit ||
         code == kOpResolvedIntUnit;
}

// Where the last span of each worksheet column began: sums down a column
// find their start by a few steps from there.
int32_t spanCursor[kLastWorksheetColumn + 1];

// The slots of the records of one column inside rows first..last, when
// they lie in one resident page; a negative count otherwise.
ColumnSpan columnSpan(int column, int first, int last) {
  ColumnSpan none{0, -1, 0};
  int32_t start = columnStartSlot(column), end = columnStartSlot(column + 1);
  int32_t low = start, high = end;   // the first slot whose row is at or below `first`
  int32_t hint = spanCursor[column];
  if (hint >= start && hint < end) {
    const CellRecord* record = residentSlotRecord(hint);
    if (record == nullptr) return none;
    if (record->row <= first) {
      for (low = hint; low < end && low < hint + 16; ++low) {
        const CellRecord* next = residentSlotRecord(low);
        if (next == nullptr) return none;
        if (next->row >= first) {
          high = low;
          break;
        }
      }
    } else {
      high = hint;
    }
  }
  while (low < high) {
    int32_t middle = low + (high - low) / 2;
    const CellRecord* record = residentSlotRecord(middle);
    if (record == nullptr) return none;
    if (record->row < first)
      low = middle + 1;
    else
      high = middle;
  }
  spanCursor[column] = low;
  int32_t n = 0;
  for (int32_t slot = low; slot < end; ++slot, ++n) {
    const CellRecord* record = residentSlotRecord(slot);
    if (record == nullptr) return none;
    if (record->row > last) break;
  }
  if (n > 0 && slotPageOf(low) != slotPageOf(low + n - 1)) return none;
  if (low > start && residentSlotRecord(low - 1) == nullptr) return none;
  return ColumnSpan{low, n, low > start ? 1u : 0u};
}

// The span of a sum step behind the range operand `range`.
ColumnSpan sumSpan(const uint8_t* range) {
  int first = readInt16(range + 2), last = readInt16(range + 4);
  if (range[0] != range[1] || first < 1 || last < first) return ColumnSpan{0, -1, 0};
  return columnSpan(range[0] + 1, first, last);
}

// Walks a unit's expression once: whether the decoded run can take it, the
// step at which the stack check fails, and the sum spans.
bool decodeSteps(DecodedUnit& unit, const uint8_t* code, int length) {
  int depth = 0;   // values above an empty stack: the run's base is 1
  int abandonAt = -1;
  int offset = 0, steps = 0;
  uint16_t previous = 0xFFFF;
  while (offset < length) {
    const uint8_t* pc = code + offset;
    uint16_t word = readWord(pc) & (kPrimitiveCount - 1);
    if (kForms[word].form == Form::kInterpreted) return false;
    int size = stepBytes(word, pc + 2, length - offset - 2);
    if (size <= 0) return false;
    const StepShape& shape = stepShapes[word];
    if (abandonAt < 0) {
      if (depth < shape.pops || depth - shape.pops + shape.pushes > kStackEntries)
        abandonAt = steps;
      else
        depth += shape.pushes - shape.pops;
    }
    if (word == kOpSumRange && previous == kOpRange) decodedProgram.spans.push_back(sumSpan(code + offset - 6));
    previous = word;
    offset += size;
    if (++steps >= kNoAbandon) return false;
  }
  unit.abandonAt = abandonAt < 0 ? kNoAbandon : uint8_t(abandonAt);
  return true;
}

// Takes the program apart; false when a block cannot be read in place.
bool decode() {
  decodedProgram = DecodedProgram{};
  DecodedProgram& d = decodedProgram;
  std::fill(std::begin(spanCursor), std::end(spanCursor), -1);
  d.units.reserve(size_t(recalcProgram.unitCount));
  for (int block : recalcProgram.blocks) {
    if (!(vmTable[block].flags & kBufferResident)) return false;
    const uint8_t* memory = vmTable[block].address;
    uint16_t blockIndex = uint16_t(d.blocks.size());
    d.blocks.push_back(block);
    int offset = 0;
    for (;;) {
      if (offset < 0 || offset > kCodeBlockCapacity) return false;
      const uint8_t* pc = memory + offset;
      uint16_t word = readWord(pc) & (kPrimitiveCount - 1);
      if (!isUnitHeaderCode(word)) break;   // the link or the end behind the units
      const uint8_t* op = pc + 2;
      int flags = readWord(op + 3);
      int length = flags & kUnitLengthMask;
      DecodedUnit unit{};
      unit.firstSpan = uint32_t(d.spans.size());
      unit.offset = uint16_t(offset);
      unit.blockIndex = blockIndex;
      unit.length = uint16_t(length);
      unit.abandonAt = kNoAbandon;
      if (word == kOpIntUnit || word == kOpResolvedIntUnit) unit.flags |= kUnitIntegerMode;
      if (word == kOpResolvedRealUnit || word == kOpResolvedIntUnit) {
        unit.flags |= kUnitResolvedTarget;
        int column = columnOfSlot(readHandle(op));
        if (column >= kFirstWorksheetColumn && column <= kLastWorksheetColumn)
          unit.targetColumn = int16_t(column);
      }
      if (flags & kUnitSingleReference) {
        unit.flags |= kUnitSingle;
      } else if (!decodeSteps(unit, op + 5, length)) {
        d.spans.resize(unit.firstSpan);
        unit.flags |= kUnitInterpreted;
      }
      d.units.push_back(unit);
      offset += kUnitHeaderBytes + length;
    }
  }
  d.units.shrink_to_fit();
  d.spans.shrink_to_fit();
  d.revision = programRevision();
  d.layout = storeLayoutCount();
  d.changes = derivedStateChanges;
  return true;
}

bool decodingCurrent() {
  return decodedProgram.revision != 0 && decodedProgram.revision == programRevision() &&
         decodedProgram.layout == storeLayoutCount();
}

// The same inside a run, where it is asked before every unit.
inline bool decodingStillCurrent() { return decodedProgram.changes == derivedStateChanges; }

// The unit's result goes into its cell, as at the next header of the
// interpreter's run.
void completeUnit() {
  int base = evaluator.base;
  if (valueStack.level >= base) {
    if (valueStack.level > base) {
      valueStack.level = base;
      setTopErr();
    }
    if (evaluator.unitOpen) {
      storeIntoTarget(stackTop(), evaluator.unit);
      ++recalcStats.unitsEvaluated;
    }
    valueStack.level = base - 1;
  }
  evaluator.unitOpen = false;
}

template <typename T>
T payloadAs(const CellRecord& record) {
  T value;
  std::memcpy(&value, record.payload, sizeof value);
  return value;
}
static_assert(std::endian::native == std::endian::little,
              "the fused forms read payloads in the store's little-endian layout");

// A resolved cell holding a number, pushed as "CELL" or code 264 push it;
// false for every other case (the handler's).
bool resolvedPush(const uint8_t* operand) {
  const CellRecord* record = residentSlotRecord(readHandle(operand));
  if (record == nullptr) return false;
  CellHeader header = record->header;
  if (valueState(header) != kValuePresent || isLabel(header)) return false;
  if (cellKind(header) == kKindLong) {
    StackEntry& entry = valueStack.entry[++valueStack.level];
    entry.kind = ValueKind::kLong;
    entry.longValue = payloadAs<int32_t>(*record);
    return true;
  }
  if (evaluator.integerMode) return false;   // rounded to a long
  StackEntry& entry = valueStack.entry[++valueStack.level];
  entry.kind = ValueKind::kReal;
  entry.real = payloadAs<double>(*record);
  return true;
}

// A real on the top and a number constant (the fused handler's own fast
// case). False for any other top; *fault for a result that is no finite
// number.
bool constantOp(uint16_t code, const uint8_t* operand, int op, bool* fault) {
  double c;
  switch (primitiveTable[code].operand) {
    case Operand::kReal: c = readReal(operand); break;
    case Operand::kLong: c = double(readInt32(operand)); break;
    default: c = double(readInt16(operand)); break;
  }
  return applyToRealTop(op, c, fault);
}

// A sum step over the records of part of one column, all numbers: added
// in the order and the way the range step adds them. False when any
// record is something else (the handler's).
bool sumColumn(const ColumnSpan& span) {
  StackEntry& top = stackTop();
  if (span.count < 0 || top.kind != ValueKind::kSum) return false;
  if (span.before) {
    const CellRecord* before = residentSlotRecord(span.first - 1);
    if (before == nullptr || isLabelRun(before->header)) return false;
  }
  int32_t count = span.count;
  if (count == 0) return true;
  const CellRecord* records = residentSlotRecord(span.first);
  if (records == nullptr) return false;
  int32_t longPart = top.longValue;
  double realPart = top.real;
  int32_t counted = top.count;
  for (int32_t i = 0; i < count; ++i) {
    CellHeader header = records[i].header;
    if (valueState(header) != kValuePresent || isLabel(header)) return false;
    ++counted;
    if (cellKind(header) == kKindLong) {
      int32_t value = payloadAs<int32_t>(records[i]), result;
      if (__builtin_add_overflow(longPart, value, &result)) {
        realPart += longPart;   // the long part moves into the real part
        result = value;
      }
      longPart = result;
    } else {
      realPart += payloadAs<double>(records[i]);
    }
  }
  top.longValue = longPart;
  top.real = realPart;
  top.count = counted;
  return true;
}

// The unit's target when it is resolved and its page resident; false to
// leave it to openTarget.
bool openResolvedTarget(const DecodedUnit& unit, const uint8_t* op, bool* open) {
  if (unit.targetColumn == 0) return false;
  int32_t slot = readHandle(op);
  const CellRecord* record = residentSlotRecord(slot);
  if (record == nullptr) return false;
  CellHeader header = record->header;
  *open = !(header & kFormulaDetached) && !isLabelRun(header);
  if (*open) evaluator.unit = UnitTarget{unit.targetColumn, record->row, slot, storeLayoutCount()};
  return true;
}

// Runs one decoded unit whose header operands are at `op`. False when
// the run ends in it (*end says why).
bool runSteps(const DecodedUnit& unit, const uint8_t* op, RunEnd* end) {
  evaluator.integerMode = unit.flags & kUnitIntegerMode;
  evaluator.backwardJumps = 0;
  bool resolved = unit.flags & kUnitResolvedTarget;
  bool open;
  if (!resolved || !openResolvedTarget(unit, op, &open)) open = openTarget(op, resolved, &evaluator.unit);
  if (!open) return true;
  const uint8_t* pc = op + 5;
  const uint8_t* stop = pc + unit.length;
  evaluator.unitOpen = true;
  evaluator.unitEnd = stop;
  if (unit.flags & kUnitSingle) {
    // Pushed as "CELL" or its resolved form (263) push it.
    int flags = readWord(op + 3);
    if (flags & kUnitSingleResolved) {
      if (!resolvedPush(pc)) pushResolvedOperand(pc, CellPush::kValue);
    } else {
      pushCellOperand(pc, CellPush::kValue);
    }
    completeUnit();
    return true;
  }
  const ColumnSpan* span = decodedProgram.spans.data() + unit.firstSpan;
  uint16_t previous = 0xFFFF;
  bool fault = false;
  for (int index = 0; pc < stop; ++index) {
    if (index == unit.abandonAt) {
      fault = true;   // the stack check fails here
      break;
    }
    uint16_t code = readWord(pc) & (kPrimitiveCount - 1);
    const uint8_t* operand = pc + 2;
    FormInfo info = kForms[code];
    switch (info.form) {
      case Form::kResolvedPush:
        if (resolvedPush(operand)) {
          pc = operand + 3;
          previous = code;
          continue;
        }
        break;
      case Form::kConstantOp: {
        bool overflow = false;
        if (!constantOp(code, operand, info.op, &overflow)) break;
        if (overflow) {
          fault = true;   // no resume point: the unit is abandoned
          goto recover;
        }
        pc = operand + fixedOperandBytes(primitiveTable[code].operand);
        previous = code;
        continue;
      }
      case Form::kRangeLoad: {
        // As "RANGE" loads it: a last row of 0 or less reaches the last row in use.
        int last = readInt16(operand + 4);
        evaluator.rangeRegister[1] = CellRange{int16_t(operand[0] + 1), readInt16(operand + 2),
                                               int16_t(operand[1] + 1),
                                               int16_t(last <= 0 ? sheet.lastRowInUse : last)};
        pc = operand + 6;
        previous = code;
        continue;
      }
      case Form::kSumRange:
        if (previous == kOpRange && sumColumn(*span++)) {
          pc = operand;
          previous = code;
          continue;
        }
        break;
      default: break;
    }
    previous = code;
    const uint8_t* next = primitiveHandlers[code](code, operand);
    if (next != nullptr) {
      pc = next;
      continue;
    }
    if (evaluator.end != RunEnd::kFault) {
      *end = evaluator.end;
      return false;
    }
    fault = true;
    break;
  }
recover:
  if (fault) {
    // As the interpreter recovers: the unit's result is ERR.
    valueStack.level = evaluator.base - 1;
    pushErr();
    evaluator.end = RunEnd::kNone;
  }
  completeUnit();
  return true;
}

// ---------------------------------------------------------------------------
// Who reads what: the index behind the selective run after an overflow.

constexpr uint32_t kNoCell = 0xFFFFFFFF;

// A unit reading rows of a column through a range.
struct RangeReader {
  int16_t firstRow, lastRow;     // an open end reaches every row
  uint32_t unit;
};

// A cell and a unit: who reads it, or who computes it.
struct CellUnit {
  uint32_t cell;
  uint32_t unit;
};

struct ReaderIndex {
  uint32_t revision = 0, layout = 0;   // the decoding it was made from
  bool usable = false;                 // false: a unit writes other cells
  std::vector<CellUnit> readers;       // by cell, each cell's units in program order
  std::vector<CellUnit> computing;     // the same for the units computing each cell
  std::vector<std::vector<RangeReader>> rangesByColumn;   // columns - 1
  std::vector<uint8_t> always;         // per unit: evaluated whatever changed
};
ReaderIndex readerIndex;

// What the index makes of each code, decided once.
enum class IndexRead : uint8_t { kNothing, kCell, kResolved, kRange, kAlways };
struct IndexStep {
  IndexRead read;
  uint8_t loads;          // bit r: loads range register r
  bool readsRegister1;    // reads what range register 1 holds
  bool refused;           // writes other cells, or reads three registers and criteria
  uint8_t size;           // the step's bytes; 0: its operands tell
};

std::array<IndexStep, kPrimitiveCount> makeIndexSteps() {
  std::array<IndexStep, kPrimitiveCount> steps{};
  for (int code = 0; code < kPrimitiveCount; ++code) {
    const PrimitiveInfo& info = primitiveTable[size_t(code)];
    IndexStep& step = steps[size_t(code)];
    switch (code) {
      case kOpRange: case kOpRecordRange: case kOpRangeFromText: step.loads = 1u << 1; break;
      case kOpRange2: case kOpRecordRange2: step.loads = 1u << 2; break;
      case kOpRange3: case kOpRecordRange3: step.loads = 1u << 3; break;
      case kOpRangeFromText2: step.loads = (1u << 1) | (1u << 2); break;
      case kOpRangeFromText3: step.loads = (1u << 1) | (1u << 3); break;
      default: break;
    }
    step.readsRegister1 = (code >= kOpSumRange && code <= kOpVarRange) || code == kOpVlookup ||
                          code == kOpHlookup || code == kOpNpv || code == kOpIrr || code == kOpIndex ||
                          code == kOpCols || code == kOpRows;
    step.refused = code == kOpStoreCell || (code >= kOpDsum && code <= kOpDstd);
    if (code == kOpIndirect || code == kOpRangeFromText || code == kOpRangeFromText2 ||
        code == kOpRangeFromText3 || code == kOpRangeValueFromText || info.operand == Operand::kRecordCell ||
        info.operand == Operand::kRecordRange || info.scan == Scan::kVolatile)
      step.read = IndexRead::kAlways;
    else if (info.scan == Scan::kCell)
      step.read = IndexRead::kCell;
    else if (info.scan == Scan::kResolved)
      step.read = IndexRead::kResolved;
    else if (info.scan == Scan::kRange)
      step.read = IndexRead::kRange;
    if (info.operand != Operand::kString && info.operand != Operand::kChoose && info.operand != Operand::kUnit) {
      uint8_t none[8] = {};
      step.size = uint8_t(std::max(0, stepBytes(code, none, sizeof none)));
    }
  }
  return steps;
}
const std::array<IndexStep, kPrimitiveCount> kIndexSteps = makeIndexSteps();

// Sorts by cell, keeping the order of the units of one cell: two counting
// passes over the halves of the cell's key.
void sortByCell(std::vector<CellUnit>& pairs) {
  // The sort is stable: pairs already in order stay as they are (units
  // that read or compute the cells in program order down a column).
  if (std::is_sorted(pairs.begin(), pairs.end(),
                     [](const CellUnit& a, const CellUnit& b) { return a.cell < b.cell; }))
    return;
  std::vector<CellUnit> other(pairs.size());
  std::vector<uint32_t> counts(size_t(1) << 16);
  for (int shift : {0, 16}) {
    std::fill(counts.begin(), counts.end(), 0);
    for (const CellUnit& p : pairs) ++counts[(p.cell >> shift) & 0xFFFF];
    uint32_t at = 0;
    for (uint32_t& c : counts) {
      uint32_t n = c;
      c = at;
      at += n;
    }
    for (const CellUnit& p : pairs) other[counts[(p.cell >> shift) & 0xFFFF]++] = p;
    pairs.swap(other);
  }
}

// The first entry of `pairs` (sorted by cell) at or above `cell`, looked
// for a few steps on from `hint` first.
size_t lowerBoundNear(const std::vector<CellUnit>& pairs, size_t hint, uint32_t cell) {
  size_t low = 0, high = pairs.size();
  if (hint < pairs.size() && pairs[hint].cell <= cell) {
    for (size_t i = hint; i < pairs.size() && i < hint + 16; ++i)
      if (pairs[i].cell >= cell) return i;
    low = std::min(hint + 16, pairs.size());
  } else if (hint < pairs.size()) {
    high = hint;
  }
  auto at = std::lower_bound(pairs.begin() + ptrdiff_t(low), pairs.begin() + ptrdiff_t(high), cell,
                             [](const CellUnit& p, uint32_t c) { return p.cell < c; });
  return size_t(at - pairs.begin());
}

// The entries of `pairs` (sorted by cell) for one cell.
std::pair<const CellUnit*, const CellUnit*> entriesOf(const std::vector<CellUnit>& pairs, uint32_t cell) {
  auto first = std::lower_bound(pairs.begin(), pairs.end(), cell,
                                [](const CellUnit& p, uint32_t c) { return p.cell < c; });
  auto last = first;
  while (last != pairs.end() && last->cell == cell) ++last;
  return {pairs.data() + (first - pairs.begin()), pairs.data() + (last - pairs.begin())};
}

// The cell a reference names now; kNoCell when it names none.
uint32_t cellKeyOf(const uint8_t* operand, bool resolved) {
  if (!resolved) {
    CodeCell cell = readCodeCell(operand);
    return changedKey(cell.column, cell.row);
  }
  int32_t slot = readHandle(operand);
  int column = columnOfSlot(slot);
  const CellRecord* record = residentSlotRecord(slot);
  if (record == nullptr || column < kFirstWorksheetColumn || column > kLastWorksheetColumn) return kNoCell;
  return changedKey(column, record->row);
}

const uint8_t* unitOperands(const DecodedUnit& unit) {
  return vmTable[decodedProgram.blocks[unit.blockIndex]].address + unit.offset + 2;
}

// Walks every unit once. A unit is evaluated whatever changed when the
// index cannot see what it reads (always-recalculated functions, text
// naming cells, record-relative references) or when it reads a cell that
// a unit at or behind it in the program computes (a full evaluation gives
// it that cell's value of the previous pass, which may have changed).
bool buildReaderIndex() {
  ReaderIndex& x = readerIndex;
  x = ReaderIndex{};
  x.revision = decodedProgram.revision;
  x.layout = decodedProgram.layout;
  const std::vector<DecodedUnit>& units = decodedProgram.units;
  size_t count = units.size();
  for (int block : decodedProgram.blocks)
    if (!(vmTable[block].flags & kBufferResident)) return false;
  std::vector<CellUnit> computing;   // by cell, then in program order
  computing.reserve(count);
  for (size_t j = 0; j < count; ++j) {
    uint32_t key = cellKeyOf(unitOperands(units[j]), units[j].flags & kUnitResolvedTarget);
    if (key != kNoCell) computing.push_back({key, uint32_t(j)});
  }
  sortByCell(computing);
  uint64_t computedColumns[4] = {};   // columns - 1 holding a computed cell
  for (const CellUnit& c : computing) computedColumns[c.cell >> 22] |= uint64_t(1) << ((c.cell >> 16) & 63);
  auto columnComputed = [&](size_t column) { return ((computedColumns[column >> 6] >> (column & 63)) & 1) != 0; };
  // The last unit that computes the cell lies at or behind unit j.
  // Where the last read of each column was found: reads follow one
  // another down a column.
  std::vector<size_t> readCursor(kLastWorksheetColumn, 0);
  auto computedAtOrBehind = [&](uint32_t key, size_t j) {
    size_t column = (key >> 16) & 0xFF;
    if (!columnComputed(column)) return false;
    size_t at = lowerBoundNear(computing, readCursor[column], key);
    readCursor[column] = at;
    bool found = false;
    for (; at < computing.size() && computing[at].cell == key; ++at) found = computing[at].unit >= j;
    return found;
  };
  x.readers.reserve(count);
  // Where the last range of each column began in `computing`: ranges
  // follow one another down a column.
  std::vector<size_t> rangeCursor(kLastWorksheetColumn, 0);
  x.always.assign(count, 0);
  x.rangesByColumn.resize(kLastWorksheetColumn);
  // The range registers outlive units: a unit must load what it reads, and
  // the last unit loading each register is evaluated, so that the
  // registers end as a full evaluation leaves them.
  size_t lastLoader[4] = {count, count, count, count};
  for (size_t j = 0; j < count; ++j) {
    const DecodedUnit& unit = units[j];
    unsigned loaded = 0;   // bit r: register r loaded in this unit
    const uint8_t* op = unitOperands(unit);
    auto listed = [&](uint32_t key) {
      // A cell read again by the same unit is listed once.
      if (x.readers.empty() || x.readers.back().cell != key || x.readers.back().unit != j)
        x.readers.push_back({key, uint32_t(j)});
    };
    auto reads = [&](uint32_t key) {
      if (key == kNoCell) return;
      listed(key);
      if (computedAtOrBehind(key, j)) x.always[j] = 1;
    };
    int flags = readWord(op + 3);
    if (flags & kUnitSingleReference) {
      reads(cellKeyOf(op + 5, flags & kUnitSingleResolved));
      continue;
    }
    const uint8_t* pc = op + 5;
    const uint8_t* end = pc + unit.length;
    while (pc < end) {
      uint16_t code = readWord(pc) & (kPrimitiveCount - 1);
      const IndexStep step = kIndexSteps[code];
      const uint8_t* operand = pc + 2;
      if (step.refused) return false;
      if (step.loads != 0) {
        loaded |= step.loads;
        for (int r = 1; r <= 3; ++r)
          if (step.loads & (1u << r)) lastLoader[r] = j;
      }
      if (step.readsRegister1 && !(loaded & (1u << 1))) return false;
      if (step.read == IndexRead::kAlways)
        x.always[j] = 1;
      else if (step.read == IndexRead::kCell)
        reads(cellKeyOf(operand, false));
      else if (step.read == IndexRead::kResolved)
        reads(cellKeyOf(operand, true));
      else if (step.read == IndexRead::kRange) {
        int firstColumn = operand[0], lastColumn = operand[1];   // 0-based, as the operand has them
        RangeReader r{readInt16(operand + 2), readInt16(operand + 4), uint32_t(j)};
        if (r.lastRow <= 0) r.lastRow = 0x7FFF;
        for (int c = firstColumn; c <= lastColumn && c < kLastWorksheetColumn; ++c) {
          x.rangesByColumn[size_t(c)].push_back(r);
          // A cell inside that a unit at or behind this one computes.
          int firstRow = std::max<int>(r.firstRow, 0);
          if (r.lastRow < firstRow || !columnComputed(size_t(c))) continue;
          uint32_t low = changedKey(c + 1, firstRow), high = changedKey(c + 1, r.lastRow);
          size_t at = lowerBoundNear(computing, rangeCursor[size_t(c)], low);
          rangeCursor[size_t(c)] = at;
          for (; at < computing.size() && computing[at].cell <= high; ++at)
            if (computing[at].unit >= j) x.always[j] = 1;
        }
      }
      int size = step.size != 0 ? step.size : stepBytes(code, operand, int(end - operand));
      if (size <= 0 || size > end - pc) return false;
      pc += size;
    }
  }
  for (int r = 1; r <= 3; ++r)
    if (lastLoader[r] < count) x.always[lastLoader[r]] = 1;
  sortByCell(x.readers);
  x.computing = std::move(computing);
  x.usable = true;
  return true;
}

// The rest of the program from the unit at `first`, evaluating only the
// units that read a cell changed in this pass (directly, through a range,
// or through a unit evaluated before them in it) and those the index
// marks as always evaluated, from the switch-over unit on every unit.
// The units left out would store the value they hold.
RunEnd runSelectiveFrom(size_t first) {
  const std::vector<DecodedUnit>& units = decodedProgram.units;
  size_t count = units.size();
  ReaderIndex& x = readerIndex;
  std::vector<uint8_t> marked(x.always);
  size_t switchOver = count;
  size_t at;
  if (recalcProgram.switchOver.block >= 0 &&
      findDecodedUnit(recalcProgram.switchOver.block, recalcProgram.switchOver.offset, &at))
    switchOver = at;
  std::unordered_set<uint32_t> changed;
  auto change = [&](uint32_t key) {
    if (key == kNoCell || !changed.insert(key).second) return;
    auto [reader, last] = entriesOf(x.readers, key);
    for (; reader != last; ++reader) marked[reader->unit] = 1;
    // A noted change of a computed cell is undone by its unit's evaluation.
    auto [unit, end] = entriesOf(x.computing, key);
    for (; unit != end; ++unit) marked[unit->unit] = 1;
    size_t column = key >> 16;
    int row = int(key & 0xFFFF);
    if (column >= x.rangesByColumn.size()) return;
    for (const RangeReader& range : x.rangesByColumn[column])
      if (row >= range.firstRow && row <= range.lastRow) marked[range.unit] = 1;
  };
  for (uint32_t key : changedInPass) change(key);

  int block = decodedProgram.blocks[units[first].blockIndex];
  if (bufferAddressReadOnly(block) == nullptr) return RunEnd::kBadCode;
  EvaluatorState outer = enterRun(block, false);
  lockCodeBlock(block);
  RunEnd end = RunEnd::kProgramEnd;
  size_t evaluated = 0;
  for (size_t i = first; i < count; ++i) {
    if ((i & kInterruptPollMask) == 0 && evaluatorHooks.interruptRequested != nullptr &&
        evaluatorHooks.interruptRequested()) {
      end = RunEnd::kInterrupted;
      break;
    }
    // When most units are evaluated anyway (a long chain), evaluating
    // every unit costs less than finding them: the rest goes in full.
    if (((i - first) & 1023) == 1023 && evaluated * 2 > i - first) {
      end = runDecodedFrom(i);
      break;
    }
    const DecodedUnit& unit = units[i];
    int unitBlock = decodedProgram.blocks[unit.blockIndex];
    if (unitBlock != evaluator.block && followBlockLink(unitBlock) == nullptr) {
      end = RunEnd::kBadCode;
      break;
    }
    if (!marked[i] && i < switchOver) continue;
    ++evaluated;
    const BufferEntry& entry = vmTable[unitBlock];
    if (!decodingStillCurrent() || !(entry.flags & kBufferResident)) {
      end = runProgram(unitBlock, unit.offset);   // every unit from here, as without the index
      break;
    }
    const uint8_t* op = entry.address + unit.offset + 2;
    if (unit.flags & kUnitInterpreted) {
      RunEnd one = runUnit(unitBlock, unit.offset);
      if (one != RunEnd::kStopped) {
        end = one;
        break;
      }
    } else if (!runSteps(unit, op, &end)) {
      break;
    }
    change(cellKeyOf(op, unit.flags & kUnitResolvedTarget));
    // The unit wrote a cell other than its own (a user routine did): who
    // reads it is not known, and the rest goes in full.
    if (!everyWriteNoted()) {
      if (i + 1 < count) end = runDecodedFrom(i + 1);
      break;
    }
  }
  leaveRun(outer);
  return end;
}

}  // namespace

bool decodedRunPossible() {
  if (!decodedRecalcEnabled || !recalcProgram.exists || recalcProgram.blocks.empty()) return false;
  if (evaluator.mode != RunMode::kFull || evaluator.stopAfterUnit || valueStack.level != 0)
    return false;
  for (int block : recalcProgram.blocks)
    if (!(vmTable[block].flags & kBufferResident)) return false;
  if (decodingCurrent()) return true;
  if (decode()) return true;
  decodedProgram = DecodedProgram{};
  return false;
}

RunEnd runDecodedProgram() {
  RunEnd end = runDecodedFrom(0);
  // The index of who reads what is made with the first full run after
  // the program or the store's layout changed (at load, with the first
  // calculation), so that the first edit finds it made.
  if (end == RunEnd::kProgramEnd && selectiveAfterOverflow && decodingCurrent() &&
      (readerIndex.revision != decodedProgram.revision || readerIndex.layout != decodedProgram.layout))
    buildReaderIndex();
  return end;
}

bool findDecodedUnit(int block, int offset, size_t* index) {
  const std::vector<DecodedUnit>& units = decodedProgram.units;
  const std::vector<int>& blocks = decodedProgram.blocks;
  size_t blockIndex = 0;
  while (blockIndex < blocks.size() && blocks[blockIndex] != block) ++blockIndex;
  if (blockIndex == blocks.size()) return false;
  // Units are in program order: by block index, then by offset.
  size_t low = 0, high = units.size();
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    const DecodedUnit& u = units[middle];
    if (u.blockIndex < blockIndex || (u.blockIndex == blockIndex && u.offset < offset))
      low = middle + 1;
    else
      high = middle;
  }
  if (low >= units.size() || units[low].blockIndex != blockIndex || units[low].offset != offset)
    return false;
  *index = low;
  return true;
}

bool handOverToDecoded(const uint8_t* header, bool overflowed) {
  int block = evaluator.block;
  if (block < 0 || block >= kBufferCount || !(vmTable[block].flags & kBufferResident)) return false;
  if (!decodedRunPossible()) return false;
  ptrdiff_t offset = header - vmTable[block].address;
  size_t index;
  if (offset < 0 || offset > kCodeBlockCapacity || !findDecodedUnit(block, int(offset), &index))
    return false;
  if (overflowed && selectiveAfterOverflow && everyWriteNoted()) {
    bool current = readerIndex.revision == decodedProgram.revision &&
                   readerIndex.layout == decodedProgram.layout;
    if (current ? readerIndex.usable : buildReaderIndex()) {
      ++recalcStats.overflowIndexRuns;
      evaluator.end = runSelectiveFrom(index);
      return true;
    }
  }
  if (overflowed) ++recalcStats.overflowFullRuns;
  evaluator.end = runDecodedFrom(index);
  return true;
}

RunEnd runDecodedFrom(size_t first) {
  ensurePrimitiveHandlers();
  const DecodedUnit* units = decodedProgram.units.data();
  const int* blocks = decodedProgram.blocks.data();
  size_t count = decodedProgram.units.size();
  if (first >= count) return RunEnd::kBadCode;
  int block = blocks[units[first].blockIndex];
  if (bufferAddressReadOnly(block) == nullptr) return RunEnd::kBadCode;
  EvaluatorState outer = enterRun(block, false);
  lockCodeBlock(block);

  RunEnd end = RunEnd::kProgramEnd;
  for (size_t i = first; i < count; ++i) {
    if ((i & kInterruptPollMask) == 0 && evaluatorHooks.interruptRequested != nullptr &&
        evaluatorHooks.interruptRequested()) {
      end = RunEnd::kInterrupted;
      break;
    }
    const DecodedUnit& unit = units[i];
    int unitBlock = blocks[unit.blockIndex];
    // The link behind the previous block's last unit.
    if (unitBlock != evaluator.block && followBlockLink(unitBlock) == nullptr) {
      end = RunEnd::kBadCode;
      break;
    }
    const BufferEntry& entry = vmTable[unitBlock];
    if (!decodingStillCurrent() || !(entry.flags & kBufferResident)) {
      // A unit changed the store's layout (or paging moved a block): the
      // interpreter runs the rest of the program from this header.
      end = runProgram(unitBlock, unit.offset);
      break;
    }
    if (unit.flags & kUnitInterpreted) {
      RunEnd one = runUnit(unitBlock, unit.offset);
      if (one == RunEnd::kStopped) continue;
      end = one;
      break;
    }
    if (!runSteps(unit, entry.address + unit.offset + 2, &end)) break;
  }

  leaveRun(outer);
  return end;
}

void forgetDecodedProgram() {
  decodedProgram = DecodedProgram{};
  readerIndex = ReaderIndex{};
}
