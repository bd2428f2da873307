// Cell entry: what an accepted entry stores. Protection and the edit locks
// decide first whether the cell may change from the keyboard at all; the
// typed text then becomes a yes/no value, a number, a date or time, a
// formula's result or a label; the template table's validation may refuse
// it (the user stays in the edit line); the value is stored, recalculation
// follows, and a direction key that ended the entry moves the pointer.
#include "screen/entry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "functions/datetime.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "screen/format.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/template.h"
#include "screen/window.h"
#include "store/cellentry.h"
#include "store/cellfunc.h"
#include "store/intl.h"
#include "store/settings.h"

TemplateTable templateTable;

namespace {

void (*g_helpScreenHook)(int number) = nullptr;

CellRange ordered(const CellRange& r) {
  CellRange o = r;
  if (o.firstColumn > o.lastColumn) std::swap(o.firstColumn, o.lastColumn);
  if (o.firstRow > o.lastRow) std::swap(o.firstRow, o.lastRow);
  return o;
}

// Columns of a template-table row, counted from 1.
constexpr int kHelpColumn = 1;
constexpr int kNamesColumn = 2;
constexpr int kMaskColumn = 3;
constexpr int kValidationColumn = 4;

// The table's range upper left corner first, open end resolved; false
// when none is set or it lies outside the sheet.
bool templateTableRange(CellRange* out) {
  if (!templateTable.set) return false;
  CellRange r = templateTable.range;
  if (r.lastRow < 0) r.lastRow = sheet.lastRowInUse;
  r = ordered(r);
  if (r.firstColumn < 1 || r.lastColumn > kLastSheetColumn || r.firstRow < 1 || r.lastRow > kLastSheetRow)
    return false;
  *out = r;
  return true;
}

// The sheet column of a table column; 0 when the table is narrower.
int tableColumn(const CellRange& table, int column) {
  int at = table.firstColumn + column - 1;
  return at <= table.lastColumn ? at : 0;
}

bool contains(const CellRange& r, int column, int row) {
  return column >= r.firstColumn && column <= r.lastColumn && row >= r.firstRow && row <= r.lastRow;
}

// A copy of the cell's record; false when there is none.
bool copyRecord(int column, int row, CellRecord* record) {
  if (!findCell(column, row) || !store.current) return false;
  *record = *store.current;
  return true;
}

bool labelTextAt(int column, int row, std::string* text) {
  CellRecord record{};
  return copyRecord(column, row, &record) && isLabel(record.header) && recordText(record, text);
}

bool atKeyboard() { return !macroRunning(); }

// ---------------------------------------------------------------------------
// Whether the cell may change from the keyboard

bool cellMayChange(int column, int row) {
  CellRecord record{};
  bool present = copyRecord(column, row, &record);
  // A cell that does not exist counts as protected.
  if (panelState.globalProtection && (!present || (record.header & kProtectedMark))) return false;
  if (!present) return !editLockForbids(appSettings, kLockCreateCells, atKeyboard());
  if (isLabelRun(record.header) && editLockForbids(appSettings, kLockPlainLabels, atKeyboard())) return false;
  uint16_t attr = isPlainLabel(record.header) ? 0 : styleEntry(styleIndex(record.header)).attrWord;
  if (!(attr & kAttrColour15) && editLockForbids(appSettings, kLockUnstyledChange, atKeyboard())) return false;
  return true;
}

// ---------------------------------------------------------------------------
// The entry being made

enum class TemplateSource : uint8_t { kNone, kTable, kBuiltIn };

struct Entry {
  int column = 0, row = 0;
  CellView view;
  std::string templ;
  TemplateSource source = TemplateSource::kNone;
  int tableRow = 0;          // the template-table row that gave the template
  bool stored = false;
  bool refused = false;      // ended without storing (a lock forbade the value)
};

void prepareEntry(Entry* entry, int column, int row) {
  entry->column = column;
  entry->row = row;
  CellRecord record{};
  bool present = copyRecord(column, row, &record);
  entry->view = loadCellView(present ? &record : nullptr, windowNumber(windows.current));
  TemplateRowHit hit;
  if (findTemplateRow(column, row, &hit)) {
    entry->tableRow = hit.row;
    entry->templ = hit.mask;
    if (!hit.mask.empty()) entry->source = TemplateSource::kTable;
  }
  if (entry->templ.empty()) {
    entry->templ = builtInTemplate(entry->view.styleWord, entry->view.numberWord);
    if (!entry->templ.empty()) entry->source = TemplateSource::kBuiltIn;
  }
}

// ---------------------------------------------------------------------------
// Reading the typed text

EntryValue valueOfEntry(const StackEntry& top) {
  switch (top.kind) {
    case ValueKind::kInteger: return longEntry(top.integer);
    case ValueKind::kLong: return longEntry(top.longValue);
    case ValueKind::kReal: return realEntry(top.real);
    case ValueKind::kString: return textEntry(std::string(entryText(top)), kAlignLeft);
    case ValueKind::kNa: return specialEntry(EntryKind::kNa);
    default: return specialEntry(EntryKind::kErr);
  }
}

// Number entry or the formula compiler, then one run.
bool evaluateEntryText(std::string_view text, EntryValue* value) {
  int level = valueStack.level;
  bool read = pushString(text) && evaluateText();
  if (read) *value = valueOfEntry(stackTop());
  valueStack.level = level;
  return read;
}

bool startsFormulaOrNumber(std::string_view text) {
  char c = text.front();
  if (international.currencyLength > 0 && c == international.currency[0]) return true;
  if (c >= '0' && c <= '9') return true;
  return std::string_view(".+-$(,#@").find(c) != std::string_view::npos;
}

enum class ReadResult : uint8_t { kValue, kUnreadable, kBadFormula };

ReadResult readBuiltInDateTime(const Entry& entry, const std::string& text, EntryValue* value) {
  int kind = dateTimeKind(entry.view.numberWord);
  if (kind <= 5) {
    int32_t serial = 0;
    if (!readDateText(text, international.dateIntl, currentDateTime().year - 1900, &serial))
      return ReadResult::kUnreadable;
    *value = longEntry(serial);
    return ReadResult::kValue;
  }
  // The "h", "m" and "s" of the fourth time layout are the mask's own
  // literals; the time reader takes "h" between all fields.
  std::string reading;
  for (char c : text) {
    if (international.timeIntl == 4 && kind >= 8 && (c == 'm' || c == 's')) {
      if (c == 'm') reading += 'h';
      continue;
    }
    reading += c;
  }
  while (!reading.empty() && reading.back() == 'h') reading.pop_back();
  int hour = 0, minute = 0, second = 0;
  if (!readTimeText(reading, international.timeIntl, &hour, &minute, &second)) return ReadResult::kUnreadable;
  *value = realEntry(double((hour * 60 + minute) * 60 + second) / 86400.0);
  return ReadResult::kValue;
}

ReadResult readEntry(const Entry& entry, const std::string& text, EntryValue* value) {
  if (entry.view.styleWord & kStyleYesNo) {
    char first = text.front();
    if (first >= 'a' && first <= 'z') first = char(first - 'a' + 'A');
    if (first == 'Y' || first == 'T') {
      *value = longEntry(1);
      return ReadResult::kValue;
    }
    if (first == 'N' || first == 'F') {
      *value = longEntry(0);
      return ReadResult::kValue;
    }
  }
  if (isNumericTemplate(entry.templ)) {
    std::string number;
    for (char c : text)
      if (c != international.thousandsChar && c != ' ') number += c;
    return evaluateEntryText(number, value) ? ReadResult::kValue : ReadResult::kUnreadable;
  }
  if (entry.source == TemplateSource::kBuiltIn && dateTimeKind(entry.view.numberWord) != 0)
    return readBuiltInDateTime(entry, text, value);
  // A mask of the application's own (not numeric) shapes a text: the
  // literals it shows, "(" for one, do not make it a formula.
  if (entry.source != TemplateSource::kTable && startsFormulaOrNumber(text))
    return evaluateEntryText(text, value) ? ReadResult::kValue : ReadResult::kBadFormula;
  std::string_view label;
  LabelAlignment alignment = splitLabelPrefix(text, &label);
  *value = textEntry(std::string(label), alignment);
  return ReadResult::kValue;
}

// ---------------------------------------------------------------------------
// Validation through the template table

enum class VerdictKind : uint8_t { kNumber, kText, kNa, kErr, kUnusable };
struct Verdict {
  VerdictKind kind = VerdictKind::kUnusable;
  double number = 0;
  bool fromCell = false;   // a formula cell or a range gave it
};

Verdict verdictOfValue(const EntryValue& v) {
  Verdict verdict;
  switch (v.kind) {
    case EntryKind::kReal: verdict.kind = VerdictKind::kNumber; verdict.number = v.real; break;
    case EntryKind::kLong: verdict.kind = VerdictKind::kNumber; verdict.number = v.integer; break;
    case EntryKind::kText: verdict.kind = VerdictKind::kText; break;
    case EntryKind::kNa: verdict.kind = VerdictKind::kNa; break;
    case EntryKind::kErr: verdict.kind = VerdictKind::kErr; break;
    case EntryKind::kEmpty: verdict.kind = VerdictKind::kNumber; break;
  }
  return verdict;
}

Verdict verdictOfCell(int column, int row) {
  Verdict verdict;
  verdict.fromCell = true;
  if (!findCell(column, row)) {
    verdict.kind = VerdictKind::kNumber;
    return verdict;
  }
  CellValue v = currentCellValue();
  switch (v.kind) {
    case CellValueKind::kReal: verdict.kind = VerdictKind::kNumber; verdict.number = v.real; break;
    case CellValueKind::kLong: verdict.kind = VerdictKind::kNumber; verdict.number = v.integer; break;
    case CellValueKind::kLabel:
    case CellValueKind::kPlainLabel: verdict.kind = VerdictKind::kText; break;
    case CellValueKind::kEmpty: verdict.kind = VerdictKind::kNumber; break;
    case CellValueKind::kErr: verdict.kind = VerdictKind::kErr; break;
    case CellValueKind::kNa: verdict.kind = VerdictKind::kNa; break;
  }
  return verdict;
}

bool holdsFormula(int column, int row) {
  CellRecord record{};
  return copyRecord(column, row, &record) && (record.header & kFormulaMark);
}

// ":range": the range is recalculated and its bottom-right cell, which must
// hold a formula, gives the verdict.
Verdict verdictOfRange(std::string_view text) {
  int savedFlag = sharedErrorFlag;
  CellRange range{};
  bool read = parseRange(text, &range);
  sharedErrorFlag = savedFlag;
  if (!read) return Verdict{};
  range = ordered(range);
  // Only existing records can hold formulas; they are recalculated row by
  // row once the walk is over (a unit's result is written into the store).
  std::vector<CellAddress> formulas;
  RecordVisit visit{};
  visitRecordsStart(visit, range);
  while (visitRecordsNext(visit))
    if (store.currentHeader & kFormulaMark) formulas.push_back(CellAddress{int16_t(visit.column), int16_t(visit.row)});
  std::sort(formulas.begin(), formulas.end(), [](CellAddress a, CellAddress b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  for (CellAddress at : formulas) recalcCell(at.column, at.row);
  if (!holdsFormula(range.lastColumn, range.lastRow)) return Verdict{};
  return verdictOfCell(range.lastColumn, range.lastRow);
}

Verdict verdictOf(int column, int row) {
  CellRecord record{};
  if (!copyRecord(column, row, &record)) return Verdict{};
  if (isLabel(record.header)) {
    std::string text;
    if (!recordText(record, &text)) return Verdict{};
    if (!text.empty() && text[0] == ':') return verdictOfRange(std::string_view(text).substr(1));
    EntryValue value;
    if (!evaluateEntryText(text, &value)) return Verdict{};
    return verdictOfValue(value);
  }
  if (record.header & kFormulaMark) {
    recalcCell(column, row);
    return verdictOfCell(column, row);
  }
  return Verdict{};
}

// The verdict as a 16-bit whole number, as the evaluator rounds a real to
// a long; false for NA, ERR and numbers beyond 16 bits.
bool wholeNumberOf(const Verdict& verdict, int* out) {
  if (verdict.kind == VerdictKind::kText) {
    *out = 0;
    return true;
  }
  if (verdict.kind != VerdictKind::kNumber) return false;
  int32_t whole = 0;
  if (!realToLong(verdict.number, &whole) || whole < -32768 || whole > 32767) return false;
  *out = whole;
  return true;
}

bool emptyCell(int column, int row) {
  CellRecord record{};
  if (!copyRecord(column, row, &record)) return true;
  if (isLabel(record.header)) {
    std::string text;
    return !recordText(record, &text) || text.empty();
  }
  return valueState(record.header) == kValueEmpty;
}

void showTemplateHelp(int column, int row) {
  CellRecord record{};
  if (g_helpScreenHook == nullptr || column < 1 || !copyRecord(column, row, &record) || isLabel(record.header))
    return;
  Verdict number = verdictOfCell(column, row);
  int screen = 0;
  if (valueState(record.header) == kValuePresent && wholeNumberOf(number, &screen)) g_helpScreenHook(screen);
}

// The validation in column 4 of the row that gave the template.
bool validationAccepts(const Entry& entry, const EntryValue& value) {
  CellRange table{};
  if (!templateTableRange(&table)) return true;
  int check = tableColumn(table, kValidationColumn);
  if (check == 0 || emptyCell(check, entry.tableRow)) return true;
  if (table.firstRow <= 1) {
    showPanelMessage(kMsgTableInFirstRow);
    errorBeep();
    return false;
  }
  // The input cell, just above the table, lets the validation refer to the value.
  storeCellValue(table.firstColumn, table.firstRow - 1, value);
  noteChangedCell(table.firstColumn, table.firstRow - 1);

  Verdict verdict = verdictOf(check, entry.tableRow);
  int whole = 0;
  bool number = verdict.kind != VerdictKind::kUnusable && wholeNumberOf(verdict, &whole);
  if (number && whole == 0) return true;
  if (verdict.kind == VerdictKind::kUnusable || (!number && verdict.fromCell)) showPanelMessage(kMsgBadValidation);
  errorBeep();
  showTemplateHelp(tableColumn(table, kHelpColumn), entry.tableRow);
  return false;
}

// ---------------------------------------------------------------------------
// Storing

bool storeEntry(Entry& entry, const EntryValue& value) {
  CellRecord record{};
  if (copyRecord(entry.column, entry.row, &record) && isPlainLabel(record.header) && value.kind != EntryKind::kText &&
      editLockForbids(appSettings, kLockReplaceLabel, atKeyboard())) {
    errorBeep();
    return false;
  }
  switch (storeCellValue(entry.column, entry.row, value)) {
    case EntryResult::kStored: return true;
    case EntryResult::kFailed: return false;   // the store reported its error
    case EntryResult::kSkipped:
    case EntryResult::kBadAddress: break;
  }
  errorBeep();
  return false;
}

}  // namespace

bool enterCellValue(int column, int row, const EntryValue& value) {
  Entry entry;
  entry.column = column;
  entry.row = row;
  if (!cellMayChange(column, row)) {
    errorBeep();
    return false;
  }
  if (!storeEntry(entry, value)) return false;
  noteChangedCell(column, row);
  return true;
}

namespace {

bool acceptEntry(void* context, const std::string& text, int, EditKind* kind) {
  Entry& entry = *static_cast<Entry*>(context);
  if (text.empty()) return true;   // nothing typed: the cell stays as it is
  EntryValue value;
  switch (readEntry(entry, text, &value)) {
    case ReadResult::kValue: break;
    case ReadResult::kBadFormula:
      *kind = EditKind::kEdit;
      errorBeep();
      return false;
    case ReadResult::kUnreadable:
      errorBeep();
      return false;
  }
  if (entry.tableRow != 0 && !validationAccepts(entry, value)) return false;
  entry.stored = storeEntry(entry, value);
  entry.refused = !entry.stored;
  return true;
}

// ---------------------------------------------------------------------------
// The edit text of an existing cell

std::string twoDigits(int n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", n);
  return buffer;
}

// The year as the mask takes it: its offset from 1900, three places from 2000.
std::string yearText(int year) { return year < 100 ? twoDigits(year) : std::to_string(year); }

// A date or time value written the way its built-in mask reads it back;
// false when the value is no date or time.
bool dateTimeEditText(double value, int kind, std::string* out) {
  static const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
  if (kind <= 5) {
    double rounded = std::round(value);
    if (!(rounded >= 0 && rounded <= kLastDateSerial)) return false;
    int y = 0, m = 0, d = 0;
    if (!splitDateSerial(int32_t(rounded), &y, &m, &d) || m < 1 || m > 12) return false;
    std::string month(kMonths + 3 * (m - 1), 3);
    std::string s(1, international.dateIntl == 3 ? '.' : international.dateIntl == 4 ? '-' : '/');
    switch (kind) {
      case 1: *out = twoDigits(d) + "-" + month + "-" + yearText(y); return true;
      case 2: *out = twoDigits(d) + "-" + month; return true;
      case 3: *out = month + "-" + yearText(y); return true;
      case 4:
        switch (international.dateIntl) {
          case 1: *out = twoDigits(m) + s + twoDigits(d) + s + yearText(y); return true;
          case 4: *out = yearText(y) + s + twoDigits(m) + s + twoDigits(d); return true;
          default: *out = twoDigits(d) + s + twoDigits(m) + s + yearText(y); return true;
        }
      default:
        bool monthFirst = international.dateIntl == 1 || international.dateIntl == 4;
        *out = monthFirst ? twoDigits(m) + s + twoDigits(d) : twoDigits(d) + s + twoDigits(m);
        return true;
    }
  }
  if (!(value >= 0) || !std::isfinite(value)) return false;
  long seconds = std::lround((value - std::floor(value)) * 86400.0) % 86400;
  int h = int(seconds / 3600), m = int(seconds / 60 % 60), s = int(seconds % 60);
  if (kind <= 7) {
    const char* half = h < 12 ? "AM" : "PM";
    int h12 = h % 12 == 0 ? 12 : h % 12;
    *out = twoDigits(h12) + ":" + twoDigits(m) + (kind == 6 ? ":" + twoDigits(s) : "") + " " + half;
    return true;
  }
  if (international.timeIntl == 4) {
    *out = twoDigits(h) + "h" + twoDigits(m) + "m" + (kind == 8 ? twoDigits(s) + "s" : "");
    return true;
  }
  std::string t(1, international.timeIntl == 2 ? '.' : international.timeIntl == 3 ? ',' : ':');
  *out = twoDigits(h) + t + twoDigits(m) + (kind == 8 ? t + twoDigits(s) : "");
  return true;
}

// A label's text behind the prefix of its alignment; "@ERR" and "@NA"; any
// other value in raw decimal form (a cell with a built-in mask as the mask
// reads it).
std::string editTextOf(const Entry& entry) {
  CellRecord record{};
  if (!copyRecord(entry.column, entry.row, &record)) return {};
  CellHeader h = record.header;
  if (isLabel(h)) {
    std::string text;
    if (!recordText(record, &text)) text.clear();
    int alignment = isPlainLabel(h) ? labelAlignment(h) : (entry.view.attrWord & kAttrAlignmentMask);
    return prefixedLabelText(alignment, text);
  }
  switch (valueState(h)) {
    case kValueErr: return "@ERR";
    case kValueNa: return "@NA";
    case kValueEmpty: return {};
    default: break;
  }
  bool isLong = cellKind(h) == kKindLong;
  double value = isLong ? double(payloadLong(record)) : payloadReal(record);
  if (entry.source == TemplateSource::kBuiltIn) {
    if (entry.view.styleWord & kStyleYesNo) return value != 0 ? "Y" : "N";
    std::string text;
    if (dateTimeEditText(value, dateTimeKind(entry.view.numberWord), &text)) return text;
  }
  char buffer[kRawNumberTextMax];
  int n = isLong ? integerText(payloadLong(record), buffer) : rawNumberText(value, buffer);
  return std::string(buffer, size_t(n));
}

// ---------------------------------------------------------------------------
// One entry from the first key to the move that follows

void runEntry(EditKind kind, int firstKey) {
  CellAddress at = currentWindow().pointer;
  if (!cellMayChange(at.column, at.row)) {
    errorBeep();
    return;
  }
  Entry entry;
  prepareEntry(&entry, at.column, at.row);
  std::string initial = kind == EditKind::kEdit ? editTextOf(entry) : std::string();

  EditRequest request;
  request.kind = kind;
  request.initialText = initial;
  request.templ = entry.templ;
  request.firstKey = firstKey;
  request.inCell = editSettings.inCell;
  request.cell = at;
  request.accept = acceptEntry;
  request.context = &entry;
  EditResult result = editLineWith(request);

  if (entry.stored) {
    noteChangedCell(at.column, at.row);
    recalcAfterChange();
    for (WorksheetWindow& w : windows.window) w.marked = true;
    repaintWindows();
    updateCellLine();
  }
  bool moves = isDirectionKey(result.endKey) || result.endKey == kKeyF6;
  if (result.accepted && !entry.refused && moves) movePointer(result.endKey);
}

}  // namespace

int smallestRangeRowIn(const CellRange& table, int rangesColumn, int column, int row) {
  // The texts first: reading a range name moves the store's current record.
  struct RowText {
    int row;
    std::string text;
  };
  std::vector<RowText> rows;
  RecordVisit visit{};
  visitRecordsStart(visit, CellRange{int16_t(rangesColumn), table.firstRow, int16_t(rangesColumn), table.lastRow});
  while (visitRecordsNext(visit)) {
    std::string text;
    if (!isLabel(store.currentHeader) || !cellText(&text)) continue;
    rows.push_back(RowText{visit.row < table.firstRow ? table.firstRow : visit.row, text});
  }

  int savedFlag = sharedErrorFlag;
  long best = 0;
  int bestRow = 0;
  for (const RowText& r : rows) {
    CellRange range{};
    if (!parseRange(r.text, &range)) continue;
    range = ordered(range);
    if (!contains(range, column, row)) continue;
    long area = long(range.lastRow - range.firstRow + 1) * long(range.lastColumn - range.firstColumn + 1);
    if (bestRow == 0 || area < best) {
      best = area;
      bestRow = r.row;
    }
  }
  sharedErrorFlag = savedFlag;
  return bestRow;
}

int cellTableRow(const CellRange& tableRange, int column, int row) {
  CellRange table = ordered(tableRange);
  int namesColumn = tableColumn(table, kNamesColumn);
  if (namesColumn == 0) return 0;
  return smallestRangeRowIn(table, namesColumn, column, row);
}

bool findTemplateRow(int column, int row, TemplateRowHit* hit) {
  CellRange table{};
  if (!templateTableRange(&table)) return false;
  int bestRow = cellTableRow(table, column, row);
  if (bestRow == 0) return false;
  hit->row = bestRow;
  hit->mask.clear();
  int maskColumn = tableColumn(table, kMaskColumn);
  if (maskColumn == 0 || !labelTextAt(maskColumn, bestRow, &hit->mask)) hit->mask.clear();
  return true;
}

void startEntry(int firstKey) { runEntry(EditKind::kEntry, firstKey); }
void editCell() { runEntry(EditKind::kEdit, 0); }

void setTemplateHelpHook(void (*showHelpScreen)(int number)) { g_helpScreenHook = showHelpScreen; }

void resetEntryState() {
  templateTable = TemplateTable{};
  editSettings = EditSettings{};
}
