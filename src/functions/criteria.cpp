// Compiling criteria ranges into formula code, stepping through the
// records they select, and the wildcard match.
#include "functions/criteria.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "formula/evaluator.h"
#include "formula/parser.h"
#include "formula/program.h"
#include "formula/walker.h"
#include "functions/functions.h"
#include "store/cellfunc.h"
#include "vm/vm.h"

CriteriaSearch criteriaSearch;

namespace {

// A criteria formula may itself call a database function, once: deeper
// criteria do not compile (each level multiplies the work by the records).
constexpr int kMaxCriteriaDepth = 2;
int criteriaDepth = 0;

char capital(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

CellRange ordered(const CellRange& r) {
  return CellRange{int16_t(std::min(r.firstColumn, r.lastColumn)), int16_t(std::min(r.firstRow, r.lastRow)),
                   int16_t(std::max(r.firstColumn, r.lastColumn)), int16_t(std::max(r.firstRow, r.lastRow))};
}

bool validRange(const CellRange& r) { return r.firstColumn >= 1 && r.firstRow >= 1; }

// ---------------------------------------------------------------------------
// Writing behind the fill position

struct Emitter {
  bool full = false;
  void word(int value) { full = full || !emitWord(value); }
  void byte(int value) { full = full || !emitByte(value); }
  void bytes(const uint8_t* p, int n) {
    for (int i = 0; i < n && !full; ++i) byte(p[i]);
  }
  // A jump whose distance is filled in later; gives where its operand is.
  int jump(int code) {
    word(code);
    int at = runtimeCode.fill;
    word(0);
    return at;
  }
};

// Points the jump operand at `at` to the fill position.
void landJump(int at) { writeWord(runtimeCode.bytes + at, runtimeCode.fill - (at + 2)); }

// ---------------------------------------------------------------------------
// Criteria formula cells: their code, made relative to the record

// The record-relative form of a plain cell or range reference (0: none).
int recordReference(int code) {
  switch (code) {
    case kOpCell:
    case kOpCellTruth:
    case kOpCellArith: return kOpRecordCell;
    case kOpCellSwapSubtract: return kOpRecordSwapSubtract;
    case kOpCellSwapDivide: return kOpRecordSwapDivide;
    case kOpCellSwapPower: return kOpRecordSwapPower;
    case kOpSwapAtan2: return 0;   // inside 283..299, but takes no cell
    case kOpRange: return kOpRecordRange;
    case kOpRange2: return kOpRecordRange2;
    case kOpRange3: return kOpRecordRange3;
    default:
      if (code >= kOpCellNegate && code <= kOpCellConcat) return code + (kOpRecordNegate - kOpCellNegate);
      return 0;
  }
}

// The cell a handle names; false when it names no worksheet cell.
bool cellOfHandle(int32_t slot, int* column, int* row) {
  int c = columnOfSlot(slot);
  const CellRecord* record = storeSlotPointer(slotPageOf(slot), slotOffsetOf(slot), false);
  if (c < kFirstWorksheetColumn || c > kLastWorksheetColumn || record == nullptr) return false;
  *column = c;
  *row = record->row;
  return true;
}

bool insideTable(const CellRange& input, int column, int row) {
  return column >= input.firstColumn && column <= input.lastColumn && row >= input.firstRow &&
         row <= input.lastRow;
}

// The table's cells, and every cell of its first record row, are read per
// record; so are ranges with both corners inside the table.
bool inRecordArea(const CellRange& input, int column, int row) {
  return insideTable(input, column, row) || row == input.firstRow + 1;
}

// One step of a criteria cell's code, rewritten into the buffer.
void copyStep(Emitter& out, const CellRange& input, int code, const uint8_t* operands, int size) {
  uint8_t operand[6];
  std::memcpy(operand, operands, size_t(std::min(size, 6)));
  if (int plain = plainReferenceForm(code); plain != 0) {
    int column = 1, row = kDeletedRow;
    if (!cellOfHandle(readHandle(operands), &column, &row)) {
      column = 1;
      row = kDeletedRow;
    }
    writeCodeCell(operand, column, row);
    code = plain;
  }
  int record = recordReference(code);
  if (record != 0) {
    bool range = primitiveTable[size_t(code)].operand == Operand::kRange;
    bool inside = false;
    if (range) {
      int lastRow = readInt16(operand + 4);
      inside = insideTable(input, operand[0] + 1, readInt16(operand + 2)) &&
               insideTable(input, operand[1] + 1, lastRow < 1 ? input.lastRow : lastRow);
    } else {
      CodeCell cell = readCodeCell(operand);
      inside = cell.row <= kLastSheetRow && inRecordArea(input, cell.column, cell.row);
    }
    if (inside) code = record;
  }
  out.word(code);
  if (size <= 6)
    out.bytes(operand, size);
  else
    out.bytes(operands, size);
}

// The expression code of a formula cell, copied; false when the cell has
// no code in the program.
bool copyFormulaCode(Emitter& out, const CellRange& input, int column, int row) {
  UnitLocation at;
  if (!findUnitLocation(column, row, &at)) return false;
  const uint8_t* memory = bufferAddressReadOnly(at.block);
  if (memory == nullptr) return false;
  lockCodeBlock(at.block);
  const uint8_t* unit = memory + at.offset;
  int flags = readWord(unit + 5);
  int length = std::min(flags & kUnitLengthMask, at.length - kUnitHeaderBytes);
  bool copied = true;
  if (flags & kUnitSingleReference) {
    // The formula is one reference, held in the header.
    int code = (flags & kUnitSingleResolved) ? kOpResolvedCell : kOpCell;
    copyStep(out, input, code, unit + kUnitHeaderBytes, 3);
  } else {
    // Copied step by step: each keeps its size, so jumps stay right.
    CodeWalk walk;
    codeWalkStart(walk, const_cast<uint8_t*>(unit + kUnitHeaderBytes), length);
    CodeStep step;
    while (codeWalkNext(walk, &step)) copyStep(out, input, step.code, step.at + 2, step.size - 2);
    copied = !walk.overrun && length > 0;
  }
  unlockCodeBlock(at.block);
  return copied;
}

// ---------------------------------------------------------------------------
// Criteria cells

// The table column (0-based) whose field name equals the criteria field
// name above `column` by the rules of "=", or -1.
int fieldColumn(const CellRange& input, const CellRange& criteria, int column) {
  raiseReadOnly(1);
  bool exists = findCell(column, criteria.firstRow) && valueState(store.currentHeader) != kValueEmpty;
  lowerReadOnly(1);
  if (!exists) return -1;
  for (int c = input.firstColumn; c <= input.lastColumn; ++c) {
    pushCellValue(column, criteria.firstRow);
    pushCellValue(c, input.firstRow);
    primitiveHandlers[kOpEqual](kOpEqual, nullptr);
    bool equal = stackTop().kind == ValueKind::kInteger && stackTop().integer == 1;
    popValue();
    if (equal) return c - input.firstColumn;
  }
  return -1;
}

void emitFieldReference(Emitter& out, const CellRange& input, int field) {
  out.word(kOpRecordCell);
  out.byte(input.firstColumn + field - 1);
  out.word(input.firstRow + 1);
}

bool firstRecordFieldIsLabel(const CellRange& input, int field) {
  raiseReadOnly(1);
  bool label = findCell(input.firstColumn + field, input.firstRow + 1) && isLabel(store.currentHeader);
  lowerReadOnly(1);
  return label;
}

// A label's test: the text as a formula, or the wildcard match.
void emitLabelTest(Emitter& out, const CellRange& input, int field, const std::string& text) {
  if (!firstRecordFieldIsLabel(input, field) && pushString(text)) {
    int start = runtimeCode.fill;
    int savedCompileStart = runtimeCode.compileStart;
    runtimeCode.compileStart = start;
    int length = compileFormulaSilently();
    runtimeCode.compileStart = savedCompileStart;
    if (length > 0) {
      runtimeCode.fill = start + length - 2;   // the test goes on: no 508
      return;
    }
    runtimeCode.fill = start;
  }
  emitFieldReference(out, input, field);
  std::string pattern;
  for (char c : text) pattern += capital(c);
  out.word(kOpStr);
  out.word(int(pattern.size()));
  out.bytes(reinterpret_cast<const uint8_t*>(pattern.data()), int(pattern.size()));
  out.word(kOpWildcardMatch);
}

enum class CellTest { kNone, kWritten, kFailed };

// The test of one criteria cell, written behind the fill position.
CellTest emitCellTest(Emitter& out, const CellRange& input, const CellRange& criteria, int column,
                      int row) {
  raiseReadOnly(1);
  bool exists = findCell(column, row) && store.current != nullptr;
  CellRecord record{};
  std::string text;
  if (exists) {
    record = *store.current;
    if (isLabel(record.header) && valueState(record.header) == kValuePresent) cellText(&text);
  }
  lowerReadOnly(1);
  bool formula = exists && (record.header & kFormulaMark) != 0;
  if (!exists || (!formula && valueState(record.header) == kValueEmpty)) return CellTest::kNone;
  bool label = isLabel(record.header) && valueState(record.header) == kValuePresent;
  if (label && text.empty() && !formula) return CellTest::kNone;

  int field = fieldColumn(input, criteria, column);
  if (field < 0) return CellTest::kFailed;
  if (formula) return copyFormulaCode(out, input, column, row) ? CellTest::kWritten : CellTest::kFailed;
  if (label) {
    emitLabelTest(out, input, field, text);
    return CellTest::kWritten;
  }
  emitFieldReference(out, input, field);
  switch (valueState(record.header)) {
    case kValueNa: out.word(kOpNa); break;
    case kValueErr: out.word(kOpErr); break;
    default:
      if (cellKind(record.header) == kKindLong) {
        int32_t value = payloadLong(record);
        if (value >= -32768 && value <= 32767) {
          out.word(kOpInt);
          out.word(value);
        } else {
          out.word(kOpLong);
          out.word(value & 0xFFFF);
          out.word((value >> 16) & 0xFFFF);
        }
      } else {
        double value = payloadReal(record);
        uint8_t bytes[8];
        std::memcpy(bytes, &value, sizeof bytes);
        out.word(kOpReal);
        out.bytes(bytes, 8);
      }
      break;
  }
  out.word(kOpEqual);
  return CellTest::kWritten;
}

// ---------------------------------------------------------------------------
// Running the criteria

// The compiled criteria for the record at `offset`, run as a stand-alone
// expression; a nested database function leaves the search as it was.
bool runCriteria(int offset) {
  if (criteriaDepth >= kMaxCriteriaDepth) return false;
  ++criteriaDepth;
  CriteriaSearch search = criteriaSearch;
  evaluator.currentRecordOffset = offset;
  runExpression(runtimeCode.bytes + search.codeStart, search.codeLength);
  criteriaSearch = search;
  evaluator.currentRecordOffset = offset;
  --criteriaDepth;
  const StackEntry& top = stackTop();
  bool match = top.kind == ValueKind::kInteger ? top.integer != 0
               : top.kind == ValueKind::kLong  ? top.longValue != 0
                                               : false;
  popValue();
  return match;
}

// ---------------------------------------------------------------------------
// Code 476

const uint8_t* wildcardPrimitive(uint16_t, const uint8_t* op) {
  const StackEntry& field = stackAt(valueStack.level - 1);
  const StackEntry& pattern = stackTop();
  bool match = field.kind == ValueKind::kString && pattern.kind == ValueKind::kString &&
               wildcardMatch(entryText(field), entryText(pattern));
  popValue();
  setTopInteger(match ? 1 : 0);
  return op;
}

}  // namespace

bool wildcardMatch(std::string_view field, std::string_view pattern) {
  if (field.empty() || pattern.empty()) return false;
  bool invert = pattern[0] == '~';
  if (invert) pattern.remove_prefix(1);
  size_t t = 0, p = 0;
  bool match = false;
  for (;;) {
    if (p == pattern.size()) {
      match = t == field.size();
      break;
    }
    if (pattern[p] == '*') {
      match = true;
      break;
    }
    if (t == field.size()) break;
    if (pattern[p] != '?' && pattern[p] != capital(field[t])) break;
    ++p;
    ++t;
  }
  return match != invert;
}

bool compileCriteria() {
  const CellRange& inputRegister = evaluator.rangeRegister[2];
  const CellRange& criteriaRegister = evaluator.rangeRegister[3];
  int fill = runtimeCode.fill;
  auto fail = [&]() {
    runtimeCode.fill = fill;
    sharedErrorFlag = 1;
    return false;
  };
  // Field names are compared on the stack, two entries above the top.
  if (!validRange(inputRegister) || !validRange(criteriaRegister) || valueStack.level + 2 > kStackEntries ||
      criteriaDepth >= kMaxCriteriaDepth)
    return fail();
  CellRange input = ordered(inputRegister);
  CellRange criteria = ordered(criteriaRegister);
  // The parser reads register 2 as the record area of a label's formula.
  CellRange savedInput = inputRegister;
  evaluator.rangeRegister[2] = input;

  Emitter out;
  bool anyTest = false;
  bool failed = false;
  // Jumps waiting for their distance: a jump takes 4 bytes of the buffer,
  // so no more than these can be waiting.
  int rowEnd[kRuntimeCodeBytes / 4];    // and-then: to the end of the row being written
  int orElse[kRuntimeCodeBytes / 4];    // or-else: to the end of the code
  int rowEnds = 0, orElses = 0;
  for (int row = criteria.firstRow + 1; row <= criteria.lastRow && !failed && !out.full; ++row) {
    bool rowStarted = false;
    rowEnds = 0;
    for (int column = criteria.firstColumn; column <= criteria.lastColumn && !failed; ++column) {
      int before = runtimeCode.fill;
      // A join to what came before is written first and taken back when
      // the cell has no test.
      int join = -1;
      if (rowStarted)
        join = out.jump(kOpAndThen);
      else if (anyTest)
        join = out.jump(kOpOrElse);
      CellTest test = emitCellTest(out, input, criteria, column, row);
      if (test == CellTest::kFailed) failed = true;
      if (test != CellTest::kWritten) {
        runtimeCode.fill = before;
        continue;
      }
      if (join >= 0 && rowStarted) rowEnd[rowEnds++] = join;
      if (join >= 0 && !rowStarted) orElse[orElses++] = join;
      rowStarted = true;
      anyTest = true;
    }
    for (int i = 0; i < rowEnds; ++i) landJump(rowEnd[i]);
  }
  evaluator.rangeRegister[2] = savedInput;
  if (failed || out.full) return fail();
  if (!anyTest) {
    out.word(kOpInt);
    out.word(1);
  } else {
    for (int i = 0; i < orElses; ++i) landJump(orElse[i]);
    out.word(kOpTruthInteger);
  }
  out.word(kOpExpressionEnd);
  if (out.full) return fail();
  criteriaSearch.input = input;
  criteriaSearch.codeStart = fill;
  criteriaSearch.codeLength = runtimeCode.fill - fill;
  criteriaSearch.ended = false;
  evaluator.currentRecordOffset = -1;
  sharedErrorFlag = 0;
  return true;
}

int criteriaRecordCount() { return criteriaSearch.input.lastRow - criteriaSearch.input.firstRow; }

bool nextMatchingRecord() {
  int last = criteriaRecordCount() - 1;
  int offset = evaluator.currentRecordOffset;
  for (;;) {
    offset += criteriaSearch.step;
    if (offset > last || offset < 0) {
      evaluator.currentRecordOffset = offset;
      criteriaSearch.ended = true;
      return false;
    }
    if (runCriteria(offset)) return true;
  }
}

bool matchesCriteria(int offset) { return runCriteria(offset); }

void registerCriteriaFunctions() { registerPrimitiveHandler(kOpWildcardMatch, wildcardPrimitive); }
