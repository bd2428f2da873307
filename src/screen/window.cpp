/*
 * Holds the state of the worksheet windows and the hidden columns in two globals, and changes it
 * through functions that ignore a bad index or column and clamp scroll and pointer positions to
 * the sheet. Hiding a column or setting a heading raises the shared stamp, title changes mark just
 * their window, and scrolling or moving the pointer signals nothing, so the caller sees to the
 * repaint. An `index` counts windows from 0; a `number` counts from 1, with 0 for the current one.
 */
#include "screen/window.h"

#include <algorithm>

WindowState windows;
HiddenColumns hiddenColumns;

bool columnHidden(int column) {
  if (column < 1 || column > kLastSheetColumn) return false;
  // Column 10 gives word 9 / 8 = 1 and bit 9 % 8 = 1.
  return (hiddenColumns.word[(column - 1) / 8] >> ((column - 1) % 8)) & 1;
}

void setColumnHidden(int column, bool hidden) {
  if (column < 1 || column > kLastSheetColumn) return;
  uint16_t bit = uint16_t(1u << ((column - 1) % 8));
  uint16_t& w = hiddenColumns.word[(column - 1) / 8];
  w = hidden ? uint16_t(w | bit) : uint16_t(w & ~bit);
  ++windows.stamp;
}

bool columnTakesNoSpace(int column) { return !hiddenColumns.shown && columnHidden(column); }

WorksheetWindow* windowByNumber(int number) {
  if (number == 0) return &windows.window[windows.current];
  if (number < 1 || number > windows.count) return nullptr;
  return &windows.window[number - 1];
}

WorksheetWindow& currentWindow() { return windows.window[windows.current]; }

int columnWidthIn(int index, int column) {
  int width = 0;
  if (column >= 1 && column <= kLastSheetColumn) width = sheet.columnWidth[column - 1];
  // A stored width of 0 means the column has none of its own, and a column off the sheet ends up
  // here too.
  if (width <= 0) {
    int n = std::clamp(windowNumber(index), 0, 2);
    width = sheet.defaultColumnWidth[n];
  }
  return std::clamp(width, 1, 240);
}

bool setWindowHeading(int number, std::string_view text) {
  WorksheetWindow* w = windowByNumber(number);
  if (!w) return false;
  w->heading.assign(text.substr(0, kMaxHeadingLength));
  ++windows.stamp;
  return true;
}

void setWindowTitles(int index, CellAddress at, bool rows, bool columns) {
  if (index < 0 || index >= kMaxWindows) return;
  WorksheetWindow& w = windows.window[index];
  // Titles freeze what is on the screen above and left of the pointer.
  if (rows) {
    w.titleRow = w.firstRow;
    w.titleRows = int16_t(std::max(0, at.row - w.firstRow));
    // With first row 5 and the pointer on row 8, rows 5 to 7 freeze and scrolling starts at 8, so
    // no title row shows twice.
    if (w.titleRows > 0) w.firstRow = at.row;
  }
  if (columns) {
    w.titleColumn = w.firstColumn;
    w.titleColumns = int16_t(std::max(0, at.column - w.firstColumn));
    if (w.titleColumns > 0) w.firstColumn = at.column;
  }
  w.marked = true;
}

void clearWindowTitles(int index) {
  if (index < 0 || index >= kMaxWindows) return;
  WorksheetWindow& w = windows.window[index];
  // Must run before the counts are zeroed: they tell whether the first row was moved past the
  // titles.
  if (w.titleRows > 0) w.firstRow = w.titleRow;
  if (w.titleColumns > 0) w.firstColumn = w.titleColumn;
  w.titleRows = w.titleColumns = 0;
  w.titleRow = w.titleColumn = 1;
  w.marked = true;
}

void scrollWindowTo(int index, int firstColumn, int firstRow) {
  if (index < 0 || index >= windows.count) return;
  WorksheetWindow& w = windows.window[index];
  w.firstColumn = int16_t(std::clamp(firstColumn, 1, kLastSheetColumn));
  w.firstRow = int16_t(std::clamp(firstRow, 1, kLastSheetRow));
  // The other window follows no further back than the first line after its own titles, so its
  // frozen lines are not repeated below them.
  if (windows.count == 2 && windows.synchronised) {
    WorksheetWindow& other = windows.window[1 - index];
    if (windows.split == WindowSplit::kSideBySide)
      other.firstRow = std::max<int16_t>(w.firstRow, int16_t(other.titleRow + other.titleRows));
    else if (windows.split == WindowSplit::kAboveBelow)
      other.firstColumn = std::max<int16_t>(w.firstColumn, int16_t(other.titleColumn + other.titleColumns));
  }
}

void setWindowPointer(int index, CellAddress at) {
  if (index < 0 || index >= kMaxWindows) return;
  windows.window[index].pointer = CellAddress{int16_t(std::clamp<int>(at.column, 1, kLastSheetColumn)),
                                              int16_t(std::clamp<int>(at.row, 1, kLastSheetRow))};
}

void resetWindows() {
  windows = WindowState{};
  hiddenColumns = HiddenColumns{};
}

int columnLetters(int column, char* out) {
  if (column < 1 || column > kLastSheetColumn) return 0;
  if (column <= 26) {
    out[0] = char('A' + column - 1);
    return 1;
  }
  // Column 256: 255 / 26 = 9 gives "I", 255 % 26 = 21 gives "V". No terminating zero is written,
  // so callers need the returned length.
  out[0] = char('A' + (column - 1) / 26 - 1);
  out[1] = char('A' + (column - 1) % 26);
  return 2;
}
