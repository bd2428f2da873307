// Fuzz target of number entry and the formula compiler.
//
// The first input byte picks the settings: bits 0-2 the punctuation code
// (argument separator and decimal character), bit 3 a record area in
// range register 2, bit 4 running the compiled code, bits 5-7 where the
// compile start lies in the run-time code buffer. The rest is the text.
// Number entry must give one of its three kinds with a finite value.
// Compiled code must end with 508, fit in 240 bytes and pass the check
// that code from outside passes; a failure must name a position inside
// the text. Compiled through the value stack, the same code must land at
// the compile start within the 2000-byte buffer, and a failure must leave
// the buffer and its fill position as they were. The stack is left as it
// was found.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "formula/parser.h"
#include "formula/walker.h"
#include "functions/addins.h"
#include "functions/functions.h"
#include "platform/ems.h"
#include "platform/memory.h"
#include "startup/reset.h"
#include "store/cellfunc.h"
#include "store/intl.h"
#include "vm/vm.h"

namespace {

using fuzzsupport::require;

// A small worksheet with a few cells, two range names and two add-in
// names, made once: the compiler only reads it.
bool startEngine() {
  fuzzsupport::freshEngine(fuzzsupport::scratchDirectory("parserfuzz"), 2048);
  for (int row = 1; row <= 3; ++row) {
    require(createCells(1, row, 1, row, kKindReal));
    require(findCell(1, row));
    require(setReal(row * 1.5));
  }
  require(createCells(2, 1, 2, 1, kKindStyledLabel));
  require(findCell(2, 1));
  require(setCellText("A2..A3"));
  require(addRangeName("TOTAL", CellRange{1, 1, 1, 3}) > 0);
  require(addRangeName("OPEN", CellRange{2, 2, 3, -1}) > 0);
  uint8_t records[2 * kAddInRecordBytes] = {};
  records[0] = 160;
  std::memcpy(records + 1, "@SPREAD", 7);
  records[kAddInRecordBytes] = 255;
  std::memcpy(records + kAddInRecordBytes + 1, "@LAST", 5);
  loadAddIns(records, 2);
  registerAllFunctions();
  installParser();
  return true;
}

void checkNumberEntry(std::string_view text) {
  StackEntry e{};
  if (!readNumberText(text, &e)) return;
  require(e.kind == ValueKind::kInteger || e.kind == ValueKind::kLong || e.kind == ValueKind::kReal);
  if (e.kind == ValueKind::kReal) require(std::isfinite(e.real));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = startEngine();
  require(ready);
  if (size == 0) return 0;
  int settings = data[0];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

  resetInternationalSettings();
  require(applyPunctuationCode(1 + (settings & 7)));
  evaluator.rangeRegister[2] = (settings & 8) ? CellRange{1, 1, 3, 5} : CellRange{};
  clearValueStack();
  clearStoreError();

  checkNumberEntry(text);

  std::vector<uint8_t> code;
  int position = -1;
  bool compiled = compileText(text, &code, &position);
  if (compiled) {
    require(position == 0 && sharedErrorFlag == 0);
    require(code.size() >= 4 && code.size() <= size_t(kMaxFormulaCodeBytes));
    require(readWord(code.data() + code.size() - 2) == kOpExpressionEnd);
    require(checkExpression(code.data(), int(code.size()), true) == CodeCheck::kOk);
  } else {
    require(code.empty());
    require(position >= 1 && size_t(position) <= text.size() + 1);
  }

  // The same text through the value stack and the run-time code buffer.
  int start = (settings >> 5) * (kRuntimeCodeBytes / 7);
  runtimeCode.compileStart = runtimeCode.fill = start;
  static uint8_t before[kRuntimeCodeBytes];
  std::memcpy(before, runtimeCode.bytes, sizeof before);
  pushString(text);
  int length = compileFormula();
  require(valueStack.level == 0);
  if (length > 0) {
    require(compiled && size_t(length) == code.size());
    require(start + length <= kRuntimeCodeBytes && runtimeCode.fill == start + length);
    require(std::memcmp(runtimeCode.bytes + start, code.data(), code.size()) == 0);
  } else {
    // Only the end of the buffer may refuse what compiled on its own.
    require(!compiled || start + int(code.size()) > kRuntimeCodeBytes ||
            text.size() > size_t(kStringAreaBytes));
    require(runtimeCode.fill == start);
    require(std::memcmp(before, runtimeCode.bytes, sizeof before) == 0);
  }

  if (compiled && (settings & 16)) {
    runExpression(code.data(), int(code.size()));
    require(valueStack.level == 1);
    clearValueStack();
  }
  runtimeCode.compileStart = runtimeCode.fill = 0;
  return 0;
}
