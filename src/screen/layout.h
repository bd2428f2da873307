// Screen layout: how the text screen divides into the control panel, the
// worksheet area with its one or two windows, and the bottom line.
//
// Owns `screenLayout` (the regions for 25, 43 and 50 rows under the
// standard, application-screen and frameless layouts) and the text-mode
// choice; computes the window rectangles in `windows` (screen/window.h).
// Reads the application-screen setting of the settings block and the frame
// switch of the painter. Screen rows and columns count from 0 here; the
// first worksheet row of the standard layout is row 3 (the fourth line).
#pragma once

#include "platform/screen.h"
#include "screen/window.h"

struct ScreenLayout {
  int rows = 25;                    // 25, 43 or 50
  int columns = kScreenColumns;
  ScreenRect panel{0, 0, 2, kScreenColumns - 1};   // the control panel's three rows
  ScreenRect worksheet{3, 0, 23, kScreenColumns - 1};
  ScreenRect bottomLine{24, 0, 24, kScreenColumns - 1};
  bool applicationScreen = false;   // copied from the settings at each layout
  // The frameless layout: with the frame switched off, cells start in the
  // window's first column. Copied from the settings at each layout.
  bool frameless = false;
  DisplayAdapter adapter = DisplayAdapter::VGA;
};
extern ScreenLayout screenLayout;

// Recomputes the regions and window rectangles from the row count, the
// layout settings, the split and the frame switch; marks every window for
// a full repaint.
void layoutScreen();

// 25, 43 or 50 lines. False, with nothing changed, for another count or
// one the adapter cannot show (43 needs EGA or VGA, 50 VGA); the caller
// beeps and shows message 14. Sets the text mode and lays out anew.
bool setTextRows(int rows);
// The largest row count the adapter gives for a wished one (the saved
// count of an application is reduced to this at load).
int supportedTextRows(int rows, DisplayAdapter adapter);

// Splits the worksheet area: window 2 begins at screen row `at` (one
// above the other) or screen column `at` (side by side). Each window keeps
// at least a heading line and one data row, or its frame and one column.
// Window 2 starts with window 1's positions. False, nothing changed, when
// `at` leaves no room.
bool splitWindows(WindowSplit split, int at, bool synchronised);
// Back to one window (the current one's positions stay).
void clearSplit();
// Makes window `index` current (0 or 1); false when it is not open.
bool selectWindow(int index);
