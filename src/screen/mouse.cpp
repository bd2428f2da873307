// The mouse in READY and POINT mode: a click on the panel opens the menu,
// the five mouse buttons act as arrows and F1 while held, a click in the
// other window makes it current, a click on the current cell is Enter,
// and a press elsewhere walks the pointer towards the cell, following the
// mouse while the button is held; each step is on the screen as it is
// made. Events come from the platform's mouse (or from the READY hooks,
// which tests set).
#include <cstdint>
#include <cstdlib>

#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "platform/clock.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"

namespace {

// The buttons sit in screen column 78 (0-based), rows 3 to 7; a click one
// column either side still counts.
constexpr int kButtonFirstColumn = kScreenColumns - 3;
constexpr int kButtonLastColumn = kScreenColumns - 1;
constexpr int kButtonFirstRow = 3;
constexpr int kButtonKeys[] = {kKeyLeft, kKeyRight, kKeyUp, kKeyDown, kKeyF1};
constexpr int kButtonCount = int(sizeof kButtonKeys / sizeof kButtonKeys[0]);
constexpr uint32_t kMillisecondsPerTick = 55;
// How long a held button that has nothing to do waits for the mouse to
// move before it looks again.
constexpr int kHeldWaitMs = 50;

// Shows a step the mouse made while its button is held; the caller's, or
// READY mode's: the windows and the cell line.
struct StepShow {
  void (*show)(const void* context);
  const void* context;
};

void showStep(const StepShow& s) {
  if (s.show) {
    s.show(s.context);
  } else {
    repaintWindows();
    updateCellLine();
  }
  screenFlush();
}

bool stillHeld(PointerClick* now) { return pointerButtonHeld(now) && (now->buttons & kMouseLeftButton); }

// Nothing to do until the mouse moves or lets go: wait for it to say so
// rather than ask again at once.
void awaitMouse() {
  if (!readyHooks.mouseHeld) pollMouse(kHeldWaitMs);
}

void waitBeforeRepeat() {
  if (pointerState.mouseDelayTicks > 0) clockWait(uint32_t(pointerState.mouseDelayTicks) * kMillisecondsPerTick);
}

int buttonAt(const PointerClick& e) {
  if (!panelState.mouseButtons) return -1;
  if (e.column < kButtonFirstColumn || e.column > kButtonLastColumn) return -1;
  int button = e.row - kButtonFirstRow;
  return button >= 0 && button < kButtonCount ? button : -1;
}

void repeatButton(int button, const StepShow& show) {
  for (;;) {
    if (!movePointer(kButtonKeys[button])) return;
    showStep(show);
    PointerClick now;
    if (!stillHeld(&now) || buttonAt(now) != button) return;
    waitBeforeRepeat();
  }
}

int stepTowards(CellAddress from, CellAddress to) {
  if (to.column < from.column) return kKeyLeft;
  if (to.column > from.column) return kKeyRight;
  if (to.row < from.row) return kKeyUp;
  if (to.row > from.row) return kKeyDown;
  return kKeyNone;
}

int distance(CellAddress a, CellAddress b) { return std::abs(a.column - b.column) + std::abs(a.row - b.row); }

// One step at a time towards the target, each shown as it is made; while
// the button is held the target is wherever the mouse is now.
void followMouse(CellAddress target, const StepShow& show) {
  for (;;) {
    CellAddress before = currentWindow().pointer;
    int key = stepTowards(before, target);
    if (key != kKeyNone) {
      if (!movePointer(key)) return;
      showStep(show);
    }
    PointerClick now;
    if (stillHeld(&now)) {
      CellAddress at{};
      if (windowAtScreen(now.row, now.column) == windows.current &&
          cellAtScreen(windows.current, now.row, now.column, &at))
        target = at;
      if (key == kKeyNone) awaitMouse();
      else waitBeforeRepeat();
      continue;
    }
    // Released: on to the last target, as long as the steps get closer
    // (Scroll Lock moves the window instead of the pointer).
    if (key == kKeyNone || distance(currentWindow().pointer, target) >= distance(before, target)) return;
  }
}

}  // namespace

bool readPointerClick(PointerClick* event) {
  if (readyHooks.readMouse) return readyHooks.readMouse(event);
  const MouseEvent& e = currentMouseEvent();
  event->buttons = e.pressed ? e.changed : 0;   // a click: the button that went down
  event->row = e.row - 1;
  event->column = e.column - 1;
  return true;
}

bool pointerButtonHeld(PointerClick* now) {
  if (readyHooks.mouseHeld) return readyHooks.mouseHeld(now);
  // The loop that follows a held button is the reader of the moves and
  // the release that arrive meanwhile.
  pollMouse();
  MouseEvent e;
  while (takeMouseEvent(&e)) {
  }
  const MouseEvent& latest = currentMouseEvent();
  now->buttons = mouseButtonsHeld();
  now->row = latest.row - 1;
  now->column = latest.column - 1;
  return now->buttons != 0;
}

int mouseAction(const PointerClick& e, void (*show)(const void* context), const void* context) {
  const StepShow steps{show, context};
  if (!(e.buttons & kMouseLeftButton)) return kKeyNone;
  if (!pointerState.pointMode) {
    int lastPanelRow = screenLayout.applicationScreen ? screenLayout.panel.top : screenLayout.panel.bottom;
    if (e.row >= screenLayout.panel.top && e.row <= lastPanelRow) return kKeyMenu;
  }
  if (macroRunning()) return kKeyNone;
  int button = buttonAt(e);
  if (button >= 0) {
    if (kButtonKeys[button] == kKeyF1) return kKeyF1;
    pointerState.endPending = false;
    repeatButton(button, steps);
    return kKeyNone;
  }
  int index = windowAtScreen(e.row, e.column);
  if (index < 0) return kKeyNone;
  if (index != windows.current) {
    selectWindow(index);
    keepPointerInView(index);
    repaintWindows();
    updateCellLine();
    return kKeyNone;
  }
  CellAddress at{};
  if (!cellAtScreen(index, e.row, e.column, &at)) return kKeyNone;
  CellAddress p = currentWindow().pointer;
  if (at.column == p.column && at.row == p.row) return kKeyEnter;
  pointerState.endPending = false;
  followMouse(at, steps);
  return kKeyNone;
}
