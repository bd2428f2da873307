// The print dialog: the print settings as engine dialog variables
// (codec/printdialog.h), fetched when a dialog opens and given back
// after OK, and the dialog's validations: the print file name and the two
// border texts, and the current margins that follow the defaults typed.
#include <algorithm>
#include <cctype>
#include <string>

#include "menus/dialogvars.h"
#include "menus/resource.h"
#include "platform/files.h"
#include "codec/printdialog.h"
#include "print/print.h"
#include "store/settings_print.h"

namespace {

using printdialog::Kind;
using printdialog::Special;
using printdialog::Variable;

// The variable a control edits.
int variableOf(int32_t record) {
  if (record < 0 || size_t(record) >= menuResource.items.size()) return -1;
  return menuResource.items[size_t(record)].value;
}

PrintRangeField borderField(bool rows) { return rows ? PrintRangeField::kBorderRows : PrintRangeField::kBorderColumns; }

// The border text the dialog keeps for the rows or for the columns.
std::string& keptBorderText(bool rows) { return rows ? printState.borderRowsText : printState.borderColumnsText; }

void fetchPrintVariable(int index) {
  const Variable* v = printdialog::variableAt(index);
  if (v == nullptr) return;
  switch (v->special) {
    case Special::kFileName: setDialogText(index, printState.printFileName); return;
    case Special::kBorderColumns:
    case Special::kBorderRows: {
      bool rows = v->special == Special::kBorderRows;
      CellRange r = printRangeSetting(appSettings, borderField(rows));
      std::string& kept = keptBorderText(rows);
      kept = printRangeIsSet(r) ? borderText(r, rows) : std::string();
      setDialogText(index, kept);
      return;
    }
    case Special::kNone: break;
  }
  switch (v->kind) {
    case Kind::kNumber:
    case Kind::kWord: setDialogWord(index, printWord(appSettings, v->word)); break;
    case Kind::kText: setDialogText(index, printText(appSettings, v->text)); break;
    case Kind::kRange: setDialogRange(index, printRangeSetting(appSettings, v->range)); break;
  }
}

// A border text typed in the dialog: its part of the border range, and
// the text as the dialog keeps it; an empty text clears that part.
void storeBorder(std::string_view typed, bool rows) {
  if (typed.empty()) {
    setPrintRangeSetting(appSettings, borderField(rows), CellRange{0, 0, 0, 0});
    keptBorderText(rows).clear();
    return;
  }
  if (rows) setBorderRowsText(typed);
  else setBorderColumnsText(typed);
}

void storePrintVariable(int index) {
  const Variable* v = printdialog::variableAt(index);
  if (v == nullptr) return;
  switch (v->special) {
    case Special::kFileName: {
      // A name other than the open print file's opens that file as the
      // destination, as the print file command does.
      std::string name = dialogText(index);
      if (!name.empty() && name != printState.printFileName) choosePrintFile(name);
      return;
    }
    case Special::kBorderColumns: storeBorder(dialogText(index), false); return;
    case Special::kBorderRows: storeBorder(dialogText(index), true); return;
    case Special::kNone: break;
  }
  switch (v->kind) {
    case Kind::kNumber:
    case Kind::kWord:
      setPrintWord(appSettings, v->word,
                   std::clamp(v->kind == Kind::kNumber ? dialogWord(index) & 0xFF : dialogWord(index), v->low, v->high));
      break;
    case Kind::kText: setPrintText(appSettings, v->text, dialogText(index)); break;
    case Kind::kRange: {
      CellRange r = dialogRange(index);
      setPrintRangeSetting(appSettings, v->range, printRangeIsSet(r) ? r : CellRange{0, 0, 0, 0});
      break;
    }
  }
}

// 29: the print file name, upper-cased, with ".PRN" when it has no ".";
// refused when the path check fails. Empty: no print file.
int checkFileName(int32_t record) {
  int index = variableOf(record);
  std::string text = dialogText(index);
  if (text.empty()) return 1;
  std::string name;
  if (!printFileNameText(text, &name)) return 0;
  setDialogText(index, name);
  return 1;
}

// 30, 31: a border text must read as a range; it is kept with row 1 (the
// columns) or column A (the rows). Empty: no border.
int checkBorder(int32_t record, bool rows) {
  int index = variableOf(record);
  std::string text = dialogText(index);
  if (text.empty()) return 1;
  std::string kept;
  if (!borderRangeText(text, rows, &kept, nullptr)) return 0;
  setDialogText(index, kept);
  return 1;
}
int checkBorderColumns(int32_t record) { return checkBorder(record, false); }
int checkBorderRows(int32_t record) { return checkBorder(record, true); }

// 23..26: the dialog's current margin takes its default.
template <PrintWord Current, PrintWord Default>
int marginFromDefault(int32_t) {
  static_assert(printdialog::variableOf(Current) >= 0 && printdialog::variableOf(Default) >= 0);
  setDialogWord(printdialog::variableOf(Current), dialogWord(printdialog::variableOf(Default)));
  return 1;
}

}  // namespace

bool printFileNameText(std::string_view typed, std::string* name) {
  std::string out(typed);
  size_t at = out.size() - pathName(out).size();
  for (size_t i = at; i < out.size(); ++i) out[i] = char(std::toupper(uint8_t(out[i])));
  if (pathName(out).find('.') == std::string_view::npos) out += ".PRN";
  bool valid = printHooks.pathValid ? printHooks.pathValid(out)
                                    : !typed.empty() && out.find('\0') == std::string::npos;
  if (!valid) return false;
  *name = out;
  return true;
}

std::string borderText(const CellRange& r, bool rows) {
  return rangeText(rows ? CellRange{1, r.firstRow, 1, r.lastRow} : CellRange{r.firstColumn, 1, r.lastColumn, 1});
}

bool borderRangeText(std::string_view typed, bool rows, std::string* text, CellRange* read) {
  CellRange r{};
  if (!parseRange(typed, &r)) return false;
  if (read) *read = r;
  *text = borderText(r, rows);
  return true;
}

bool registerPrintDialog() {
  bool ok = claimEngineVariables({printdialog::kFirstVariable, printdialog::kLastVariable, fetchPrintVariable,
                                  storePrintVariable});
  using W = PrintWord;
  ok = setValidation(23, marginFromDefault<W::kLeftMargin, W::kDefaultLeftMargin>) && ok;
  ok = setValidation(24, marginFromDefault<W::kRightMargin, W::kDefaultRightMargin>) && ok;
  ok = setValidation(25, marginFromDefault<W::kTopMargin, W::kDefaultTopMargin>) && ok;
  ok = setValidation(26, marginFromDefault<W::kBottomMargin, W::kDefaultBottomMargin>) && ok;
  ok = setValidation(29, checkFileName) && ok;
  ok = setValidation(30, checkBorderColumns) && ok;
  ok = setValidation(31, checkBorderRows) && ok;
  return ok;
}
