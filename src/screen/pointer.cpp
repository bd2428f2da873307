// The movement engine of the cell pointer: normal movement around titles
// and hidden columns, the End key, Scroll Lock, pages and screen widths,
// Tab between input cells, the input range and the drill restriction.
//
// Searches over the sheet never look at cells one address at a time: a
// search for the next cell of some kind walks each column's records with
// the store's column walk (seekCell, nextInColumn), and End moves walk the
// one column they move in, so a move costs in proportion to the records
// it passes, not to the 32000 rows.
#include <algorithm>

#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "platform/keyboard.h"
#include "screen/format.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "store/cellfunc.h"

PointerState pointerState;
ReadyStats readyStats;

namespace {

enum class Move {
  kMoved,
  kRefused,   // beeps
  kQuiet,     // refused, and a message has said why
};

// ---- window geometry --------------------------------------------------------

int dataRows(const WorksheetWindow& w) { return std::max(0, w.rect.bottom - w.rect.top); }
int titleRowsShown(const WorksheetWindow& w) { return std::clamp<int>(w.titleRows, 0, dataRows(w)); }
int scrollRows(const WorksheetWindow& w) { return std::max(1, dataRows(w) - titleRowsShown(w)); }
// The first row below the title rows and the first column right of the
// title columns (1 without titles).
int rowAfterTitles(const WorksheetWindow& w) { return w.titleRows > 0 ? w.titleRow + w.titleRows : 1; }
int columnAfterTitles(const WorksheetWindow& w) {
  return w.titleColumns > 0 ? w.titleColumn + w.titleColumns : 1;
}

bool shown(int column) { return !columnTakesNoSpace(column); }

// The screen column where the scrolling columns begin: after the frame and
// the title columns, as the painter lays them out.
int scrollLeft(int index) {
  const WorksheetWindow& w = windows.window[index];
  int x = w.rect.left + w.frameWidth;
  for (int c = w.titleColumn; c < w.titleColumn + w.titleColumns && c <= kLastSheetColumn && x <= w.rect.right; ++c)
    if (shown(c)) x += columnWidthIn(index, c);
  return std::min(x, w.rect.right + 1);
}

// How many scrolling columns the window shows in full (at least 1).
int fullColumnsShown(int index) {
  const WorksheetWindow& w = windows.window[index];
  int x = scrollLeft(index), count = 0;
  for (int c = w.firstColumn; c <= kLastSheetColumn; ++c) {
    if (!shown(c)) continue;
    int width = columnWidthIn(index, c);
    if (x + width - 1 > w.rect.right) break;
    ++count;
    x += width;
  }
  return std::max(1, count);
}

// The next column from `column` in steps of `step` that takes screen
// space, not beyond `bound`; 0 when there is none.
int nextShownColumn(int column, int step, int bound) {
  for (int c = column + step; step > 0 ? c <= bound : c >= bound; c += step)
    if (c >= 1 && c <= kLastSheetColumn && shown(c)) return c;
  return 0;
}

// `count` shown columns on from `column` (towards `bound`), stopping at the
// last one there is.
int advanceColumns(int column, int count, int step, int bound) {
  for (int i = 0; i < count; ++i) {
    int next = nextShownColumn(column, step, bound);
    if (next == 0) break;
    column = next;
  }
  return column;
}

// ---- where the pointer may go ------------------------------------------------

struct Bounds {
  int c1, c2, r1, r2;
};

PointerLimits saneLimits(int index) {
  PointerLimits l = pointerState.limits[index];
  l.firstColumn = std::clamp(l.firstColumn, 1, kLastSheetColumn);
  l.lastColumn = std::clamp(l.lastColumn, l.firstColumn, kLastSheetColumn);
  l.firstRow = std::clamp(l.firstRow, 1, kLastSheetRow);
  l.lastRow = std::clamp(l.lastRow, l.firstRow, kLastSheetRow);
  return l;
}

// The window's limits, and outside POINT mode not into the titles.
Bounds moveBounds(int index) {
  const WorksheetWindow& w = windows.window[index];
  PointerLimits l = saneLimits(index);
  Bounds b{l.firstColumn, l.lastColumn, l.firstRow, l.lastRow};
  if (!pointerState.pointMode) {
    b.c1 = std::min(std::max(b.c1, columnAfterTitles(w)), b.c2);
    b.r1 = std::min(std::max(b.r1, rowAfterTitles(w)), b.r2);
  }
  return b;
}

CellAddress pointerOf(int index) { return windows.window[index].pointer; }

void setPointer(int index, int column, int row) {
  setWindowPointer(index, CellAddress{int16_t(column), int16_t(row)});
  keepPointerInView(index);
}

// ---- cells -------------------------------------------------------------------

int recordEnd(const CellRecord& r) {
  if (isLabelRun(r.header)) return r.row + std::max<int>(1, payloadRunCount(r)) - 1;
  return r.row;
}

bool filled(const CellRecord& r) { return valueState(r.header) != kValueEmpty; }

bool filledAt(int column, int row) {
  return findCell(column, row) && store.current && valueState(store.currentHeader) != kValueEmpty;
}

bool isInputCell(const CellRecord& r, int index) {
  return (loadCellView(&r, windowNumber(index)).attrWord & kAttrInputCell) != 0;
}
bool isUnprotected(const CellRecord& r, int index) { return loadCellView(&r, windowNumber(index)).unprotected; }
bool hasStopMark(const CellRecord& r, int) { return (r.header & kPointerStopMark) != 0; }

// ---- searching for the next cell of a kind -----------------------------------
//
// Reading order (rows) goes left to right, then top to bottom; column order
// goes top to bottom, then left to right. Both skip columns that take no
// screen space and wrap at the area's end.

enum class Order { kRows, kColumns };
using StopTest = bool (*)(const CellRecord&, int index);

struct StopSearch {
  Bounds area;
  StopTest test;
  int index;
};

bool stopAt(const StopSearch& s, int column, int row) {
  if (!findCell(column, row) || !store.current) return false;
  CellRecord r = *store.current;
  return s.test(r, s.index);
}

// The first and the last row in lo..hi of the column whose cell passes.
int firstStopIn(const StopSearch& s, int column, int lo, int hi) {
  if (lo > hi || !seekCell(column, lo)) return 0;
  do {
    if (!store.current) break;
    CellRecord r = *store.current;
    if (r.row > hi) break;
    if (recordEnd(r) >= lo && s.test(r, s.index)) return std::max<int>(r.row, lo);
  } while (nextInColumn());
  return 0;
}

int lastStopIn(const StopSearch& s, int column, int lo, int hi) {
  if (lo > hi || !seekCell(column, lo)) return 0;
  int last = 0;
  do {
    if (!store.current) break;
    CellRecord r = *store.current;
    if (r.row > hi) break;
    if (recordEnd(r) >= lo && s.test(r, s.index)) last = std::min(recordEnd(r), hi);
  } while (nextInColumn());
  return last;
}

// At or after `from` (at or before for the last), without wrapping.
bool firstByRows(const StopSearch& s, CellAddress from, CellAddress* out) {
  const Bounds& a = s.area;
  for (int c = from.column; c <= a.c2; ++c)
    if (shown(c) && stopAt(s, c, from.row)) {
      *out = CellAddress{int16_t(c), from.row};
      return true;
    }
  // Below: the smallest row wins, the leftmost column on a tie, so each
  // column needs to look only above the best row found so far.
  int hi = a.r2, bestRow = 0, bestColumn = 0;
  for (int c = a.c1; c <= a.c2; ++c) {
    if (!shown(c)) continue;
    int r = firstStopIn(s, c, from.row + 1, hi);
    if (r == 0) continue;
    bestRow = r;
    bestColumn = c;
    hi = r - 1;
  }
  if (bestRow == 0) return false;
  *out = CellAddress{int16_t(bestColumn), int16_t(bestRow)};
  return true;
}

bool lastByRows(const StopSearch& s, CellAddress from, CellAddress* out) {
  const Bounds& a = s.area;
  for (int c = from.column; c >= a.c1; --c)
    if (shown(c) && stopAt(s, c, from.row)) {
      *out = CellAddress{int16_t(c), from.row};
      return true;
    }
  int lo = a.r1, bestRow = 0, bestColumn = 0;
  for (int c = a.c2; c >= a.c1; --c) {
    if (!shown(c)) continue;
    int r = lastStopIn(s, c, lo, from.row - 1);
    if (r == 0) continue;
    bestRow = r;
    bestColumn = c;
    lo = r + 1;
  }
  if (bestRow == 0) return false;
  *out = CellAddress{int16_t(bestColumn), int16_t(bestRow)};
  return true;
}

bool firstByColumns(const StopSearch& s, CellAddress from, CellAddress* out) {
  const Bounds& a = s.area;
  for (int c = from.column; c <= a.c2; ++c) {
    if (!shown(c)) continue;
    int r = firstStopIn(s, c, c == from.column ? from.row : a.r1, a.r2);
    if (r == 0) continue;
    *out = CellAddress{int16_t(c), int16_t(r)};
    return true;
  }
  return false;
}

bool lastByColumns(const StopSearch& s, CellAddress from, CellAddress* out) {
  const Bounds& a = s.area;
  for (int c = from.column; c >= a.c1; --c) {
    if (!shown(c)) continue;
    int r = lastStopIn(s, c, a.r1, c == from.column ? from.row : a.r2);
    if (r == 0) continue;
    *out = CellAddress{int16_t(c), int16_t(r)};
    return true;
  }
  return false;
}

// The address after (before) `from` in the order; false past the area.
bool stepAddress(const Bounds& a, CellAddress from, Order order, int step, CellAddress* out) {
  int c = from.column, r = from.row;
  if (order == Order::kRows) {
    c += step;
    if (c > a.c2) c = a.c1, r += 1;
    if (c < a.c1) c = a.c2, r -= 1;
  } else {
    r += step;
    if (r > a.r2) r = a.r1, c += 1;
    if (r < a.r1) r = a.r2, c -= 1;
  }
  if (c < a.c1 || c > a.c2 || r < a.r1 || r > a.r2) return false;
  *out = CellAddress{int16_t(c), int16_t(r)};
  return true;
}

// The next stop after `from` in the order, wrapping at the area's end; a
// full circle ends on `from` itself when it is a stop. False: none at all.
bool findStop(const StopSearch& s, CellAddress from, bool forward, Order order, CellAddress* out) {
  const Bounds& a = s.area;
  CellAddress next;
  if (forward) {
    auto first = order == Order::kRows ? firstByRows : firstByColumns;
    if (stepAddress(a, from, order, 1, &next) && first(s, next, out)) return true;
    return first(s, CellAddress{int16_t(a.c1), int16_t(a.r1)}, out);
  }
  auto last = order == Order::kRows ? lastByRows : lastByColumns;
  if (stepAddress(a, from, order, -1, &next) && last(s, next, out)) return true;
  return last(s, CellAddress{int16_t(a.c2), int16_t(a.r2)}, out);
}

CellAddress clampInto(const Bounds& a, CellAddress p) {
  return CellAddress{int16_t(std::clamp<int>(p.column, a.c1, a.c2)), int16_t(std::clamp<int>(p.row, a.r1, a.r2))};
}

// ---- the restricted modes ------------------------------------------------------

Bounds normalised(const CellRange& r) {
  return Bounds{std::min(r.firstColumn, r.lastColumn), std::max(r.firstColumn, r.lastColumn),
                std::min(r.firstRow, r.lastRow), std::max(r.firstRow, r.lastRow)};
}

// Input range and drill restriction: the pointer goes only to the cells of
// the area that pass the test; horizontal keys travel in reading order,
// vertical keys down and up the columns.
Move restrictedMove(int index, int key, bool inputRange) {
  StopSearch s;
  s.index = index;
  if (inputRange) {
    s.area = normalised(pointerState.inputRange);
    s.test = isUnprotected;
  } else {
    PointerLimits l = saneLimits(index);
    s.area = Bounds{l.firstColumn, l.lastColumn, l.firstRow, l.lastRow};
    s.test = hasStopMark;
  }
  const Bounds& a = s.area;
  CellAddress from = clampInto(a, pointerOf(index));
  CellAddress found{};
  bool ok = false;
  switch (key) {
    case kKeyRight: case kKeyTab: ok = findStop(s, from, true, Order::kRows, &found); break;
    case kKeyLeft: case kKeyBigLeft: ok = findStop(s, from, false, Order::kRows, &found); break;
    case kKeyDown: case kKeyPgDn: ok = findStop(s, from, true, Order::kColumns, &found); break;
    case kKeyUp: case kKeyPgUp: ok = findStop(s, from, false, Order::kColumns, &found); break;
    case kKeyHome: ok = firstByRows(s, CellAddress{int16_t(a.c1), int16_t(a.r1)}, &found); break;
    case kKeyEnd: ok = lastByRows(s, CellAddress{int16_t(a.c2), int16_t(a.r2)}, &found); break;
    default: return Move::kRefused;
  }
  if (!ok) {
    // A whole circle without a cell to stop on: the restriction is over.
    if (inputRange) {
      pointerState.inputRangeOn = false;
      showPanelMessage(kMsgNoUnprotectedCell);
    } else {
      pointerState.drillRestriction = false;
      showPanelMessage(kMsgNoPointerStop);
    }
    return Move::kQuiet;
  }
  setPointer(index, found.column, found.row);
  return Move::kMoved;
}

// ---- normal movement -----------------------------------------------------------

Move endVertical(int index, const Bounds& b, int step) {
  CellAddress p = pointerOf(index);
  int target = 0;
  if (step > 0) {
    if (p.row >= b.r2) return Move::kRefused;
    int next = p.row + 1;
    if (filledAt(p.column, next)) {
      // To the last cell of the filled block below.
      int cur = next;
      if (seekCell(p.column, next)) do {
          if (!store.current) break;
          CellRecord r = *store.current;
          if (r.row > cur || !filled(r)) break;
          cur = std::max(cur, recordEnd(r) + 1);
        } while (cur <= b.r2 && nextInColumn());
      target = std::min(cur - 1, b.r2);
    } else {
      // Over the empty cells to the next filled one, or to the limit.
      target = b.r2;
      if (seekCell(p.column, next)) do {
          if (!store.current) break;
          CellRecord r = *store.current;
          if (r.row > b.r2) break;
          if (filled(r)) {
            target = std::max<int>(r.row, next);
            break;
          }
        } while (nextInColumn());
    }
  } else {
    if (p.row <= b.r1) return Move::kRefused;
    int prev = p.row - 1;
    bool prevFilled = filledAt(p.column, prev);
    // One walk down to the row above: the filled block that reaches it
    // and the last filled row before it.
    int blockStart = 0, blockEnd = 0, lastFilled = 0;
    if (seekCell(p.column, b.r1)) do {
        if (!store.current) break;
        CellRecord r = *store.current;
        if (r.row > prev) break;
        if (!filled(r)) continue;
        int s = std::max<int>(r.row, b.r1), e = std::min(recordEnd(r), prev);
        if (e < s) continue;
        if (blockEnd != 0 && s <= blockEnd + 1) blockEnd = std::max(blockEnd, e);
        else blockStart = s, blockEnd = e;
        lastFilled = blockEnd;
      } while (nextInColumn());
    if (prevFilled) target = blockStart != 0 ? blockStart : prev;
    else target = lastFilled != 0 ? lastFilled : b.r1;
  }
  setPointer(index, p.column, target);
  return Move::kMoved;
}

Move endHorizontal(int index, const Bounds& b, int step) {
  CellAddress p = pointerOf(index);
  int bound = step > 0 ? b.c2 : b.c1;
  int c = nextShownColumn(p.column, step, bound);
  if (c == 0) return Move::kRefused;
  int target = c;
  if (filledAt(c, p.row)) {
    for (int n = nextShownColumn(c, step, bound); n != 0 && filledAt(n, p.row); n = nextShownColumn(n, step, bound))
      target = n;
  } else {
    for (int n = c; n != 0; n = nextShownColumn(n, step, bound)) {
      target = n;
      if (filledAt(n, p.row)) break;
    }
  }
  setPointer(index, target, p.row);
  return Move::kMoved;
}

Move endHome(int index) {
  PointerLimits l = saneLimits(index);
  int c = l.lastColumn;
  while (c > l.firstColumn && !shown(c)) --c;
  setPointer(index, c, l.lastRow);
  return Move::kMoved;
}

Move home(int index) {
  const WorksheetWindow& w = windows.window[index];
  PointerLimits l = saneLimits(index);
  int row = std::min(std::max(l.firstRow, rowAfterTitles(w)), l.lastRow);
  int column = std::min(std::max(l.firstColumn, columnAfterTitles(w)), l.lastColumn);
  if (!shown(column)) {
    int next = nextShownColumn(column, 1, l.lastColumn);
    if (next != 0) column = next;
  }
  setPointer(index, column, row);
  return Move::kMoved;
}

Move arrow(int index, const Bounds& b, int key) {
  CellAddress p = pointerOf(index);
  int column = p.column, row = p.row;
  switch (key) {
    case kKeyRight: column = nextShownColumn(p.column, 1, b.c2); break;
    case kKeyLeft: column = nextShownColumn(p.column, -1, b.c1); break;
    case kKeyDown: row = p.row < b.r2 ? p.row + 1 : 0; break;
    case kKeyUp: row = p.row > b.r1 ? p.row - 1 : 0; break;
    default: return Move::kRefused;
  }
  if (column == 0 || row == 0) return Move::kRefused;
  setPointer(index, column, row);
  return Move::kMoved;
}

// Scroll Lock: the window moves by one row or column; the pointer keeps its
// cell unless that would leave the window.
Move scrollArrow(int index, const Bounds& b, int key) {
  WorksheetWindow& w = windows.window[index];
  CellAddress p = w.pointer;
  int fc = w.firstColumn, fr = w.firstRow;
  int minRow = rowAfterTitles(w), minColumn = columnAfterTitles(w);
  int rows = scrollRows(w);
  bool inTitleRows = w.titleRows > 0 && p.row >= w.titleRow && p.row < minRow;
  bool inTitleColumns = w.titleColumns > 0 && p.column >= w.titleColumn && p.column < minColumn;
  int column = p.column, row = p.row;
  switch (key) {
    case kKeyDown:
      if (fr + 1 > b.r2) return Move::kRefused;
      ++fr;
      if (!inTitleRows && row < fr) row = fr;
      break;
    case kKeyUp:
      if (fr - 1 < std::max(minRow, 1)) return Move::kRefused;
      --fr;
      if (!inTitleRows && row > fr + rows - 1) row = fr + rows - 1;
      break;
    case kKeyRight: {
      int next = nextShownColumn(fc, 1, b.c2);
      if (next == 0) return Move::kRefused;
      fc = next;
      if (!inTitleColumns && column < fc) column = fc;
      break;
    }
    case kKeyLeft: {
      int prev = nextShownColumn(fc, -1, minColumn);
      if (prev == 0) return Move::kRefused;
      fc = prev;
      break;
    }
    default: return Move::kRefused;
  }
  scrollWindowTo(index, fc, fr);
  if (key == kKeyLeft && !inTitleColumns) {
    // The pointer's column may have gone past the right edge.
    int last = advanceColumns(fc, fullColumnsShown(index) - 1, 1, kLastSheetColumn);
    if (column > last) column = last;
  }
  column = std::clamp(column, b.c1, b.c2);
  row = std::clamp(row, b.r1, b.r2);
  setWindowPointer(index, CellAddress{int16_t(column), int16_t(row)});
  keepPointerInView(index);
  return Move::kMoved;
}

// PgUp and PgDn: pointer and window by the window's number of data rows.
Move page(int index, const Bounds& b, int step) {
  WorksheetWindow& w = windows.window[index];
  CellAddress p = w.pointer;
  int n = scrollRows(w);
  int row = std::clamp(p.row + step * n, b.r1, b.r2);
  if (row == p.row) return Move::kRefused;
  int fr = w.firstRow + step * n;
  fr = step > 0 ? std::min(fr, std::max(rowAfterTitles(w), b.r2 - n + 1))
                : std::max(fr, std::max(rowAfterTitles(w), saneLimits(index).firstRow));
  scrollWindowTo(index, w.firstColumn, fr);
  setPointer(index, p.column, row);
  return Move::kMoved;
}

// Big right and big left: by one screen width.
Move bigMove(int index, const Bounds& b, int step) {
  WorksheetWindow& w = windows.window[index];
  CellAddress p = w.pointer;
  int n = fullColumnsShown(index);
  int column = advanceColumns(p.column, n, step, step > 0 ? b.c2 : b.c1);
  if (column == p.column) return Move::kRefused;
  int fc = advanceColumns(w.firstColumn, n, step, step > 0 ? kLastSheetColumn : columnAfterTitles(w));
  scrollWindowTo(index, fc, w.firstRow);
  setPointer(index, column, p.row);
  return Move::kMoved;
}

// Tab and Shift-Tab: the next input cell in reading order, else by one
// screen width once a full circle found none.
Move tab(int index, const Bounds& b, bool forward) {
  if (!pointerState.noInputCells[index]) {
    StopSearch s{b, isInputCell, index};
    CellAddress found{};
    if (findStop(s, clampInto(b, pointerOf(index)), forward, Order::kRows, &found)) {
      setPointer(index, found.column, found.row);
      return Move::kMoved;
    }
    pointerState.noInputCells[index] = true;
  }
  return bigMove(index, b, forward ? 1 : -1);
}

Move switchWindow() {
  if (windows.count < 2) return Move::kRefused;
  int other = 1 - windows.current;
  selectWindow(other);
  keepPointerInView(other);
  return Move::kMoved;
}

bool isArrow(int key) { return key == kKeyUp || key == kKeyDown || key == kKeyLeft || key == kKeyRight; }

Move normalMove(int index, int key) {
  Bounds b = moveBounds(index);
  if (key == kKeyEnd) {
    pointerState.endPending = !pointerState.endPending;
    return Move::kMoved;
  }
  bool end = pointerState.endPending;
  pointerState.endPending = false;
  if (end && key == kKeyHome) return endHome(index);
  if (end && (key == kKeyUp || key == kKeyDown)) return endVertical(index, b, key == kKeyDown ? 1 : -1);
  if (end && (key == kKeyLeft || key == kKeyRight)) return endHorizontal(index, b, key == kKeyRight ? 1 : -1);
  if (isArrow(key) && (keyboardShiftState() & kShiftScrollLock)) return scrollArrow(index, b, key);
  switch (key) {
    case kKeyUp: case kKeyDown: case kKeyLeft: case kKeyRight: return arrow(index, b, key);
    case kKeyHome: return home(index);
    case kKeyPgDn: return page(index, b, 1);
    case kKeyPgUp: return page(index, b, -1);
    case kKeyTab: return tab(index, b, true);
    case kKeyBigLeft: return tab(index, b, false);
    default: return Move::kRefused;
  }
}

Move moveOnce(int key) {
  int index = windows.current;
  if (key == kKeyF6) return switchWindow();
  if (panelState.mode == kModeFind) {
    bool findKey = key == kKeyUp || key == kKeyDown || key == kKeyHome || key == kKeyEnd;
    if (!findKey || !readyHooks.findMove) return Move::kRefused;
    return readyHooks.findMove(key) ? Move::kMoved : Move::kRefused;
  }
  // Pointing at a range moves freely, whatever restricts the pointer in
  // READY mode.
  if (!pointerState.pointMode) {
    if (pointerState.drillRestriction) return restrictedMove(index, key, false);
    if (pointerState.inputRangeOn) return restrictedMove(index, key, true);
  }
  return normalMove(index, key);
}

void showEndState() {
  if (panelState.status.endPressed == pointerState.endPending) return;
  panelState.status.endPressed = pointerState.endPending;
  repaintBottomLine();
}

void repaintAfterMove() {
  showEndState();
  repaintWindows();
  updateCellLine();
  ++readyStats.moveRepaints;
}

}  // namespace

void resetPointerState() { pointerState = PointerState{}; }

void keepPointerInView(int index) {
  if (index < 0 || index >= windows.count) return;
  const WorksheetWindow& w = windows.window[index];
  CellAddress p = w.pointer;
  int fr = w.firstRow, fc = w.firstColumn;
  bool inTitleRows = w.titleRows > 0 && p.row >= w.titleRow && p.row < w.titleRow + titleRowsShown(w);
  if (!inTitleRows) {
    int n = scrollRows(w);
    if (p.row < fr) fr = p.row;
    else if (p.row > fr + n - 1) fr = p.row - n + 1;
  }
  bool inTitleColumns = w.titleColumns > 0 && p.column >= w.titleColumn && p.column < columnAfterTitles(w) &&
                        scrollLeft(index) > w.rect.left + w.frameWidth;
  if (!inTitleColumns) {
    if (p.column < fc) {
      fc = p.column;
    } else {
      // The leftmost first column that still shows the pointer's column
      // in full (or that column itself when it is wider than the window).
      int room = w.rect.right - scrollLeft(index) + 1;
      int used = columnWidthIn(index, p.column), leftmost = p.column;
      for (int c = p.column - 1; c >= 1; --c) {
        if (!shown(c)) continue;
        int width = columnWidthIn(index, c);
        if (used + width > room) break;
        used += width;
        leftmost = c;
      }
      if (fc < leftmost) fc = leftmost;
    }
  }
  if (fr != w.firstRow || fc != w.firstColumn) scrollWindowTo(index, fc, fr);
}

void gotoCell(CellAddress at) {
  int index = windows.current;
  WorksheetWindow& w = windows.window[index];
  int column = std::clamp<int>(at.column, 1, kLastSheetColumn);
  int row = std::clamp<int>(at.row, 1, kLastSheetRow);
  if (!shown(column)) {
    int next = nextShownColumn(column, 1, kLastSheetColumn);
    if (next == 0) next = nextShownColumn(column, -1, 1);
    if (next != 0) column = next;
  }
  setWindowPointer(index, CellAddress{int16_t(column), int16_t(row)});
  int fr = w.firstRow, fc = w.firstColumn;
  keepPointerInView(index);
  // A cell that was out of view becomes the first cell shown.
  if (w.firstRow != fr || w.firstColumn != fc) scrollWindowTo(index, column, row);
}

bool movePointer(int key) {
  bool ok = false;
  for (;;) {
    Move m = moveOnce(key);
    ok = m == Move::kMoved;
    if (!ok) {
      if (m == Move::kRefused) errorBeep();
      pointerState.endPending = false;
      // Auto-repeat has queued more of the refused key: they would only beep.
      if (!macroRunning()) dropWaitingKeys(key);
      break;
    }
    // Keys that came while this one moved are taken at once, and the
    // window is painted once at the end.
    int next = 0;
    if (macroRunning() || !peekKey(&next) || !isDirectionKey(next) || next == kKeyPgUp || next == kKeyPgDn) break;
    key = nextKey();
  }
  repaintAfterMove();
  return ok;
}

bool startInputRange(const CellRange& range) {
  auto onSheet = [](int column, int row) {
    return column >= 1 && column <= kLastSheetColumn && row >= 1 && row <= kLastSheetRow;
  };
  if (!onSheet(range.firstColumn, range.firstRow) || !onSheet(range.lastColumn, range.lastRow)) {
    errorBeep();
    return false;
  }
  Bounds a = normalised(range);
  pointerState.inputRange = CellRange{int16_t(a.c1), int16_t(a.r1), int16_t(a.c2), int16_t(a.r2)};
  pointerState.inputRangeOn = true;
  int index = windows.current;
  setPointer(index, a.c1, a.r1);
  bool stays = false;
  if (findCell(a.c1, a.r1) && store.current) {
    CellRecord r = *store.current;
    stays = shown(a.c1) && isUnprotected(r, index);
  }
  if (!stays) restrictedMove(index, kKeyRight, true);
  repaintAfterMove();
  return pointerState.inputRangeOn;
}

void endInputRange() { pointerState.inputRangeOn = false; }

void inputCellMarksChanged() { pointerState.noInputCells[0] = pointerState.noInputCells[1] = false; }

bool cellAtScreen(int index, int screenRow, int screenColumn, CellAddress* at) {
  if (index < 0 || index >= windows.count) return false;
  const WorksheetWindow& w = windows.window[index];
  int dataLeft = w.rect.left + w.frameWidth;
  if (screenRow <= w.rect.top || screenRow > w.rect.bottom || screenColumn < dataLeft || screenColumn > w.rect.right)
    return false;
  int k = screenRow - (w.rect.top + 1);
  int titles = titleRowsShown(w);
  int row = k < titles ? w.titleRow + k : w.firstRow + (k - titles);
  if (row < 1 || row > kLastSheetRow) return false;
  int x = dataLeft;
  auto hit = [&](int c) {
    int width = columnWidthIn(index, c);
    bool inside = screenColumn >= x && screenColumn < x + width;
    x += width;
    return inside;
  };
  int column = 0;
  for (int c = w.titleColumn; c < w.titleColumn + w.titleColumns && c <= kLastSheetColumn && x <= w.rect.right; ++c)
    if (shown(c) && hit(c)) {
      column = c;
      break;
    }
  if (column == 0) {
    x = scrollLeft(index);
    for (int c = w.firstColumn; c <= kLastSheetColumn && x <= w.rect.right; ++c)
      if (shown(c) && hit(c)) {
        column = c;
        break;
      }
  }
  if (column == 0) return false;
  *at = CellAddress{int16_t(column), int16_t(row)};
  return true;
}

int windowAtScreen(int screenRow, int screenColumn) {
  for (int i = 0; i < windows.count; ++i) {
    const ScreenRect& r = windows.window[i].rect;
    if (screenRow >= r.top && screenRow <= r.bottom && screenColumn >= r.left && screenColumn <= r.right) return i;
  }
  return -1;
}
