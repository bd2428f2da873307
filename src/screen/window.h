// The worksheet windows: what each of the one or two windows shows and
// where its pointer is, and the hidden-column bits shared by both.
//
// Owns `windows` (rectangles, first row and column shown, frozen titles,
// custom headings, the pointer of each window, what was last painted) and
// `hiddenColumns`. The layout fills the rectangles, the painter reads
// everything and keeps the paint memory; pointer movement changes the
// positions through the setters here, which keep them inside the sheet.
// Screen rows and columns count from 0 here, as in platform/screen.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/screen.h"
#include "store/model.h"

constexpr int kMaxWindows = 2;
constexpr int kRowFrameWidth = 4;
constexpr int kMaxHeadingLength = 82;

enum class WindowSplit : uint8_t { kNone, kSideBySide, kAboveBelow };

struct WorksheetWindow {
  ScreenRect rect{0, 0, -1, -1};   // the whole window: heading line and frame included
  int frameWidth = kRowFrameWidth; // 0 when the layout drops the row-number frame
  int16_t firstColumn = 1, firstRow = 1;   // first scrolling column and row shown
  // Frozen titles: rows titleRow..titleRow+titleRows-1 stay at the top,
  // columns titleColumn..titleColumn+titleColumns-1 at the left.
  int16_t titleRow = 1, titleRows = 0;
  int16_t titleColumn = 1, titleColumns = 0;
  std::string heading;             // replaces the column letters when not empty
  CellAddress pointer{1, 1};       // the window's pointer (kept while the other is current)

  // What the painter last put on the screen.
  bool marked = true;              // the next repaint paints every row
  bool painted = false;
  int16_t paintedFirstRow = 0, paintedFirstColumn = 0;
  uint32_t paintedStamp = 0;       // frame, headings and layout it was painted with
};

struct WindowState {
  WorksheetWindow window[kMaxWindows];
  int count = 1;                   // 1 or 2
  int current = 0;                 // index of the current window
  WindowSplit split = WindowSplit::kNone;
  int splitAt = 0;                 // screen row or column where window 2 begins
  bool synchronised = false;
  // Raised by every change that invalidates what the windows show as a
  // whole (layout, frame switch, headings, hidden columns, column widths).
  uint32_t stamp = 1;
};
extern WindowState windows;

// Hidden bits, eight columns to a 16-bit word: column n uses bit
// (n - 1) mod 8 of word (n - 1) / 8; the upper bytes stay zero.
constexpr int kHiddenColumnWords = kLastSheetColumn / 8;
struct HiddenColumns {
  uint16_t word[kHiddenColumnWords] = {};
  bool shown = false;              // a column command shows them, marked "*"
};
extern HiddenColumns hiddenColumns;

bool columnHidden(int column);
void setColumnHidden(int column, bool hidden);
// Hidden and not shown right now: the column takes no screen space.
bool columnTakesNoSpace(int column);

// The window a command means: 1 or 2, or 0 for the current one; nullptr
// for any other number or a window that is not open.
WorksheetWindow* windowByNumber(int number);
WorksheetWindow& currentWindow();
// The store's window number of a window index (1 or 2): the index into
// the default column widths and the default style triples.
inline int windowNumber(int index) { return index + 1; }

// The width of a column as window `index` shows it: the column's own, else
// the window's default, limited to 1..240.
int columnWidthIn(int index, int column);

// Custom heading of window `number` (0 current); cut to 82 characters.
// False for a window that does not exist.
bool setWindowHeading(int number, std::string_view text);

// Frozen titles of a window from the pointer position as the title command
// takes it: rows above and columns left of `at` (either count may be 0).
void setWindowTitles(int index, CellAddress at, bool rows, bool columns);
void clearWindowTitles(int index);

// Moves the first row and column shown (clamped to the sheet); with two
// synchronised windows the other follows: side by side the same first
// row, one above the other the same first column.
void scrollWindowTo(int index, int firstColumn, int firstRow);
// The pointer of a window (clamped to the sheet).
void setWindowPointer(int index, CellAddress at);

// One window showing A1 with the pointer there, no titles or headings, no
// hidden columns; the layout still has to be computed.
void resetWindows();

// The two-letter column name of 1..256 ("A", "AA", "IV"); 0 characters
// for anything else. `out` needs room for 2.
int columnLetters(int column, char* out);
