// The truth constants and the kind tests: "@TRUE", "@FALSE", "@ISNA",
// "@ISERR", "@ISNUMBER", "@ISSTRING". Their results are the integers 1
// and 0; a kind test looks at its argument without converting it, so an
// NA or ERR argument is an answer here, not the result.
#include "formula/evaluator.h"
#include "functions/functions.h"

namespace {

const uint8_t* truthConstant(uint16_t code, const uint8_t* op) {
  pushInteger(code == kOpTrue ? 1 : 0);
  return op;
}

bool isNumberOrMarker(ValueKind kind) {
  switch (kind) {
    case ValueKind::kInteger:
    case ValueKind::kLong:
    case ValueKind::kReal:
    case ValueKind::kNa:
    case ValueKind::kErr: return true;
    default: return false;
  }
}

const uint8_t* kindTest(uint16_t code, const uint8_t* op) {
  ValueKind kind = stackTop().kind;
  bool answer = false;
  switch (code) {
    case kOpIsNa: answer = kind == ValueKind::kNa; break;
    case kOpIsErr: answer = kind == ValueKind::kErr; break;
    case kOpIsNumber: answer = isNumberOrMarker(kind); break;
    case kOpIsString: answer = kind == ValueKind::kString; break;
    default: break;
  }
  setTopInteger(answer ? 1 : 0);
  return op;
}

}  // namespace

void registerLogicFunctions() {
  registerPrimitiveHandler(kOpTrue, truthConstant);
  registerPrimitiveHandler(kOpFalse, truthConstant);
  for (int code : {kOpIsNa, kOpIsErr, kOpIsNumber, kOpIsString})
    registerPrimitiveHandler(code, kindTest);
}
