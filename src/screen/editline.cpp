// The line editor: the edit buffer, its keys for each kind of edit, input
// templates while typing, and drawing on the panel line, in the cell or in
// a caller's box, scrolled so that the cursor stays in view.
#include <algorithm>
#include <string>

#include "formula/evaluator.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/entry.h"
#include "screen/format.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/template.h"
#include "screen/window.h"
#include "store/cellfunc.h"
#include "store/intl.h"

EditSettings editSettings;

namespace {

struct Editor {
  const EditRequest* request = nullptr;
  EditKind kind = EditKind::kAnswer;
  std::string text;      // with a template: the template's length, blanks unfilled
  std::string templ;     // empty: free text
  int cursor = 0;        // 0-based; text.size() is the end
  int firstShown = 0;
  bool done = false;
  EditResult result;
  bool drewInCell = false;
};

bool hasTemplate(const Editor& e) { return !e.templ.empty(); }
int length(const Editor& e) { return int(e.text.size()); }
bool isEmpty(const Editor& e) {
  return hasTemplate(e) ? !templateTextFilled(e.templ, e.text) : e.text.empty();
}
int maxLength(const Editor& e) {
  int most = e.request->maxLength;
  return most > 0 && most < kMaxEditLength ? most : kMaxEditLength;
}
bool answerKind(EditKind kind) { return kind == EditKind::kAnswer || kind == EditKind::kSecret; }

// ---------------------------------------------------------------------------
// Drawing

// Where the line goes on the screen this time.
struct Place {
  int row = 0, left = 0, width = 1;   // the text field
  int blankTo = -1;                   // in the cell: the extent blanked after the field
  bool shown = true;
};

bool cellLooksEmpty(int column, int row, int window) {
  if (!findCell(column, row) || !store.current) return true;
  CellRecord r = *store.current;
  if (valueState(r.header) != kValueEmpty) return false;
  return (loadCellView(&r, windowNumber(window)).attrWord & kAttrPlaceholderUnderscore) == 0;
}

// The cell's own columns, then the empty visible cells to its right up to
// the window's edge; the field covers at least the column and two more
// than the text.
bool inCellPlace(const Editor& e, Place* place) {
  const EditRequest& r = *e.request;
  int index = windows.current;
  int row = 0, left = 0, width = 0;
  if (!cellScreenPosition(index, r.cell.column, r.cell.row, &row, &left, &width) || width <= 0) return false;
  int extentEnd = left + width;   // one past the last screen column
  for (int column = r.cell.column + 1; column <= kLastSheetColumn; ++column) {
    if (columnTakesNoSpace(column)) continue;
    int cr = 0, cl = 0, cw = 0;
    if (!cellScreenPosition(index, column, r.cell.row, &cr, &cl, &cw) || cw <= 0) break;
    if (cl != extentEnd || !cellLooksEmpty(column, r.cell.row, index)) break;
    extentEnd = cl + cw;
  }
  int wanted = std::max(width, length(e) + 2);
  place->row = row;
  place->left = left;
  place->width = std::min(wanted, extentEnd - left);
  place->blankTo = extentEnd - 1;
  return true;
}

int screenWidth() { return std::clamp(screenLayout.columns, 1, kScreenColumns); }
int panelLine2() { return screenLayout.panel.top + 1; }

// The prompt as it fits before at least one column of text.
std::string_view shownPrompt(const Editor& e) {
  std::string_view prompt = e.request->prompt;
  size_t room = size_t(screenWidth() - 1);
  return prompt.substr(0, std::min(prompt.size(), room));
}

Place placeFor(Editor& e) {
  Place place;
  const EditRequest& r = *e.request;
  if (r.area != nullptr) {
    place.row = r.area->row;
    place.left = r.area->left;
    place.width = std::max(1, r.area->width);
    return place;
  }
  if (r.inCell && !displaySwitches.windowsOff && inCellPlace(e, &place)) {
    e.drewInCell = true;
    return place;
  }
  place.row = panelLine2();
  place.left = int(shownPrompt(e).size());
  place.width = screenWidth() - place.left;
  place.shown = !displaySwitches.panelOff && !panelState.suspended;
  return place;
}

void draw(Editor& e) {
  Place place = placeFor(e);
  // Scroll so that the cursor (which may stand just past the text) shows.
  if (e.cursor < e.firstShown) e.firstShown = e.cursor;
  if (e.cursor >= e.firstShown + place.width) e.firstShown = e.cursor - place.width + 1;
  e.firstShown = std::max(0, std::min(e.firstShown, length(e)));
  if (!place.shown) return;

  uint8_t attr = colourAttribute(kColourEntryRange);
  if (e.request->area == nullptr && !e.drewInCell) {
    std::string line(shownPrompt(e));
    line.resize(size_t(place.left), ' ');
    screenWrite(place.row, 0, line, attr);
  }
  std::string shown = e.kind == EditKind::kSecret ? std::string(e.text.size(), 'X') : e.text;
  shown = shown.substr(size_t(std::min(e.firstShown, length(e))));
  shown.resize(size_t(place.width), ' ');
  screenWrite(place.row, place.left, shown, attr);
  if (place.blankTo >= place.left + place.width)
    screenFill({place.row, place.left + place.width, place.row, place.blankTo}, ' ',
               colourAttribute(kColourWorksheet));
  screenSetCursor(place.row, place.left + e.cursor - e.firstShown);
  screenShowCursor(true);
}

// ---------------------------------------------------------------------------
// Cursor movement

int templateStart(const Editor& e) { return nextPlaceholder(e.templ, 0); }

// Just after the last filled placeholder (the first one when none is).
int templateEnd(const Editor& e) {
  for (int i = length(e) - 1; i >= 0; --i)
    if (isTemplatePlaceholder(e.templ[size_t(i)]) && e.text[size_t(i)] != ' ')
      return nextPlaceholder(e.templ, i + 1);
  return templateStart(e);
}

void moveLeft(Editor& e) {
  if (!hasTemplate(e)) {
    e.cursor = std::max(0, e.cursor - 1);
    return;
  }
  int at = previousPlaceholder(e.templ, e.cursor);
  if (at >= 0) e.cursor = at;
}

void moveRight(Editor& e) {
  if (e.cursor >= length(e)) return;
  e.cursor = hasTemplate(e) ? nextPlaceholder(e.templ, e.cursor + 1) : e.cursor + 1;
}

void moveHome(Editor& e) { e.cursor = hasTemplate(e) ? templateStart(e) : 0; }
void moveEnd(Editor& e) { e.cursor = hasTemplate(e) ? templateEnd(e) : length(e); }

// ---------------------------------------------------------------------------
// Typing

// A separator typed before a group of "9" places is full pads the digits
// typed so far with leading zeros ("5" then "/" gives "05/").
bool padGroupAtSeparator(Editor& e, char c) {
  int at = e.cursor;
  if (at >= length(e) || e.templ[size_t(at)] != '9') return false;
  int first = at;
  while (first > 0 && e.templ[size_t(first - 1)] == '9') --first;
  int last = at;
  while (last + 1 < length(e) && e.templ[size_t(last + 1)] == '9') ++last;
  if (last + 1 >= length(e) || e.templ[size_t(last + 1)] != c || at == first) return false;
  std::string digits = e.text.substr(size_t(first), size_t(at - first));
  std::string group = std::string(size_t(last - first + 1) - digits.size(), '0') + digits;
  e.text.replace(size_t(first), group.size(), group);
  e.cursor = nextPlaceholder(e.templ, last + 2);
  return true;
}

// The decimal character in a numeric template: the digits typed so far
// move before the point, right-aligned, and the cursor goes after it.
bool alignAtDecimalPoint(Editor& e, char c) {
  if (c != international.decimalChar || !isNumericTemplate(e.templ)) return false;
  size_t point = e.templ.find(c);
  if (point == std::string::npos) return false;
  std::string typed;
  for (size_t i = 0; i < point; ++i) {
    if (!isTemplatePlaceholder(e.templ[i])) continue;
    if (e.text[i] != ' ') typed += e.text[i];
    e.text[i] = ' ';
  }
  int place = int(point);
  for (size_t i = typed.size(); i-- > 0;) {
    place = previousPlaceholder(e.templ, place);
    if (place < 0) break;
    e.text[size_t(place)] = typed[i];
  }
  e.cursor = nextPlaceholder(e.templ, int(point) + 1);
  return true;
}

void typeInTemplate(Editor& e, char c) {
  char kept = 0;
  if (e.cursor < length(e) && templateAccepts(e.templ[size_t(e.cursor)], c, &kept)) {
    e.text[size_t(e.cursor)] = kept;
    e.cursor = nextPlaceholder(e.templ, e.cursor + 1);
    return;
  }
  if (alignAtDecimalPoint(e, c) || padGroupAtSeparator(e, c)) return;
  // The literal the cursor has just stepped over, typed anyway, is taken
  // as read ("5-Mar" types into "99-AAA").
  if (e.cursor > 0 && e.templ[size_t(e.cursor - 1)] == c && !isTemplatePlaceholder(c)) return;
  errorBeep();
}

void typeCharacter(Editor& e, char c) {
  if (hasTemplate(e)) {
    typeInTemplate(e, c);
    return;
  }
  if (panelState.status.overwrite && e.cursor < length(e)) {
    e.text[size_t(e.cursor++)] = c;
    return;
  }
  if (length(e) >= maxLength(e)) {
    errorBeep();
    return;
  }
  e.text.insert(size_t(e.cursor++), 1, c);
}

// ---------------------------------------------------------------------------
// Ending

void finish(Editor& e, int key) {
  std::string text = hasTemplate(e) ? templateResultText(e.templ, e.text) : e.text;
  EditKind kind = e.kind;
  if (e.request->accept != nullptr && !e.request->accept(e.request->context, text, key, &kind)) {
    e.kind = kind;
    return;
  }
  e.result.accepted = true;
  e.result.text = std::move(text);
  e.result.endKey = key;
  e.kind = kind;
  e.done = true;
}

void cancel(Editor& e) {
  e.result.accepted = false;
  e.result.text.clear();
  e.done = true;
}

// ---------------------------------------------------------------------------
// Keys

bool isEditDirectionKey(int key) { return isDirectionKey(key) || key == kKeyF6; }

// Whether a direction key ends the edit in this kind (else it moves).
bool directionAccepts(const Editor& e, int key) {
  switch (e.kind) {
    case EditKind::kAnswer:
    case EditKind::kSecret:
    case EditKind::kQuestion:
      return true;
    case EditKind::kEntry:
      return !(hasTemplate(e) && (key == kKeyLeft || key == kKeyRight));
    case EditKind::kEdit:
      return key == kKeyUp || key == kKeyDown || key == kKeyPgUp || key == kKeyPgDn || key == kKeyF6;
  }
  return true;
}

void directionKey(Editor& e, int key) {
  if (directionAccepts(e, key)) {
    finish(e, key);
    return;
  }
  switch (key) {
    case kKeyLeft: moveLeft(e); break;
    case kKeyRight: moveRight(e); break;
    case kKeyTab: for (int i = 0; i < 5; ++i) moveRight(e); break;
    case kKeyBigLeft: for (int i = 0; i < 5; ++i) moveLeft(e); break;
    case kKeyHome: case kKeyPgUp: moveHome(e); break;
    case kKeyEnd: case kKeyDown: case kKeyPgDn: moveEnd(e); break;
    default: errorBeep(); break;
  }
}

void backspaceKey(Editor& e, int) {
  if (answerKind(e.kind) && e.cursor == (hasTemplate(e) ? templateStart(e) : 0) && isEmpty(e)) {
    cancel(e);
    return;
  }
  if (hasTemplate(e)) {
    int at = previousPlaceholder(e.templ, e.cursor);
    if (at < 0) {
      errorBeep();
      return;
    }
    e.text[size_t(at)] = ' ';
    e.cursor = at;
    return;
  }
  if (e.cursor == 0) {
    errorBeep();
    return;
  }
  e.text.erase(size_t(--e.cursor), 1);
}

void deleteKey(Editor& e, int) {
  if (e.cursor >= length(e)) {
    errorBeep();
    return;
  }
  if (hasTemplate(e)) e.text[size_t(e.cursor)] = ' ';
  else e.text.erase(size_t(e.cursor), 1);
}

void escapeKey(Editor& e, int) {
  if (isEmpty(e)) {
    cancel(e);
    return;
  }
  e.text = hasTemplate(e) ? blankTemplateText(e.templ) : std::string();
  moveHome(e);
  e.firstShown = 0;
}

void switchKindKey(Editor& e, int) {
  if (e.kind == EditKind::kEntry) e.kind = EditKind::kEdit;
  else if (e.kind == EditKind::kEdit) e.kind = EditKind::kEntry;
  else errorBeep();
}

void showOverwrite(bool on) {
  if (panelState.status.overwrite == on) return;
  panelState.status.overwrite = on;
  repaintBottomLine();
}

// Ins reaches the edit line only while a command waits for any key; the
// key fetch toggles the same switch otherwise.
void insertKey(Editor&, int) { showOverwrite(!panelState.status.overwrite); }

// The typed text's value as text: a number in raw decimal form, a string
// behind an apostrophe, "@ERR" or "@NA".
bool valueAsText(const StackEntry& value, std::string* out) {
  char buffer[kRawNumberTextMax];
  switch (value.kind) {
    case ValueKind::kInteger: *out = std::string(buffer, size_t(integerText(value.integer, buffer))); return true;
    case ValueKind::kLong: *out = std::string(buffer, size_t(integerText(value.longValue, buffer))); return true;
    case ValueKind::kReal: *out = std::string(buffer, size_t(rawNumberText(value.real, buffer))); return true;
    case ValueKind::kString: *out = "'" + std::string(entryText(value)); return true;
    case ValueKind::kNa: *out = "@NA"; return true;
    case ValueKind::kErr: *out = "@ERR"; return true;
    default: return false;
  }
}

void calculateKey(Editor& e, int) {
  if (e.kind != EditKind::kEntry || hasTemplate(e) || e.text.empty()) {
    errorBeep();
    return;
  }
  int level = valueStack.level;
  std::string replaced;
  bool read = pushString(e.text) && evaluateText() && valueAsText(stackTop(), &replaced);
  valueStack.level = level;
  if (!read) {
    errorBeep();
    return;
  }
  if (int(replaced.size()) > kMaxEditLength) replaced.resize(kMaxEditLength);
  e.text = replaced;
  e.cursor = length(e);
}

void enterKey(Editor& e, int key) { finish(e, key); }
void cancelKey(Editor& e, int) { cancel(e); }
void ignoreKey(Editor&, int) {}

struct KeyAction {
  int key;
  void (*run)(Editor& e, int key);
};

// The keys of the edit line other than characters and direction keys.
constexpr KeyAction kKeyActions[] = {
    {kKeyEnter, enterKey},          // accepts
    {kKeyEsc, escapeKey},           // clears, or cancels an empty line
    {kKeyBackspace, backspaceKey},  // deletes left of the cursor
    {kKeyDel, deleteKey},           // deletes at the cursor
    {kKeyIns, insertKey},           // toggles overwrite
    {kKeyF2, switchKindKey},        // entry <-> edit
    {kKeyF9, calculateKey},         // the entry's value replaces its text
    {kKeyBreakRequest, cancelKey},  // Ctrl-Break
    {kKeyBreak, cancelKey},         // {BREAK}
    {kKeyScriptEnd, cancelKey},     // no key will ever come
    {kKeyNone, ignoreKey},          // a macro command carried out by the key fetch
    {kKeyDone, ignoreKey},
};

// The start-up's questions: typing at the end, Backspace, Enter and Esc.
void questionKey(Editor& e, int key) {
  switch (key) {
    case kKeyEnter: finish(e, key); return;
    case kKeyEsc: cancel(e); return;
    case kKeyBackspace:
      if (e.cursor > 0) e.text.erase(size_t(--e.cursor), 1);
      return;
    case kKeyNone:
    case kKeyDone: return;   // no key this time
    default: break;
  }
  if (key >= 32 && key <= 255) typeCharacter(e, char(key));
  else errorBeep();
}

void handleKey(Editor& e, int key) {
  if (e.kind == EditKind::kQuestion) {
    questionKey(e, key);
    return;
  }
  for (const KeyAction& action : kKeyActions) {
    if (action.key == key) {
      action.run(e, key);
      return;
    }
  }
  if (key >= 32 && key <= 255) {
    typeCharacter(e, char(key));
    return;
  }
  if (isEditDirectionKey(key)) {
    directionKey(e, key);
    return;
  }
  errorBeep();
}

// Puts back what the edit line covered.
void restoreScreen(const Editor& e, int previousMode) {
  showOverwrite(false);
  setMode(previousMode);
  if (e.request->area != nullptr) return;
  if (e.drewInCell) {
    for (WorksheetWindow& w : windows.window) w.marked = true;
    repaintWindows();
  }
  repaintPanel();
}

}  // namespace

EditResult editLineWith(const EditRequest& request) {
  claimTextScreen();
  Editor e;
  e.request = &request;
  e.kind = request.kind;
  e.templ = std::string(request.templ.substr(0, std::min(request.templ.size(), size_t(kMaxEditLength))));
  std::string_view initial = request.initialText.substr(0, std::min(request.initialText.size(), size_t(maxLength(e))));
  if (hasTemplate(e)) {
    e.text = layIntoTemplate(e.templ, initial);
    moveEnd(e);
  } else {
    e.text = std::string(initial);
    e.cursor = length(e);
  }

  int previousMode = panelState.mode;
  setMode(kModeEdit);
  if (request.firstKey != 0) handleKey(e, request.firstKey);
  while (!e.done) {
    draw(e);
    screenFlush();
    handleKey(e, nextKey());
  }
  restoreScreen(e, previousMode);
  e.result.kind = e.kind;
  return e.result;
}

EditResult editLine(EditKind kind, std::string_view initialText, std::string_view templ) {
  EditRequest request;
  request.kind = kind;
  request.initialText = initialText;
  request.templ = templ;
  return editLineWith(request);
}

bool askTextWithPrompt(std::string_view prompt, EditKind kind, std::string* text, int firstKey,
                       std::string_view initial) {
  EditRequest request;
  request.kind = kind;
  request.prompt = prompt;
  request.firstKey = firstKey;
  request.initialText = initial;
  EditResult result = editLineWith(request);
  if (!result.accepted) return false;
  if (text != nullptr) *text = result.text;
  return true;
}

bool askText(int promptNumber, EditKind kind, std::string* text) {
  std::string prompt = panelMessageText(promptNumber);
  return askTextWithPrompt(prompt, kind, text);
}
