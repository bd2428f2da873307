// The run-time code buffer and evaluate-text: a text typed by the user or
// handed over by a macro becomes a value, through number entry or the
// formula compiler and one stand-alone run.
#include "formula/internal.h"

RuntimeCode runtimeCode;
ParserHooks parserHooks;

bool emitByte(int value) {
  if (runtimeCode.fill < 0 || runtimeCode.fill >= kRuntimeCodeBytes) return false;
  runtimeCode.bytes[runtimeCode.fill++] = uint8_t(value);
  return true;
}

bool emitWord(int value) {
  if (runtimeCode.fill < 0 || runtimeCode.fill > kRuntimeCodeBytes - 2) return false;
  writeWord(runtimeCode.bytes + runtimeCode.fill, value);
  runtimeCode.fill += 2;
  return true;
}

bool emitPrimitive(int code) {
  if (code < 0 || code >= kPrimitiveCount) return false;
  return emitWord(code);
}

namespace {

// After an optional leading "+", "<<" starts a reference into another file.
bool namesFileLink(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  return text.size() >= 2 && text[0] == '<' && text[1] == '<';
}

bool pushCopyOfTop() { return pushString(topText()); }

}  // namespace

bool evaluateText() {
  if (valueStack.level < 1) return false;
  if (stackTop().kind != ValueKind::kString) return true;
  int level = valueStack.level;

  if (parserHooks.readNumberEntry != nullptr && pushCopyOfTop()) {
    parserHooks.readNumberEntry();
    if (valueStack.level == level + 1 && stackTop().kind != ValueKind::kErr) {
      moveEntryDown(level + 1, level);
      return true;
    }
    valueStack.level = level;
  }

  int savedFill = runtimeCode.fill;
  int savedStart = runtimeCode.compileStart;
  runtimeCode.compileStart = runtimeCode.fill;
  int length = 0;
  if (parserHooks.compileFormula != nullptr && pushCopyOfTop())
    length = parserHooks.compileFormula();
  else
    sharedErrorFlag = 1;   // no compiler linked in: the text is not read at all
  valueStack.level = level;
  int start = runtimeCode.compileStart;
  if (length <= 0 || start < 0 || start + length > kRuntimeCodeBytes) {
    runtimeCode.fill = savedFill;
    runtimeCode.compileStart = savedStart;
    if (namesFileLink(topText()) && parserHooks.evaluateFileLink != nullptr)
      return parserHooks.evaluateFileLink();
    return false;
  }

  // Code compiled by a nested evaluation goes behind this one's.
  runtimeCode.fill = start + length;
  bool trapped = errorTrapOn();
  runExpression(runtimeCode.bytes + start, length);
  if (trapped) errorTrapOff();
  moveEntryDown(level + 1, level);
  runtimeCode.fill = savedFill;
  runtimeCode.compileStart = savedStart;
  return true;
}
