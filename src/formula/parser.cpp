// The formula compiler: formula text to stand-alone code ended by 508.
//
// One pass from left to right over tokens, with an operand stack of code
// fragments and an operator stack ("(", operators by level, open function
// calls with their separator counts). Reducing an operator joins the code
// of its operands; a function's ")" lays out its call, with the range
// arguments loading the range registers. Each operand remembers how many
// value-stack entries its code needs, so that a binary operator can run
// its hungrier right operand first through the swapped primitive.
//
// This file reads the tokens and drives the compilation; the code of the
// operands, the reductions and the calls are laid out in parser_code.cpp.
#include <algorithm>
#include <cstring>

#include "formula/parser_internal.h"
#include "store/intl.h"
#include "vm/vm.h"

using namespace vparse;

int (*parserAddInLookup)(std::string_view name) = nullptr;

namespace {

// ---------------------------------------------------------------------------
// Tokens

// "#AND#", "#OR#", "#NOT#" at `i`, letters in any case: the operator and
// its length, or 0.
int logicalOperatorAt(std::string_view t, size_t i, size_t* length) {
  static constexpr struct {
    const char* text;
    int code;
  } kLogical[] = {{"#AND#", kOpAnd}, {"#OR#", kOpOr}, {"#NOT#", kOpNot}};
  for (const auto& l : kLogical) {
    size_t n = std::strlen(l.text);
    if (t.size() - i < n) continue;
    bool equal = true;
    for (size_t k = 0; k < n && equal; ++k) {
      char c = t[i + k];
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      equal = c == l.text[k];
    }
    if (equal) {
      *length = n;
      return l.code;
    }
  }
  return 0;
}

bool isSeparator(char c) { return c == international.argumentSeparator || c == ';'; }

// Where names, numbers and references end.
bool endsToken(std::string_view t, size_t i) {
  char c = t[i];
  if (std::strchr("+-*/^()<=>&", c) != nullptr && c != '\0') return true;
  if (isSeparator(c)) return true;
  size_t length;
  return c == '#' && logicalOperatorAt(t, i, &length) != 0;
}

size_t tokenEnd(std::string_view t, size_t from) {
  size_t i = from;
  while (i < t.size() && !endsToken(t, i)) ++i;
  return i;
}

// The name table over entries 31..255, without regard to the case of A-Z.
int functionNamed(std::string_view name) {
  for (int code = kFirstFunction; code <= 255; ++code) {
    const char* entry = primitiveTable[size_t(code)].name;
    size_t n = std::strlen(entry);
    if (n == 0 || n != name.size()) continue;
    bool equal = true;
    for (size_t k = 0; k < n && equal; ++k) {
      char c = name[k];
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
      equal = c == entry[k];
    }
    if (equal) return code;
  }
  return -1;
}

bool readFunctionName() {
  std::string_view t = work.text;
  size_t end = tokenEnd(t, work.pos + 1);
  std::string_view name = t.substr(work.pos, end - work.pos);
  int code = functionNamed(name);
  int selector = code == kOpApp ? kUserRoutineSelector : 0;
  if (code < 0 && parserAddInLookup != nullptr) {
    int slot = parserAddInLookup(name);
    if (slot >= 0 && slot < kAddInSlotCount) {
      code = kOpApp;
      selector = kFirstAddInSelector + slot;
    }
  }
  if (code < 0) return fail(end, FormulaRefusal::kUnknownFunction);
  int args = primitiveTable[size_t(code)].parseArgs;
  bool paren = end < t.size() && t[end] == '(';
  if (args == 0) {
    if (paren) return fail(end, FormulaRefusal::kNoArgumentsTaken);
    OperandEntry* e = pushOperand(OperandKind::kValue, 1);
    if (e == nullptr) return fail(end, FormulaRefusal::kTooComplex);
    CodeWriter{&e->code}.word(code);
    work.pos = end;
    work.expectOperand = false;
    return true;
  }
  if (!paren) return fail(end, FormulaRefusal::kOpenExpected);
  work.pos = end + 1;
  int separators = args == kVariableList ? kVariableSeparators : args - 1;
  if (!pushOperator(code, separators, selector, work.pos)) return false;
  work.expectOperand = true;
  return true;
}

bool readString() {
  std::string_view t = work.text;
  OperandEntry* e = pushOperand(OperandKind::kValue, 1);
  if (e == nullptr) return fail(work.pos + 1, FormulaRefusal::kTooComplex);
  // The length word is filled in once the text is known.
  CodeWriter w{&e->code};
  w.word(kOpStr);
  w.word(0);
  int length = 0;
  size_t i = work.pos + 1;
  for (;;) {
    if (i >= t.size()) return fail(t.size(), FormulaRefusal::kUnclosedString);
    if (t[i] == '"') {
      if (i + 1 < t.size() && t[i + 1] == '"') {
        w.byte('"');
        ++length;
        i += 2;
        continue;
      }
      ++i;
      break;
    }
    w.byte(t[i++]);
    ++length;
  }
  writeWord(e->code.bytes + 2, length);
  work.pos = i;
  work.expectOperand = false;
  return true;
}

// A token shaped as a cell address or a range of them ("B7", "$A$1..C5"):
// when it is refused, it reaches outside the used area.
bool looksLikeAddress(std::string_view token) {
  auto cell = [](std::string_view t) {
    size_t i = 0, letters = 0, digits = 0;
    if (i < t.size() && t[i] == '$') ++i;
    while (i < t.size() && ((t[i] >= 'A' && t[i] <= 'Z') || (t[i] >= 'a' && t[i] <= 'z'))) ++i, ++letters;
    if (i < t.size() && t[i] == '$') ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    return i == t.size() && letters >= 1 && letters <= 2 && digits >= 1;
  };
  size_t dots = token.find('.');
  if (dots == std::string_view::npos) return cell(token);
  size_t second = token.find_first_not_of('.', dots);
  return second != std::string_view::npos && cell(token.substr(0, dots)) && cell(token.substr(second));
}

bool readReference(size_t end) {
  std::string_view token = work.text.substr(work.pos, end - work.pos);
  CellRange range{};
  if (!parseRange(token, &range)) {
    if (!work.silent) reportStoreError(kErrBadAddress);
    return fail(end, looksLikeAddress(token) ? FormulaRefusal::kOutsideSheet : FormulaRefusal::kUnknownName);
  }
  OperandEntry* e = pushOperand(OperandKind::kRange, 1);
  if (e == nullptr) return fail(end, FormulaRefusal::kTooComplex);
  e->range = range;
  CodeWriter w{&e->code};
  w.word(kOpRange);
  writeRangeOperand(w, range);
  work.pos = end;
  work.expectOperand = false;
  return true;
}

bool readNumberToken() {
  std::string_view t = work.text;
  size_t i = work.pos;
  while (i < t.size()) {
    if (endsToken(t, i)) {
      // An exponent's sign belongs to the number: 1E-5.
      char c = t[i], before = i > work.pos ? t[i - 1] : '\0';
      bool exponentSign = (c == '+' || c == '-') &&
                          (before == 'E' || before == 'e' || before == 'D' || before == 'd');
      if (!exponentSign) break;
    }
    ++i;
  }
  StackEntry n{};
  if (!readNumberText(t.substr(work.pos, i - work.pos), &n)) return readReference(i);
  OperandEntry* e = pushOperand(OperandKind::kValue, 1);
  if (e == nullptr) return fail(i, FormulaRefusal::kTooComplex);
  CodeWriter w{&e->code};
  switch (n.kind) {
    case ValueKind::kInteger:
      w.word(kOpInt);
      w.word(n.integer);
      break;
    case ValueKind::kLong:
      w.word(kOpLong);
      w.word(int(uint32_t(n.longValue) & 0xFFFF));
      w.word(int(uint32_t(n.longValue) >> 16));
      break;
    default: {
      w.word(kOpReal);
      uint8_t raw[8];
      std::memcpy(raw, &n.real, 8);
      w.append(raw, 8);
      break;
    }
  }
  work.pos = i;
  work.expectOperand = false;
  return true;
}

// An operator token at the current position: its code and length; 0 when
// there is none.
int operatorAt(size_t* length) {
  std::string_view t = work.text;
  size_t i = work.pos;
  *length = 1;
  char next = i + 1 < t.size() ? t[i + 1] : '\0';
  switch (t[i]) {
    case '+': return kOpAdd;
    case '-': return kOpSubtract;
    case '*': return kOpMultiply;
    case '/': return kOpDivide;
    case '^': return kOpPower;
    case '&': return kOpConcat;
    case '=': return kOpEqual;
    case '(': return kOpenParen;
    case '<':
      if (next == '>' || next == '=') *length = 2;
      return next == '>' ? kOpNotEqual : next == '=' ? kOpLessEqual : kOpLess;
    case '>':
      if (next == '=') *length = 2;
      return next == '=' ? kOpGreaterEqual : kOpGreater;
    case '#': return logicalOperatorAt(t, i, length);
    default: return 0;
  }
}

bool readOperator() {
  size_t length = 0;
  int code = operatorAt(&length);
  size_t after = work.pos + length;
  if (code == 0) return fail(after, FormulaRefusal::kUnknownOperator);   // a "#" that starts no logical operator
  work.pos = after;
  if (work.expectOperand) {
    if (code == kOpAdd) return true;   // a leading plus changes nothing
    if (code == kOpSubtract) code = kOpNegate;
    if (code != kOpNegate && code != kOpenParen && code != kOpNot) return fail(after, FormulaRefusal::kOperandExpected);
  }
  if (code == kOpenParen) {
    if (!pushOperator(kOpenParen, -1, 0, after)) return false;
  } else if (isUnary(code)) {
    // A prefix has no left operand: nothing in front of it is reduced.
    if (!pushOperator(code, 0, 0, after)) return false;
  } else {
    if (!reduceOperators(operatorLevel(code))) return fail(after, FormulaRefusal::kOperandExpected);
    if (!pushOperator(code, 0, 0, after)) return false;
  }
  work.expectOperand = true;
  return true;
}

bool readSeparator() {
  size_t after = work.pos + 1;
  if (work.expectOperand) return fail(after, FormulaRefusal::kOperandExpected);
  if (!reduceOperators()) return fail(after, FormulaRefusal::kOperandExpected);
  OperatorEntry* f = topOperator();
  if (f == nullptr || f->code == kOpenParen || f->separators <= 0)
    return fail(after, FormulaRefusal::kSeparatorMisplaced);
  --f->separators;
  work.pos = after;
  work.expectOperand = true;
  return true;
}

bool readClose() {
  size_t after = work.pos + 1;
  OperatorEntry* top = topOperator();
  if (work.expectOperand) {
    // "@NAME()": an add-in called without arguments.
    bool emptyAddIn = top != nullptr && top->code == kOpApp &&
                      top->selector != kUserRoutineSelector &&
                      top->separators == kVariableSeparators;
    if (!emptyAddIn) return fail(after, FormulaRefusal::kOperandExpected);
    if (work.operandCount >= kMaxParserOperands) return fail(after, FormulaRefusal::kTooComplex);
    OperatorEntry f = *top;
    --work.operatorCount;
    if (!compileCall(f, 0)) return fail(after, work.callRefusal);
    work.pos = after;
    work.expectOperand = false;
    return true;
  }
  if (!reduceOperators()) return fail(after, FormulaRefusal::kOperandExpected);
  top = topOperator();
  if (top == nullptr) return fail(after, FormulaRefusal::kNothingToClose);
  OperatorEntry f = *top;
  --work.operatorCount;
  if (f.code != kOpenParen) {
    int args = primitiveTable[size_t(f.code)].parseArgs;
    int count;
    if (args == kVariableList) {
      if (f.separators < kVariableClosing) return fail(after, FormulaRefusal::kArgumentCount);
      count = kVariableSeparators - f.separators + 1;
    } else {
      if (f.separators != 0) return fail(after, FormulaRefusal::kArgumentCount);
      count = args;
    }
    if (work.operandCount < count) return fail(after, FormulaRefusal::kArgumentCount);
    if (!compileCall(f, count)) return fail(after, work.callRefusal);
  }
  work.pos = after;
  work.expectOperand = false;
  return true;
}

bool readToken() {
  char c = work.text[work.pos];
  if (c == '@') return readFunctionName();
  if (c == '"') return readString();
  if (isSeparator(c)) return readSeparator();
  if (c == ')') return readClose();
  if ((c >= '0' && c <= '9') || c == '.') return readNumberToken();
  size_t length;
  if (c == '#' || operatorAt(&length) != 0) return readOperator();
  return readReference(tokenEnd(work.text, work.pos));
}

// The whole text into `out` (508 included); its length, or 0.
int compileInto(std::string_view text, bool silent, Fragment* out) {
  work.text = text;
  work.pos = 0;
  work.expectOperand = true;
  work.silent = silent;
  work.tooLong = false;
  work.failedAt = 0;
  work.refusal = FormulaRefusal::kNone;
  work.callRefusal = FormulaRefusal::kNone;
  work.operandCount = 0;
  work.operatorCount = 0;
  out->length = 0;
  CodeWriter w{out};
  if (text.empty()) {
    w.word(kOpInt);
    w.word(0);
    w.word(kOpExpressionEnd);
    return out->length;
  }
  while (work.pos < text.size())
    if (!readToken()) return 0;

  // Whatever is still wrong is found at the end of the text.
  FormulaRefusal wrong = FormulaRefusal::kNone;
  if (work.expectOperand || !reduceOperators()) wrong = FormulaRefusal::kOperandExpected;
  else if (work.operatorCount != 0) wrong = FormulaRefusal::kCloseExpected;
  else if (work.operandCount != 1) wrong = FormulaRefusal::kOperatorExpected;
  if (wrong == FormulaRefusal::kNone) {
    writeValue(w, work.operands[0]);
    w.word(kOpExpressionEnd);
  }
  if (wrong == FormulaRefusal::kNone && work.tooLong) wrong = FormulaRefusal::kTooLong;
  if (wrong != FormulaRefusal::kNone) {
    fail(text.size(), wrong);
    return 0;
  }
  return out->length;
}

Fragment compiled;
char textCopy[kStringAreaBytes];

int compileTop(bool silent) {
  if (valueStack.level < 1 || stackTop().kind != ValueKind::kString) {
    if (valueStack.level >= 1) popValue();
    sharedErrorFlag = 1;
    return 0;
  }
  std::string_view top = topText();
  size_t n = std::min(top.size(), sizeof textCopy);
  // An empty text may have no storage at all.
  if (n > 0) std::memcpy(textCopy, top.data(), n);
  popValue();
  std::string_view text(textCopy, n);
  int length = compileInto(text, silent, &compiled);
  int start = runtimeCode.compileStart;
  if (length > 0 && (start < 0 || start + length > kRuntimeCodeBytes)) {
    length = 0;
    fail(text.size(), FormulaRefusal::kTooLong);
  }
  if (length == 0) {
    sharedErrorFlag = work.failedAt > 0 ? work.failedAt : 1 + int(text.size());
    return 0;
  }
  std::memcpy(runtimeCode.bytes + start, compiled.bytes, size_t(length));
  runtimeCode.fill = start + length;
  sharedErrorFlag = 0;
  return length;
}

}  // namespace

int compileFormula() { return compileTop(false); }
int compileFormulaSilently() { return compileTop(true); }

bool compileText(std::string_view text, std::vector<uint8_t>* code, int* errorPosition, bool silent,
                 FormulaRefusal* reason) {
  int length = compileInto(text, silent, &compiled);
  int flag = length > 0 ? 0 : (work.failedAt > 0 ? work.failedAt : 1 + int(text.size()));
  sharedErrorFlag = flag;
  if (errorPosition != nullptr) *errorPosition = flag;
  if (reason != nullptr) *reason = length > 0 ? FormulaRefusal::kNone : work.refusal;
  if (code != nullptr) {
    code->clear();
    if (length > 0) code->assign(compiled.bytes, compiled.bytes + length);
  }
  return length > 0;
}

void installParser() {
  parserHooks.readNumberEntry = readNumberEntry;
  parserHooks.compileFormula = compileFormula;
}
