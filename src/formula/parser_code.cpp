// Building the code of one compilation: the fragments of the operands,
// their value and range forms, reducing operators and laying out calls
// (in the argument order that the primitive table gives each function).
#include <algorithm>
#include <cstring>

#include "formula/parser_internal.h"

namespace vparse {

Compilation work;

// ---------------------------------------------------------------------------
// Operands as values and as range arguments

namespace {

bool insideRange(const CellRange& r, int column, int row) {
  int lastRow = r.lastRow < 1 ? sheet.lastRowInUse : r.lastRow;
  return column >= std::min<int>(r.firstColumn, r.lastColumn) &&
         column <= std::max<int>(r.firstColumn, r.lastColumn) &&
         row >= std::min<int>(r.firstRow, lastRow) && row <= std::max<int>(r.firstRow, lastRow);
}

// Range register 2 holds the input range while criteria are compiled; the
// cells in it, and the first record row below its field names, are read
// relative to the record under test.
bool recordAreaValid() {
  const CellRange& r = evaluator.rangeRegister[2];
  return r.firstColumn >= 1 && r.firstRow >= 1;
}

bool cellInRecordArea(int column, int row) {
  if (!recordAreaValid()) return false;
  const CellRange& r = evaluator.rangeRegister[2];
  int lastRow = r.lastRow < 1 ? sheet.lastRowInUse : r.lastRow;
  return insideRange(r, column, row) || row == std::min<int>(r.firstRow, lastRow) + 1;
}

bool rangeInRecordArea(const CellRange& range) {
  if (!recordAreaValid()) return false;
  const CellRange& r = evaluator.rangeRegister[2];
  return insideRange(r, range.firstColumn, range.firstRow) &&
         insideRange(r, range.lastColumn, range.lastRow);
}

}  // namespace

void writeRangeOperand(CodeWriter& w, const CellRange& r) {
  w.byte(r.firstColumn - 1);
  w.byte(r.lastColumn - 1);
  w.word(r.firstRow);
  w.word(r.lastRow);
}

// The operand used as a value: a range gives its top-left cell.
void writeValue(CodeWriter& w, const OperandEntry& e) {
  if (e.kind != OperandKind::kRange) {
    w.append(e.code.bytes, e.code.length);
    return;
  }
  w.word(cellInRecordArea(e.range.firstColumn, e.range.firstRow) ? kOpRecordCell : kOpCell);
  w.byte(e.range.firstColumn - 1);
  w.word(e.range.firstRow);
}

namespace {

int valueLength(const OperandEntry& e) { return e.kind == OperandKind::kRange ? 5 : e.code.length; }

// The code of an indirect reference without its final "@@".
void writeIndirectText(CodeWriter& w, const OperandEntry& e) {
  w.append(e.code.bytes, std::max(0, e.code.length - 2));
}

// The operand as a range argument for register 1, 2 or 3; false for a
// value, which cannot stand there.
bool writeRange(CodeWriter& w, const OperandEntry& e, int reg) {
  static constexpr int kPlain[] = {kOpRange, kOpRange2, kOpRange3};
  static constexpr int kRecord[] = {kOpRecordRange, kOpRecordRange2, kOpRecordRange3};
  static constexpr int kFromText[] = {kOpRangeFromText, kOpRangeFromText2, kOpRangeFromText3};
  switch (e.kind) {
    case OperandKind::kRange:
      w.word(rangeInRecordArea(e.range) ? kRecord[reg - 1] : kPlain[reg - 1]);
      writeRangeOperand(w, e.range);
      return true;
    case OperandKind::kIndirect:
      writeIndirectText(w, e);
      w.word(kFromText[reg - 1]);
      return true;
    case OperandKind::kValue: return false;
  }
  return false;
}

// An argument of "@APP" and the add-ins: ranges of more than one cell and
// indirect references travel as range values.
void writeApplicationArgument(CodeWriter& w, const OperandEntry& e) {
  const CellRange& r = e.range;
  if (e.kind == OperandKind::kRange && (r.firstColumn != r.lastColumn || r.firstRow != r.lastRow)) {
    w.word(kOpRangeValue);
    writeRangeOperand(w, r);
  } else if (e.kind == OperandKind::kIndirect) {
    writeIndirectText(w, e);
    w.word(kOpRangeValueFromText);
  } else {
    writeValue(w, e);
  }
}

}  // namespace

}  // namespace vparse

// ---------------------------------------------------------------------------
// Operators

int operatorLevel(int code) {
  switch (code) {
    case kOpAnd:
    case kOpOr: return 1;
    case kOpNot: return 2;
    case kOpEqual:
    case kOpNotEqual:
    case kOpLess:
    case kOpGreater:
    case kOpLessEqual:
    case kOpGreaterEqual: return 3;
    case kOpAdd:
    case kOpSubtract: return 4;
    case kOpMultiply:
    case kOpDivide: return 5;
    case kOpPower: return 6;
    case kOpNegate: return 7;
    case kOpConcat: return 8;
    default: return 0;
  }
}

namespace vparse {

bool isOperator(int code) { return code >= kOpNegate && code <= kOpConcat; }
bool isUnary(int code) { return code == kOpNegate || code == kOpNot; }

namespace {

// The primitive that takes the right operand first; -1 where there is no
// such form ("&").
int swappedOperator(int code) {
  switch (code) {
    case kOpSubtract: return kOpSwapSubtract;
    case kOpDivide: return kOpSwapDivide;
    case kOpPower: return kOpSwapPower;
    case kOpLessEqual: return kOpGreaterEqual;
    case kOpGreaterEqual: return kOpLessEqual;
    case kOpLess: return kOpGreater;
    case kOpGreater: return kOpLess;
    case kOpConcat: return -1;
    default: return code;
  }
}

// The primitives whose code starts with a spill mark: they keep reals of
// the stack below them safe across the library call.
bool hasSpillMark(int code) {
  switch (code) {
    case kOpPower:
    case kOpSin:
    case kOpCos:
    case kOpTan:
    case kOpAtan:
    case kOpAsin:
    case kOpAcos:
    case kOpExp:
    case kOpIsNa:
    case kOpIsErr:
    case kOpHour:
    case kOpMinute:
    case kOpSecond:
    case kOpIsNumber:
    case kOpIsString: return true;
    default: return false;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Failures and the stacks

bool fail(size_t consumed, FormulaRefusal reason) {
  if (work.failedAt == 0) {
    work.failedAt = 1 + int(consumed);
    work.refusal = reason;
  }
  return false;
}

OperandEntry* pushOperand(OperandKind kind, int need) {
  if (work.operandCount >= kMaxParserOperands) return nullptr;
  OperandEntry& e = work.operands[work.operandCount++];
  e.kind = kind;
  e.need = need;
  e.range = CellRange{};
  e.code.length = 0;
  return &e;
}

bool pushOperator(int code, int separators, int selector, size_t consumed) {
  if (work.operatorCount >= kMaxParserOperators) return fail(consumed, FormulaRefusal::kTooComplex);
  work.operators[work.operatorCount++] = OperatorEntry{code, separators, selector};
  return true;
}

OperatorEntry* topOperator() {
  return work.operatorCount > 0 ? &work.operators[work.operatorCount - 1] : nullptr;
}

namespace {

// The result of a reduction replaces the operands from `first` on.
void replaceOperands(int first, const Fragment& code, OperandKind kind, int need) {
  OperandEntry& e = work.operands[first];
  e.kind = kind;
  e.need = std::max(need, 1);
  e.range = CellRange{};
  e.code = code;
  work.operandCount = first + 1;
}

Fragment scratch;   // the code being built by a reduction

bool reduceOperator(int code) {
  int n = work.operandCount;
  scratch.length = 0;
  CodeWriter w{&scratch};
  if (hasSpillMark(code)) w.word(kOpSpill);
  if (isUnary(code)) {
    if (n < 1) return false;
    const OperandEntry& x = work.operands[n - 1];
    writeValue(w, x);
    w.word(code);
    replaceOperands(n - 1, scratch, OperandKind::kValue, x.need);
    return true;
  }
  if (n < 2) return false;
  const OperandEntry& left = work.operands[n - 2];
  const OperandEntry& right = work.operands[n - 1];
  int swapped = swappedOperator(code);
  int need;
  if (left.need < right.need && swapped >= 0) {
    writeValue(w, right);
    writeValue(w, left);
    w.word(swapped);
    need = right.need + 1;
  } else {
    writeValue(w, left);
    writeValue(w, right);
    w.word(code);
    need = left.need + 1;
  }
  replaceOperands(n - 2, scratch, OperandKind::kValue, need);
  return true;
}

}  // namespace

// Reduces the operators on top down to a "(", a function or the bottom.
bool reduceOperators(int belowLevel) {
  while (OperatorEntry* top = topOperator()) {
    if (!isOperator(top->code) || operatorLevel(top->code) < belowLevel) break;
    int code = top->code;
    --work.operatorCount;
    if (!reduceOperator(code)) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Function calls

namespace {

struct ArgumentTally {
  int pushed = 0;   // values already on the stack below the next argument
  int need = 1;
  void value(const OperandEntry& e) {
    need = std::max(need, pushed + e.need);
    ++pushed;
  }
  void range(const OperandEntry& e) { need = std::max(need, pushed + e.need); }
};

bool isAggregate(int code) {
  switch (code) {
    case kOpSum:
    case kOpAvg:
    case kOpCount:
    case kOpMin:
    case kOpMax:
    case kOpVar:
    case kOpStd: return true;
    default: return false;
  }
}

// The step of an aggregate for a range argument; the value step is 5 on.
int aggregateRangeStep(int code) {
  switch (code) {
    case kOpCount: return kOpCountRange;
    case kOpMax: return kOpMaxRange;
    case kOpMin: return kOpMinRange;
    case kOpVar:
    case kOpStd: return kOpVarRange;
    default: return kOpSumRange;
  }
}
constexpr int kValueStepOffset = kOpSumValue - kOpSumRange;

int accumulatorFor(int code) {
  if (code == kOpMax) return kOpMaxAccumulator;
  if (code == kOpMin) return kOpMinAccumulator;
  return kOpSumAccumulator;
}

// "@CHOOSE": the index, then the jump table; each branch but the last
// jumps to the common end.
void writeChoose(CodeWriter& w, const OperandEntry* args, int count, ArgumentTally& tally) {
  int branches = count - 1;
  writeValue(w, args[0]);
  tally.need = std::max(tally.need, args[0].need);
  w.word(kOpChoose);
  w.word(branches);
  int start = 0;
  for (int i = 1; i <= branches; ++i) {
    w.word(start);
    start += valueLength(args[i]) + (i < branches ? 4 : 0);
  }
  int commonEnd = start;
  w.word(commonEnd);
  int at = 0;
  for (int i = 1; i <= branches; ++i) {
    writeValue(w, args[i]);
    tally.need = std::max(tally.need, args[i].need);
    at += valueLength(args[i]);
    if (i < branches) {
      at += 4;
      w.word(kOpJump);
      w.word(commonEnd - at);
    }
  }
}

}  // namespace

namespace {

bool refuseCall(FormulaRefusal reason) {
  work.callRefusal = reason;
  return false;
}

}  // namespace

// Lays out the call of the function on top of the operator stack over its
// `count` arguments, the topmost operands.
bool compileCall(const OperatorEntry& f, int count) {
  int first = work.operandCount - count;
  const OperandEntry* a = &work.operands[first];
  int code = f.code;
  scratch.length = 0;
  CodeWriter w{&scratch};
  ArgumentTally tally;
  OperandKind kind = OperandKind::kValue;
  if (hasSpillMark(code)) w.word(kOpSpill);

  if (code == kOpChoose) {
    if (count < 2) return refuseCall(FormulaRefusal::kArgumentCount);
    writeChoose(w, a, count, tally);
  } else if (isAggregate(code)) {
    w.word(accumulatorFor(code));
    tally.pushed = 1;
    for (int i = 0; i < count; ++i) {
      int step = aggregateRangeStep(code);
      if (a[i].kind == OperandKind::kValue) {
        writeValue(w, a[i]);
        tally.value(a[i]);
        --tally.pushed;   // the value step takes it into the accumulator
        step += kValueStepOffset;
      } else {
        writeRange(w, a[i], 1);
        tally.range(a[i]);
      }
      w.word(step);
    }
    w.word(code);
  } else if (code == kOpApp) {
    if (f.selector == kUserRoutineSelector && count < 1) return refuseCall(FormulaRefusal::kArgumentCount);
    for (int i = 0; i < count; ++i) {
      writeApplicationArgument(w, a[i]);
      tally.value(a[i]);
    }
    w.word(kOpApp);
    w.byte(f.selector == kUserRoutineSelector ? count - 1 : count);
    w.byte(f.selector);
  } else {
    ArgLayout layout = argumentLayout(primitiveTable[size_t(code)].argOrder);
    if (layout.count == 0) {
      for (int i = 0; i < count; ++i) {
        // Each branch of "@IF" is computed before the choice is made.
        if (code == kOpIf) w.word(kOpSpill);
        writeValue(w, a[i]);
        tally.value(a[i]);
      }
      if (code == kOpIndirect) kind = OperandKind::kIndirect;
    }
    for (int k = 0; k < layout.count; ++k) {
      const ArgStep& step = layout.steps[k];
      const OperandEntry& e = a[step.argument];
      if (step.rangeRegister == 0) {
        writeValue(w, e);
        tally.value(e);
      } else {
        if (!writeRange(w, e, step.rangeRegister)) return refuseCall(FormulaRefusal::kRangeExpected);
        tally.range(e);
      }
    }
    w.word(code);
  }
  replaceOperands(first, scratch, kind, tally.need);
  return true;
}

}  // namespace vparse
