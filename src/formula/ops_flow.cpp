// Control: formula unit headers and the end of the program, block links,
// jumps, "@CHOOSE", "@IF", "@APP" and the store into a cell (505).
#include <cctype>
#include <cstring>

#include "formula/decoded.h"
#include "formula/internal.h"
#include "formula/recalc.h"
#include "formula/walker.h"
#include "store/cellfunc.h"
#include "vm/vm.h"

namespace {

// Damaged code cannot hang a recalculation: a unit that jumps back this
// often is abandoned.
constexpr int kMaxBackwardJumps = 65536;

// The previous unit's result: surplus values make it ERR; it goes into the
// unit's cell and off the stack. Nothing is stored while the stack is
// below the base (no unit yet, or an empty expression).
void completeOpenUnit() {
  if (valueStack.level >= evaluator.base) {
    if (valueStack.level > evaluator.base) {
      valueStack.level = evaluator.base;
      setTopErr();
    }
    if (evaluator.unitOpen) {
      storeIntoTarget(stackTop(), evaluator.unit);
      ++recalcStats.unitsEvaluated;
      if (evaluator.mode == RunMode::kEvaluateThisUnit) {
        noteEvaluatedUnit(evaluator.unit);
        if (evaluatorHooks.unitStored != nullptr)
          evaluatorHooks.unitStored(evaluator.unit.column, evaluator.unit.row);
      }
    }
    valueStack.level = evaluator.base - 1;
  }
  evaluator.unitOpen = false;
}

// In a selective run a header is where the modes change: a unit evaluated
// within the scan is complete here, and the scan goes on from this header
// unless the lists overflowed. A header that the scan hands back (a hit, or
// the switch-over position) has been examined already and is evaluated.
const uint8_t* unitHeader(uint16_t code, const uint8_t* op) {
  if (evaluator.restarting) {
    evaluator.restarting = false;
    // The switch-over unit: the rest of the program is evaluated in full.
    if (evaluator.mode == RunMode::kFull && handOverToDecoded(op - 2, false)) return nullptr;
  } else {
    completeOpenUnit();
    if (evaluator.stopAfterUnit && evaluator.headerSeen) {
      evaluator.end = RunEnd::kStopped;
      return nullptr;
    }
    if (evaluatorHooks.interruptRequested != nullptr && evaluatorHooks.interruptRequested()) {
      evaluator.end = RunEnd::kInterrupted;
      return nullptr;
    }
    evaluator.headerSeen = true;
    if (evaluator.mode == RunMode::kEvaluateThisUnit) {
      evaluator.mode = changedListsOverflowed() ? RunMode::kFull : RunMode::kScan;
      if (evaluator.mode == RunMode::kFull) {
        if (handOverToDecoded(op - 2, true)) return nullptr;
        ++recalcStats.overflowFullRuns;
      }
    }
    if (evaluator.mode == RunMode::kScan) return scanFromHeader(op - 2);
  }
  evaluator.integerMode = code == kOpIntUnit || code == kOpResolvedIntUnit;
  evaluator.backwardJumps = 0;
  int flags = readWord(op + 3);
  const uint8_t* end = op + 5 + (flags & kUnitLengthMask);
  bool resolved = code == kOpResolvedRealUnit || code == kOpResolvedIntUnit;
  if (!openTarget(op, resolved, &evaluator.unit)) return end;
  evaluator.unitOpen = true;
  evaluator.unitEnd = end;
  if (flags & kUnitSingleReference) {
    if (flags & kUnitSingleResolved)
      pushResolvedOperand(op + 5, CellPush::kValue);
    else
      pushCellOperand(op + 5, CellPush::kValue);
    return end;
  }
  return op + 5;
}

const uint8_t* programEnd(uint16_t, const uint8_t*) {
  completeOpenUnit();
  evaluator.end = RunEnd::kProgramEnd;
  return nullptr;
}

const uint8_t* expressionEnd(uint16_t, const uint8_t*) {
  evaluator.end = RunEnd::kExpressionEnd;
  return nullptr;
}

const uint8_t* blockLink(uint16_t, const uint8_t* op) { return followBlockLink(readWord(op)); }

const uint8_t* jump(uint16_t code, const uint8_t* op) {
  const uint8_t* next = op + 2;
  if (code == kOpJump) return next + readWord(op);
  if (++evaluator.backwardJumps > kMaxBackwardJumps) return abandonUnit();
  return next - readWord(op);
}

// A condition: 1 goes on, 0 takes the jump; NA and ERR stay and land on
// the jump that closes the other branch, so they become the result.
const uint8_t* jumpIfFalse(uint16_t, const uint8_t* op) {
  const uint8_t* target = op + 2 + readWord(op);
  StackEntry& top = stackTop();
  makeTruthValue(top);
  if (top.kind != ValueKind::kInteger) return target - 4;
  int truth = top.integer;
  popValue();
  return truth ? op + 2 : target;
}

const uint8_t* shortCircuit(uint16_t code, const uint8_t* op) {
  StackEntry& top = stackTop();
  makeTruthInteger(top);
  int goOn = code == kOpAndThen ? 1 : 0;
  if (top.integer == goOn) {
    popValue();
    return op + 2;
  }
  return op + 2 + readWord(op);
}

// Integers and longs index; a real does not, even a whole one.
bool wholeIndex(const StackEntry& entry, int* index) {
  if (entry.kind == ValueKind::kInteger)
    *index = entry.integer;
  else if (entry.kind == ValueKind::kLong)
    *index = entry.longValue;
  else
    return false;
  return true;
}

// The index is on the top; only the chosen branch runs. Any other index
// makes ERR the result (NA and ERR stay as they are) at the common end.
const uint8_t* choose(uint16_t, const uint8_t* op) {
  int count = readWord(op);
  const uint8_t* table = op + 2;
  const uint8_t* tableEnd = table + 2 * (count + 1);
  const uint8_t* commonEnd = tableEnd + readWord(table + 2 * count);
  StackEntry& top = stackTop();
  if (top.kind == ValueKind::kNa || top.kind == ValueKind::kErr) return commonEnd;
  int index;
  if (wholeIndex(top, &index) && index >= 0 && index < count) {
    popValue();
    return tableEnd + readWord(table + 2 * index);
  }
  setTopErr();
  return commonEnd;
}

const uint8_t* conditional(uint16_t, const uint8_t* op) {
  int level = valueStack.level;
  StackEntry condition = stackAt(level - 2);
  makeTruthValue(condition);
  if (condition.kind == ValueKind::kInteger) {
    moveEntryDown(condition.integer ? level - 1 : level, level - 2);
    return op;
  }
  valueStack.level = level - 2;
  stackTop() = condition;   // NA or ERR
  return op;
}

// User routine slots "AAADUMMY" .. "JJJDUMMY"; 0 for any other name.
int userRoutineSlot(std::string_view name) {
  if (name.size() != 8) return 0;
  char upper[8];
  for (int i = 0; i < 8; ++i) upper[i] = char(std::toupper(static_cast<unsigned char>(name[i])));
  if (std::memcmp(upper + 3, "DUMMY", 5) != 0) return 0;
  if (upper[0] < 'A' || upper[0] > 'J' || upper[1] != upper[0] || upper[2] != upper[0]) return 0;
  return upper[0] - 'A' + 1;
}

constexpr int kUserRoutineSelector = 114;

// The callee finds its arguments on the stack and must leave exactly one
// value above them, which then replaces them; anything else gives ERR.
const uint8_t* callApplication(uint16_t, const uint8_t* op) {
  int count = op[0];
  int selector = op[1];
  bool userRoutine = selector == kUserRoutineSelector;
  int onStack = count + (userRoutine ? 1 : 0);
  if (valueStack.level - evaluator.base + 1 < onStack) return abandonUnit();
  int bottom = valueStack.level - onStack + 1;   // the first argument's entry
  int argumentsTop = bottom + count - 1;
  if (argumentsTop >= kStackEntries) return abandonUnit();
  if (userRoutine) {
    int slot = stackTop().kind == ValueKind::kString ? userRoutineSlot(topText()) : 0;
    popValue();
    if (slot != 0 && evaluatorHooks.callUserRoutine != nullptr)
      evaluatorHooks.callUserRoutine(slot, count);
  } else if (evaluatorHooks.callAddIn != nullptr) {
    evaluatorHooks.callAddIn(selector, count);
  } else {
    pushNa();
  }
  if (valueStack.level == argumentsTop + 1) {
    moveEntryDown(valueStack.level, bottom);
  } else {
    valueStack.level = bottom;
    setTopErr();
  }
  return op + 2;
}

// The top goes into the cell and stays on the stack; a missing cell is
// created first (which unresolves the program through the store's hook).
const uint8_t* storeCell(uint16_t, const uint8_t* op) {
  CodeCell cell = readCodeCell(op);
  if (cell.row >= 1 && cell.row <= kLastSheetRow) {
    StackEntry err{};
    err.kind = ValueKind::kErr;
    const StackEntry& value = valueStack.level >= evaluator.base ? stackTop() : err;
    if (!findCell(cell.column, cell.row))
      createCells(cell.column, cell.row, cell.column, cell.row, CellHeader(kKindReal | kValueEmpty));
    storeValueInCell(value, cell.column, cell.row);
  }
  return op + 3;
}

}  // namespace

const uint8_t* followBlockLink(int next) {
  const uint8_t* memory = bufferAddressReadOnly(next);
  if (memory == nullptr) {
    evaluator.end = RunEnd::kBadCode;
    return nullptr;
  }
  lockCodeBlock(next);
  unlockCodeBlock(evaluator.block);
  evaluator.block = next;
  return memory;
}

void installFlowPrimitives(PrimitiveHandler* table) {
  for (int code : {kOpRealUnit, kOpIntUnit, kOpResolvedRealUnit, kOpResolvedIntUnit})
    table[code] = unitHeader;
  table[kOpProgramEnd] = programEnd;
  table[kOpExpressionEnd] = expressionEnd;
  table[kOpBlockLink] = blockLink;
  table[kOpJump] = jump;
  table[kOpJumpBack] = jump;
  table[kOpJumpIfFalse] = jumpIfFalse;
  table[kOpAndThen] = shortCircuit;
  table[kOpOrElse] = shortCircuit;
  table[kOpChoose] = choose;
  table[kOpIf] = conditional;
  table[kOpApp] = callApplication;
  table[kOpStoreCell] = storeCell;
}
