// The example add-in "@SPREAD": see spread.h and docs/addins.md.
#include "spread.h"

#include "formula/evaluator.h"
#include "functions/addins.h"
#include "macro/extension.h"

namespace {

// What the arguments gave so far.
struct Spread {
  bool any = false;
  bool na = false;
  bool err = false;
  double low = 0;
  double high = 0;
};

void take(Spread& s, const StackEntry& value) {
  double x;
  switch (value.kind) {
    case ValueKind::kInteger: x = value.integer; break;
    case ValueKind::kLong: x = value.longValue; break;
    case ValueKind::kReal: x = value.real; break;
    case ValueKind::kNa: s.na = true; return;
    case ValueKind::kErr: s.err = true; return;
    default: return;   // texts and blanks do not count
  }
  if (!s.any || x < s.low) s.low = x;
  if (!s.any || x > s.high) s.high = x;
  s.any = true;
}

}  // namespace

void spreadRoutine(int reason, int) {
  if (reason != kAddInReasonCall) return;
  const AddInArguments& call = addInArguments();
  Spread s;
  for (int i = 0; i < call.count; ++i) {
    // A copy: pushing cells below moves nothing, but the entry is ours to read.
    StackEntry argument = stackAt(call.first + i);
    if (argument.kind != ValueKind::kRange) {
      take(s, argument);
      continue;
    }
    const CellRange& r = argument.range;
    for (int column = r.firstColumn; column <= r.lastColumn; ++column)
      for (int row = r.firstRow; row <= r.lastRow; ++row) {
        pushCellValue(column, row);   // the cell as a formula reads it
        take(s, stackTop());
        popValue();
      }
  }
  // Exactly one result above the arguments.
  if (s.err || !s.any)
    pushErr();
  else if (s.na)
    pushNa();
  else
    pushReal(s.high - s.low);
}

int attachSpread() { return attachAddInFunction(kSpreadName, spreadRoutine); }

void spreadSlot(int request, int) {
  if (request == kRoutineRequestStart) attachSpread();
}
