// Operators and their fused forms. A fused form pushes its operand the way
// the separate push would and then runs the same rule, so both behave
// alike by construction.
#include <array>
#include <cmath>

#include "formula/internal.h"
#include "formula/rules.h"

namespace {

// Operator `op` on the two top entries (or the top, for unary ones).
const uint8_t* applyOperator(int op, const uint8_t* next) {
  // `next` is where the program goes on after the operator. Only the arithmetic rule can refuse;
  // its false drops `next` in favour of the address abandonUnit gives. A code without a case
  // leaves the stack as it is, so functions such as kOpMod must not be sent here.
  switch (op) {
    case kOpNegate: applyNegate(); break;
    case kOpAdd:
    case kOpSubtract:
    case kOpMultiply:
    case kOpDivide:
    case kOpPower:
      if (!applyArithmetic(op)) return abandonUnit();
      break;
    case kOpEqual:
    case kOpNotEqual:
    case kOpLessEqual:
    case kOpGreaterEqual:
    case kOpLess:
    case kOpGreater: applyComparison(op); break;
    case kOpAnd:
    case kOpOr: applyLogic(op); break;
    case kOpNot: applyNot(); break;
    case kOpConcat: applyConcat(); break;
    default: break;
  }
  return next;
}

// A plain operator has no operand bytes, so `op` already points to the next code word.
const uint8_t* plainOperator(uint16_t code, const uint8_t* op) { return applyOperator(code, op); }

// What a fused code stands for: the operator it ends in, and whether the
// two top values are exchanged before it.
struct Fused {
  // Zero marks a code that is not fused; installOperatorPrimitives relies on it to skip such
  // entries.
  uint16_t op;
  bool swapped;
};

constexpr std::array<Fused, kPrimitiveCount> makeFusedTable() {
  std::array<Fused, kPrimitiveCount> t{};
  // The operator order of the constant families, and the three families.
  constexpr uint16_t order[] = {kOpAdd,      kOpSubtract,     kOpMultiply,     kOpDivide,
                                kOpPower,    kOpEqual,        kOpNotEqual,     kOpLessEqual,
                                kOpGreaterEqual, kOpLess,     kOpGreater};
  // The three lists run parallel to `order`: position 2 holds 276, 277 and 278, which are
  // multiplication by a real, a long and an integer constant. Inserting a code in one list without
  // the others shifts every later pairing.
  constexpr uint16_t real[] = {270, 273, 276, 329, 332, 335, 338, 346, 349, 352, 365};
  constexpr uint16_t longs[] = {271, 274, 277, 330, 333, 336, 339, 347, 350, 353, 366};
  constexpr uint16_t ints[] = {272, 275, 278, 331, 334, 337, 340, 348, 351, 354, 367};
  for (int i = 0; i < 11; ++i) {
    t[real[i]] = {order[i], false};
    t[longs[i]] = {order[i], false};
    t[ints[i]] = {order[i], false};
  }
  t[kOpIntAnd] = {kOpAnd, false};
  t[kOpIntOr] = {kOpOr, false};
  t[kOpStrConcat] = {kOpConcat, false};
  // Cell, record-cell and resolved-cell families share one order.
  constexpr uint16_t cellOrder[] = {kOpNegate,   kOpAdd,          kOpSubtract, kOpMultiply,
                                    kOpDivide,   kOpPower,        kOpEqual,    kOpNotEqual,
                                    kOpLessEqual, kOpGreaterEqual, kOpLess,    kOpGreater,
                                    kOpAnd,      kOpOr,           kOpNot};
  // These families are filled by offset from their first code, so their 15 codes must stay
  // consecutive and in this order. Offset 3 from kOpCellNegate, for example, is multiplication.
  for (int i = 0; i < 15; ++i) {
    t[kOpCellNegate + i] = {cellOrder[i], false};
    t[kOpRecordNegate + i] = {cellOrder[i], false};
    t[kOpResolvedNegate + i] = {cellOrder[i], false};
  }
  t[kOpCellConcat] = t[kOpRecordConcat] = t[kOpResolvedConcat] = {kOpConcat, false};
  // In a swapped form the right operand is already on the stack and the fused operand is the left
  // one. With 3 on the stack and 10 in the cell, the exchange puts 10 below 3 and the subtraction
  // gives 7. Only operations where order matters need such forms.
  t[kOpCellSwapSubtract] = t[kOpRecordSwapSubtract] = t[kOpResolvedSwapSubtract] = {kOpSubtract, true};
  t[kOpCellSwapDivide] = t[kOpRecordSwapDivide] = t[kOpResolvedSwapDivide] = {kOpDivide, true};
  t[kOpCellSwapPower] = t[kOpRecordSwapPower] = t[kOpResolvedSwapPower] = {kOpPower, true};
  t[kOpIntSwapSubtract] = t[kOpLongSwapSubtract] = t[kOpRealSwapSubtract] = {kOpSubtract, true};
  t[kOpIntSwapDivide] = t[kOpLongSwapDivide] = t[kOpRealSwapDivide] = {kOpDivide, true};
  t[kOpIntSwapPower] = t[kOpLongSwapPower] = t[kOpRealSwapPower] = {kOpPower, true};
  // The forms from here on exchange two values that are both on the stack already.
  t[kOpSwapSubtract] = {kOpSubtract, true};
  t[kOpSwapDivide] = {kOpDivide, true};
  t[kOpSwapPower] = {kOpPower, true};
  t[kOpSwapAtan2] = {kOpAtan2, true};
  t[kOpSwapMod] = {kOpMod, true};
  t[kOpSwapRound] = {kOpRound, true};
  return t;
}

// Building the table at compile time lets the assertions below test it.
constexpr std::array<Fused, kPrimitiveCount> kFused = makeFusedTable();

// Samples near the end of the offset-filled families, where a missing or extra entry would show up
// as a shift.
static_assert(kFused[kOpResolvedNot].op == kOpNot && kFused[kOpRecordGreater].op == kOpGreater);
// Samples that tie the literal numbers in the constant lists to the named codes.
static_assert(kFused[kOpRealGreater].op == kOpGreater && kFused[kOpIntLessEqual].op == kOpLessEqual);

bool isArithmetic(int op) {
  // The range test needs the codes from kOpAdd to kOpPower to stay consecutive, with no other
  // operator among them.
  return op == kOpNegate || (op >= kOpAdd && op <= kOpPower);
}

// Pushes a fused form's operand; gives the bytes it took.
int pushFusedOperand(uint16_t code, const uint8_t* op, int fusedOp) {
  // The choice affects cell operands only; constants are pushed as they are. Logic, comparison,
  // concatenation and the swapped functions take the cell's plain value.
  CellPush how = isArithmetic(fusedOp) ? CellPush::kArithmetic : CellPush::kValue;
  switch (primitiveTable[code].operand) {
    case Operand::kReal: pushReal(readReal(op)); return 8;
    case Operand::kLong: pushLong(readInt32(op)); return 4;
    case Operand::kInteger: pushInteger(readInt16(op)); return 2;
    case Operand::kString: {
      int length = readWord(op);
      pushString(reinterpret_cast<const char*>(op + 2), length);
      return 2 + length;
    }
    case Operand::kCell: pushCellOperand(op, how); return 3;
    case Operand::kRecordCell: pushRecordOperand(op, how); return 3;
    case Operand::kResolved: pushResolvedOperand(op, how); return 3;
    // Nothing is pushed and no bytes are taken, as suits a form whose values are all on the stack.
    default: return 0;
  }
}

// The commonest fused steps over numbers: a real on the top and a number
// constant, added, subtracted, multiplied or compared (see rules.h).
bool realConstantStep(uint16_t code, const uint8_t* op, Fused fused, const uint8_t** next) {
  // False sends the caller to the general path, which pushes the operand and applies the rule from
  // the start. The stack must therefore be unchanged whenever false is returned.
  bool arithmetic = fused.op == kOpAdd || fused.op == kOpSubtract || fused.op == kOpMultiply;
  bool comparison = fused.op >= kOpEqual && fused.op <= kOpGreater;
  // The constant is used as the right operand here, so swapped forms are left to the general path,
  // as are division and power.
  if (fused.swapped || !(arithmetic || comparison)) return false;
  if (valueStack.level < 1) return false;
  double constant;
  int size;
  switch (primitiveTable[code].operand) {
    case Operand::kReal: constant = readReal(op); size = 8; break;
    // A double holds every 32-bit integer exactly, so widening loses nothing.
    case Operand::kLong: constant = double(readInt32(op)); size = 4; break;
    case Operand::kInteger: constant = double(readInt16(op)); size = 2; break;
    default: return false;
  }
  bool overflow = false;
  // An overflow still counts as handled: the result is true and `next` comes from abandonUnit.
  // Reporting false instead would run the operator again on an abandoned unit.
  if (!applyToRealTop(fused.op, constant, &overflow)) return false;
  *next = overflow ? abandonUnit() : op + size;
  return true;
}

const uint8_t* fusedOperator(uint16_t code, const uint8_t* op) {
  Fused fused = kFused[code];
  const uint8_t* fast;
  if (realConstantStep(code, op, fused, &fast)) return fast;
  // The operand has to be pushed before the exchange, which works on the two top entries.
  const uint8_t* next = op + pushFusedOperand(code, op, fused.op);
  if (fused.swapped) swapTopTwo();
  // These three are functions that applyOperator has no case for, so their own handlers run, given
  // their own code and the address after the fused operand. The lookup happens at run time, so the
  // order in which handlers are installed does not matter.
  if (fused.op == kOpAtan2 || fused.op == kOpMod || fused.op == kOpRound)
    return primitiveHandlers[fused.op](fused.op, next);
  return applyOperator(fused.op, next);
}

}  // namespace

void installOperatorPrimitives(PrimitiveHandler* table) {
  // The family test leaves alone any code in this span that belongs to another family.
  for (int code = kOpNegate; code <= kOpConcat; ++code)
    if (primitiveTable[code].family == Family::kCore) table[code] = plainOperator;
  // Fused codes start above 255, the last entry of the function name table.
  for (int code = 256; code < kPrimitiveCount; ++code)
    if (kFused[code].op != 0) table[code] = fusedOperator;
}
