// The primitive table, built once from the list in code.h, and the
// operand sizes every walker uses.
#include "formula/code.h"

#include <array>
#include <cstring>

namespace {

constexpr PrimitiveInfo kEmptyPrimitive = {"", "", Operand::kNone, 0, 0, Scan::kNothing,
                                           Family::kEmpty, 0, ArgOrder::kInOrder};

constexpr std::array<PrimitiveInfo, kPrimitiveCount> makeTable() {
  std::array<PrimitiveInfo, kPrimitiveCount> table{};
  for (auto& entry : table) entry = kEmptyPrimitive;
#define TALYX_PRIMITIVE_ENTRY(code, ident, name, operand, pops, pushes, scan, family, args, order, text) \
  table[code] = {#ident, name, Operand::operand, pops, pushes, Scan::scan, Family::family, args, \
                 ArgOrder::order};
  TALYX_PRIMITIVES(TALYX_PRIMITIVE_ENTRY)
#undef TALYX_PRIMITIVE_ENTRY
  return table;
}

constexpr std::array<PrimitiveInfo, kPrimitiveCount> kTable = makeTable();

// The parser's argument table covers 0..255: empty entries 122..255 take
// none, but the operators that are empty primitives keep their counts.
static_assert(kTable[kOpPlus].parseArgs == 1 && kTable[kOpCloseParen].parseArgs == 0);
static_assert(kTable[kOpDdb].pops == 4 && kTable[kOpChoose].operand == Operand::kChoose);
// A laid-out call places every argument the parser counts exactly once.
constexpr bool layoutsFitArgumentCounts() {
  for (const PrimitiveInfo& info : kTable) {
    ArgLayout layout = argumentLayout(info.argOrder);
    if (layout.count == 0) continue;
    if (layout.count != info.parseArgs) return false;
    unsigned seen = 0;
    for (int k = 0; k < layout.count; ++k) seen |= 1u << layout.steps[k].argument;
    if (seen != (1u << layout.count) - 1) return false;
  }
  return true;
}
static_assert(layoutsFitArgumentCounts());
// The step shapes are made from the same list.
static_assert(stepShapes[kOpDdb].pops == 4 && stepShapes[kOpRange].operandBytes == 6 &&
              stepShapes[kOpStr].operandBytes < 0 && stepShapes[kOpCell].pushes == 1);

}  // namespace

// Constant-initialised, so that it is complete before any code runs.
constinit const std::array<PrimitiveInfo, kPrimitiveCount> primitiveTable = makeTable();

const PrimitiveInfo& primitiveInfo(int code) {
  if (code < 0 || code >= kPrimitiveCount) return kEmptyPrimitive;
  return primitiveTable[code];
}

int primitiveByMnemonic(const char* mnemonic) {
  if (mnemonic == nullptr || *mnemonic == '\0') return -1;
  for (int code = 0; code < kPrimitiveCount; ++code) {
    const PrimitiveInfo& info = kTable[size_t(code)];
    if (std::strcmp(info.mnemonic, mnemonic) == 0) return code;
    if (mnemonic[0] == '@' && std::strcmp(info.name, mnemonic) == 0) return code;
  }
  return -1;
}

int variableOperandBytes(int code, const uint8_t* operands, int available) {
  int n = 0;
  switch (primitiveInfo(code).operand) {
    case Operand::kString:
      if (available < 2) return -1;
      n = 2 + readWord(operands);
      break;
    case Operand::kChoose:
      if (available < 2) return -1;
      n = 2 + 2 * (readWord(operands) + 1);
      break;
    case Operand::kUnit:
      if (available < 5) return -1;
      n = (readWord(operands + 3) & kUnitSingleReference) ? 8 : 5;
      break;
    default: n = fixedOperandBytes(primitiveInfo(code).operand); break;
  }
  return n <= available ? n : -1;
}
