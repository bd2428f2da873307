// Loads: constants, cell pushes in their plain, resolved and
// record-relative forms, and the range registers.
#include "formula/internal.h"

namespace {

// Each handler gets `op` just past its two-byte code word and returns the address of the next code
// word, so the value added must match the operand's size exactly. A wrong step makes operand bytes
// run as code.
const uint8_t* pushRealConstant(uint16_t, const uint8_t* op) {
  pushReal(readReal(op));
  return op + 8;
}

const uint8_t* pushIntConstant(uint16_t, const uint8_t* op) {
  pushInteger(readInt16(op));
  return op + 2;
}

const uint8_t* pushLongConstant(uint16_t, const uint8_t* op) {
  pushLong(readInt32(op));
  return op + 4;
}

const uint8_t* pushStringConstant(uint16_t, const uint8_t* op) {
  // The length word counts only the text bytes, which follow it without a terminator or padding. A
  // text of 3 bytes therefore takes 5 operand bytes.
  int length = readWord(op);
  pushString(reinterpret_cast<const char*>(op + 2), length);
  return op + 2 + length;
}

const uint8_t* pushNaValue(uint16_t, const uint8_t* op) {
  pushNa();
  return op;
}

const uint8_t* pushErrValue(uint16_t, const uint8_t* op) {
  pushErr();
  return op;
}

// The deleted-row form keeps the old operand's bytes and pushes ERR.
const uint8_t* pushDeletedCell(uint16_t, const uint8_t* op) {
  // The three operand bytes are stepped over unread, the same step as for a live cell operand.
  pushErr();
  return op + 3;
}

const uint8_t* pushCell(uint16_t code, const uint8_t* op) {
  // The code alone selects the conversion, since the three forms have the same three-byte operand.
  CellPush how = code == kOpCellTruth ? CellPush::kTruth
                 : code == kOpCellArith ? CellPush::kArithmetic
                                         : CellPush::kValue;
  pushCellOperand(op, how);
  return op + 3;
}

const uint8_t* pushResolvedCell(uint16_t code, const uint8_t* op) {
  CellPush how = code == kOpResolvedCellTruth ? CellPush::kTruth
                 : code == kOpResolvedCellArith ? CellPush::kArithmetic
                                                 : CellPush::kValue;
  pushResolvedOperand(op, how);
  return op + 3;
}

const uint8_t* pushRecordCell(uint16_t, const uint8_t* op) {
  pushRecordOperand(op, CellPush::kValue);
  return op + 3;
}

// A range operand; a last row of 0 or less reaches through the last row
// in use. Record-relative ranges add the current-record offset, and there
// only a negative last row is open-ended.
CellRange rangeOperand(const uint8_t* op, bool recordRelative) {
  // Six bytes: two zero-based column bytes, then two signed row words. Column bytes 0 and 2 with
  // rows 5 and 0 give columns 1 to 3 and rows 5 to 40 when row 40 is the last in use.
  CellRange range;
  range.firstColumn = int16_t(op[0] + 1);
  range.lastColumn = int16_t(op[1] + 1);
  int first = readInt16(op + 2);
  int last = readInt16(op + 4);
  if (recordRelative) {
    first += evaluator.currentRecordOffset;
    // The open end takes no offset, because the last row in use is already an absolute row. With
    // an offset of 7, a stored last row of 0 means row 7, while -1 means the last row in use.
    last = last < 0 ? sheet.lastRowInUse : last + evaluator.currentRecordOffset;
  } else if (last <= 0) {
    last = sheet.lastRowInUse;
  }
  range.firstRow = int16_t(first);
  range.lastRow = int16_t(last);
  return range;
}

int registerOf(uint16_t code) {
  switch (code) {
    case kOpRange2:
    case kOpRecordRange2: return 2;
    case kOpRange3:
    case kOpRecordRange3: return 3;
    // The first-register codes, plain and record-relative, both land here.
    default: return 1;
  }
}

const uint8_t* loadRange(uint16_t code, const uint8_t* op) {
  // The operand kind in the primitive table decides whether rows are relative, so that entry and
  // the switch in registerOf must agree for each range code.
  bool record = primitiveTable[code].operand == Operand::kRecordRange;
  evaluator.rangeRegister[registerOf(code)] = rangeOperand(op, record);
  return op + 6;
}

const uint8_t* pushRangeValue(uint16_t, const uint8_t* op) {
  pushRange(rangeOperand(op, false));
  return op + 6;
}

// Column 0 cannot come out of rangeOperand, which adds 1 to an unsigned byte, so this value stays
// distinct from any decoded range.
constexpr CellRange kInvalidRange = {0, 0, 0, 0};

// Range text on the top (an address, two addresses joined by dots, or a
// range name) into register 1 (304, then copied for 305 and 306), or into
// a range value (308).
const uint8_t* rangeFromText(uint16_t code, const uint8_t* op) {
  StackEntry& top = stackTop();
  if (top.kind != ValueKind::kString) {
    setTopErr();
    if (code != kOpRangeValueFromText) evaluator.rangeRegister[1] = kInvalidRange;
    return op;
  }
  CellRange range;
  // Parsing has to come before popValue below, because topText refers to whatever entry is on the
  // top.
  bool named = parseRange(topText(), &range);
  if (code == kOpRangeValueFromText) {
    if (named) {
      // The text entry is cleared and reused in place, so the stack level stays the same: one text
      // in, one range or ERR out.
      top = StackEntry{};
      top.kind = ValueKind::kRange;
      top.range = range;
    } else {
      setTopErr();
    }
    return op;
  }
  popValue();
  evaluator.rangeRegister[1] = named ? range : kInvalidRange;
  // Register 1 has been overwritten by this point in all three register forms, so code that needs
  // its own range there must load it after filling register 2 or 3 from text.
  if (code == kOpRangeFromText2) evaluator.rangeRegister[2] = evaluator.rangeRegister[1];
  if (code == kOpRangeFromText3) evaluator.rangeRegister[3] = evaluator.rangeRegister[1];
  return op;
}

}  // namespace

void installLoadPrimitives(PrimitiveHandler* table) {
  table[kOpReal] = pushRealConstant;
  table[kOpInt] = pushIntConstant;
  table[kOpLong] = pushLongConstant;
  table[kOpStr] = pushStringConstant;
  table[kOpNa] = pushNaValue;
  table[kOpErr] = pushErrValue;
  table[kOpDeletedCell] = pushDeletedCell;
  // Codes that share a handler are told apart by the `code` argument it receives.
  for (int code : {kOpCell, kOpCellTruth, kOpCellArith}) table[code] = pushCell;
  for (int code : {kOpResolvedCell, kOpResolvedCellTruth, kOpResolvedCellArith})
    table[code] = pushResolvedCell;
  table[kOpRecordCell] = pushRecordCell;
  for (int code : {kOpRange, kOpRange2, kOpRange3, kOpRecordRange, kOpRecordRange2, kOpRecordRange3})
    table[code] = loadRange;
  table[kOpRangeValue] = pushRangeValue;
  for (int code : {kOpRangeFromText, kOpRangeFromText2, kOpRangeFromText3, kOpRangeValueFromText})
    table[code] = rangeFromText;
}
