// Decoding the recalculation program and running it in full mode.
#include "formula/decoded.h"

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

// Primitives whose next step is not the one behind them, that call out of
// the evaluator, or that write cells: their units run in the interpreter.
bool interpretedOnly(uint16_t code) {
  const PrimitiveInfo& info = primitiveTable[code];
  switch (info.operand) {
    case Operand::kJump:
    case Operand::kChoose:
    case Operand::kBlock:
    case Operand::kUnit:
    case Operand::kApp: return true;
    default: break;
  }
  if (info.scan == Scan::kEnd || info.scan == Scan::kLink || info.scan == Scan::kUnit) return true;
  return code == kOpStoreCell;
}

bool isUnitHeaderCode(uint16_t code) {
  return code == kOpRealUnit || code == kOpIntUnit || code == kOpResolvedRealUnit ||
         code == kOpResolvedIntUnit;
}

// The operator of a number constant's fused form (the forms whose fast
// case is a real on the top), or 0.
uint8_t constantOperator(uint16_t code) {
  struct Family {
    uint16_t real, op;
  };
  static constexpr Family families[] = {
      {270, kOpAdd},       {273, kOpSubtract}, {276, kOpMultiply}, {335, kOpEqual},
      {338, kOpNotEqual},  {346, kOpLessEqual}, {349, kOpGreaterEqual}, {352, kOpLess},
      {365, kOpGreater},
  };
  // Each family is its real, long and integer form in a row.
  for (const Family& f : families)
    if (code >= f.real && code < f.real + 3) return uint8_t(f.op);
  return 0;
}

// The slots of the records of one column inside rows first..last, when
// they lie in one resident page; false otherwise. `before`: the record
// in front of the first lies in the same column (a run there could reach
// into the rows).
bool columnSpan(int column, int first, int last, int32_t* firstSlot, int32_t* count, bool* before) {
  int32_t start = columnStartSlot(column), end = columnStartSlot(column + 1);
  int32_t low = start, high = end;   // the first slot whose row is at or below `first`
  while (low < high) {
    int32_t middle = low + (high - low) / 2;
    const CellRecord* record = residentSlotRecord(middle);
    if (record == nullptr) return false;
    if (record->row < first)
      low = middle + 1;
    else
      high = middle;
  }
  int32_t n = 0;
  for (int32_t slot = low; slot < end; ++slot, ++n) {
    const CellRecord* record = residentSlotRecord(slot);
    if (record == nullptr) return false;
    if (record->row > last) break;
  }
  if (n > 0 && slotPageOf(low) != slotPageOf(low + n - 1)) return false;
  if (low > start && residentSlotRecord(low - 1) == nullptr) return false;
  *firstSlot = low;
  *count = n;
  *before = low > start;
  return true;
}

// Gives a step its fused form where one applies.
void chooseForm(DecodedStep& step, const DecodedStep* previous) {
  uint16_t code = step.code;
  if (code == kOpResolvedCell || code == kOpResolvedCellArith) {
    step.form = StepForm::kResolvedPush;
    step.slot = readHandle(step.operands);
    return;
  }
  if (uint8_t op = constantOperator(code)) {
    switch (primitiveTable[code].operand) {
      case Operand::kReal: step.constant = readReal(step.operands); break;
      case Operand::kLong: step.constant = double(readInt32(step.operands)); break;
      case Operand::kInteger: step.constant = double(readInt16(step.operands)); break;
      default: return;
    }
    step.form = StepForm::kConstantOp;
    step.op = op;
    return;
  }
  if (code == kOpSumRange && previous != nullptr && previous->code == kOpRange) {
    const uint8_t* range = previous->operands;
    int first = readInt16(range + 2), last = readInt16(range + 4);
    if (range[0] != range[1] || first < 1 || last < first) return;
    int32_t slot, count;
    bool before;
    if (!columnSpan(range[0] + 1, first, last, &slot, &count, &before)) return;
    step.form = StepForm::kSumColumn;
    step.op = before ? 1 : 0;
    step.span = {slot, count};
  }
}

// The steps of one unit's expression; false when the unit is to be
// interpreted.
bool decodeSteps(DecodedUnit& unit, const uint8_t* code, int length) {
  unit.firstStep = uint32_t(decodedProgram.steps.size());
  int depth = 0;   // values above an empty stack: the run's base is 1
  int abandonAt = -1;
  int offset = 0;
  while (offset < length) {
    const uint8_t* pc = code + offset;
    uint16_t word = readWord(pc) & (kPrimitiveCount - 1);
    if (interpretedOnly(word)) return false;
    int size = stepBytes(word, pc + 2, length - offset - 2);
    if (size <= 0) return false;
    const StepShape& shape = stepShapes[word];
    if (abandonAt < 0) {
      if (depth < shape.pops || depth - shape.pops + shape.pushes > kStackEntries)
        abandonAt = int(decodedProgram.steps.size() - unit.firstStep);
      else
        depth += shape.pushes - shape.pops;
    }
    DecodedStep step{};
    step.operands = pc + 2;
    step.code = word;
    size_t index = decodedProgram.steps.size();
    chooseForm(step, index > unit.firstStep ? &decodedProgram.steps[index - 1] : nullptr);
    decodedProgram.steps.push_back(step);
    offset += size;
  }
  unit.stepCount = uint16_t(decodedProgram.steps.size() - unit.firstStep);
  unit.abandonAt = abandonAt < 0 ? unit.stepCount : uint16_t(abandonAt);
  return true;
}

// Takes the program apart; false when a block cannot be read in place.
bool decode() {
  decodedProgram = DecodedProgram{};
  decodedProgram.units.reserve(size_t(recalcProgram.unitCount));
  decodedProgram.steps.reserve(size_t(recalcProgram.unitCount) * 3);
  for (int block : recalcProgram.blocks) {
    if (!(vmTable[block].flags & kBufferResident)) return false;
    const uint8_t* memory = vmTable[block].address;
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
      unit.integerMode = word == kOpIntUnit || word == kOpResolvedIntUnit;
      unit.resolvedTarget = word == kOpResolvedRealUnit || word == kOpResolvedIntUnit;
      unit.block = int16_t(block);
      unit.offset = uint16_t(offset);
      unit.header = op;
      unit.length = uint16_t(length);
      if (unit.resolvedTarget) {
        unit.targetSlot = readHandle(op);
        int column = columnOfSlot(unit.targetSlot);
        if (column >= kFirstWorksheetColumn && column <= kLastWorksheetColumn)
          unit.targetColumn = int16_t(column);
      }
      unit.firstStep = uint32_t(decodedProgram.steps.size());
      if (flags & kUnitSingleReference) {
        // The single reference is pushed as "CELL" or its resolved form pushes it.
        DecodedStep step{};
        step.operands = op + 5;
        step.code = (flags & kUnitSingleResolved) ? kOpResolvedCell : kOpCell;
        chooseForm(step, nullptr);
        decodedProgram.steps.push_back(step);
        unit.stepCount = 1;
        unit.abandonAt = 1;
        unit.kind = DecodedKind::kSteps;
      } else if (decodeSteps(unit, op + 5, length)) {
        unit.kind = DecodedKind::kSteps;
      } else {
        decodedProgram.steps.resize(unit.firstStep);
        unit.kind = DecodedKind::kInterpreted;
        unit.stepCount = 0;
      }
      if (offset == 0 || decodedProgram.blockFirstUnit.empty() ||
          decodedProgram.blockFirstUnit.back().block != block)
        decodedProgram.blockFirstUnit.push_back({block, uint32_t(decodedProgram.units.size())});
      decodedProgram.units.push_back(unit);
      offset += kUnitHeaderBytes + length;
    }
  }
  decodedProgram.revision = programRevision();
  decodedProgram.layout = storeLayoutCount();
  return true;
}

bool decodingCurrent() {
  return decodedProgram.revision != 0 && decodedProgram.revision == programRevision() &&
         decodedProgram.layout == storeLayoutCount();
}

// The previous unit's result goes into its cell, as at the next header of
// the interpreter's run.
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

void pushRealEntry(double value) {
  StackEntry& entry = valueStack.entry[++valueStack.level];
  entry.kind = ValueKind::kReal;
  entry.real = value;
}

// A resolved cell holding a number, pushed as "CELL" or code 264 push it;
// false for every other case (the handler's).
bool resolvedPush(const DecodedStep& step) {
  const CellRecord* record = residentSlotRecord(step.slot);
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
  pushRealEntry(payloadAs<double>(*record));
  return true;
}

// A real on the top and a number constant (as the fused handler's own
// fast case). False for any other top; *fault for a result that is no
// finite number.
bool constantOp(const DecodedStep& step, bool* fault) {
  StackEntry& top = stackTop();
  if (top.kind != ValueKind::kReal) return false;
  double x = top.real, c = step.constant;
  if (step.op >= kOpEqual) {
    int truth = comparisonHolds(step.op, compareReals(x, c)) ? 1 : 0;
    top = StackEntry{};
    top.kind = ValueKind::kInteger;
    top.integer = int16_t(truth);
    return true;
  }
  double value = step.op == kOpAdd ? x + c : step.op == kOpSubtract ? x - c : x * c;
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
bool sumColumn(const DecodedStep& step) {
  StackEntry& top = stackTop();
  if (top.kind != ValueKind::kSum) return false;
  if (step.op) {
    const CellRecord* before = residentSlotRecord(step.span.first - 1);
    if (before == nullptr || isLabelRun(before->header)) return false;
  }
  int32_t count = step.span.count;
  if (count == 0) return true;
  const CellRecord* records = residentSlotRecord(step.span.first);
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
bool openResolvedTarget(const DecodedUnit& unit, bool* open) {
  if (unit.targetColumn == 0) return false;
  const CellRecord* record = residentSlotRecord(unit.targetSlot);
  if (record == nullptr) return false;
  CellHeader header = record->header;
  *open = !(header & kFormulaDetached) && !isLabelRun(header);
  if (*open)
    evaluator.unit = UnitTarget{unit.targetColumn, record->row, unit.targetSlot, storeLayoutCount()};
  return true;
}

// Runs one decoded unit. False when the run ends in it (*end says why).
bool runSteps(const DecodedUnit& unit, RunEnd* end) {
  evaluator.integerMode = unit.integerMode;
  evaluator.backwardJumps = 0;
  const uint8_t* op = unit.header;
  bool open;
  if (!openResolvedTarget(unit, &open)) open = openTarget(op, unit.resolvedTarget, &evaluator.unit);
  if (!open) return true;
  evaluator.unitOpen = true;
  evaluator.unitEnd = op + 5 + unit.length;
  const DecodedStep* step = decodedProgram.steps.data() + unit.firstStep;
  const DecodedStep* stop = step + unit.abandonAt;
  // The stack check fails at `stop` when it lies before the end.
  bool fault = unit.abandonAt < unit.stepCount;
  for (; step < stop; ++step) {
    bool overflow = false;
    switch (step->form) {
      case StepForm::kResolvedPush:
        if (resolvedPush(*step)) continue;
        break;
      case StepForm::kConstantOp:
        if (!constantOp(*step, &overflow)) break;
        if (!overflow) continue;
        fault = true;   // no resume point: the unit is abandoned
        goto recover;
      case StepForm::kSumColumn:
        if (sumColumn(*step)) continue;
        break;
      case StepForm::kHandler: break;
    }
    if (primitiveHandlers[step->code](step->code, step->operands) != nullptr) continue;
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
  // Units are in program order: blocks in the program's order, offsets
  // rising within a block.
  size_t low = 0, high = units.size();
  size_t blockFirst = units.size();
  for (size_t i = 0; i < decodedProgram.blockFirstUnit.size(); ++i) {
    if (decodedProgram.blockFirstUnit[i].block == block) {
      low = decodedProgram.blockFirstUnit[i].firstUnit;
      high = i + 1 < decodedProgram.blockFirstUnit.size() ? decodedProgram.blockFirstUnit[i + 1].firstUnit : units.size();
      blockFirst = low;
      break;
    }
  }
  if (blockFirst == units.size()) return false;
  while (low < high) {
    size_t middle = low + (high - low) / 2;
    if (units[middle].offset < offset)
      low = middle + 1;
    else
      high = middle;
  }
  if (low >= units.size() || units[low].block != block || units[low].offset != offset) return false;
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
  size_t count = decodedProgram.units.size();
  if (first >= count) return RunEnd::kBadCode;
  int block = units[first].block;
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
    if (unit.block != evaluator.block) {
      // The link behind the previous block's last unit.
      if (followBlockLink(unit.block) == nullptr) {
        end = RunEnd::kBadCode;
        break;
      }
    }
    if (!decodingCurrent() || !(vmTable[unit.block].flags & kBufferResident)) {
      // A unit changed the store's layout (or paging moved a block): the
      // interpreter runs the rest of the program from this header.
      RunEnd rest = runProgram(unit.block, unit.offset);
      end = rest;
      break;
    }
    if (unit.kind == DecodedKind::kInterpreted) {
      RunEnd one = runUnit(unit.block, unit.offset);
      if (one == RunEnd::kStopped) continue;
      end = one;
      break;
    }
    if (!runSteps(unit, &end)) break;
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
