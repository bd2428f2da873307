// POINT mode: the range prompt. The user points with the direction keys,
// anchors with ".", types an address or a range name, or picks a name with
// F3; the range grows with the free corner and is highlighted. Whatever
// the prompt did to the pointer and the windows is undone when it ends.
#include <algorithm>
#include <string>
#include <string_view>

#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/entry.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "vm/vm.h"

namespace {

struct PointPrompt {
  std::string prompt;
  bool anchored = false;
  CellAddress anchor{};
  CellAddress start{};    // where the pointer was when the prompt began
};

CellAddress pointerNow() { return currentWindow().pointer; }

void setPointerNow(CellAddress at) {
  setWindowPointer(windows.current, at);
  keepPointerInView(windows.current);
}

CellRange currentRange(const PointPrompt& p) {
  CellAddress a = p.anchored ? p.anchor : pointerNow(), b = pointerNow();
  return CellRange{int16_t(std::min(a.column, b.column)), int16_t(std::min(a.row, b.row)),
                   int16_t(std::max(a.column, b.column)), int16_t(std::max(a.row, b.row))};
}

// The prompt and ": ", which a typed answer or the range follows. A
// message that ends in a colon of its own (as the texts of other prompts
// do) does not get a second one.
std::string promptLead(const PointPrompt& p) {
  std::string_view text = p.prompt;
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text.back() == ':') text.remove_suffix(1);
  return std::string(text) + ": ";
}

// Line 2 of the panel: the prompt, ": ", and the cell or the range.
void drawPromptLine(const PointPrompt& p) {
  if (displaySwitches.panelOff || panelState.suspended) return;
  std::string text = promptLead(p);
  if (p.anchored) {
    CellAddress at = pointerNow();
    text += addressText(p.anchor) + ".." + addressText(at);
  } else {
    text += addressText(pointerNow());
  }
  int width = std::clamp(screenLayout.columns, 1, kScreenColumns);
  text.resize(size_t(width), ' ');
  // The application-screen layout has no second panel line: its only
  // panel row carries the prompt.
  int row = screenLayout.panel.top + (screenLayout.applicationScreen ? 0 : 1);
  screenWrite(row, 0, text, colourAttribute(kColourPanel));
}

// The worksheet, the highlight and the prompt line as they are now.
void showPrompt(const PointPrompt& p, bool clearHighlight) {
  if (clearHighlight)
    for (WorksheetWindow& w : windows.window) w.marked = true;
  repaintWindows();
  updateCellLine();
  if (p.anchored && !displaySwitches.windowsOff) highlightRange(currentRange(p));
  drawPromptLine(p);
}

// "." on an anchored range: the anchor moves one corner on and the pointer
// takes the corner opposite it; a range of one row or one column swaps
// the two ends.
void rotateCorners(PointPrompt& p) {
  CellAddress a = p.anchor, b = pointerNow();
  if (a.row == b.row) {
    std::swap(a.column, b.column);
  } else if (a.column == b.column) {
    std::swap(a.row, b.row);
  } else {
    int16_t left = std::min(a.column, b.column), right = std::max(a.column, b.column);
    int16_t top = std::min(a.row, b.row), bottom = std::max(a.row, b.row);
    // Top-left to bottom-left to bottom-right to top-right to top-left.
    bool atLeft = a.column == left, atTop = a.row == top;
    if (atLeft && atTop) a = CellAddress{left, bottom};
    else if (atLeft) a = CellAddress{right, bottom};
    else if (!atTop) a = CellAddress{right, top};
    else a = CellAddress{left, top};
    b = CellAddress{a.column == left ? right : left, a.row == top ? bottom : top};
  }
  p.anchor = a;
  setPointerNow(b);
}

// A typed answer or a chosen name: true with the range when it reads.
bool readAnswer(const std::string& text, CellRange* out) {
  CellRange r{};
  if (!parseRange(text, &r)) {
    reportStoreError(kErrBadAddress);
    return false;
  }
  *out = CellRange{int16_t(std::min(r.firstColumn, r.lastColumn)), int16_t(std::min(r.firstRow, r.lastRow)),
                   int16_t(std::max(r.firstColumn, r.lastColumn)), int16_t(std::max(r.firstRow, r.lastRow))};
  return true;
}

enum class Step { kGoOn, kAccept, kCancel };

Step pointKey(PointPrompt& p, int key, CellRange* answer) {
  if (isDirectionKey(key)) {
    movePointer(key);
    return Step::kGoOn;
  }
  switch (key) {
    case '.':
      if (p.anchored) {
        rotateCorners(p);
      } else {
        p.anchored = true;
        p.anchor = pointerNow();
      }
      return Step::kGoOn;
    case kKeyEsc:
      if (!p.anchored) return Step::kCancel;
      p.anchored = false;
      setPointerNow(p.anchor);
      return Step::kGoOn;
    case kKeyBreakRequest:
      return Step::kCancel;
    case kKeyBackspace:
      p.anchored = false;
      setPointerNow(p.start);
      return Step::kGoOn;
    case kKeyF3: {
      std::string name;
      if (!readyHooks.chooseRangeName) {
        errorBeep();
        return Step::kGoOn;
      }
      if (readyHooks.chooseRangeName(&name) && readAnswer(name, answer)) return Step::kAccept;
      return Step::kGoOn;
    }
    case kKeyEnter:
      *answer = currentRange(p);
      return Step::kAccept;
    case kKeyMouse: {
      PointerClick event;
      if (!readPointerClick(&event)) return Step::kGoOn;
      // While the button is held the range follows the mouse on the screen.
      auto show = +[](const void* context) {
        const PointPrompt& prompt = *static_cast<const PointPrompt*>(context);
        showPrompt(prompt, prompt.anchored);
      };
      int produced = mouseAction(event, show, &p);
      if (produced == kKeyNone || produced == kKeyMouse) return Step::kGoOn;
      return pointKey(p, produced, answer);
    }
    default:
      break;
  }
  if (key >= 32 && key <= 255) {
    p.anchored = false;
    std::string text;
    bool typed = askTextWithPrompt(promptLead(p), EditKind::kAnswer, &text, key);
    setMode(kModePoint);
    if (typed && readAnswer(text, answer)) return Step::kAccept;
    return Step::kGoOn;
  }
  errorBeep();
  return Step::kGoOn;
}

}  // namespace

// Screen cell by screen cell over the window, so that a range of any size
// costs what the window shows.
void highlightRange(const CellRange& r) {
  int index = windows.current;
  const WorksheetWindow& w = windows.window[index];
  for (int screenRow = w.rect.top + 1; screenRow <= w.rect.bottom; ++screenRow)
    for (int x = w.rect.left + w.frameWidth; x <= w.rect.right; ++x) {
      CellAddress at{};
      if (!cellAtScreen(index, screenRow, x, &at)) continue;
      if (at.column < r.firstColumn || at.column > r.lastColumn || at.row < r.firstRow || at.row > r.lastRow)
        continue;
      highlightRect(ScreenRect{screenRow, x, screenRow, x}, kColourPointer);
    }
}

SavedView saveView() {
  SavedView saved;
  saved.current = windows.current;
  for (int i = 0; i < kMaxWindows; ++i) saved.window[i] = windows.window[i];
  saved.mode = panelState.mode;
  saved.pointMode = pointerState.pointMode;
  return saved;
}

void restoreView(const SavedView& saved) {
  for (int i = 0; i < kMaxWindows; ++i) {
    WorksheetWindow& w = windows.window[i];
    w.pointer = saved.window[i].pointer;
    w.firstRow = saved.window[i].firstRow;
    w.firstColumn = saved.window[i].firstColumn;
    w.marked = true;
  }
  selectWindow(saved.current);
  pointerState.pointMode = saved.pointMode;
  setMode(saved.mode);
  repaintWindows();
  updateCellLine();
  repaintPanel();
  repaintBottomLine();
}

bool promptRangeWithText(std::string_view prompt, CellRange* range, const CellRange* previous) {
  SavedView saved = saveView();

  PointPrompt p;
  p.prompt = std::string(prompt);
  p.start = pointerNow();
  if (previous) {
    int c1 = std::clamp<int>(std::min(previous->firstColumn, previous->lastColumn), 1, kLastSheetColumn);
    int c2 = std::clamp<int>(std::max(previous->firstColumn, previous->lastColumn), 1, kLastSheetColumn);
    int r1 = std::clamp<int>(std::min(previous->firstRow, previous->lastRow), 1, kLastSheetRow);
    int r2 = std::clamp<int>(std::max(previous->firstRow, previous->lastRow), 1, kLastSheetRow);
    p.anchored = true;
    p.anchor = CellAddress{int16_t(c1), int16_t(r1)};
    setPointerNow(CellAddress{int16_t(c2), int16_t(r2)});
  }
  pointerState.pointMode = true;
  setMode(kModePoint);
  showPrompt(p, true);

  CellRange answer{};
  Step step = Step::kGoOn;
  while (step == Step::kGoOn) {
    screenFlush();   // the prompt shows before the first key is typed
    int key = nextKey();
    if (key == kKeyScriptEnd) {
      step = Step::kCancel;
      break;
    }
    bool wasAnchored = p.anchored;
    step = pointKey(p, key, &answer);
    if (step == Step::kGoOn) showPrompt(p, wasAnchored);
  }
  restoreView(saved);
  if (step != Step::kAccept) return false;
  if (range) *range = answer;
  return true;
}

bool promptRange(int promptNumber, CellRange* range, const CellRange* previous) {
  return promptRangeWithText(panelMessageText(promptNumber), range, previous);
}
