// Decoding the recalculation program and running it in full mode.
#include "formula/decoded.h"

#include "formula/internal.h"
#include "formula/recalc.h"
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
    decodedProgram.steps.push_back(DecodedStep{pc + 2, word});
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
      unit.firstStep = uint32_t(decodedProgram.steps.size());
      if (flags & kUnitSingleReference) {
        // The single reference is pushed as "CELL" or its resolved form pushes it.
        uint16_t push = (flags & kUnitSingleResolved) ? kOpResolvedCell : kOpCell;
        decodedProgram.steps.push_back(DecodedStep{op + 5, push});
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

// Runs one decoded unit. False when the run ends in it (*end says why).
bool runSteps(const DecodedUnit& unit, RunEnd* end) {
  evaluator.integerMode = unit.integerMode;
  evaluator.backwardJumps = 0;
  const uint8_t* op = unit.header;
  if (!openTarget(op, unit.resolvedTarget, &evaluator.unit)) return true;
  evaluator.unitOpen = true;
  evaluator.unitEnd = op + 5 + (readWord(op + 3) & kUnitLengthMask);
  const DecodedStep* step = decodedProgram.steps.data() + unit.firstStep;
  const DecodedStep* stop = step + unit.abandonAt;
  bool fault = unit.abandonAt < unit.stepCount;
  for (; step < stop; ++step) {
    if (primitiveHandlers[step->code](step->code, step->operands) != nullptr) continue;
    if (evaluator.end != RunEnd::kFault) {
      *end = evaluator.end;
      return false;
    }
    fault = true;
    break;
  }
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

RunEnd runDecodedProgram() {
  ensurePrimitiveHandlers();
  const DecodedUnit* units = decodedProgram.units.data();
  size_t count = decodedProgram.units.size();
  int block = recalcProgram.start.block;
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
  for (size_t i = 0; i < count; ++i) {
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
