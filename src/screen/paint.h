// Worksheet painting: the frame with column letters and row numbers, the
// cell texts with spilling labels, the cell pointer and range highlights,
// the display switches, and the policy that repaints only what changed.
//
// Owns `displaySwitches` and the memory of where the pointer was drawn.
// Reads the windows and the layout (screen/window.h, screen/layout.h),
// the cell store (lookups and column walks only), the colour table and
// the display texts of screen/format.h; writes the worksheet area of the
// text screen and nothing else (the panel rows and the bottom line belong
// to the control panel). All screen positions count from 0.
#pragma once

#include "platform/screen.h"

struct DisplaySwitches {
  bool windowsOff = false;       // the worksheet area is not repainted
  bool panelOff = false;         // the control panel is not repainted
  bool frameOff = false;         // no row numbers or column letters
  bool bottomLineOff = false;
  bool cellPointerOff = false;
};
extern DisplaySwitches displaySwitches;

// Each switch repaints what it has to: windows back on and the frame
// switch repaint everything, the pointer switch erases or redraws the
// pointer. Panel off with `clear` blanks the three panel lines first; the
// panel's own repaint is the control panel's.
void setWindowsOff(bool off);
void setPanelOff(bool off, bool clear = false);
void setFrameOff(bool off);
void setBottomLineOff(bool off);
void setCellPointerOff(bool off);

// Marks every window and repaints the worksheet area, then the pointer.
void repaintAll();
// Repaints what changed since the last paint: a marked window, a changed
// frame, heading or first column repaint the whole window; a change of the
// first row alone scrolls the screen rows when fewer new rows than the
// window's height come into view and paints only those. Nothing while the
// windows are off. This is the engine's per-step repaint.
void repaintWindows();
// Paints the screen row of window `index` (0 or 1) that shows sheet row
// `row`, if it shows it; a single-cell change repaints only its row.
void repaintRow(int index, int row);

// The cell pointer of the current window: attributes only, and the row
// number and column letters in the frame; the hardware cursor to the
// middle of the cell. Nothing when the pointer is off or out of view.
void drawPointer();
void erasePointer();
// Moves the pointer of the current window (erase, move, draw); scrolls
// nothing, pointer movement decides the window's positions.
void placePointer(int column, int row);

// Changes the attributes of a rectangle to colour entry `entry` without
// touching its characters (POINT-mode and anchored ranges).
void highlightRect(ScreenRect rect, int entry);

// The screen rectangle of a cell in window `index`, false when it is not
// in view; `width` is what shows of it (cut at the window's edge).
bool cellScreenPosition(int index, int column, int row, int* screenRow, int* left, int* width);

// The characters of a box frame (code page 437), and the frame drawn on
// the rectangle's edge rows and columns (counted from 0), its inside left
// as it is. A rectangle narrower or lower than 2 draws nothing.
struct FrameChars {
  uint8_t horizontal, vertical, topLeft, topRight, bottomLeft, bottomRight;
};
constexpr FrameChars kSingleFrame{0xC4, 0xB3, 0xDA, 0xBF, 0xC0, 0xD9};
constexpr FrameChars kDoubleFrame{0xCD, 0xBA, 0xC9, 0xBB, 0xC8, 0xBC};
void drawFrameRect(int top, int left, int bottom, int right, const FrameChars& chars, uint8_t attr);
