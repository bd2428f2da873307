// Putting one value into a worksheet cell (see cellentry.h).
#include "store/cellentry.h"

#include <cmath>
#include <cstdint>
#include <string_view>
#include <utility>

#include "store/cellfunc.h"
#include "store/settings.h"

namespace {

// Marks that a cell keeps whatever value it receives.
constexpr CellHeader kKeptMarks = kFormulaMark | kFormulaDetached | kProtectedMark | kPointerStopMark;
// Label bits of a plain label that a new text keeps (not the run bit: the
// cell has been split from its run by then).
constexpr CellHeader kKeptLabelBits =
    kLabelColourMark | kLabelAttributeMark | kLabelSharedText | kLabelHidden;
constexpr uint16_t kStyleUsesWindowDefault = 0x0200;   // styleWord bit

bool sheetAddress(int column, int row) {
  return column >= 1 && column <= kLastSheetColumn && row >= 1 && row <= kLastSheetRow;
}

// The number reader keeps a whole number as a long while its magnitude is
// below this.
constexpr double kLongLimit = 2147483647.0;
constexpr uint16_t kAttrAlignment = 0x0070;   // attrWord: label alignment

// The style of `style` with the label alignment `alignment`; -1 when the
// style table is full (error reported).
int alignedStyle(int style, LabelAlignment alignment) {
  uint16_t attr = store.attrWord[style];
  uint16_t aligned = uint16_t((attr & ~kAttrAlignment) | (alignment & kAttrAlignment));
  if (aligned == attr) return style;
  return internStyle(aligned, store.styleWord[style], store.numberWord[style]);
}

// Makes the cell's own record current, splitting it out of a run of plain
// labels. False when the cell is missing; *failed when the split failed.
bool findOwnRecord(int column, int row, bool* failed) {
  *failed = false;
  if (!findCell(column, row)) return false;
  if (!isLabelRun(store.currentHeader)) return true;
  if (!splitRun(column, row) || !findCell(column, row)) {
    *failed = true;
    return false;
  }
  return true;
}

// Numbers, ERR and NA: a plain label has no style index to keep, so the
// record takes the new-cell style.
int numberStyleFor(CellHeader old) {
  return isPlainLabel(old) ? newCellStyle() : styleIndex(old);
}

// Writes the value into the current record; `marks` are the marks it is
// to carry afterwards.
bool writeCurrent(const EntryValue& value, CellHeader marks) {
  const CellHeader old = store.currentHeader;
  const bool label = isLabel(old);

  if (value.kind == EntryKind::kText) {
    CellHeader header;
    if (isPlainLabel(old)) {
      CellHeader alignment = value.prefixed ? value.alignment : old;
      header = marks | kKindPlainLabel | (old & kKeptLabelBits) |
               (alignment & kLabelAlignmentMask) | kValuePresent;
    } else {
      int style = styleIndex(old);
      if (value.prefixed && (style = alignedStyle(style, value.alignment)) < 0) return false;
      // A number's payload would read as a text length: clear it first.
      if (!label && !setReal(0)) return false;
      header = marks | kKindStyledLabel | CellHeader(style) | kValuePresent;
    }
    return setHeader(header) && setCellText(value.text);
  }

  // Any other value: a label's old text goes first (its chunks freed).
  if (label && !setCellText("")) return false;

  if (value.kind == EntryKind::kEmpty) {
    // The cell stays what it was, with no value: a label with no text, a
    // number kind holding 0.
    CellHeader keep = old & (kCellKindMask | kStyleIndexMask);
    if (isPlainLabel(old)) keep &= CellHeader(~kLabelRunMark);
    if (!setHeader(marks | keep | kValueEmpty)) return false;
    return label || setReal(0);
  }

  int style = numberStyleFor(old);
  if (style < 0) return false;
  CellHeader base = marks | CellHeader(style);
  switch (value.kind) {
    case EntryKind::kReal:
      return setHeader(base | kKindReal | kValuePresent) && setReal(value.real);
    case EntryKind::kLong:
      return setHeader(base | kKindLong | kValuePresent) && setReal(0) && setLong(value.integer);
    case EntryKind::kErr:
    case EntryKind::kNa: {
      CellKind kind = label ? kKindReal : cellKind(old);
      ValueState state = value.kind == EntryKind::kErr ? kValueErr : kValueNa;
      return setHeader(base | kind | state) && setReal(0);
    }
    case EntryKind::kText:
    case EntryKind::kEmpty:
      break;
  }
  return false;
}

}  // namespace

EntryValue realEntry(double value) {
  EntryValue v;
  v.kind = EntryKind::kReal;
  v.real = value;
  return v;
}

EntryValue longEntry(int32_t value) {
  EntryValue v;
  v.kind = EntryKind::kLong;
  v.integer = value;
  return v;
}

EntryValue numberEntry(double value) {
  if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < kLongLimit)
    return longEntry(int32_t(value));
  return realEntry(value);
}

EntryValue textEntry(std::string text, LabelAlignment alignment) {
  EntryValue v = resultTextEntry(std::move(text));
  v.alignment = alignment;
  v.prefixed = true;
  return v;
}

EntryValue resultTextEntry(std::string text) {
  EntryValue v;
  v.kind = EntryKind::kText;
  v.text = std::move(text);
  return v;
}

EntryValue specialEntry(EntryKind kind) {
  EntryValue v;
  v.kind = kind;
  return v;
}

int newCellStyle() {
  return internStyle(0, kStyleUsesWindowDefault, 0);
}

EntryResult storeCellValue(int column, int row, const EntryValue& value) {
  if (!sheetAddress(column, row)) return EntryResult::kBadAddress;

  bool failed = false;
  if (!findOwnRecord(column, row, &failed)) {
    if (failed) return EntryResult::kFailed;
    // A missing cell is already empty.
    if (value.kind == EntryKind::kEmpty) return EntryResult::kSkipped;
    if (editLockForbids(appSettings, kLockCreateCells, false)) return EntryResult::kSkipped;
    int style = newCellStyle();
    if (style < 0) return EntryResult::kFailed;
    CellKind kind = value.kind == EntryKind::kText ? kKindStyledLabel : kKindReal;
    if (!createCells(column, row, column, row, CellHeader(kind | style)) || !findCell(column, row))
      return EntryResult::kFailed;
  }

  // Protection is checked by the callers that have a user at the keyboard
  // (a data-file read turns it off for its whole run).
  CellHeader marks = store.currentHeader & kKeptMarks;
  if (marks & kFormulaMark) marks |= kFormulaDetached;
  return writeCurrent(value, marks) ? EntryResult::kStored : EntryResult::kFailed;
}

EntryResult storeFormulaResult(int column, int row, const EntryValue& value) {
  if (!sheetAddress(column, row)) return EntryResult::kBadAddress;
  bool failed = false;
  if (!findOwnRecord(column, row, &failed))
    return failed ? EntryResult::kFailed : EntryResult::kSkipped;
  CellHeader marks = store.currentHeader & kKeptMarks;
  return writeCurrent(value, marks) ? EntryResult::kStored : EntryResult::kFailed;
}
