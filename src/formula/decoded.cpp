// Decoding the recalculation program and running it in full mode.
#include "formula/decoded.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <bit>
#include <cmath>
#include <cstring>

#include "formula/internal.h"
#include "formula/recalc.h"
#include "formula/rules.h"
#include "store/cellfunc.h"
#include "vm/vm.h"

bool decodedRecalcEnabled = true;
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
  return true;
}

bool decodingCurrent() {
  return decodedProgram.revision != 0 && decodedProgram.revision == programRevision() &&
         decodedProgram.layout == storeLayoutCount();
}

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
  StackEntry& top = stackTop();
  if (top.kind != ValueKind::kReal) return false;
  double c;
  switch (primitiveTable[code].operand) {
    case Operand::kReal: c = readReal(operand); break;
    case Operand::kLong: c = double(readInt32(operand)); break;
    default: c = double(readInt16(operand)); break;
  }
  double x = top.real;
  if (op >= kOpEqual) {
    int truth = comparisonHolds(op, compareReals(x, c)) ? 1 : 0;
    top = StackEntry{};
    top.kind = ValueKind::kInteger;
    top.integer = int16_t(truth);
    return true;
  }
  double value = op == kOpAdd ? x + c : op == kOpSubtract ? x - c : x * c;
  if (!std::isfinite(value)) {
    *fault = true;
    return true;
  }
  top = StackEntry{};
  top.kind = ValueKind::kReal;
  top.real = value;
  return true;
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

RunEnd runDecodedProgram() { return runDecodedFrom(0); }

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

bool handOverToDecoded(const uint8_t* header) {
  int block = evaluator.block;
  if (block < 0 || block >= kBufferCount || !(vmTable[block].flags & kBufferResident)) return false;
  if (!decodedRunPossible()) return false;
  ptrdiff_t offset = header - vmTable[block].address;
  size_t index;
  if (offset < 0 || offset > kCodeBlockCapacity || !findDecodedUnit(block, int(offset), &index))
    return false;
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
  EvaluatorState outer = evaluator;
  evaluator.base = valueStack.level + 1;
  evaluator.block = block;
  evaluator.standalone = false;
  evaluator.unitOpen = false;
  evaluator.unitEnd = nullptr;
  evaluator.backwardJumps = 0;
  evaluator.headerSeen = false;
  evaluator.restarting = false;
  evaluator.end = RunEnd::kNone;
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
    if (!decodingCurrent() || !(entry.flags & kBufferResident)) {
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

  if (evaluator.block >= 0) unlockCodeBlock(evaluator.block);
  CellRange registers[4];
  for (int r = 0; r < 4; ++r) registers[r] = evaluator.rangeRegister[r];
  int recordOffset = evaluator.currentRecordOffset;
  bool stop = evaluator.stopAfterUnit;
  evaluator = outer;
  for (int r = 0; r < 4; ++r) evaluator.rangeRegister[r] = registers[r];
  evaluator.currentRecordOffset = recordOffset;
  evaluator.stopAfterUnit = stop;
  return end;
}

void forgetDecodedProgram() { decodedProgram = DecodedProgram{}; }
