// The control panel and the bottom line: the three rows at the top of the
// screen (the pointer's cell address and contents, or the application's
// titles), the mode indicator, the status indicators and custom texts of
// the last row, the message box, and the text expansion that titles,
// bottom lines, window headings and print headers share.
//
// Owns `panelState` (texts, the mode word, switches, status flags, the
// cell line and where the indicator was drawn). Reads the current window's
// pointer, the cell store (lookups only), the style table and the display
// formats, the colour table, the layout's rows and the display switches of
// the painter. Writes the panel rows and the bottom line of the text screen
// and nothing else. The message table lives above this layer: the kind
// words of the cell line come through a lookup that start-up installs, and
// the message box reads keys through a key fetch that start-up installs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

// The mode word: which part of the program owns the keyboard. Every other
// value shows READY.
enum PanelMode : int {
  kModeReady = 0,
  kModeWait = 1,
  kModePoint = 2,
  kModeEdit = 4,
  kModeMenu = 5,
  kModeFind = 8,
};

constexpr int kPanelTitleMax = 80;
constexpr int kBottomLineMax = 82;
constexpr int kIndicatorMax = 80;
constexpr int kCellLineMax = 80;
constexpr int kPanelValueField = 12;

// Message numbers of the kind words on the cell line.
constexpr int kMsgKindPlainLabel = 277;
constexpr int kMsgKindStyledLabelDetached = 139;
constexpr int kMsgKindStyledLabel = 140;
constexpr int kMsgKindValueDetached = 141;
constexpr int kMsgKindValue = 142;

// States shown by the status indicators of the bottom line. The lock keys
// come from the keyboard's shift state, not from here.
struct PanelStatus {
  bool overwrite = false;     // text entry overwrites
  bool endPressed = false;    // End waits for a direction
  int fileListMode = 0;       // -1 ALL, +1 BOTH
  int combineMode = 0;        // -1 SUB, +1 ADD
  bool macroRunning = false;
  bool recalcPending = false;
  bool readOnlyFile = false;
};

struct PanelState {
  std::string title[3];            // rows 1..3; cut to 80 when set
  std::string bottomLine;          // cut to 82 when set, as the three below
  std::string bottomLineShift, bottomLineCtrl, bottomLineAlt;
  std::string customIndicator;     // empty: the mode's word; `""`: nothing
  int mode = kModeReady;
  bool indicatorOnTop = false;     // settings: indicator on row 1
  bool messagesAtBottom = false;   // settings: messages on the bottom line
  bool globalProtection = false;   // "PR" marks protected cells while on
  bool suspended = false;          // painting suspended: nothing drawn
  bool menuShowing = false;        // an application-screen menu covers line 1
  bool applicationLoaded = false;  // expansion reads "\address" texts from now on
  bool mousePresent = false;       // with mouseButtons: the five buttons drawn
  bool mouseButtons = false;
  int pageNumber = 1;              // "#" of the expansion (printing sets it)
  PanelStatus status;
  std::string cellLine;
  int indicatorColumn = 0;         // 1-based first column of the last indicator; 0 none
  uint8_t drawnShiftState = 0;     // shift state the bottom line was drawn with
};
extern PanelState panelState;

// Back to the state above (new application, tests).
void resetPanel();

// Setters that cut to the room of each text; they draw nothing (the
// command that sets them repaints).
void setPanelTitle(int line, std::string_view text);   // line 1..3; others ignored
void setBottomLineText(std::string_view text);
// 0 Shift, 1 Ctrl, 2 Alt; others ignored.
void setModifierBottomLine(int modifier, std::string_view text);
void setCustomIndicator(std::string_view text);

// Rows 1 to 3 (and the indicator when it is on top); nothing while the
// panel is off or painting is suspended.
void repaintPanel();
// The bottom line and, when it lives there, the mode indicator.
void repaintBottomLine();
// Stores the mode and redraws the indicator.
void setMode(int mode);
inline void setWait() { setMode(kModeWait); }
// Rebuilds the cell line for the current window's pointer and draws line 1.
void updateCellLine();
// The cell line as it would be built now (no drawing, nothing stored).
std::string buildCellLine();
// The mode indicator alone, in its place.
void drawModeIndicator();
// Redraws the bottom line when the shift state changed in a way it shows
// (a lock key, or a modifier that has a text); true when it redrew.
bool pollShiftState();
// After the painter's panel switch: "CLEAR" empties the titles and the
// cell line; switching on redraws the panel and the bottom line.
void panelSwitched(bool off, bool clear);

// The message box: `text` padded or cut to the screen width on row 1 (or
// the bottom line) in the error colour; beeps and reads keys until Enter
// or Esc or a break (other keys beep again), then redraws what it covered.
// The second form first offers every other key to `otherKey`: a key it
// takes draws the box again instead of beeping.
void panelMessageBox(const std::string& text);
void panelMessageBoxKeys(const std::string& text, bool (*otherKey)(int key));

// Whatever takes the text screen (a message box, a prompt or the edit line,
// a menu or dialog box) calls claimTextScreen first; the hook set here (the
// graph shown over the text screen closes there) runs then. No hook: nothing.
void setTextScreenClaimHook(void (*claim)());
void claimTextScreen();
// The key fetch of the message box: gives a key code (characters as
// themselves); a negative code means no key will ever come. Without one
// the box reads the keyboard itself.
void setPanelKeyFetch(int (*fetch)());
// The message texts of the kind words; without a lookup they are empty.
void setPanelMessageLookup(std::string (*lookup)(int number));
// A numbered message of the application's table, as text ("" without a
// lookup).
std::string panelMessageText(int number);
// Shows message `number` the engine's way: through the message path that
// start-up installs (which also honours a macro's error trap), else in the
// message box.
void showPanelMessage(int number);
void setPanelMessagePath(void (*show)(int number));
// Today's date for "@" (tests fix it); nullptr: the clock.
void setPanelClock(DateTime (*today)());

// The expansion of a custom text for a line of `width` characters: once
// the application is loaded, trailing blanks go and "\address" becomes
// that cell's contents; surrounding quotation marks go; "#" becomes the
// page number and "@" today's date and a blank; "|" places a centre and a
// right part. The result is not padded and never longer than `width`.
std::string expandText(std::string_view text, int width);
