// Key tables and drill-down.
#include "menus/keytables.h"

#include "screen/entry.h"

#include <algorithm>
#include <string>
#include <vector>

#include "macro/commands.h"
#include "macro/interp.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "platform/screen.h"
#include "menus/menurows.h"
#include "screen/paint.h"
#include "screen/panel.h"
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
  keyTables.drillMarksShown = on;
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
  drillAtPointer();
  return kKeyDone;
}

// On, the restriction makes its first Right move at once when the user
// cannot drill with keys (the pointer lands on the first stop).
int restrict(int value) {
  keyTables.drillRestriction = value;
  pointerState.drillRestriction = value != 0;
  if (value != 0 && keyTables.drillTableSet && !keyTables.drillOption) {
    if (value == -1) keyTables.drillRestriction = 1;
    movePointer(kKeyRight);
    updateCellLine();
    repaintPanel();
  }
  return kKeyDone;
}
int drillRestrictOn(const CommandCall&) { return restrict(-1); }
int drillRestrictOff(const CommandCall&) { return restrict(0); }
int drillRestrictRight(const CommandCall&) { return restrict(99); }


// ---- forms ---------------------------------------------------------------------

constexpr int kMaxForms = 8;
constexpr int kFormWaits = 0x02;   // the macro waits while the user fills the form

struct FormLevel {
  CellRange input{};
  bool callSet = false;
  CellRange call{};
  int listSign = 0;                // 1 include, -1 exclude, 0 none
  CellRange list{};
  int macroLevel = 0;
  int inputFlags = 0;              // the macro's input-state flags before the form
  int keyMacroLevel = 0, keyMacroInputFlags = 0;
};

struct FormStack {
  FormLevel levels[kMaxForms];
  int top = -1;
  // The normal settings, saved by the first level.
  bool keyTableSet = false;
  CellRange keyTable{};
  bool inputRangeOn = false;
  CellRange inputRange{};
  int16_t filter[kMaxKeyFilter] = {};
  int filterCount = 0;
};
FormStack g_forms;

void addFilterCode(int code, int sign) {
  if (code <= 0 || macro.filterCount >= kMaxKeyFilter) return;
  int16_t entry = int16_t(sign * code);
  for (int i = 0; i < macro.filterCount; ++i)
    if (macro.filter[i] == entry) return;
  macro.filter[macro.filterCount++] = entry;
}

// Every character of every label is a key ("~" Enter); {NAME} is the
// named key, {c} the character c.
void buildFilter(const CellRange& range, int sign) {
  macro.filterCount = 0;
  CellRange r = opened(range);
  if (!inSheet(r)) return;
  for (int column = r.firstColumn; column <= r.lastColumn; ++column)
    for (const RowText& label : columnLabels(r, column)) {
      const std::string& t = label.text;
      for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '~') {
          addFilterCode(kKeyEnter, sign);
        } else if (t[i] == '{' && t.find('}', i) != std::string::npos) {
          size_t end = t.find('}', i);
          std::string name = t.substr(i + 1, end - i - 1);
          i = end;
          if (name.size() == 1) {
            addFilterCode(uint8_t(name[0]), sign);
            continue;
          }
          for (char& c : name)
            if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
          int code = lookupKeyword(name).code;
          addFilterCode(code != 0 ? code : functionKeyName(name), sign);
        } else {
          addFilterCode(uint8_t(t[i]), sign);
        }
      }
    }
}

void applyForm(const FormLevel& f) {
  keyTables.keyTableSet = f.callSet;
  keyTables.keyTable = f.call;
  pointerState.inputRangeOn = f.input.firstColumn >= 1;
  pointerState.inputRange = f.input;
  CellRange in = opened(f.input);
  if (pointerState.inputRangeOn) gotoCell(CellAddress{in.firstColumn, in.firstRow});
  if (f.listSign != 0) buildFilter(f.list, f.listSign);
  else macro.filterCount = 0;
  repaintWindows();
}

void endForm(bool unwind = true) {
  FormLevel ended = g_forms.levels[g_forms.top--];
  if (g_forms.top >= 0) {
    applyForm(g_forms.levels[g_forms.top]);
  } else {
    keyTables.keyTableSet = g_forms.keyTableSet;
    keyTables.keyTable = g_forms.keyTable;
    pointerState.inputRangeOn = g_forms.inputRangeOn;
    pointerState.inputRange = g_forms.inputRange;
    std::copy(std::begin(g_forms.filter), std::end(g_forms.filter), std::begin(macro.filter));
    macro.filterCount = g_forms.filterCount;
    macro.inputFlags &= ~kFormWaits;
    repaintWindows();
  }
  if (!unwind) return;
  // Back to the level of the {FORM} (a key macro's end gives back the
  // flags of its start, which still said the form waits).
  // The macro of the {FORM} goes on, also when an outer form still waits
  // (its key macro's end makes the outer macro wait again).
  while (macro.level > ended.macroLevel && macro.level > 0) returnFromLevel();
  macro.inputFlags = ended.inputFlags & ~kFormWaits;
  macro.keyMacroLevel = ended.keyMacroLevel;
  macro.keyMacroInputFlags = ended.keyMacroInputFlags;
}

bool emptyArgument(const MacroArgument& a) { return wholeArgument(a.text).empty(); }

int form(const CommandCall& call) {
  MacroArguments args;
  int count = splitArguments(call.argument, &args);
  if (count < 1 || count > 4 || g_forms.top >= kMaxForms - 1) return kCommandFailed;
  FormLevel f;
  if (!rangeOf(args.item[0].text, &f.input)) return kCommandFailed;
  if (count >= 2 && !emptyArgument(args.item[1])) {
    if (rangeOf(args.item[1].text, &f.call)) f.callSet = true;
    else if (count == 2) return kCommandFailed;
  }
  if (count == 4) {
    if (!emptyArgument(args.item[2]) || !rangeOf(args.item[3].text, &f.list)) return kCommandFailed;
    f.listSign = -1;
  } else if (count == 3 && !emptyArgument(args.item[2])) {
    if (!rangeOf(args.item[2].text, &f.list)) return kCommandFailed;
    f.listSign = 1;
  }
  f.macroLevel = macro.level;
  f.inputFlags = macro.inputFlags;
  f.keyMacroLevel = macro.keyMacroLevel;
  f.keyMacroInputFlags = macro.keyMacroInputFlags;
  if (g_forms.top < 0) {
    g_forms.keyTableSet = keyTables.keyTableSet;
    g_forms.keyTable = keyTables.keyTable;
    g_forms.inputRangeOn = pointerState.inputRangeOn;
    g_forms.inputRange = pointerState.inputRange;
    std::copy(std::begin(macro.filter), std::end(macro.filter), std::begin(g_forms.filter));
    g_forms.filterCount = macro.filterCount;
  }
  g_forms.levels[++g_forms.top] = f;
  applyForm(f);
  if (macroRunning()) macro.inputFlags |= kFormWaits;
  // The user is waited for before the main loop shows the screen again:
  // the pointer's new cell shows now.
  updateCellLine();
  screenFlush();
  return kKeyDone;
}

int formBreak(const CommandCall&) {
  if (g_forms.top < 0) return kCommandFailed;
  endForm();
  return kKeyDone;
}

// Enter typed while no entry is edited ends the form after it is
// delivered; Esc typed in READY mode ends it and is dropped.
void formKey(int* code) {
  if (g_forms.top < 0 || !macro.typed) return;
  bool editing = macroHooks.lineEditorActive && macroHooks.lineEditorActive();
  if (*code == kKeyEnter && !editing) {
    endForm();
  } else if (*code == kKeyEsc && panelState.mode == kModeReady) {
    endForm();
    *code = kKeyNone;
  }
}

constexpr MacroCommandEntry kKeyTableCommands[] = {
    {964, "SETKEY", setKey},                       // the key table
    {936, "DRILL", drill},                         // drills at the cell pointer
    {937, "DRILLDOWN", drillDown},                 // the drill-down table and its marks
    {938, "DRILLRESTRICTON", drillRestrictOn},     // the restriction on
    {939, "DRILLRESTRICTOFF", drillRestrictOff},   // and off
    {952, "DRILLRESTRICTRI", drillRestrictRight},  // on, with the first move pending
    {991, "FORM", form},                           // a form over an input range
    {992, "FORMBREAK", formBreak},                 // ends the innermost form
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

int smallestRangeRow(const CellRange& table, int rangesColumn, int column, int row) {
  if (!inSheet(table)) return 0;
  return smallestRangeRowIn(table, rangesColumn, column, row);
}

void keyTableHook(int* code) {
  if (!keyTables.keyTableSet || !macro.typed || *code <= 0) {
    formKey(code);
    return;
  }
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
  formKey(code);
}

bool drillKeysEnabled() { return keyTables.drillOption && keyTables.drillTableSet; }

bool drillViewShown() { return keyTables.drillTableSet && keyTables.drillMarksShown; }

void drillAtPointer() {
  if (!drillKeysEnabled() || !macroHooks.pointerCell) return;
  CellAddress at = macroHooks.pointerCell();
  CellRange table = opened(keyTables.drillTable);
  int row = smallestRangeRow(table, table.firstColumn, at.column, at.row);
  CellAddress cell{};
  if (row != 0 && macroBeside(table, row, &cell) && startMacroAt(cell)) macro.inputFlags = 0;
}

void installKeyTableHooks() {
  macroHooks.keyHook = keyTableHook;
  readyHooks.drillEnabled = drillKeysEnabled;
  readyHooks.drillDown = drillAtPointer;
  readyHooks.drillViewOn = drillViewShown;
}

bool formActive() { return g_forms.top >= 0; }

void closeForms() {
  while (g_forms.top >= 0) endForm(false);   // the macro levels are ending anyway
}

void formsFollowRows(bool inserted, int a, int b) {
  if (g_forms.top < 0) return;
  for (int i = 0; i <= g_forms.top; ++i) {
    FormLevel& f = g_forms.levels[i];
    rangeFollowsRows(&f.input, inserted, a, b);
    tableFollowsRows(&f.callSet, &f.call, inserted, a, b);
    if (f.listSign != 0 && !rangeFollowsRows(&f.list, inserted, a, b)) f.listSign = 0;
  }
  tableFollowsRows(&g_forms.keyTableSet, &g_forms.keyTable, inserted, a, b);
  tableFollowsRows(&g_forms.inputRangeOn, &g_forms.inputRange, inserted, a, b);
}

bool registerKeyTableCommands() { return registerMacroCommands(kKeyTableCommands); }

void resetKeyTables() {
  keyTables = KeyTables{};
  keyTables.drillOption = drillDownOption(appSettings);
  g_forms = FormStack{};
}
