// READY mode and pointer movement: the dispatch of every key the main
// loop receives while nothing else owns the keyboard, the movement rules
// of the cell pointer (titles, hidden columns, two windows, Scroll Lock,
// the End key, input cells, input ranges and the drill-down restriction),
// the mouse in READY and POINT mode, POINT mode's range prompt, and
// erasing a range.
//
// Owns `pointerState` (movement limits per window, the End state, the
// input range, the drill restriction, the memory that a sheet has no input
// cells). Moves the windows' pointers and first rows and columns through
// screen/window.h, repaints through screen/paint.h and the panel, reads
// cells and styles from the store, reads keys through the key fetch, and
// hands typed entries to the edit line (screen/entry.h).
#pragma once

#include <string_view>

#include "store/model.h"

struct PointerLimits {
  int firstColumn = 1, lastColumn = kLastSheetColumn;
  int firstRow = 1, lastRow = kLastSheetRow;
};

struct PointerState {
  PointerLimits limits[2];        // per window
  bool endPending = false;        // End pressed, waiting for a direction
  bool inputRangeOn = false;
  CellRange inputRange{};
  bool drillRestriction = false;
  bool noInputCells[2] = {};      // a full Tab circle found none
  bool pointMode = false;         // titles do not stop the pointer
};
extern PointerState pointerState;

// Forgets limits, End, input range, restriction; the windows stay.
void resetPointerState();

// The READY-mode dispatch of one key.
void readyKey(int key);
// One direction key (arrows, Home, End, PgUp, PgDn, Tab, Shift-Tab, F6).
// False when the move was refused (it beeped).
bool movePointer(int key);

// POINT mode: asks for a range with the message `promptNumber` (or the
// text `prompt`); `previous`, when given, is the range it starts anchored
// on. False when cancelled.
bool promptRange(int promptNumber, CellRange* range, const CellRange* previous = nullptr);
bool promptRangeWithText(std::string_view prompt, CellRange* range, const CellRange* previous = nullptr);

// Empties every cell of the range, keeping styles and protection.
void eraseRange(const CellRange& range);
