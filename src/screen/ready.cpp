// The READY-mode dispatch: one handler per key that READY mode knows,
// direction keys to the movement engine, printable characters to a new
// cell entry, everything else a beep; and erasing a range.
#include "screen/ready.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "formula/recalc.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "screen/entry.h"
#include "screen/format.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/window.h"
#include "store/cellentry.h"
#include "store/cellfunc.h"

ReadyHooks readyHooks;

namespace {

// An action of a module above the screen (the menus, graphs, the data
// commands, drill-down): beeps until that module installs its hook.
void callOrBeep(void (*hook)()) {
  if (hook) hook();
  else errorBeep();
}

bool drillEnabled() { return readyHooks.drillEnabled && readyHooks.drillEnabled(); }
int drillLevel() { return readyHooks.drillLevel ? readyHooks.drillLevel() : 0; }
bool drillViewOn() { return readyHooks.drillViewOn && readyHooks.drillViewOn(); }

CellAddress pointer() { return currentWindow().pointer; }

bool onStopCell() {
  CellAddress p = pointer();
  return findCell(p.column, p.row) && store.current && (store.currentHeader & kPointerStopMark) != 0;
}

bool pointerCellUnprotected() {
  CellAddress p = pointer();
  if (!findCell(p.column, p.row) || !store.current) return false;
  CellRecord r = *store.current;
  return loadCellView(&r, windowNumber(windows.current)).unprotected;
}

void repaintChanges() {
  repaintWindows();
  updateCellLine();
}

// ---- the handlers --------------------------------------------------------------

void menuKey(int key) {
  panelState.status.overwrite = false;
  if (readyHooks.openMenu) readyHooks.openMenu(key);
  else errorBeep();
}

void editKey(int) { editCell(); }

void enterKey(int) {
  if (onStopCell() && drillEnabled()) callOrBeep(readyHooks.drillDown);
  if (drillLevel() == 0 && pointerState.inputRangeOn) endInputRange();
}

void escapeKey(int) {
  if (drillLevel() > 0) {
    callOrBeep(readyHooks.drillUp);
  } else if (pointerState.inputRangeOn) {
    endInputRange();
  } else if (!macroRunning()) {
    callOrBeep(readyHooks.runEscapeMacro);
  }
}

void gotoKey(int) {
  if (pointerState.inputRangeOn) {
    errorBeep();
    return;
  }
  CellRange answer{};
  if (!promptRange(kMsgGotoPrompt, &answer)) return;
  const PointerLimits& l = pointerState.limits[windows.current];
  bool inside = answer.firstColumn >= l.firstColumn && answer.firstColumn <= l.lastColumn &&
                answer.firstRow >= l.firstRow && answer.firstRow <= l.lastRow;
  if (!inside && !macroRunning()) {
    errorBeep();
    return;
  }
  gotoCell(CellAddress{answer.firstColumn, answer.firstRow});
  repaintChanges();
}

void queryKey(int) { callOrBeep(readyHooks.repeatQuery); }
void tableKey(int) { callOrBeep(readyHooks.repeatDataTable); }
void graphKey(int) { callOrBeep(readyHooks.drawGraph); }
void macroKey(int) { callOrBeep(readyHooks.runMacroPrompt); }

void calcKey(int) {
  int previous = panelState.mode;
  setMode(kModeWait);
  recalculate();
  setMode(previous);
  repaintAll();
  updateCellLine();
  repaintBottomLine();
}

void deleteKey(int) {
  // The end user erases only what the application leaves open to him.
  if (panelState.globalProtection && !pointerCellUnprotected()) {
    errorBeep();
    return;
  }
  CellAddress p = pointer();
  eraseRange(CellRange{p.column, p.row, p.column, p.row});
  recalcAfterChange();
  repaintChanges();
}

// PgUp ends the drill view where a module above offers that; otherwise,
// in the drill view too, it pages up.
void pageUpKey(int key) {
  if (drillViewOn() && readyHooks.endDrillView) readyHooks.endDrillView();
  else movePointer(key);
}

// PgDn drills on a marked cell while the drill view is on and the
// application lets the user drill; everywhere else it pages down.
void pageDownKey(int key) {
  if (drillViewOn() && onStopCell() && drillEnabled()) callOrBeep(readyHooks.drillDown);
  else movePointer(key);
}

void moveKey(int key) { movePointer(key); }

void mouseKey(int) {
  PointerClick event;
  if (!readPointerClick(&event)) return;
  int key = mouseAction(event);
  if (key != kKeyNone && key != kKeyMouse) readyKey(key);
}

void breakKey(int) {}

struct KeyHandler {
  int key;
  void (*handle)(int key);
};

// Keys with a handler of their own; a printable character not listed
// starts a cell entry, any other key beeps.
constexpr KeyHandler kReadyKeys[] = {
    {kKeyMenu, menuKey},       // the menu
    {'<', menuKey},            // the menu, as typed on some keyboards
    {kKeyF2, editKey},         // edit the current cell
    {kKeyEnter, enterKey},     // drill down; ends an input range
    {kKeyEsc, escapeKey},      // drill up; ends an input range; the "\1" macro
    {kKeyF5, gotoKey},         // Goto
    {kKeyF6, moveKey},         // the other window
    {kKeyF7, queryKey},        // repeat the last data query
    {kKeyF8, tableKey},        // repeat the last data table
    {kKeyF9, calcKey},         // recalculate
    {kKeyF10, graphKey},       // draw the current graph
    {kKeyAltF3, macroKey},     // run a macro
    {kKeyDel, deleteKey},      // erase the current cell
    {kKeyPgUp, pageUpKey},     // ends the drill view, else a page up
    {kKeyPgDn, pageDownKey},   // drills in the drill view, else a page down
    {kKeyMouse, mouseKey},
    {kKeyBreakRequest, breakKey},
};

}  // namespace

void readyKey(int key) {
  if (key < 0) return;   // the key script has ended
  for (const KeyHandler& h : kReadyKeys)
    if (h.key == key) {
      h.handle(key);
      return;
    }
  if (key >= 32 && key <= 255) {
    startEntry(key);
    return;
  }
  if (isDirectionKey(key)) {
    movePointer(key);
    return;
  }
  errorBeep();
}

bool askInputRange() {
  CellRange range{};
  if (!promptRange(kMsgInputRangePrompt, &range)) return false;
  return startInputRange(range);
}

void eraseRange(const CellRange& given) {
  // A range that row deletion invalidated erases nothing; an open-ended
  // one reaches to the last row in use.
  if (given.firstRow == 0) return;
  CellRange r = given;
  if (r.lastRow == -1) r.lastRow = sheet.lastRowInUse;
  int c1 = std::min(r.firstColumn, r.lastColumn), c2 = std::max(r.firstColumn, r.lastColumn);
  int r1 = std::min(r.firstRow, r.lastRow), r2 = std::max(r.firstRow, r.lastRow);
  c1 = std::max(c1, 1);
  c2 = std::min(c2, kLastSheetColumn);
  r1 = std::max(r1, 1);
  r2 = std::min(r2, kLastSheetRow);
  if (c1 > c2 || r1 > r2) return;
  // The records are collected first: emptying a cell of a run splits the
  // run, and the walk must not see records come and go.
  std::vector<std::pair<int16_t, int16_t>> cells;
  RecordVisit visit{};
  visitRecordsStart(visit, CellRange{int16_t(c1), int16_t(r1), int16_t(c2), int16_t(r2)});
  while (visitRecordsNext(visit)) {
    if (!store.current) continue;
    CellRecord record = *store.current;
    int last = record.row;
    if (isLabelRun(record.header)) last = record.row + std::max<int>(1, payloadRunCount(record)) - 1;
    for (int row = std::max<int>(record.row, r1); row <= std::min(last, r2); ++row)
      cells.emplace_back(int16_t(visit.column), int16_t(row));
  }
  // A cell that cannot be stored has had its error reported by the store;
  // the others are emptied all the same.
  bool changed = false;
  for (auto [column, row] : cells) {
    if (storeCellValue(column, row, specialEntry(EntryKind::kEmpty)) != EntryResult::kStored) continue;
    noteChangedCell(column, row);
    changed = true;
  }
  if (changed)
    for (WorksheetWindow& w : windows.window) w.marked = true;
}
