// The database statistics: "@DSUM", "@DAVG", "@DCOUNT", "@DMIN", "@DMAX",
// "@DVAR", "@DSTD" (input, field, criteria). The call leaves the field on
// the stack and the input and criteria ranges in registers 2 and 3:
//
//   field | 450 input | 451 criteria | 91..97
//
// The statistic is the aggregate of the same name run over the field
// cells of the records that the criteria select: its accumulator, its
// cell step per selected non-blank field cell and its finishing primitive,
// taken from the dispatch table, so the two agree to the last bit.
#include <cstdint>

#include "formula/evaluator.h"
#include "functions/callframe.h"
#include "functions/criteria.h"
#include "functions/functions.h"
#include "store/cellfunc.h"

namespace {

struct Statistic {
  uint16_t accumulator;
  uint16_t cellStep;
  uint16_t finish;
};

Statistic statisticOf(uint16_t code) {
  switch (code) {
    case kOpDavg: return {kOpSumAccumulator, kOpSumCell, kOpAvg};
    case kOpDcount: return {kOpSumAccumulator, kOpCountCell, kOpCount};
    case kOpDmin: return {kOpMinAccumulator, kOpMinCell, kOpMin};
    case kOpDmax: return {kOpMaxAccumulator, kOpMaxCell, kOpMax};
    case kOpDvar: return {kOpSumAccumulator, kOpVarCell, kOpVar};
    case kOpDstd: return {kOpSumAccumulator, kOpVarCell, kOpStd};
    default: return {kOpSumAccumulator, kOpSumCell, kOpSum};
  }
}

bool validRegister(int n) {
  const CellRange& r = evaluator.rangeRegister[n];
  return r.firstColumn >= 1 && r.firstRow >= 1;
}

bool presentCell(int column, int row) {
  raiseReadOnly(1);
  bool present = findCell(column, row) && valueState(store.currentHeader) != kValueEmpty;
  lowerReadOnly(1);
  return present;
}

const uint8_t* databaseStatistic(uint16_t code, const uint8_t* op) {
  CallFrame f = callFrame(1);
  int field;
  if (!integerArgument(f.arg(0), &field)) {
    if (f.arg(0).kind != ValueKind::kNa) setTopErr();
    return op;
  }
  const CellRange& input = evaluator.rangeRegister[2];
  int columns = (input.lastColumn > input.firstColumn ? input.lastColumn - input.firstColumn
                                                      : input.firstColumn - input.lastColumn) + 1;
  if (field < 0 || field >= columns || !validRegister(2) || !validRegister(3)) {
    setTopErr();
    return op;
  }
  Statistic statistic = statisticOf(code);
  popValue();
  primitiveHandlers[statistic.accumulator](statistic.accumulator, op);
  int fill = runtimeCode.fill, compileStart = runtimeCode.compileStart;
  if (!compileCriteria()) {
    runtimeCode.fill = fill;
    runtimeCode.compileStart = compileStart;
    evaluator.rangeRegister[2] = CellRange{0, 0, 0, 0};
    setTopErr();
    return op;
  }
  criteriaSearch.step = 1;
  CellRange table = criteriaSearch.input;
  // The sum, count and variance steps pass over a missing or blank cell
  // themselves; the extremes would take it for 0.
  bool extreme = statistic.accumulator != kOpSumAccumulator;
  uint8_t operand[3];
  while (nextMatchingRecord()) {
    int row = table.firstRow + 1 + evaluator.currentRecordOffset;
    int column = table.firstColumn + field;
    if (extreme && !presentCell(column, row)) continue;
    writeCodeCell(operand, column, row);
    primitiveHandlers[statistic.cellStep](statistic.cellStep, operand);
  }
  runtimeCode.fill = fill;
  runtimeCode.compileStart = compileStart;
  evaluator.rangeRegister[2] = CellRange{0, 0, 0, 0};
  primitiveHandlers[statistic.finish](statistic.finish, op);
  return op;
}

}  // namespace

void registerDatabaseFunctions() {
  for (int code = kOpDsum; code <= kOpDstd; ++code) registerPrimitiveHandler(code, databaseStatistic);
}
