// READY mode and pointer movement: the dispatch of every key the main
// loop receives while nothing else owns the keyboard, the movement rules
// of the cell pointer (titles, hidden columns, two windows, Scroll Lock,
// the End key, input cells, input ranges and the drill-down restriction),
// the mouse in READY and POINT mode, POINT mode's range prompt, and
// erasing a range.
//
// Owns `pointerState` (movement limits per window, the End state, the
// input range, the drill restriction, the memory that a sheet has no input
// cells) and `readyHooks`, through which the modules above the screen (the
// menus, graphs, the data commands, drill-down, the range-name list, macro
// starts, the mouse driver) are reached; an empty hook makes its key beep.
// Moves the windows' pointers and first rows and columns through
// screen/window.h, repaints through screen/paint.h and the panel, reads
// cells and styles from the store (lookups and column walks only), writes
// cells only through the entry core of store/cellentry.h, reads keys
// through the key fetch, and hands typed entries to the edit line
// (screen/entry.h).
//
// Files: ready.cpp the READY dispatch, the input range and erasing;
// pointer.cpp the movement engine; point.cpp the range prompt; mouse.cpp
// the mouse actions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screen/window.h"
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
  // Clock ticks (55 ms) between repeated actions while a mouse button is
  // held; the mouse setting command changes it.
  int mouseDelayTicks = 0;
};
extern PointerState pointerState;

// Forgets limits, End, input range, restriction; the windows stay.
void resetPointerState();

// Message numbers shown here.
constexpr int kMsgGotoPrompt = 2;
constexpr int kMsgMacroStartFailed = 3;
constexpr int kMsgInputRangePrompt = 201;
constexpr int kMsgNoUnprotectedCell = 208;
constexpr int kMsgNoPointerStop = 229;

// ---------------------------------------------------------------------------
// Hooks to the modules above the screen

// A mouse event as READY and POINT mode read it: the button bits and the
// text cell under the mouse (screen rows and columns from 0). Without
// hooks of their own they come from the platform's mouse.
constexpr int kMouseLeftButton = 0x01;
constexpr int kMouseRightButton = 0x02;
struct PointerClick {
  int buttons = 0;
  int row = 0, column = 0;
};

struct ReadyHooks {
  void (*openMenu)(int key);          // "/" and "<"
  void (*repeatQuery)();              // F7
  void (*repeatDataTable)();          // F8
  void (*drawGraph)();                // F10
  void (*runMacroPrompt)();           // Alt-F3: asks for a macro and runs it (message 3 on failure)
  void (*runEscapeMacro)();           // Esc at the top level: the macro named "\1"
  // FIND mode's Up, Down, Home and End; false when refused.
  bool (*findMove)(int key);
  // Drill-down: whether the application enables it, the current level
  // (0 the top), whether the drill view is on; running the macro of the
  // cell under the pointer, one level back, the end of the drill view.
  bool (*drillEnabled)();
  int (*drillLevel)();
  bool (*drillViewOn)();
  void (*drillDown)();
  void (*drillUp)();
  void (*endDrillView)();
  // F3 in POINT mode: the list of range names; false when none was chosen.
  bool (*chooseRangeName)(std::string* name);
  // The mouse: the event record that goes with key 800; the button state
  // now (true while the left button is held, with its position).
  bool (*readMouse)(PointerClick* event);
  bool (*mouseHeld)(PointerClick* now);
};
extern ReadyHooks readyHooks;

// What the movement did, for tests and benchmarks.
struct ReadyStats {
  uint64_t moveRepaints = 0;   // repaints at the end of movePointer
};
extern ReadyStats readyStats;

// ---------------------------------------------------------------------------
// READY mode and movement

// The READY-mode dispatch of one key.
void readyKey(int key);
// One direction key (arrows, Home, End, PgUp, PgDn, Tab, Shift-Tab, F6).
// False when the move was refused (it beeped).
bool movePointer(int key);

// Scrolls window `index` (0 or 1) so that its pointer is in view.
void keepPointerInView(int index);
// Goto: the pointer of the current window to `at`; a cell out of view
// becomes the window's first shown cell.
void gotoCell(CellAddress at);
// The cell shown at a screen position in window `index`; false on the
// frame, the heading, or outside the window.
bool cellAtScreen(int index, int screenRow, int screenColumn, CellAddress* at);
// The window (0 or 1) whose rectangle holds the screen position; -1 none.
int windowAtScreen(int screenRow, int screenColumn);

// The input range (the range-input command, forms). Both corners must be
// cells of the sheet, else it beeps and sets nothing; the pointer goes to
// the top-left cell and on as by Right when that cell is protected.
bool startInputRange(const CellRange& range);
// The range-input command: asks with message 201, then as above.
bool askInputRange();
void endInputRange();
// Input-cell marks were set or cleared: Tab looks for input cells again.
void inputCellMarksChanged();

// ---------------------------------------------------------------------------
// POINT mode

// POINT mode: asks for a range with the message `promptNumber` (or the
// text `prompt`); `previous`, when given, is the range it starts anchored
// on. False when cancelled. The range comes top-left corner first; the
// pointer and the window are back where they were.
bool promptRange(int promptNumber, CellRange* range, const CellRange* previous = nullptr);
bool promptRangeWithText(std::string_view prompt, CellRange* range, const CellRange* previous = nullptr);

// The windows' pointers and first shown cells, the current window and the
// mode, kept while a command points at cells (the range prompt, the data
// query's find) and put back, repainted, when it ends.
struct SavedView {
  int current;
  WorksheetWindow window[kMaxWindows];
  int mode;
  bool pointMode;
};
SavedView saveView();
void restoreView(const SavedView& saved);
// Shows the cells of the range in the current window in the pointer's
// colour (attributes only), until the next repaint of those rows.
void highlightRange(const CellRange& range);

// The mouse in READY and POINT mode: acts on a press and gives the key it
// stands for when the caller has to act on it ("/" for the panel, Enter
// for the current cell, F1 for the help button), else 0. Each move the
// pointer makes meanwhile is shown by `show` (with `context`), or, when
// it is null, as READY mode shows it, and put out to the screen.
int mouseAction(const PointerClick& event, void (*show)(const void* context) = nullptr,
                const void* context = nullptr);
// The event of key 800, and the button state now (false when no button is
// held): through the hooks when they are set, else from the platform's
// mouse.
bool readPointerClick(PointerClick* event);
bool pointerButtonHeld(PointerClick* now);

// ---------------------------------------------------------------------------
// Erasing

// Empties every cell of the range, keeping styles and protection; the
// changed cells are noted for recalculation and the windows repainted on
// the next repaint.
void eraseRange(const CellRange& range);
