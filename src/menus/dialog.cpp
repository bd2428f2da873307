// Dialog boxes: opening, drawing, keys, closing.
#include "menus/dialog.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "macro/interp.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "menus/boxes.h"
#include "menus/dialogvars.h"
#include "menus/engine.h"
#include "menus/fieldedit.h"
#include "platform/mouse.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/panel.h"

namespace {

// Colour-table entries of dialogs.
constexpr int kColourDialogBox = 24;     // box, frame, controls, static texts
constexpr int kColourDialogHint = 25;
constexpr int kColourDialogFocus = 26;
constexpr int kColourDialogButton = 28;
constexpr int kColourDialogButtonFocus = 29;
constexpr int kHintMessage = 400;
constexpr uint8_t kFieldFiller = 250;    // the dot that fills a field's empty places
constexpr uint8_t kLineLeft = 0xC3, kLineRight = 0xB4;
constexpr char kInvalidInput[] = "Invalid input!";

uint8_t colour(int entry) { return colourAttribute(entry); }

// Record numbers come from the resource, so openDialog and runDialog test them here first.
// record() itself does no check: an index such as kNoRecord must be stopped before it gets there.
bool validRecord(int32_t at) { return at >= 0 && static_cast<size_t>(at) < menuResource.items.size(); }
MenuItem& record(int32_t at) { return menuResource.items[static_cast<size_t>(at)]; }
std::string label(const MenuItem& c) { return menuItemLabel(menuText(menuResource, c.text)); }

// One control of a level: a record of the resource, or an automatic
// button (record kNoRecord) made for this dialog.
struct Control {
  // Code that hands a record number to a callback or a custom routine tests this for kNoRecord
  // first, since an automatic button has nothing to look up.
  int32_t record = kNoRecord;
  // A copy taken when the level is built. Callbacks get the record number instead and read the
  // resource's own record.
  MenuItem item{};
};

// Nested dialog boxes can stand among the children of a holder, but they are opened through their
// holder and are never focused themselves.
bool takesFocus(const MenuItem& c) { return c.type >= 0 && c.type < kFirstStaticType && c.type != kDialogBox; }

// One layer of controls: the dialog's own, or an opened group's. `focus` is an index into
// `controls`, not a record number, and stays -1 when nothing in the level can be focused.
struct DialogLevel {
  std::vector<Control> controls;
  int focus = -1;
};

// Where one variable's old bytes lie: `size` bytes from `offset` in g_saveBuffer.
struct SavedValue {
  int variable, offset, size;
};

// An open dialog: its box, the records whose variables it saved, where
// its saved values start.
struct OpenDialog {
  int32_t dialog = kNoRecord;
  int box = 0;
  // The fill mark of g_saveBuffer at opening; closing the dialog sets the mark back to it.
  int saveStart = 0;
  std::vector<SavedValue> saved;
  std::vector<int32_t> controls;   // every control below it (not inside a nested dialog)
  std::vector<DialogLevel> levels;
};

// Used as a stack shared by all open dialogs: each appends its values at g_saveUsed and gives the
// space back on closing, so dialogs must close newest first.
uint8_t g_saveBuffer[kDialogSaveBufferBytes];
int g_saveUsed = 0;
std::deque<OpenDialog> g_open;   // a deque: a nested dialog leaves the outer one in place
// Counts one for each open dialog plus one for each group opened in it. It must move with every
// push and pop of a level, because openDialog and openLevel compare it with kMaxDialogLevels.
int g_levelsOpen = 0;   // levels of all open dialogs

std::vector<int32_t> children(int32_t holder) {
  const MenuItem& h = record(holder);
  return h.firstChild == kNoRecord ? std::vector<int32_t>{} : siblingList(menuResource, h.firstChild);
}

// Every control below `holder`, groups' children included, nested
// dialogs left out (they save their own).
void collectControls(int32_t holder, int depth, std::vector<int32_t>* out) {
  if (depth > kMaxDialogLevels) return;
  for (int32_t at : children(holder)) {
    // A record is taken once even if it can be reached twice, so links that run in a circle cannot
    // repeat it.
    if (std::find(out->begin(), out->end(), at) != out->end()) continue;
    out->push_back(at);
    // A nested dialog's record is itself listed but not entered. That does no harm, since a box
    // has no value kind and is skipped when values are fetched, saved and stored.
    if (record(at).type != kDialogBox && record(at).firstChild != kNoRecord) collectControls(at, depth + 1, out);
  }
}

// Builds a level from the holder's children. Only a dialog's own level asks for buttons; a group
// passes false and shows just its children.
DialogLevel levelOf(int32_t holder, bool withButtons) {
  DialogLevel level;
  std::vector<int32_t> list = children(holder);
  if (withButtons && (list.empty() || record(list.front()).type != kDialogButton)) {
    const MenuItem& d = record(holder);
    // The row just above the bottom frame. A box at x 10, y 5, 40 wide and 10 high gets its
    // buttons in row 13, OK at column 29 and CANCEL at column 39.
    const int row = d.y + d.height - 2;
    const int columns[2] = {d.x + d.width - 21, d.x + d.width - 11};
    const int values[2] = {kDialogButtonOk, kDialogButtonCancel};
    const int32_t texts[2] = {menuResource.okText, menuResource.cancelText};
    for (int i = 0; i < 2; ++i) {
      Control b;
      b.item.type = kDialogButton;
      // The clamp matters for small boxes: a negative column or row would wrap to a large number
      // in the unsigned byte.
      b.item.x = static_cast<uint8_t>(std::max(columns[i], 0));
      b.item.y = static_cast<uint8_t>(std::max(row, 0));
      // For a button `width` holds the result value, not a size; activate() hands it back as the
      // dialog's result.
      b.item.width = static_cast<uint8_t>(values[i]);
      b.item.text = texts[i];
      b.item.text2 = kNoText;
      b.item.firstChild = b.item.next = kNoRecord;
      b.item.parent = holder;
      level.controls.push_back(b);
    }
  }
  for (int32_t at : list) level.controls.push_back(Control{at, record(at)});
  // The first control that can take the focus gets it. With automatic buttons in front that is OK,
  // so Enter straight after opening accepts the dialog.
  for (size_t i = 0; i < level.controls.size(); ++i)
    if (takesFocus(level.controls[i].item)) {
      level.focus = static_cast<int>(i);
      break;
    }
  return level;
}

// ---- drawing -----------------------------------------------------------------------

bool isButton(const MenuItem& c) { return c.type == kDialogButton; }

// `width` picks the bit of the variable, so up to 16 check boxes can share one word: width 1 gives
// 1, width 3 gives 4, width 16 gives 32768. Any other width gives 0, which shows as unchecked and
// toggles nothing.
int checkBit(const MenuItem& c) { return c.width >= 1 && c.width <= 16 ? 1 << (c.width - 1) : 0; }

// The text of the radio button chosen in the group of `c`'s variable.
std::string chosenRadioText(const OpenDialog& d, const MenuItem& c) {
  // A radio button's `width` is the value it stands for. The search covers the whole dialog,
  // closed groups included, and gives an empty text when no button has the variable's value.
  int chosen = dialogWord(c.value);
  for (int32_t at : d.controls) {
    const MenuItem& r = record(at);
    if ((r.type == kDialogRadio || r.type == kDialogRadioOpens) && r.value == c.value && r.width == chosen)
      return label(r);
  }
  return {};
}

// Draws from the variables each time, so a change made by one control shows in the others that
// share its variable at the next redraw.
void drawControl(const OpenDialog& d, const Control& control, bool focused) {
  const MenuItem& c = control.item;
  uint8_t attr = dialogControlColour(c, focused);
  switch (c.type) {
    case kDialogRadio:
    case kDialogRadioOpens:
      screenWrite(c.y, c.x, dialogWord(c.value) == c.width ? "(*)" : "( )", attr);
      // Four columns on: three for the mark and one blank. controlWidth() adds the same four for
      // the mouse.
      screenWrite(c.y, c.x + 4, label(c), attr);
      return;
    case kDialogCheck:
    case kDialogCheckToo:
      screenWrite(c.y, c.x, (dialogWord(c.value) & checkBit(c)) ? "[X]" : "[ ]", attr);
      screenWrite(c.y, c.x + 4, label(c), attr);
      return;
    case kDialogTextLabelled:
    case kDialogText:
      if (c.type == kDialogTextLabelled) drawDialogLabel(c, attr);
      drawDialogField(dialogFieldColumn(c), c.y, c.width, dialogText(c.value), (c.charClass & kSecretField) != 0,
                      attr);
      return;
    case kDialogNumber:
      drawDialogLabel(c, attr);
      drawDialogField(dialogFieldColumn(c), c.y, c.width, std::to_string(dialogWord(c.value) & 0xFF), false, attr);
      return;
    case kDialogCustom:
      // A custom control is drawn by its routine, which is also the one that edits it, so both
      // agree on how the value is written.
      if (control.record != kNoRecord) runCustomControl(control.record, kCustomDraw, focused);
      return;
    case kDialogStaticValue: {
      std::string first = label(c);
      drawDialogLabel(c, attr);
      screenWrite(c.y, c.x + static_cast<int>(first.size()) + (first.empty() ? 0 : 1),
                  menuText(menuResource, c.text2), attr);
      return;
    }
    case kDialogRadioEcho: {
      std::string first = label(c);
      drawDialogLabel(c, attr);
      screenWrite(c.y, c.x + static_cast<int>(first.size()) + (first.empty() ? 0 : 1), chosenRadioText(d, c), attr);
      return;
    }
    case kDialogFrame: drawFrame(c.x, c.y, c.width, c.height, attr); return;
    case kDialogLine:
      for (int i = 0; i < c.width; ++i) screenWriteChar(c.y, c.x + i, kFrameHorizontal, attr);
      return;
    default: drawDialogLabel(c, attr); return;   // buttons, groups, static labels
  }
}

// Where a control lies on its row, for the mouse.
int controlWidth(const MenuItem& c) {
  int text = static_cast<int>(label(c).size());
  switch (c.type) {
    case kDialogRadio:
    case kDialogRadioOpens:
    case kDialogCheck:
    case kDialogCheckToo: return text + 4;
    case kDialogTextLabelled:
    case kDialogText:
    case kDialogNumber:
    case kDialogCustom: return dialogFieldColumn(c) - c.x + c.width + 2;
    // At least one column, so that a control without a text can still be clicked.
    default: return std::max(text, 1);
  }
}

void drawHint(const OpenDialog& d) {
  if (menuSettings.noHint || macroHooks.messageText == nullptr) return;
  const MenuItem& box = record(d.dialog);
  // Centred in the bottom row left of the automatic buttons.
  int left = box.x + 1, right = box.x + box.width - 22;
  if (right <= left) return;
  // Cut to the free columns, so that it cannot run into the buttons. For a box at x 10, 40 wide,
  // left is 11 and right 28: a hint of 7 characters starts at 11 + (17 - 7) / 2 = 16.
  std::string hint = macroHooks.messageText(kHintMessage).substr(0, static_cast<size_t>(right - left));
  int at = left + (right - left - static_cast<int>(hint.size())) / 2;
  screenWrite(box.y + box.height - 2, at, hint, colour(kColourDialogHint));
}

// Repaints the whole inside of the box on every call. The fill wipes what a closed group or a
// longer field left behind, so nothing has to be erased one by one.
void drawDialog(const OpenDialog& d) {
  const MenuItem& box = record(d.dialog);
  screenFill(ScreenRect{box.y + 1, box.x + 1, box.y + box.height - 2, box.x + box.width - 2}, ' ',
             colour(kColourDialogBox));
  int row = box.y + box.height - 3;
  // In a lower box the line would fall on the top frame or above it.
  if (box.height >= 4) {
    screenWriteChar(row, box.x, kLineLeft, colour(kColourDialogBox));
    for (int column = box.x + 1; column < box.x + box.width - 1; ++column)
      screenWriteChar(row, column, kFrameHorizontal, colour(kColourDialogBox));
    screenWriteChar(row, box.x + box.width - 1, kLineRight, colour(kColourDialogBox));
  }
  drawHint(d);
  // The top level first, then the open groups over it.
  for (size_t l = 0; l < d.levels.size(); ++l) {
    const DialogLevel& level = d.levels[l];
    // Only the innermost level shows a focus; the levels below keep theirs and show it again when
    // the group closes.
    bool current = l + 1 == d.levels.size();
    for (size_t i = 0; i < level.controls.size(); ++i)
      drawControl(d, level.controls[i], current && static_cast<int>(i) == level.focus);
  }
}

// ---- saving ------------------------------------------------------------------------

void saveValues(OpenDialog& d) {
  // Must run after the variables were fetched and before any control can change them: these bytes
  // serve both to undo a cancelled dialog and to find what changed in an accepted one.
  d.saveStart = g_saveUsed;
  for (int32_t at : d.controls) {
    const MenuItem& c = record(at);
    int size = dialogSaveSize(c);
    if (size <= 0) continue;
    bool already = false;
    // Radio buttons of one group, and check boxes of one word, share a variable; its bytes are
    // saved once, with the size the first of them gives.
    for (const SavedValue& s : d.saved) already = already || s.variable == c.value;
    if (already || g_saveUsed + size > kDialogSaveBufferBytes) continue;   // what does not fit is not saved
    const uint8_t* from = dialogVariableBytes(c.value);
    if (from == nullptr) continue;
    std::memcpy(g_saveBuffer + g_saveUsed, from, static_cast<size_t>(size));
    // For a text the size is its length plus the closing zero. "abc" saves 4 bytes; if the user
    // makes it "abcdef", restoring them puts the zero back after the "c" and the text reads "abc"
    // again.
    d.saved.push_back(SavedValue{c.value, g_saveUsed, size});
    g_saveUsed += size;
  }
}

void restoreValues(const OpenDialog& d) {
  for (const SavedValue& s : d.saved) {
    uint8_t* to = dialogVariableBytes(s.variable);
    if (to) std::memcpy(to, g_saveBuffer + s.offset, static_cast<size_t>(s.size));
  }
}

// Searches from the newest, so if the same dialog is open twice the inner one is found.
OpenDialog* findOpen(int32_t dialog) {
  for (auto it = g_open.rbegin(); it != g_open.rend(); ++it)
    if (it->dialog == dialog) return &*it;
  return nullptr;
}

// ---- activating --------------------------------------------------------------------

enum class Outcome { kStay, kEnd };

// Edits a text field until its callback accepts; Esc leaves the text as
// it was.
void editText(const Control& control) {
  const MenuItem& c = control.item;
  std::string text = dialogText(c.value);
  for (;;) {
    // Typing starts one column right of the "[". A `height` above 1 is the longest text allowed,
    // which may be more than the `width` places shown. The low byte of `charClass` selects the
    // characters accepted.
    FieldEnd end = editField(dialogFieldColumn(c) + 1, c.y, std::max<int>(c.width, 1),
                             c.height > 1 ? c.height : kFieldTextMax, &text, c.charClass & 0xFF,
                             (c.charClass & kSecretField) != 0);
    if (end == FieldEnd::kCancelled) return;
    // Stored before the callback runs, because a callback gets only the record number and reads
    // the text from the variable. A callback that gives 0 starts the edit again with the text just
    // typed.
    setDialogText(c.value, text);
    if (control.record == kNoRecord || runValidation(c.callback, control.record) != 0) return;
  }
}

// The number is edited as decimal text; its low eight bits are kept once
// the callback accepts them.
void editNumber(const Control& control) {
  const MenuItem& c = control.item;
  // The whole word is kept, not just the low byte that is edited, so that Esc puts back the high
  // byte too.
  const int before = dialogWord(c.value);
  std::string text = std::to_string(before & 0xFF);
  for (;;) {
    if (editField(dialogFieldColumn(c) + 1, c.y, std::max<int>(c.width, 1), kFieldTextMax, &text, kFieldDigits,
                  false) == FieldEnd::kCancelled) {
      setDialogWord(c.value, before);
      return;
    }
    long number = 0;
    // The cap keeps a long row of digits from overflowing. An empty field counts as 0, and of 300
    // the low eight bits, 44, are stored.
    for (char ch : text)
      if (ch >= '0' && ch <= '9') number = std::min<long>(number * 10 + (ch - '0'), 1000000);
    setDialogWord(c.value, static_cast<int>(number & 0xFF));
    if (control.record == kNoRecord || runValidation(c.callback, control.record) != 0) return;
  }
}

// "Invalid input!" until any key.
void sayInvalidInput() {
  int box = messageBox(kInvalidInput, kInvalidInputAttribute);
  screenFlush();
  readKeyboardDirect();
  if (box != 0) closeBox(box);
}

void editCustom(const Control& control) {
  // Below, the routine is called again as long as it gives 0. A cancelled edit gives 1, so Esc
  // always gets the user out.
  if (control.record == kNoRecord) return;
  while (runCustomControl(control.record, kCustomEdit, true) == 0) sayInvalidInput();
}

// Opens a group over the current level of the same box. It refuses when the level limit is
// reached, when there are no children, or when none of them could take the focus; nothing has
// changed then.
bool openLevel(OpenDialog& d, int32_t holder) {
  if (g_levelsOpen >= kMaxDialogLevels || record(holder).firstChild == kNoRecord) return false;
  DialogLevel level = levelOf(holder, false);
  if (level.focus < 0) return false;
  d.levels.push_back(std::move(level));
  ++g_levelsOpen;
  return true;
}

// Only for a group. The first level must stay until the dialog closes, since the key loop and the
// drawing count on levels.back(); callers check that more than one level is open.
void closeLevel(OpenDialog& d) {
  d.levels.pop_back();
  --g_levelsOpen;
}

// A control that opens its children: a nested dialog when the first
// child is one, else a group in this box.
void openChildren(OpenDialog& d, int32_t at) {
  std::vector<int32_t> list = children(at);
  if (!list.empty() && record(list.front()).type == kDialogBox) {
    // Runs the nested dialog to its end before returning. Its result is not passed on: whichever
    // button ends it, the outer dialog stays open.
    runDialog(list.front());
    return;
  }
  if (!openLevel(d, at)) errorBeep();
}

Outcome activate(OpenDialog& d, int* result) {
  DialogLevel& level = d.levels.back();
  if (level.focus < 0) return Outcome::kStay;
  // A copy on purpose: opening a group appends to d.levels, which may move the levels in memory
  // and leave `level` pointing nowhere, while `c` is still in use.
  const Control control = level.controls[static_cast<size_t>(level.focus)];
  const MenuItem& c = control.item;
  switch (c.type) {
    case kDialogButton:
      // Cancel skips the dialog's callback, so rejected input can never keep the user in the box.
      if (c.width == kDialogButtonCancel) {
        *result = kDialogButtonCancel;
        return Outcome::kEnd;
      }
      // Every other button must pass the callback of the dialog record; 0 leaves the dialog open
      // with the values as typed.
      if (runValidation(record(d.dialog).callback, d.dialog) == 0) return Outcome::kStay;
      *result = c.width;
      return Outcome::kEnd;
    case kDialogRadio:
    case kDialogRadioOpens:
      // The choice is stored first, so that both the callback and the children opened below find
      // the new value. The callback's answer is not used here.
      setDialogWord(c.value, c.width);
      if (control.record != kNoRecord) runValidation(c.callback, control.record);
      if (c.type == kDialogRadioOpens && control.record != kNoRecord && c.firstChild != kNoRecord)
        openChildren(d, control.record);
      return Outcome::kStay;
    case kDialogCheck:
    case kDialogCheckToo:
      // The exclusive or flips this box's bit alone and leaves the other boxes of the word as they
      // are.
      setDialogWord(c.value, dialogWord(c.value) ^ checkBit(c));
      if (control.record != kNoRecord) runValidation(c.callback, control.record);
      return Outcome::kStay;
    case kDialogTextLabelled:
    case kDialogText: editText(control); return Outcome::kStay;
    case kDialogNumber: editNumber(control); return Outcome::kStay;
    case kDialogCustom: editCustom(control); return Outcome::kStay;
    case kDialogGroup:
    case kDialogOpensLevel:
    case kDialogNested:
    case kDialogNestedToo:
      if (control.record != kNoRecord) openChildren(d, control.record);
      return Outcome::kStay;
    default: errorBeep(); return Outcome::kStay;
  }
}

// Focus `step` controls on (wrapping), or to the first (-1000) or last
// (+1000) that takes it. Tab past the last control of a group leaves it.
void moveFocus(OpenDialog& d, int step, bool leaveGroup) {
  DialogLevel& level = d.levels.back();
  std::vector<int> focusable;
  for (size_t i = 0; i < level.controls.size(); ++i)
    if (takesFocus(level.controls[i].item)) focusable.push_back(static_cast<int>(i));
  if (focusable.empty()) return;
  int n = static_cast<int>(focusable.size());
  // Steps are counted among the controls that take the focus, so static texts and frames are
  // jumped over. A focus not found in the list counts as the first.
  int at = static_cast<int>(std::find(focusable.begin(), focusable.end(), level.focus) - focusable.begin());
  if (at >= n) at = 0;
  // Closing the group destroys `level`, hence the return right after. The second call moves the
  // outer focus one on from the control that opened the group, and passes false so that one Tab
  // cannot leave two levels.
  if (leaveGroup && d.levels.size() > 1 && at == n - 1) {
    closeLevel(d);
    moveFocus(d, 1, false);
    return;
  }
  if (step <= -1000) at = 0;
  else if (step >= 1000) at = n - 1;
  else at = ((at + step) % n + n) % n;
  level.focus = focusable[static_cast<size_t>(at)];
}

int upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// The control of the level whose "&" letter is `key`; -1 when none.
int acceleratorMatch(const DialogLevel& level, int key) {
  for (size_t i = 0; i < level.controls.size(); ++i) {
    const MenuItem& c = level.controls[i].item;
    std::string_view text = menuText(menuResource, c.text);
    size_t amp = text.find('&');
    // An "&" at the very end of the text has no letter after it and marks nothing. If two controls
    // share a letter, the first one wins.
    if (!takesFocus(c) || amp == std::string_view::npos || amp + 1 >= text.size()) continue;
    if (upper(static_cast<unsigned char>(text[amp + 1])) == upper(key)) return static_cast<int>(i);
  }
  return -1;
}

// A left press: on a control of the current level, focus and activate;
// outside the box, Esc.
Outcome mouseInDialog(OpenDialog& d, int* result) {
  const MouseEvent& e = currentMouseEvent();
  // Releases, moves and the other buttons are ignored, so one click acts once.
  if (!(e.pressed && (e.changed & kMouseLeft))) return Outcome::kStay;
  // Mouse positions count from 1, the box and its controls from 0.
  int row = e.row - 1, column = e.column - 1;
  const MenuItem& box = record(d.dialog);
  if (row < box.y || row >= box.y + box.height || column < box.x || column >= box.x + box.width) {
    *result = kDialogButtonCancel;
    return Outcome::kEnd;
  }
  DialogLevel& level = d.levels.back();
  // Only the current level is searched: while a group is open, a click on a control beneath it
  // inside the box does nothing.
  for (size_t i = 0; i < level.controls.size(); ++i) {
    const MenuItem& c = level.controls[i].item;
    if (!takesFocus(c) || row != c.y || column < c.x || column >= c.x + controlWidth(c)) continue;
    level.focus = static_cast<int>(i);
    // Drawn before activating, since an edit or a nested dialog may start at once and the new
    // focus should already be visible.
    drawDialog(d);
    return activate(d, result);
  }
  return Outcome::kStay;
}

}  // namespace

uint8_t dialogControlColour(const MenuItem& c, bool focused) {
  if (isButton(c)) return colour(focused ? kColourDialogButtonFocus : kColourDialogButton);
  return colour(focused ? kColourDialogFocus : kColourDialogBox);
}

void drawDialogLabel(const MenuItem& c, uint8_t attr) {
  std::string text = label(c);
  if (!text.empty()) screenWrite(c.y, c.x, text, attr);
}

int dialogFieldColumn(const MenuItem& c) {
  int text = static_cast<int>(label(c).size());
  // A plain text control starts at its own x even if it has a text, because its label is not
  // drawn. Otherwise the label and one blank come first: x 5 and "Amount" put the "[" at column
  // 12.
  return c.type == kDialogText || text == 0 ? c.x : c.x + text + 1;
}

void drawDialogField(int x, int y, int width, const std::string& text, bool secret, uint8_t attr) {
  std::string shown = text.substr(0, static_cast<size_t>(std::max(width, 0)));
  // Masked before the filler is added, so only typed characters become "X": "abc" in 6 places
  // shows as three X and three dots.
  if (secret) shown.assign(shown.size(), 'X');
  shown.resize(static_cast<size_t>(std::max(width, 0)), static_cast<char>(kFieldFiller));
  screenWrite(y, x, "[" + shown + "]", attr);
}

bool openDialog(int32_t dialog) {
  if (!validRecord(dialog) || record(dialog).type != kDialogBox) return false;
  if (g_levelsOpen >= kMaxDialogLevels) return false;
  const MenuItem& box = record(dialog);
  int handle = openBox(box.x, box.y, box.width, box.height, colour(kColourDialogBox), colour(kColourBoxFrame),
                       colour(kColourDialogBox));
  // Nothing has been saved or counted yet at this point, so a refusal needs no undoing. The two
  // checks above fail without calling the hook.
  if (handle == 0) {
    if (menuHooks.boxRefused) menuHooks.boxRefused();
    return false;
  }
  OpenDialog d;
  d.dialog = dialog;
  d.box = handle;
  d.levels.push_back(levelOf(dialog, true));
  // Takes in the children of groups still closed, so their variables are fetched and saved now and
  // a later cancel covers them too.
  collectControls(dialog, 1, &d.controls);
  // All variables are fetched before the first is saved. Saving earlier would keep values from
  // before this opening, and a cancel or the search for changes would work from stale bytes.
  for (int32_t at : d.controls) fetchDialogVariable(record(at));
  saveValues(d);
  record(dialog).value = static_cast<int16_t>(d.saveStart);
  ++g_levelsOpen;
  g_open.push_back(std::move(d));
  drawDialog(g_open.back());
  return true;
}

// Undoes openDialog in any case, accepted or not; a dialog that is not open is left alone.
void closeDialog(int32_t dialog, bool ok) {
  OpenDialog* d = findOpen(dialog);
  if (d == nullptr) return;
  // Nested dialogs opened after this one close first.
  while (!g_open.empty() && &g_open.back() != d) closeDialog(g_open.back().dialog, false);
  if (ok) {
    // Only what the dialog changed goes back: a cell left alone keeps its
    // value and kind.
    bool cells = false;
    for (int32_t at : d->controls) {
      const MenuItem& c = record(at);
      // Stays true for a variable without a saved copy, for instance one that did not fit in the
      // buffer: with nothing to compare it is stored.
      bool changed = true;
      for (const SavedValue& s : d->saved) {
        const uint8_t* now = dialogVariableBytes(s.variable);
        if (s.variable == c.value && now != nullptr)
          changed = std::memcmp(now, g_saveBuffer + s.offset, static_cast<size_t>(s.size)) != 0;
      }
      // The call stands on the left of || so that it runs for every changed control; the other way
      // round, the first stored cell would stop the rest from being stored.
      if (changed) cells = storeDialogVariable(c) || cells;
    }
    // Told once after the last cell, not after each one.
    if (cells) cellsChanged();
  } else {
    restoreValues(*d);
  }
  closeBox(d->box);
  g_saveUsed = d->saveStart;
  // Takes off the groups still open as well, since a dialog can end while inside one.
  g_levelsOpen -= static_cast<int>(d->levels.size());
  g_open.pop_back();
}

int runDialog(int32_t dialog) {
  // A dialog that exists but could not be opened counts as cancelled; -1 is kept for a record that
  // is no dialog.
  if (!openDialog(dialog)) return validRecord(dialog) && record(dialog).type == kDialogBox ? kDialogButtonCancel : -1;
  int previousMode = panelState.mode;
  setMode(kModeMenu);
  // Stays at cancel unless a button sets it, so Esc, Break and the end of the script all give the
  // old values back.
  int result = kDialogButtonCancel;
  for (bool going = true; going;) {
    // Fetched anew on each turn. Nested dialogs are closed again by the time activate() returns,
    // so the newest open dialog is this one.
    OpenDialog& d = g_open.back();
    drawDialog(d);
    screenShowCursor(false);
    screenFlush();
    int key = nextKey();
    switch (key) {
      case kKeyScriptEnd:
        if (menuHooks.keysUsedUp) menuHooks.keysUsedUp();
        going = false;
        break;
      case kKeyBreakRequest:
      case kKeyBreak: going = false; break;
      case kKeyEsc:
        // Inside a group Esc goes back one level; only on the first level does it end the dialog.
        if (d.levels.size() > 1) closeLevel(d);
        else going = false;
        break;
      // Tab is the only key that walks out of a group; the arrows go round inside it.
      case kKeyTab: moveFocus(d, 1, true); break;
      case kKeyDown:
      case kKeyRight: moveFocus(d, 1, false); break;
      case kKeyBigLeft:
      case kKeyUp:
      case kKeyLeft: moveFocus(d, -1, false); break;
      case kKeyHome: moveFocus(d, -1000, false); break;
      case kKeyEnd: moveFocus(d, 1000, false); break;
      case kKeyEnter:
      case ' ': going = activate(d, &result) == Outcome::kStay; break;
      case kKeyMouse: going = mouseInDialog(d, &result) == Outcome::kStay; break;
      default: {
        // Only printable characters can be an accelerator. The blank is already taken above, where
        // it acts like Enter.
        if (key < 33 || key > 126) break;
        int match = acceleratorMatch(d.levels.back(), key);
        if (match < 0) {
          errorBeep();
          break;
        }
        d.levels.back().focus = match;
        drawDialog(d);
        going = activate(d, &result) == Outcome::kStay;
        break;
      }
    }
  }
  // Anything but the cancel value accepts, so a resource button with the value 1 cancels as well.
  closeDialog(dialog, result != kDialogButtonCancel);
  setMode(previousMode);
  return result;
}

bool dialogOnScreen() { return !g_open.empty(); }

int32_t dialogFocusedRecord() {
  if (g_open.empty()) return kNoRecord;
  const OpenDialog& d = g_open.back();
  const DialogLevel& level = d.levels.back();
  if (level.focus < 0) return d.dialog;
  int32_t at = level.controls[static_cast<size_t>(level.focus)].record;
  return at == kNoRecord ? d.dialog : at;
}

// Only forgets the dialogs: it puts no values back and closes no boxes. It must not be called from
// inside runDialog, which still holds a reference into g_open.
void resetDialogs() {
  g_open.clear();
  g_saveUsed = 0;
  g_levelsOpen = 0;
}
