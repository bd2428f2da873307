// Cell attributes: "@CELL"(attribute, range) for the top-left cell of
// register 1 and "@CELLPOINTER"(attribute) for the cell under the cell
// pointer. Both are always recalculated. The pointer, the current window
// and the data file's name come from `cellInfoSource`.
#include <cstring>
#include <string>

#include "formula/evaluator.h"
#include "functions/callframe.h"
#include "functions/functions.h"
#include "store/cellfunc.h"
#include "store/stylewords.h"

// Replaces the attribute name on top of the value stack with that attribute of one cell. A single
// handler serves both codes: it looks the name up, picks the cell from the range register or the
// pointer callback, checks it against the sheet's limits and hands over to attributeResult, which
// writes over the argument's entry. The callbacks in cellInfoSource are optional, and each has a
// fallback here when null.
CellInfoSource cellInfoSource;

namespace {

enum class Attribute { kContents, kType, kProtect, kWidth, kPrefix, kAddress, kRow, kCol, kFilename };

struct AttributeName {
  const char* name;
  Attribute attribute;
};
constexpr AttributeName kAttributes[] = {
    {"CONTENTS", Attribute::kContents}, {"TYPE", Attribute::kType},       {"PROTECT", Attribute::kProtect},
    {"WIDTH", Attribute::kWidth},       {"PREFIX", Attribute::kPrefix},   {"ADDRESS", Attribute::kAddress},
    {"ROW", Attribute::kRow},           {"COL", Attribute::kCol},         {"FILENAME", Attribute::kFilename},
};

// The attribute named by the string, in capitals; false for anything else.
bool attributeOf(const StackEntry& e, Attribute* out) {
  if (e.kind != ValueKind::kString) return false;
  std::string_view text = entryText(e);
  for (const AttributeName& a : kAttributes) {
    // Equal lengths keep a.name[i] in bounds and rule out partial names: "CO" does not match
    // "COL".
    if (text.size() != std::strlen(a.name)) continue;
    bool equal = true;
    for (size_t i = 0; i < text.size() && equal; ++i) {
      char c = text[i];
      equal = (c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) == a.name[i];
    }
    if (equal) {
      *out = a.attribute;
      return true;
    }
  }
  return false;
}

// The cell's header; false for a missing cell.
bool headerOf(int column, int row, CellHeader* header) {
  // The header is copied out while the read-only count is raised, so the caller does not depend on
  // the store's current cell afterwards.
  raiseReadOnly(1);
  bool exists = findCell(column, row) && store.current != nullptr;
  if (exists) *header = store.currentHeader;
  lowerReadOnly(1);
  return exists;
}

bool formulaResult(CellHeader h) { return (h & kFormulaMark) && !(h & kFormulaDetached); }

void attributeResult(const CallFrame& f, Attribute attribute, int column, int row) {
  CellHeader h = 0;
  bool exists = headerOf(column, row, &h);
  // A missing cell and a stored cell without a value both count as empty; h stays 0 for the
  // missing one.
  bool empty = !exists || valueState(h) == kValueEmpty;
  bool label = exists && isLabel(h) && !empty;
  switch (attribute) {
    case Attribute::kContents:
      // One entry lower than the other cases, because pushCellValue adds its own entry, which then
      // lands on f.base.
      valueStack.level = f.base - 1;
      pushCellValue(column, row);
      return;
    case Attribute::kType: {
      // A formula that yields text reports "v"; "l" is left for typed labels.
      const char* type = empty ? "b" : label && !formulaResult(h) ? "l" : "v";
      resultString(f, type, 1);
      return;
    }
    case Attribute::kProtect:
      // Missing cells and plain labels report 1 without a look at the protected mark.
      resultInteger(f, !exists || isPlainLabel(h) || (h & kProtectedMark) ? 1 : 0);
      return;
    case Attribute::kWidth: {
      // Columns count from 1, the array from 0. A stored width of 0 means the window's default
      // applies.
      int width = sheet.columnWidth[column - 1];
      if (width == 0) {
        int window = cellInfoSource.windowNumber != nullptr ? cellInfoSource.windowNumber() : 1;
        width = sheet.defaultColumnWidth[window >= 0 && window < 3 ? window : 1];
      }
      resultInteger(f, width);
      return;
    }
    case Attribute::kPrefix: {
      if (!label || formulaResult(h)) {
        resultString(f, "", 0);
        return;
      }
      // A plain label carries its alignment in the header; other labels reach it through their
      // style index.
      int alignment = isPlainLabel(h) ? labelAlignment(h) : store.attrWord[styleIndex(h)] & kAttrAlignmentMask;
      char prefix = prefixForAlignment(alignment);
      resultString(f, &prefix, 1);
      return;
    }
    case Attribute::kAddress: {
      char letters[kAddressTextBytes];
      // The address is written for row 1 and its last character dropped, leaving the letters:
      // column 28, row 5 gives "AB1", then "AB", then "$AB$5".
      int n = writeAddressText(CellAddress{int16_t(column), 1}, letters);
      std::string text = "$" + std::string(letters, size_t(n > 0 ? n - 1 : 0)) + "$" + std::to_string(row);
      resultString(f, text.data(), int(text.size()));
      return;
    }
    case Attribute::kRow: resultInteger(f, row); return;
    case Attribute::kCol: resultInteger(f, column); return;
    case Attribute::kFilename: {
      std::string name = cellInfoSource.dataFileName != nullptr ? cellInfoSource.dataFileName() : "";
      resultString(f, name.data(), int(name.size()));
      return;
    }
  }
}

const uint8_t* cellAttribute(uint16_t code, const uint8_t* op) {
  CallFrame f = callFrame(1);
  Attribute attribute;
  if (!attributeOf(f.arg(0), &attribute)) {
    resultErr(f);
    return op;
  }
  int column = 0, row = 0;
  if (code == kOpCellInfo) {
    const CellRange& r = evaluator.rangeRegister[1];
    if (r.firstColumn < 1 || r.firstRow < 1) {
      resultErr(f);
      return op;
    }
    // The corners may come in either order: (3,5) and (1,2) give column 1, row 2.
    column = std::min(r.firstColumn, r.lastColumn);
    row = std::min(r.firstRow, r.lastRow);
  } else {
    CellAddress at = cellInfoSource.cellPointer != nullptr ? cellInfoSource.cellPointer() : CellAddress{1, 1};
    column = at.column;
    row = at.row;
  }
  // Also catches a last corner below 1, and keeps the columnWidth index valid.
  if (column < 1 || column > kLastSheetColumn || row < 1 || row > kLastSheetRow) {
    resultErr(f);
    return op;
  }
  attributeResult(f, attribute, column, row);
  return op;
}

}  // namespace

void registerCellInfoFunctions() {
  registerPrimitiveHandler(kOpCellInfo, cellAttribute);
  registerPrimitiveHandler(kOpCellPointer, cellAttribute);
}
