/*
 * Turns the row count, the layout settings and the split into rectangles, and keeps the split
 * state consistent with them. The mode, split and unsplit functions change their own state first
 * and then call layoutScreen, which derives the rectangles from it. splitFits reads the worksheet
 * area of the latest layout, so screenLayout has to be current before a split is judged.
 */
#include "screen/layout.h"

#include "screen/paint.h"
#include "store/settings.h"

ScreenLayout screenLayout;

namespace {

// Where a window may split: the worksheet area less what each side needs.
bool splitFits(WindowSplit split, int at) {
  // Both parts keep a heading and a data row: with the area at rows 3 to 23, `at` may be 5 to 22.
  const ScreenRect& a = screenLayout.worksheet;
  if (split == WindowSplit::kAboveBelow) return at >= a.top + 2 && at <= a.bottom - 1;
  if (split == WindowSplit::kSideBySide) {
    int frame = displaySwitches.frameOff && screenLayout.frameless ? 0 : kRowFrameWidth;
    if (screenLayout.applicationScreen) frame = 0;
    return at >= a.left + frame + 1 && at <= a.right - frame;
  }
  return false;
}

}  // namespace

int supportedTextRows(int rows, DisplayAdapter adapter) {
  if (rows >= 50 && adapter == DisplayAdapter::VGA) return 50;
  if (rows >= 43 && (adapter == DisplayAdapter::VGA || adapter == DisplayAdapter::EGA)) return 43;
  return 25;
}

void layoutScreen() {
  ScreenLayout& l = screenLayout;
  l.rows = screenRows();
  l.columns = kScreenColumns;
  l.applicationScreen = applicationScreenLayout(appSettings);
  l.frameless = framelessSetting(appSettings);
  int last = l.rows - 1;
  l.panel = {0, 0, 2, l.columns - 1};
  l.bottomLine = {last, 0, last, l.columns - 1};
  if (l.applicationScreen) {
    // The menu bar takes the first row; without the frameless mark the
    // area leaves room for the application's own frame below and right.
    if (l.frameless)
      l.worksheet = {1, 0, last - 1, l.columns - 1};
    else
      l.worksheet = {1, 0, last - 2, l.columns - 9};
  } else {
    l.worksheet = {3, 0, last - 1, l.columns - 1};
  }

  int frame = kRowFrameWidth;
  if (l.applicationScreen || (l.frameless && displaySwitches.frameOff)) frame = 0;

  // The worksheet area has to be set by now, because splitFits measures against it.
  if (windows.count == 2 && !splitFits(windows.split, windows.splitAt)) {
    // A smaller text mode can leave no room for the split: one window.
    windows.count = 1;
    windows.split = WindowSplit::kNone;
    // Copied before `current` goes back to 0, so the view the user was in survives.
    if (windows.current == 1) windows.window[0] = windows.window[1];
    windows.current = 0;
  }
  WorksheetWindow& w1 = windows.window[0];
  WorksheetWindow& w2 = windows.window[1];
  w1.rect = l.worksheet;
  if (windows.count == 2) {
    w2.rect = l.worksheet;
    if (windows.split == WindowSplit::kAboveBelow) {
      w1.rect.bottom = windows.splitAt - 1;
      w2.rect.top = windows.splitAt;
    } else {
      w1.rect.right = windows.splitAt - 1;
      w2.rect.left = windows.splitAt;
    }
  }
  for (WorksheetWindow& w : windows.window) {
    w.frameWidth = frame;
    w.marked = true;
  }
  // Painting compares this stamp with the one it remembered, so old window contents and saved
  // pointer colours count as stale.
  ++windows.stamp;
}

bool setTextRows(int rows) {
  if (rows != 25 && rows != 43 && rows != 50) return false;
  if (supportedTextRows(rows, screenLayout.adapter) != rows) return false;
  // The mode comes first because layoutScreen asks screenRows() for the count.
  screenSetMode(rows);
  layoutScreen();
  return true;
}

bool splitWindows(WindowSplit split, int at, bool synchronised) {
  if (split == WindowSplit::kNone) {
    clearSplit();
    return true;
  }
  if (!splitFits(split, at)) return false;
  WorksheetWindow& from = windows.window[windows.current];
  // With two windows already open this is skipped: both keep their positions and just the division
  // moves.
  if (windows.count == 1) {
    windows.window[1] = from;
    windows.window[1].heading.clear();
  }
  windows.count = 2;
  windows.split = split;
  windows.splitAt = at;
  windows.synchronised = synchronised;
  layoutScreen();
  return true;
}

void clearSplit() {
  if (windows.count == 2 && windows.current == 1) windows.window[0] = windows.window[1];
  windows.count = 1;
  windows.current = 0;
  windows.split = WindowSplit::kNone;
  layoutScreen();
}

bool selectWindow(int index) {
  if (index < 0 || index >= windows.count) return false;
  windows.current = index;
  return true;
}
