// Key tables and drill-down.
#include "menus/keytables.h"

#include <algorithm>
#include <string>
#include <vector>

#include "macro/commands.h"
#include "macro/interp.h"
#include "macro/keycodes.h"
#include "screen/paint.h"
#include "screen/ready.h"
#include "store/cellfunc.h"
#include "store/settings.h"

KeyTables keyTables;

namespace {

CellRange opened(CellRange r) {
  if (r.lastRow < 0) r.lastRow = sheet.lastRowInUse;
  return orderedRange(r);
}

bool inSheet(const CellRange& r) {
  return r.firstColumn >= 1 && r.lastColumn <= kLastSheetColumn && r.firstRow >= 1 && r.lastRow <= kLastSheetRow;
}

// The label texts of column `column` of the table, with their rows.
struct RowText {
  int row;
  std::string text;
};
std::vector<RowText> columnLabels(const CellRange& table, int column) {
  std::vector<RowText> rows;
  RecordVisit visit{};
  visitRecordsStart(visit, CellRange{int16_t(column), table.firstRow, int16_t(column), table.lastRow});
  while (visitRecordsNext(visit)) {
    std::string text;
    if (!isLabel(store.currentHeader) || !cellText(&text)) continue;
    rows.push_back(RowText{std::max(visit.row, int(table.firstRow)), text});
  }
  return rows;
}

// The macro cell beside a matching row: column 2 must hold a label.
bool macroBeside(const CellRange& table, int row, CellAddress* at) {
  int column = table.firstColumn + 1;
  if (column > table.lastColumn) return false;
  if (!findCell(column, row) || !store.current || !isLabel(store.currentHeader)) return false;
  *at = CellAddress{int16_t(column), int16_t(row)};
  return true;
}

// One level deeper with the input-state flags saved and cleared; the
// interpreter gives them back when the level ends.
void startKeyMacro(CellAddress at) {
  int flags = macro.inputFlags;
  if (!startMacroAt(at)) return;
  macro.keyMacroLevel = macro.level;
  macro.keyMacroInputFlags = flags;
  macro.inputFlags = 0;
}

// Sets or clears the stop mark in every cell of every range the drill
// table lists.
void markDrillCells(bool on) {
  if (!keyTables.drillTableSet) return;
  CellRange table = opened(keyTables.drillTable);
  if (!inSheet(table)) return;
  int savedFlag = sharedErrorFlag;
  std::vector<CellRange> ranges;
  for (const RowText& r : columnLabels(table, table.firstColumn)) {
    CellRange range{};
    if (parseRange(r.text, &range) && inSheet(orderedRange(range))) ranges.push_back(orderedRange(range));
  }
  sharedErrorFlag = savedFlag;
  for (const CellRange& range : ranges)
    for (int column = range.firstColumn; column <= range.lastColumn; ++column)
      for (int row = range.firstRow; row <= range.lastRow; ++row) {
        if (!findCell(column, row) || !store.current) continue;
        CellHeader h = store.currentHeader;
        CellHeader wanted = on ? CellHeader(h | kPointerStopMark) : CellHeader(h & ~kPointerStopMark);
        if (wanted != h) setHeader(wanted);
      }
}

// "F1" to "F10": the function key's code; 0 for any other name.
int functionKeyName(const std::string& name) {
  if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return 0;
  int n = 0;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return 0;
    n = n * 10 + (name[i] - '0');
  }
  return n >= 1 && n <= 10 ? kKeyF1 + n - 1 : 0;
}

bool rangeOf(std::string_view argument, CellRange* range) {
  std::string text = wholeArgument(argument);
  if (text.empty()) return false;
  return locationArgument(text, range);
}

int setKey(const CommandCall& call) {
  if (wholeArgument(call.argument).empty()) {
    keyTables.keyTableSet = false;
    return kKeyDone;
  }
  CellRange range{};
  if (!rangeOf(call.argument, &range)) return kCommandFailed;
  keyTables.keyTable = range;
  keyTables.keyTableSet = true;
  return kKeyDone;
}

int drillDown(const CommandCall& call) {
  markDrillCells(false);
  CellRange range{};
  bool given = !wholeArgument(call.argument).empty();
  bool good = given && rangeOf(call.argument, &range);
  if (good) {
    keyTables.drillTable = range;
    keyTables.drillTableSet = true;
    markDrillCells(true);
  } else {
    keyTables.drillRestriction = 0;
  }
  repaintWindows();
  return given && !good ? kCommandFailed : kKeyDone;
}

int drill(const CommandCall&) {
  if (!keyTables.drillOption || !keyTables.drillTableSet || !macroHooks.pointerCell) return kKeyDone;
  CellAddress at = macroHooks.pointerCell();
  CellRange table = opened(keyTables.drillTable);
  int row = smallestRangeRow(table, at.column, at.row);
  CellAddress cell{};
  if (row != 0 && macroBeside(table, row, &cell) && startMacroAt(cell)) macro.inputFlags = 0;
  return kKeyDone;
}

int restrict(int value) {
  keyTables.drillRestriction = value;
  pointerState.drillRestriction = value != 0;
  return kKeyDone;
}
int drillRestrictOn(const CommandCall&) { return restrict(-1); }
int drillRestrictOff(const CommandCall&) { return restrict(0); }
int drillRestrictRight(const CommandCall&) { return restrict(99); }

constexpr MacroCommandEntry kKeyTableCommands[] = {
    {964, "SETKEY", setKey},                       // the key table
    {936, "DRILL", drill},                         // drills at the cell pointer
    {937, "DRILLDOWN", drillDown},                 // the drill-down table and its marks
    {938, "DRILLRESTRICTON", drillRestrictOn},     // the restriction on
    {939, "DRILLRESTRICTOFF", drillRestrictOff},   // and off
    {952, "DRILLRESTRICTRI", drillRestrictRight},  // on, with the first move pending
};

}  // namespace

bool keyLabelMatches(std::string_view label, int code) {
  std::string own = keywordText(code);
  bool hasKeyword = own.size() > 1 && own[0] == '{';
  if (!hasKeyword && code > 0 && code < 256 && label.size() == 1 && uint8_t(label[0]) == code) return true;
  if (code == kKeyEnter && label.find('~') != std::string_view::npos) return true;
  for (size_t at = label.find('{'); at != std::string_view::npos; at = label.find('{', at + 1)) {
    size_t end = label.find('}', at);
    if (end == std::string_view::npos) return false;   // a group without its brace ends the label
    std::string name(label.substr(at + 1, end - at - 1));
    for (char& c : name)
      if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    KeywordHit hit = lookupKeyword(name);
    if (hit.code != 0 && hit.code == code) return true;
    if (functionKeyName(name) == code) return true;
    if (name.size() == 1 && uint8_t(name[0]) == code) return true;
  }
  return false;
}

int smallestRangeRow(const CellRange& table, int column, int row) {
  if (!inSheet(table)) return 0;
  std::vector<RowText> rows = columnLabels(table, table.firstColumn);
  int savedFlag = sharedErrorFlag;
  long best = 0;
  int bestRow = 0;
  for (const RowText& r : rows) {
    CellRange range{};
    if (!parseRange(r.text, &range)) continue;
    range = orderedRange(range);
    if (column < range.firstColumn || column > range.lastColumn || row < range.firstRow || row > range.lastRow)
      continue;
    long area = long(range.lastRow - range.firstRow + 1) * long(range.lastColumn - range.firstColumn + 1);
    if (bestRow == 0 || area < best) {
      best = area;
      bestRow = r.row;
    }
  }
  sharedErrorFlag = savedFlag;
  return bestRow;
}

void keyTableHook(int* code) {
  if (!keyTables.keyTableSet || !macro.typed || *code <= 0) return;
  CellRange table = opened(keyTables.keyTable);
  if (!inSheet(table)) return;
  for (const RowText& r : columnLabels(table, table.firstColumn)) {
    if (!keyLabelMatches(r.text, *code)) continue;
    CellAddress at{};
    if (!macroBeside(table, r.row, &at)) return;
    startKeyMacro(at);
    *code = kKeyNone;
    return;
  }
}

bool registerKeyTableCommands() { return registerMacroCommands(kKeyTableCommands); }

void resetKeyTables() { keyTables = KeyTables{}; }
