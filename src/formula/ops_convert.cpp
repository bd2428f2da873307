// Conversions of the top: truth values, integer mode, real, 16-bit index.
#include "formula/internal.h"

void makeTruthInteger(StackEntry& entry) {
  makeTruthValue(entry);
  if (entry.kind == ValueKind::kInteger) return;
  int truth = entry.kind == ValueKind::kNa ? 1 : 0;
  entry = StackEntry{};
  entry.kind = ValueKind::kInteger;
  entry.integer = int16_t(truth);
}

namespace {

const uint8_t* convertTop(uint16_t code, const uint8_t* op) {
  StackEntry& top = stackTop();
  switch (code) {
    case kOpTruthInteger: makeTruthInteger(top); break;
    case kOpTruth: makeTruthValue(top); break;
    case kOpToLong: makeLongForIntegerMode(top); break;
    case kOpToReal: makeReal(top); break;
    case kOpToInteger: makeInteger(top); break;
    default: break;
  }
  return op;
}

// Reals are always held in memory form here, so there is nothing to move.
const uint8_t* spill(uint16_t, const uint8_t* op) { return op; }

}  // namespace

void installConversionPrimitives(PrimitiveHandler* table) {
  for (int code : {kOpTruthInteger, kOpTruth, kOpToLong, kOpToReal, kOpToInteger})
    table[code] = convertTop;
  table[kOpSpill] = spill;
}
