// What the formula compiler's two files share: the working state of one
// compilation, the writer of code fragments, the operator stack helpers,
// the reductions and the layout of function calls. Internal to the parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "formula/parser.h"

namespace vparse {

// ---------------------------------------------------------------------------
// Working state of one compilation

enum class OperandKind : uint8_t {
  kValue,      // code that pushes a value
  kRange,      // "RANGE" and its range: a cell address, range or range name
  kIndirect,   // the code of an "@@" call, ending with its primitive
};

struct Fragment {
  uint8_t bytes[kMaxFormulaCodeBytes];
  int length;
};

struct OperandEntry {
  OperandKind kind;
  int need;           // value-stack entries the code needs
  CellRange range;    // kRange
  Fragment code;
};

constexpr int kOpenParen = kOpCloseParen;     // "(" on the operator stack
constexpr int kVariableList = 255;            // the argument table's mark
constexpr int kVariableSeparators = 32000;
constexpr int kVariableClosing = 31000;       // a variable list may close from here up
constexpr int kFirstFunction = kOpNa;         // 31: functions follow the operators
constexpr int kUserRoutineSelector = kOpApp;  // "@APP" names its routine itself
constexpr int kFirstAddInSelector = 156;      // add-in slot 0; slots 0..99
constexpr int kAddInSlotCount = 100;

struct OperatorEntry {
  int code;         // kOpenParen, an operator 8..24, or a function 31..255
  int separators;   // "(": -1; a function: the separators still allowed
  int selector;     // "@APP": 114, an add-in: 156 + its slot
};

struct Compilation {
  std::string_view text;
  size_t pos;
  bool expectOperand;
  bool silent;
  bool tooLong;       // a fragment was cut at 240 bytes
  int failedAt;       // error flag: 1 + characters consumed; 0 while none
  FormulaRefusal refusal;      // what was wrong at failedAt
  FormulaRefusal callRefusal;  // why compileCall gave false
  int operandCount;
  int operatorCount;
  OperandEntry operands[kMaxParserOperands];
  OperatorEntry operators[kMaxParserOperators];
};

// Nothing survives a compilation; the state is large, so it is not put on
// the machine stack.
extern Compilation work;

// Appends to a fragment; bytes past 240 are cut, as the concatenation that
// joins fragments cuts its result, and the formula is refused at the end.
struct CodeWriter {
  Fragment* out;

  void byte(int value) {
    if (out->length >= kMaxFormulaCodeBytes) {
      work.tooLong = true;
      return;
    }
    out->bytes[out->length++] = uint8_t(value);
  }
  void word(int value) {
    byte(value & 0xFF);
    byte((value >> 8) & 0xFF);
  }
  void append(const uint8_t* bytes, int length) {
    for (int i = 0; i < length; ++i) byte(bytes[i]);
  }
};

// ---------------------------------------------------------------------------
// Shared between the tokens and the code (parser_code.cpp)

// Records the failure with the characters consumed and its reason (the
// first one recorded stays); gives false for the caller to return.
bool fail(size_t consumed, FormulaRefusal reason);
// Null when the 119 entries are used up.
OperandEntry* pushOperand(OperandKind kind, int need);
// Fails at `consumed` when the 256 entries are used up.
bool pushOperator(int code, int separators, int selector, size_t consumed);
OperatorEntry* topOperator();

bool isOperator(int code);   // 8..24
bool isUnary(int code);      // unary minus, "#NOT#"

void writeRangeOperand(CodeWriter& w, const CellRange& r);
// The operand used as a value: a range gives its top-left cell.
void writeValue(CodeWriter& w, const OperandEntry& e);
// Reduces the operators on top whose level is at least `belowLevel`,
// down to a "(", a function or the bottom.
bool reduceOperators(int belowLevel = 0);
// Lays out the call of `f` over its `count` arguments, the topmost
// operands, which the call's operand replaces; false for arguments that
// do not fit the function (work.callRefusal says how).
bool compileCall(const OperatorEntry& f, int count);

}  // namespace vparse
