/*
 * Paints the worksheet windows and lays the cell pointer over them. repaintWindows decides per
 * window whether to skip, scroll or paint in full; the row painters then work from the column
 * slots that computeColumns has filled, and fetch cells either from records collected beforehand
 * or by searching the store. The pointer is a change of attributes on finished text, so it is
 * erased before the cells beneath it are repainted and drawn again afterwards. The column table,
 * the record cursors and the display text are single shared objects, so one window is painted at a
 * time.
 */
#include "screen/paint.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

#include "screen/colours.h"
#include "screen/format.h"
#include "screen/layout.h"
#include "screen/window.h"
#include "store/cellfunc.h"
#include "store/model.h"

DisplaySwitches displaySwitches;

namespace {

// One visible column of a window.
struct ColumnSlot {
  int column;
  int left;     // screen column of its first character
  int width;    // what shows of it, cut at the window's right edge
  int full;     // its width
};

// Title slots come first, then the scrolling ones, each group from left to right. Columns that
// take no space get no slot.
struct WindowColumns {
  std::array<ColumnSlot, kScreenColumns> slot;
  int count = 0;
  int titleCount = 0;   // the first titleCount slots are the frozen title columns
  int dataLeft = 0;     // screen column where cells start
  int scrollLeft = 0;   // where the scrolling columns start
  int right = 0;        // the window's last screen column
};

void computeColumns(int index, WindowColumns& out) {
  const WorksheetWindow& w = windows.window[index];
  out.count = out.titleCount = 0;
  out.dataLeft = w.rect.left + w.frameWidth;
  out.right = w.rect.right;
  int x = out.dataLeft;
  auto add = [&](int column) {
    int full = columnWidthIn(index, column);
    // A column of width 9 starting at screen column 76 in a window ending at 79 gets width 4 and
    // full 9.
    out.slot[size_t(out.count++)] = ColumnSlot{column, x, std::min(full, out.right - x + 1), full};
    x += full;
  };
  for (int c = w.titleColumn; c < w.titleColumn + w.titleColumns && c <= kLastSheetColumn && x <= out.right; ++c)
    if (!columnTakesNoSpace(c)) add(c);
  out.titleCount = out.count;
  // Title columns can run past the right edge; the limit then leaves the scrolling part empty,
  // starting one past the window.
  out.scrollLeft = std::min(x, out.right + 1);
  for (int c = w.firstColumn; c <= kLastSheetColumn && x <= out.right; ++c)
    if (!columnTakesNoSpace(c)) add(c);
}

int dataTop(const WorksheetWindow& w) { return w.rect.top + 1; }
// The window's top row is its heading, so rows 3 to 23 hold 20 data rows.
int dataRows(const WorksheetWindow& w) { return std::max(0, w.rect.bottom - w.rect.top); }
int titleRowsShown(const WorksheetWindow& w) { return std::min<int>(w.titleRows, dataRows(w)); }

// The sheet row on screen row `screenRow` of the window; 0 past the sheet.
int sheetRowAt(const WorksheetWindow& w, int screenRow) {
  int k = screenRow - dataTop(w);
  int titles = titleRowsShown(w);
  int row = k < titles ? w.titleRow + k : w.firstRow + (k - titles);
  return row >= 1 && row <= kLastSheetRow ? row : 0;
}

// The screen row that shows sheet row `row`; -1 when none.
int screenRowOf(const WorksheetWindow& w, int row) {
  int titles = titleRowsShown(w);
  if (row >= w.titleRow && row < w.titleRow + titles) return dataTop(w) + (row - w.titleRow);
  int k = titles + (row - w.firstRow);
  if (row < w.firstRow || k >= dataRows(w)) return -1;
  return dataTop(w) + k;
}

// Per-column cursors of a full repaint: the records of each visible column
// for the scrolling rows, collected with one walk down the column, so that
// painting a row steps along instead of searching.
struct ColumnCursor {
  std::vector<CellRecord> records;
  size_t next = 0;
  bool open = false;
};
struct CursorSet {
  std::array<ColumnCursor, kScreenColumns> column;
  bool active = false;
  int firstRow = 0, lastRow = -1;
};
CursorSet cursors;

// One label-run record stands for several rows: a run of 3 starting at row 5 ends at row 7. A
// count of 0 is taken as 1.
int recordLastRow(const CellRecord& r) {
  if (isLabelRun(r.header)) return r.row + std::max<int>(1, payloadRunCount(r)) - 1;
  return r.row;
}

void openCursors(const WindowColumns& cols, int firstRow, int lastRow) {
  cursors.active = true;
  cursors.firstRow = firstRow;
  cursors.lastRow = lastRow;
  // Title columns stay closed, so fetchCell searches the store for them.
  for (int i = 0; i < cols.titleCount; ++i) cursors.column[size_t(i)].open = false;
  for (int i = cols.titleCount; i < cols.count; ++i) {
    ColumnCursor& c = cursors.column[size_t(i)];
    c.records.clear();
    c.next = 0;
    // Opened even if the column has no records, so that fetchCell can answer "none" without a
    // search.
    c.open = true;
    if (!seekCell(cols.slot[size_t(i)].column, firstRow)) continue;
    do {
      if (!store.current) break;
      CellRecord r = *store.current;
      if (r.row > lastRow) break;
      c.records.push_back(r);
    } while (nextInColumn());
  }
}

// The records are copies made for one paint; once closed, fetchCell reads the store again and sees
// later changes.
void closeCursors() { cursors.active = false; }

// The cell at (column, row) of slot `slotIndex`; false when none.
bool fetchCell(int slotIndex, int column, int row, CellRecord* out) {
  if (cursors.active && slotIndex >= 0 && cursors.column[size_t(slotIndex)].open && row >= cursors.firstRow &&
      row <= cursors.lastRow) {
    ColumnCursor& c = cursors.column[size_t(slotIndex)];
    while (c.next < c.records.size() && recordLastRow(c.records[c.next]) < row) ++c.next;
    // The current record ends at or after `row`, so it covers the row unless it starts below it.
    // It is not consumed, since a run may serve the next row too.
    if (c.next < c.records.size() && c.records[c.next].row <= row) {
      *out = c.records[c.next];
      return true;
    }
    return false;
  }
  if (!findCell(column, row) || !store.current) return false;
  *out = *store.current;
  return true;
}

// Empty: no record, or no value and no underscore placeholder to show.
bool cellIsEmpty(const CellRecord& r, int index) {
  // A cell with a value is settled here; the view is loaded just for records without one.
  if (valueState(r.header) != kValueEmpty) return false;
  CellView view = loadCellView(&r, windowNumber(index));
  return (view.attrWord & kAttrPlaceholderUnderscore) == 0;
}

void blank(int row, int from, int to) {
  if (to < from) return;
  screenFill({row, from, row, to}, ' ', colourAttribute(kColourWorksheet));
}

DisplayText displayText;   // reused: painting allocates nothing per cell

// Paints slots [first, end) right to left with the boundary rule; the
// segment spans screen columns segLeft..segRight. With `spillFrom` > 0 the
// columns left of the segment (from spillFrom down to spillStop) may spill
// into it.
void paintSegment(int index, const WindowColumns& cols, int first, int end, int segLeft, int segRight,
                  int screenRow, int row, int spillFrom, int spillStop) {
  // `boundary` is the first screen column the next cell to the left may not use. Empty cells leave
  // it alone, which lets a long text run across them. With cells at columns 4 and 22 and an empty
  // one between, the right cell moves the boundary to 22 and the left one has 18 columns.
  int boundary = segRight + 1;
  for (int i = end - 1; i >= first; --i) {
    const ColumnSlot& s = cols.slot[size_t(i)];
    CellRecord r;
    if (!fetchCell(i, s.column, row, &r) || cellIsEmpty(r, index)) continue;
    int room = boundary - s.left;
    if (room <= 0) continue;
    // The cell is formatted for its own width, or for less where the edge cuts the column; the
    // text can still come back longer than that, so the next line cuts it to the room.
    cellDisplayText(&r, std::min(s.full, room), windowNumber(index), &displayText);
    int n = std::min(displayText.length, room);
    screenWrite(screenRow, s.left, displayText.view().substr(0, size_t(n)), colourAttribute(displayText.colour));
    // Clears up to the boundary, which also covers the empty slots passed over on the way.
    blank(screenRow, s.left + n, boundary - 1);
    boundary = s.left;
  }
  int drawnTo = segLeft;
  int distance = 0;
  // Looks for text entering from columns scrolled off to the left, unless a cell already starts at
  // the segment's left edge. `distance` is how far the examined column starts left of the segment.
  // With widths of 9, a 25-character label two columns out has distance 18, so its last 7
  // characters show.
  for (int c = spillFrom; c >= spillStop && c >= 1 && boundary > segLeft; --c) {
    // Such a column adds no distance, and its cell does not block text from further left.
    if (columnTakesNoSpace(c)) continue;
    int width = columnWidthIn(index, c);
    distance += width;
    CellRecord r;
    if (!findCell(c, row) || !store.current) continue;
    r = *store.current;
    if (cellIsEmpty(r, index)) continue;
    if (isLabel(r.header)) {
      cellDisplayText(&r, width, windowNumber(index), &displayText);
      if (displayText.length > distance) {
        int n = std::min(displayText.length - distance, boundary - segLeft);
        screenWrite(screenRow, segLeft, displayText.view().substr(size_t(distance), size_t(n)),
                    colourAttribute(displayText.colour));
        drawnTo = segLeft + n;
      }
    }
    // The nearest cell that is not empty ends the search, label or not, because it would cover
    // anything coming from beyond it.
    break;
  }
  blank(screenRow, drawnTo, boundary - 1);
}

void paintRowNumber(const WorksheetWindow& w, int screenRow, int row) {
  if (w.frameWidth == 0) return;
  int left = w.rect.left, right = w.rect.left + w.frameWidth - 1;
  if (displaySwitches.frameOff || row == 0) {
    screenFill({screenRow, left, screenRow, right}, ' ',
               colourAttribute(displaySwitches.frameOff ? kColourWorksheet : kColourFrame));
    return;
  }
  char text[kRowFrameWidth];
  std::fill(text, text + kRowFrameWidth, ' ');
  // From 10000 on, four digits are kept with their zeros and the rest is told by colour: 12034
  // shows "2034" with one character highlighted, 20005 shows "0005" with two.
  int shownRow = row >= 10000 ? row % 10000 : row;
  int digits = row >= 10000 ? 4 : (row >= 1000 ? 4 : row >= 100 ? 3 : row >= 10 ? 2 : 1);
  for (int i = digits - 1; i >= 0; --i, shownRow /= 10) text[i] = char('0' + shownRow % 10);
  int n = std::min(kRowFrameWidth, w.frameWidth);
  screenWrite(screenRow, left, std::string_view(text, size_t(n)), colourAttribute(kColourFrame));
  // From row 10000 the leading characters tell the ten-thousands.
  int high = std::min(row / 10000, n);
  if (high > 0) screenSetAttributes({screenRow, left, screenRow, left + high - 1}, colourAttribute(kColourHighRow));
}

void paintScreenRow(int index, const WindowColumns& cols, int screenRow) {
  const WorksheetWindow& w = windows.window[size_t(index)];
  int row = sheetRowAt(w, screenRow);
  if (row == 0) {
    blank(screenRow, cols.dataLeft, w.rect.right);
  } else {
    // Spilling stops at the first column after the titles, so a title column's text does not
    // appear a second time in the scrolling part.
    int spillStop = w.titleColumns > 0 ? w.titleColumn + w.titleColumns : 1;
    paintSegment(index, cols, cols.titleCount, cols.count, cols.scrollLeft, cols.right, screenRow, row,
                 w.firstColumn - 1, spillStop);
    // The titles are a segment of their own with spillFrom 0: their text is cut where the
    // scrolling part begins, and nothing enters from the left.
    if (cols.titleCount > 0)
      paintSegment(index, cols, 0, cols.titleCount, cols.dataLeft, cols.scrollLeft - 1, screenRow, row, 0, 1);
  }
  paintRowNumber(w, screenRow, row);
}

void paintHeading(int index, const WindowColumns& cols) {
  const WorksheetWindow& w = windows.window[size_t(index)];
  int row = w.rect.top;
  if (displaySwitches.frameOff) {
    screenFill({row, w.rect.left, row, w.rect.right}, ' ', colourAttribute(kColourWorksheet));
    return;
  }
  uint8_t frame = colourAttribute(kColourFrame);
  screenFill({row, w.rect.left, row, w.rect.right}, ' ', frame);
  // A heading text replaces the column letters; erasePointer and drawPointer make the same test
  // and then leave the heading row alone.
  if (!w.heading.empty()) {
    screenWrite(row, w.rect.left,
                std::string_view(w.heading).substr(0, size_t(w.rect.right - w.rect.left + 1)), frame);
    return;
  }
  for (int i = 0; i < cols.count; ++i) {
    const ColumnSlot& s = cols.slot[size_t(i)];
    char name[3];
    int n = columnLetters(s.column, name);
    bool star = hiddenColumns.shown && columnHidden(s.column);
    if (star) name[n++] = '*';
    if (s.full < n) {
      // Too narrow for its name: a "*", and the hidden mark beside it
      // when the column has room for two.
      name[0] = '*';
      n = (star && s.full == 2) ? 2 : 1;
      name[1] = '*';
    }
    // Centred on the full width, then cut to what shows. A one-letter name in a column of width 9
    // starts 4 in, so if just 4 characters of the column are visible, no letter appears.
    int start = s.left + (s.full - n) / 2;
    int end = std::min(start + n, s.left + s.width);
    if (end > start) screenWrite(row, start, std::string_view(name, size_t(end - start)), frame);
  }
}

void paintWindowRows(int index, const WindowColumns& cols, int fromScreenRow, int toScreenRow, bool useCursors) {
  const WorksheetWindow& w = windows.window[size_t(index)];
  if (useCursors) {
    // The collected range starts below the title rows, which need not adjoin the scrolling rows in
    // the sheet.
    int top = std::max(fromScreenRow, dataTop(w) + titleRowsShown(w));
    int first = sheetRowAt(w, top), last = sheetRowAt(w, toScreenRow);
    // sheetRowAt gives 0 past the end of the sheet, which would make an empty range; the last
    // sheet row stands in for it.
    if (first == 0) first = kLastSheetRow;
    if (last == 0) last = kLastSheetRow;
    if (top <= toScreenRow) openCursors(cols, first, last);
  }
  for (int r = fromScreenRow; r <= toScreenRow; ++r) paintScreenRow(index, cols, r);
  // Closed on every call, so that a later single-row repaint does not use these records.
  closeCursors();
}

WindowColumns paintColumns;   // one at a time; kept out of the stack

void paintWindowFull(int index) {
  const WorksheetWindow& w = windows.window[size_t(index)];
  if (w.rect.bottom < w.rect.top) return;
  // The heading and the rows both read these slots, so they are computed first.
  computeColumns(index, paintColumns);
  paintHeading(index, paintColumns);
  paintWindowRows(index, paintColumns, dataTop(w), w.rect.bottom, true);
}

// Records what repaintWindows compares next time; call it once the window's screen content matches
// its positions.
void rememberPainted(WorksheetWindow& w) {
  w.marked = false;
  w.painted = true;
  w.paintedFirstRow = w.firstRow;
  w.paintedFirstColumn = w.firstColumn;
  w.paintedStamp = windows.stamp;
}

// Where the pointer was drawn, so that erasing restores exactly that.
struct DrawnPointer {
  bool on = false;
  int window = 0;
  int row = 0, left = 0, width = 0;
  int sheetRow = 0;
  uint8_t saved[kScreenColumns];
};
DrawnPointer drawn;
uint32_t drawnStamp = 0;

}  // namespace

// Refills the shared paintColumns. The width is the visible part, and on false the three results
// are left unset. A column that is both a title and in the scrolling part gives its title slot.
bool cellScreenPosition(int index, int column, int row, int* screenRow, int* left, int* width) {
  if (index < 0 || index >= windows.count) return false;
  const WorksheetWindow& w = windows.window[size_t(index)];
  int sr = screenRowOf(w, row);
  if (sr < 0) return false;
  computeColumns(index, paintColumns);
  for (int i = 0; i < paintColumns.count; ++i) {
    const ColumnSlot& s = paintColumns.slot[size_t(i)];
    if (s.column != column) continue;
    *screenRow = sr;
    *left = s.left;
    *width = s.width;
    return true;
  }
  return false;
}

void erasePointer() {
  if (!drawn.on) return;
  // Cleared before the stamp test, so stale saved colours are dropped and not put over a new
  // layout.
  drawn.on = false;
  // A new layout has repainted everything under the old pointer.
  if (drawnStamp != windows.stamp || drawn.window >= windows.count) return;
  for (int i = 0; i < drawn.width; ++i)
    screenSetAttributes({drawn.row, drawn.left + i, drawn.row, drawn.left + i}, drawn.saved[i]);
  const WorksheetWindow& w = windows.window[size_t(drawn.window)];
  // With the frame off, drawPointer changed neither the row number nor the heading, so there is
  // nothing more to restore.
  if (displaySwitches.frameOff) return;
  if (w.frameWidth > 0) {
    int left = w.rect.left;
    screenSetAttributes({drawn.row, left, drawn.row, left + w.frameWidth - 1}, colourAttribute(kColourFrame));
    // Puts back the ten-thousands highlight that paintRowNumber gave, since the line before has
    // coloured the whole frame alike.
    int high = std::min(drawn.sheetRow / 10000, w.frameWidth);
    if (high > 0) screenSetAttributes({drawn.row, left, drawn.row, left + high - 1}, colourAttribute(kColourHighRow));
  }
  if (w.heading.empty())
    screenSetAttributes({w.rect.top, drawn.left, w.rect.top, drawn.left + drawn.width - 1},
                        colourAttribute(kColourFrame));
}

void drawPointer() {
  erasePointer();
  if (displaySwitches.cellPointerOff || displaySwitches.windowsOff) return;
  int index = windows.current;
  const WorksheetWindow& w = windows.window[size_t(index)];
  int row, left, width;
  // A pointer cell outside the window's visible rows and columns is not drawn, and `drawn.on`
  // stays false.
  if (!cellScreenPosition(index, w.pointer.column, w.pointer.row, &row, &left, &width) || width <= 0) return;
  bool unprotected = false;
  if (findCell(w.pointer.column, w.pointer.row) && store.current) {
    CellRecord r = *store.current;
    unprotected = loadCellView(&r, windowNumber(index)).unprotected;
  }
  drawn.on = true;
  drawn.window = index;
  drawn.row = row;
  drawn.left = left;
  drawn.width = width;
  drawn.sheetRow = w.pointer.row;
  drawnStamp = windows.stamp;
  // Has to come before the pointer colour is set, or erasing would restore the pointer itself.
  for (int i = 0; i < width; ++i) drawn.saved[i] = screenCell(row, left + i).attr;
  screenSetAttributes({row, left, row, left + width - 1},
                      colourAttribute(unprotected ? kColourPointerUnprotected : kColourPointer));
  if (!displaySwitches.frameOff) {
    uint8_t plain = colourAttribute(kColourWorksheet);
    if (w.frameWidth > 0) screenSetAttributes({row, w.rect.left, row, w.rect.left + w.frameWidth - 1}, plain);
    if (w.heading.empty()) screenSetAttributes({w.rect.top, left, w.rect.top, left + width - 1}, plain);
  }
  int full = columnWidthIn(index, w.pointer.column);
  // The cursor goes to the middle of the full width: for a column of width 9 at screen column 4
  // that is 8. A column cut by the edge could put it outside, hence the limit.
  screenSetCursor(row, std::min(left + full / 2, w.rect.right));
}

// Moves the pointer without repainting cells or scrolling the screen; repaintWindows is the one
// that follows a changed window position.
void placePointer(int column, int row) {
  erasePointer();
  setWindowPointer(windows.current, CellAddress{int16_t(column), int16_t(row)});
  drawPointer();
}

void highlightRect(ScreenRect rect, int entry) { screenSetAttributes(rect, colourAttribute(entry)); }

// Reacts to marks, layout stamps and window positions, not to cell contents: after a change to a
// cell, call repaintRow or repaintAll. While windows are off it returns before clearing any mark,
// so the work stays pending.
void repaintWindows() {
  if (displaySwitches.windowsOff) return;
  // Scrolling moves attributes along with the text, so a pointer left on would travel with it.
  erasePointer();
  for (int index = 0; index < windows.count; ++index) {
    WorksheetWindow& w = windows.window[size_t(index)];
    // A change of first column needs a full paint, as the scrolling below is vertical.
    bool full = w.marked || !w.painted || w.paintedStamp != windows.stamp || w.paintedFirstColumn != w.firstColumn;
    if (!full && w.paintedFirstRow == w.firstRow) continue;
    int scrollTop = dataTop(w) + titleRowsShown(w);
    int height = w.rect.bottom - scrollTop + 1;
    // Positive when the view moved down the sheet. Going from first row 1 to 4 gives 3: the text
    // moves up three lines and the bottom three rows are painted. Going back gives -3 and paints
    // the top three.
    int shift = w.firstRow - w.paintedFirstRow;
    // With a shift of the full height or more, no painted row would still be in view.
    if (!full && height > 0 && std::abs(shift) < height) {
      // The rows still in view move on the screen; only the new ones are painted.
      screenScroll({scrollTop, w.rect.left, w.rect.bottom, w.rect.right}, shift, colourAttribute(kColourWorksheet));
      computeColumns(index, paintColumns);
      if (shift > 0)
        paintWindowRows(index, paintColumns, w.rect.bottom - shift + 1, w.rect.bottom, true);
      else
        paintWindowRows(index, paintColumns, scrollTop, scrollTop - shift - 1, true);
    } else {
      paintWindowFull(index);
    }
    rememberPainted(w);
  }
  drawPointer();
}

void repaintAll() {
  for (WorksheetWindow& w : windows.window) w.marked = true;
  repaintWindows();
}

void repaintRow(int index, int row) {
  if (displaySwitches.windowsOff || index < 0 || index >= windows.count) return;
  const WorksheetWindow& w = windows.window[size_t(index)];
  int screenRow = screenRowOf(w, row);
  if (screenRow < 0) return;
  // Repainting the row overwrites the pointer's colours and makes the saved ones out of date, so
  // the pointer is lifted first and drawn again after.
  bool onPointerRow = drawn.on && drawn.window == index && drawn.row == screenRow;
  if (onPointerRow) erasePointer();
  computeColumns(index, paintColumns);
  paintScreenRow(index, paintColumns, screenRow);
  if (onPointerRow) drawPointer();
}

void setWindowsOff(bool off) {
  displaySwitches.windowsOff = off;
  // Changes made while windows were off did not reach the screen, so everything is painted anew.
  if (!off) repaintAll();
}

void setPanelOff(bool off, bool clear) {
  if (off && clear) screenFill(screenLayout.panel, ' ', colourAttribute(kColourWorksheet));
  displaySwitches.panelOff = off;
}

void setFrameOff(bool off) {
  // The pointer is erased under the old switch value, since erasePointer consults it to decide
  // whether the frame needs restoring. The layout follows the switch because frameless windows
  // take their frame width from it.
  erasePointer();
  displaySwitches.frameOff = off;
  layoutScreen();
  repaintAll();
}

void setBottomLineOff(bool off) { displaySwitches.bottomLineOff = off; }

void setCellPointerOff(bool off) {
  // drawPointer does nothing while the switch is set, so it is called after clearing it.
  if (off) erasePointer();
  displaySwitches.cellPointerOff = off;
  if (!off) drawPointer();
}

void drawFrameRect(int top, int left, int bottom, int right, const FrameChars& chars, uint8_t attr) {
  // Both corners need their own row and column; a 2 by 2 rectangle is just the four corners, and
  // anything smaller draws nothing.
  if (right - left < 1 || bottom - top < 1) return;
  for (int column = left + 1; column < right; ++column) {
    screenWriteChar(top, column, chars.horizontal, attr);
    screenWriteChar(bottom, column, chars.horizontal, attr);
  }
  for (int row = top + 1; row < bottom; ++row) {
    screenWriteChar(row, left, chars.vertical, attr);
    screenWriteChar(row, right, chars.vertical, attr);
  }
  screenWriteChar(top, left, chars.topLeft, attr);
  screenWriteChar(top, right, chars.topRight, attr);
  screenWriteChar(bottom, left, chars.bottomLeft, attr);
  screenWriteChar(bottom, right, chars.bottomRight, attr);
}
