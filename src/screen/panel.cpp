/*
 * Draws the three panel rows, the bottom line and the mode indicator from panelState, and runs the
 * one-line message box. Most setters only store cut text, which shows at the next repaint. The
 * cell line goes from the store record under the pointer through buildCellLine into
 * panelState.cellLine, and repaintPanel draws it unless the first title takes its row. Repaints
 * stop while the panel is frozen, but the message box draws regardless. The shared indicatorColumn
 * and drawnShiftState remember what is on screen, so that later calls can erase or compare.
 */
#include "screen/panel.h"

#include <algorithm>
#include <cstdio>

#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/format.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/window.h"
#include "store/cellfunc.h"
#include "store/model.h"

PanelState panelState;

namespace {

// Hooks stay null until installed. Without them keys come from keyboardRead, message texts are
// empty, messages go to the box here, the date comes from clockNow and claiming the text screen
// does nothing.
int (*g_keyFetch)() = nullptr;
std::string (*g_messageLookup)(int) = nullptr;
void (*g_messagePath)(int) = nullptr;
DateTime (*g_today)() = nullptr;
void (*g_textScreenClaim)() = nullptr;

constexpr int kKeyEnterCode = 13;
constexpr int kKeyEscapeCode = 27;

// The lower bound of 1 keeps width - 1 and the conversions to size_t valid whatever the layout
// holds.
int screenWidth() { return std::clamp(screenLayout.columns, 1, kScreenColumns); }
int panelRow(int line) { return screenLayout.panel.top + line - 1; }   // line 1..3
int bottomRow() { return screenLayout.bottomLine.top; }

// Either reason alone stops the repaints, so lifting one has no visible effect while the other
// still holds.
bool panelFrozen() { return displaySwitches.panelOff || panelState.suspended; }

std::string cut(std::string_view text, size_t room) {
  return std::string(text.substr(0, std::min(text.size(), room)));
}

// The whole row: `text` cut or padded with blanks to the screen width.
void drawRow(int row, std::string_view text, int entry) {
  std::string line = cut(text, size_t(screenWidth()));
  // Writing the full width lets a shorter text wipe out whatever stood on the row before.
  line.resize(size_t(screenWidth()), ' ');
  screenWrite(row, 0, line, colourAttribute(entry));
}

std::string kindWord(int number) { return g_messageLookup ? g_messageLookup(number) : std::string(); }

// A value as the panel and the expansion show it: right-aligned in a field
// of 12 under the given words.
std::string valueText(double value, uint16_t styleWord, uint16_t numberWord) {
  char buffer[kDisplayTextMax];
  int n = formatValue(value, styleWord, numberWord, kPanelValueField, buffer);
  // The clamp turns a negative length into an empty text and keeps the copy inside the buffer.
  return std::string(buffer, size_t(std::clamp(n, 0, kDisplayTextMax)));
}

// Only a long payload is read as an integer; everything else is read as a real. Callers must
// therefore deal with labels and the ERR, NA and empty states first.
double recordNumber(const CellRecord& record) {
  return cellKind(record.header) == kKindLong ? double(payloadLong(record)) : payloadReal(record);
}

// A copy of the record at the address, false when there is none. The
// copy stays readable whatever the store maps next.
bool lookupCell(CellAddress at, CellRecord* record) {
  // A successful findCell leaves its record in store.current, so the copy is taken before any
  // other store call can move it.
  if (!findCell(at.column, at.row) || !store.current) return false;
  *record = *store.current;
  return true;
}

std::string labelContents(const CellRecord& record) {
  std::string text;
  if (!recordText(record, &text)) text.clear();
  return text;
}

std::string trimmedLeft(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : text.substr(first);
}

// The contents of the cell line: labels with the prefix of their
// alignment, values in general format; formulas never, only their results.
std::string cellContents(const CellRecord& record, const CellView& view) {
  CellHeader h = record.header;
  if (isLabel(h)) {
    // A plain label carries its alignment in its header; other labels take it from the attribute
    // word of the view.
    int alignment = isPlainLabel(h) ? labelAlignment(h) : (view.attrWord & kAttrAlignmentMask);
    return prefixedLabelText(alignment, labelContents(record));
  }
  switch (valueState(h)) {
    case kValueErr: return "ERR";
    case kValueNa: return "NA";
    case kValueEmpty: return {};
    default: break;
  }
  // The general format replaces the cell's own style here, and the blanks that right-align the
  // number in its field are stripped.
  return trimmedLeft(valueText(recordNumber(record), kStyleGeneral, kStyleGeneral));
}

// What a "\address" text stands for.
std::string addressedContents(CellAddress at) {
  CellRecord record{};
  if (!lookupCell(at, &record)) return {};
  CellHeader h = record.header;
  if (isLabel(h)) return labelContents(record);
  switch (valueState(h)) {
    case kValueErr: return "ERR";
    case kValueNa: return "NA";
    case kValueEmpty: return {};
    default: break;
  }
  StyleWords style = styleEntry(styleIndex(h));
  return valueText(recordNumber(record), style.styleWord, style.numberWord);
}

// Inserted text goes straight to the output and is not scanned again, so `by` may itself contain
// `what`.
std::string replaceAll(const std::string& text, char what, const std::string& by) {
  std::string out;
  for (char c : text) {
    if (c == what) out += by;
    else out += c;
  }
  return out;
}

std::string dateText() {
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  DateTime now = g_today ? g_today() : clockNow();
  // The clamp keeps the index into kMonths valid even when the clock delivers a month outside 1 to
  // 12.
  int month = std::clamp(now.month, 1, 12);
  // Years of the 1900s shrink to two digits: 5 March 1995 gives "05-Mar-95 ", while the same day
  // in 2001 gives "05-Mar-2001 ". Both end in a blank.
  int year = (now.year >= 1900 && now.year <= 1999) ? now.year - 1900 : now.year;
  char buffer[32];
  int day = std::clamp(now.day, 0, 99);
  if (year < 100) std::snprintf(buffer, sizeof buffer, "%02d-%s-%02d ", day, kMonths[month - 1], year);
  else std::snprintf(buffer, sizeof buffer, "%02d-%s-%d ", day, kMonths[month - 1], year);
  return buffer;
}

// Places the centre part and the right part of a split text.
std::string layOut(const std::string& text, int width) {
  size_t bar = text.find('|');
  if (bar == std::string::npos) return text;
  std::string left = text.substr(0, bar);
  std::string rest = text.substr(bar + 1);
  size_t bar2 = rest.find('|');
  std::string centre = bar2 == std::string::npos ? rest : rest.substr(0, bar2);
  std::string line = left;
  int c = int(centre.size());
  int centreAt = width / 2 - c / 2;
  if (int(line.size()) < centreAt) line.resize(size_t(centreAt), ' ');
  line += centre;
  if (bar2 == std::string::npos) return line;
  std::string right = rest.substr(bar2 + 1);
  int r = int(right.size());
  int rightAt = width - r;
  if (int(line.size()) < rightAt) line.resize(size_t(rightAt), ' ');
  line += right;
  return line;
}

std::string rightTrimmed(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

const char* modeWord(int mode) {
  switch (mode) {
    case kModeWait: return "WAIT";
    case kModePoint: return "POINT";
    case kModeEdit: return "EDIT";
    case kModeMenu: return "MENU";
    case kModeFind: return "FIND";
    default: return "READY";
  }
}

// The indicator on `row`, whose own colour is `lineEntry`. It ends at the
// last column and starts no further left than `floor` (1-based); a text
// longer than the line starts at column 1 and is cut.
void drawIndicatorOn(int row, int lineEntry, int floor) {
  int width = screenWidth();
  // indicatorColumn counts from 1, and 0 means there is nothing to erase. Blanking runs from the
  // old start to the right edge, so a shorter word leaves no letters of a longer one behind.
  if (panelState.indicatorColumn > 0 && panelState.indicatorColumn < width)
    screenFill(ScreenRect{row, panelState.indicatorColumn - 1, row, width - 1}, ' ',
               colourAttribute(lineEntry));
  const std::string& custom = panelState.customIndicator;
  // A custom text of just two quote marks shows no indicator at all, whereas an empty custom text
  // falls back to the word for the mode.
  if (custom == "\"\"") {
    panelState.indicatorColumn = width;
    return;
  }
  std::string text = custom.empty() ? std::string(modeWord(panelState.mode)) : custom;
  // The application-screen layout keeps MENU off row 1: its menu is there.
  if (custom.empty() && panelState.mode == kModeMenu && screenLayout.applicationScreen &&
      panelState.indicatorOnTop) {
    // Zero makes the next call skip its blanking, which would otherwise wipe part of the menu on
    // this row.
    panelState.indicatorColumn = 0;
    return;
  }
  int length = int(text.size());
  // On 80 columns "READY" starts at 80 - 5 + 1 = 76 and ends in column 80.
  int first = length >= width ? 1 : width - length + 1;
  first = std::max(first, floor);
  // The text to the left fills the whole line, so there is no column left for the indicator.
  if (first > width) {
    panelState.indicatorColumn = width;
    return;
  }
  // The colour follows the mode even when a custom text replaces the word.
  int entry = panelState.mode == kModeWait ? kColourWait : kColourIndicator;
  screenWrite(row, first - 1, cut(text, size_t(width - first + 1)), colourAttribute(entry));
  panelState.indicatorColumn = first;
}

// Each indicator has a fixed column, counted from 1, and those not shown are skipped rather than
// blanked. The row must therefore be cleared first, as repaintBottomLine does. The sign of
// fileListMode and combineMode picks the word, and zero shows none.
void drawStatusIndicators(int row) {
  const PanelStatus& s = panelState.status;
  uint8_t shift = keyboardShiftState();
  struct Indicator {
    int column;
    const char* text;
    bool shown;
  };
  const Indicator table[] = {
      {3, "OVR", s.overwrite},
      {7, "END ", s.endPressed},
      {11, s.fileListMode < 0 ? "ALL" : "BOTH", s.fileListMode != 0},
      {16, s.combineMode < 0 ? "SUB" : "ADD", s.combineMode != 0},
      {20, "SCR", (shift & kShiftScrollLock) != 0},
      {24, "NUM", (shift & kShiftNumLock) != 0},
      {28, "CAP", (shift & kShiftCapsLock) != 0},
      {32, "CMD", s.macroRunning},
      {36, "CALC", s.recalcPending},
      {41, "RO", s.readOnlyFile},
  };
  for (const Indicator& i : table)
    if (i.shown) screenWrite(row, i.column - 1, i.text, colourAttribute(kColourStatus));
}

// The modifier text for the shift state, or nullptr.
const std::string* modifierText(uint8_t shift) {
  // Alt goes before Ctrl and Ctrl before Shift, but a modifier without a text is passed over: with
  // Ctrl and Alt held and only a Ctrl text set, the Ctrl text shows. The pointer leads into
  // panelState and follows later changes there.
  if ((shift & kShiftAlt) && !panelState.bottomLineAlt.empty()) return &panelState.bottomLineAlt;
  if ((shift & kShiftCtrl) && !panelState.bottomLineCtrl.empty()) return &panelState.bottomLineCtrl;
  if ((shift & (kShiftLeft | kShiftRight)) && !panelState.bottomLineShift.empty())
    return &panelState.bottomLineShift;
  return nullptr;
}

// Left, right, up and down triangles and "?", one a row from the fourth
// row down in the second last column, in a menu colour of their own.
void drawMouseButtons() {
  constexpr int kMouseButtonColour = 30;
  static const uint8_t kButtons[5] = {17, 16, 30, 31, '?'};
  for (int i = 0; i < 5; ++i)
    screenWriteChar(3 + i, kScreenColumns - 2, kButtons[i], colourAttribute(kMouseButtonColour));
}

// A negative result means that no key could be read and ends the message box; an installed fetch
// function has to follow the same rule. From the BIOS key only the low byte, the character code,
// is kept.
int readBoxKey() {
  if (g_keyFetch) return g_keyFetch();
  BiosKey key = 0;
  if (!keyboardRead(&key)) return -1;
  return key & 0xFF;
}

}  // namespace

// Only the state goes back to its defaults. The installed hooks stay, and nothing is repainted.
void resetPanel() { panelState = PanelState{}; }

void setPanelTitle(int line, std::string_view text) {
  if (line < 1 || line > 3) return;
  panelState.title[line - 1] = cut(text, kPanelTitleMax);
}

void setBottomLineText(std::string_view text) { panelState.bottomLine = cut(text, kBottomLineMax); }

void setModifierBottomLine(int modifier, std::string_view text) {
  // The index order is the meaning of `modifier`: 0 is Shift, 1 is Ctrl, 2 is Alt. Other numbers
  // are ignored.
  std::string* target[3] = {&panelState.bottomLineShift, &panelState.bottomLineCtrl,
                            &panelState.bottomLineAlt};
  if (modifier < 0 || modifier > 2) return;
  *target[modifier] = cut(text, kBottomLineMax);
}

void setCustomIndicator(std::string_view text) { panelState.customIndicator = cut(text, kIndicatorMax); }

std::string buildCellLine() {
  if (screenLayout.applicationScreen) return {};
  CellAddress at = currentWindow().pointer;
  std::string line;
  // The address disappears together with the frame's row numbers and column letters.
  if (!displaySwitches.frameOff) line = addressText(at) + ": ";
  CellRecord record{};
  bool present = lookupCell(at, &record);
  // An address without a record still gets a view, built from a null record.
  CellView view = loadCellView(present ? &record : nullptr, windowNumber(windows.current));
  // The header's own mark, for plain labels too (the display's view
  // never calls a plain label unprotected: its colour has a mark of its own).
  bool unprotected = present && !(record.header & kProtectedMark);
  // Only an existing record can be marked "U"; an empty address counts as protected and shows "PR"
  // under global protection.
  if (unprotected) line += "U";
  else if (panelState.globalProtection) line += "PR";
  line += ' ';
  // A hidden cell stops after the protection mark, so neither its kind nor its contents appear in
  // the panel.
  if (present && !view.hidden) {
    CellHeader h = record.header;
    if (h & kFormulaMark) line += "F ";
    bool detached = (h & kFormulaDetached) != 0;
    // The detached wording exists for styled labels and values only; a plain label has a single
    // word whatever its formula marks say.
    if (isPlainLabel(h)) line += kindWord(kMsgKindPlainLabel);
    else if (isLabel(h)) line += kindWord(detached ? kMsgKindStyledLabelDetached : kMsgKindStyledLabel);
    else line += kindWord(detached ? kMsgKindValueDetached : kMsgKindValue);
    line += cellContents(record, view);
  }
  return cut(line, kCellLineMax);
}

void updateCellLine() {
  // While the panel is frozen the stored line is left alone too, not just the screen.
  if (panelFrozen()) return;
  panelState.cellLine = buildCellLine();
  repaintPanel();
}

void repaintPanel() {
  if (panelFrozen()) return;
  int width = screenWidth();
  // The first title displaces the cell line, except while the application screen shows a menu;
  // then the row falls back to cellLine.
  bool titleShown = !panelState.title[0].empty() && !(screenLayout.applicationScreen && panelState.menuShowing);
  drawRow(panelRow(1), titleShown ? expandText(panelState.title[0], width) : panelState.cellLine, kColourPanel);
  if (panelState.indicatorOnTop) {
    // The row was just rewritten: nothing of an earlier indicator is left.
    panelState.indicatorColumn = 0;
    drawIndicatorOn(panelRow(1), kColourPanel, 1);
  }
  // In edit mode and on the application screen rows 2 and 3 are not touched, so whatever is drawn
  // there survives a repaint.
  if (!screenLayout.applicationScreen && panelState.mode != kModeEdit) {
    // Menu mode blanks row 2 instead of showing the second title; the third title is still drawn.
    if (panelState.mode == kModeMenu) drawRow(panelRow(2), {}, kColourPanel);
    else drawRow(panelRow(2), expandText(panelState.title[1], width), kColourPanel);
    drawRow(panelRow(3), expandText(panelState.title[2], width), kColourPanel);
  }
  if (panelState.mousePresent && panelState.mouseButtons) drawMouseButtons();
}

void repaintBottomLine() {
  if (panelFrozen()) return;
  int width = screenWidth();
  int row = bottomRow();
  screenFill(ScreenRect{row, 0, row, width - 1}, ' ', colourAttribute(kColourWorksheet));
  uint8_t shift = keyboardShiftState();
  // Remembering the state this line was drawn for lets pollShiftState tell whether a later key
  // change needs a repaint.
  panelState.drawnShiftState = shift;
  int floor = 1;
  if (!displaySwitches.bottomLineOff) {
    uint8_t attr = colourAttribute(kColourStatus);
    if (const std::string* held = modifierText(shift)) {
      // The floor stays at 1 for a held modifier's text, so the indicator is written over the end
      // of a long one.
      screenWrite(row, 0, expandText(*held, width), attr);
    } else if (!panelState.bottomLine.empty()) {
      std::string text = rightTrimmed(expandText(panelState.bottomLine, width));
      screenWrite(row, 0, text, attr);
      // The custom text keeps its columns and the indicator gives way. On 80 columns a text of 70
      // characters leaves "READY" whole at column 76, while one of 78 sets the floor to 79 and
      // only "RE" fits. Trailing blanks were trimmed above so that they do not push the indicator
      // aside.
      floor = int(text.size()) + 1;
    } else {
      drawStatusIndicators(row);
    }
  }
  if (!panelState.indicatorOnTop) {
    // The clear took the old indicator; only the text's end bounds the new one.
    panelState.indicatorColumn = 0;
    drawIndicatorOn(row, kColourWorksheet, floor);
  }
}

void drawModeIndicator() {
  if (panelFrozen()) return;
  if (panelState.indicatorOnTop) {
    drawIndicatorOn(panelRow(1), kColourPanel, 1);
  } else {
    // The indicator shares the line with the custom text: redraw both.
    repaintBottomLine();
  }
}

void setMode(int mode) {
  panelState.mode = mode;
  drawModeIndicator();
}

bool pollShiftState() {
  uint8_t shift = keyboardShiftState();
  // The exclusive or leaves exactly the bits that differ from the state last drawn or accepted.
  uint8_t changed = shift ^ panelState.drawnShiftState;
  if (!changed) return false;
  bool locks = (changed & (kShiftScrollLock | kShiftNumLock | kShiftCapsLock)) != 0;
  bool modifiers = (changed & (kShiftLeft | kShiftRight | kShiftCtrl | kShiftAlt)) != 0;
  bool anyText = !panelState.bottomLineShift.empty() || !panelState.bottomLineCtrl.empty() ||
                 !panelState.bottomLineAlt.empty();
  // A lock key always matters because it has an indicator of its own; Shift, Ctrl and Alt matter
  // only when at least one modifier text is set.
  if (!locks && !(modifiers && anyText)) {
    // The new state is accepted without drawing, so the same change is not examined again at the
    // next poll.
    panelState.drawnShiftState = shift;
    return false;
  }
  // drawnShiftState keeps its old value here, so the change is still noticed by a poll after the
  // panel is released.
  if (panelFrozen()) return false;
  repaintBottomLine();
  return true;
}

// Clearing empties the stored titles and the cell line, so the next repaint does not bring them
// back. The repaints test panelFrozen themselves, so displaySwitches.panelOff must already be
// false when this is called with `off` false.
void panelSwitched(bool off, bool clear) {
  if (clear) {
    for (std::string& title : panelState.title) title.clear();
    panelState.cellLine.clear();
  }
  if (!off) {
    repaintPanel();
    repaintBottomLine();
  }
}

void setTextScreenClaimHook(void (*claim)()) { g_textScreenClaim = claim; }
void claimTextScreen() {
  if (g_textScreenClaim) g_textScreenClaim();
}

void panelMessageBox(const std::string& text) { panelMessageBoxKeys(text, nullptr); }

// Enter, Escape, a break or a failed read closes the box, and the caller is not told which. Other
// keys go to `otherKey`, if given; true means the key was handled, and any key not handled beeps.
void panelMessageBoxKeys(const std::string& text, bool (*otherKey)(int key)) {
  // The text screen is claimed before the first write to it.
  claimTextScreen();
  int row = panelState.messagesAtBottom ? bottomRow() : panelRow(1);
  drawRow(row, text, kColourWait);
  // The loop below waits for a key, so the message has to reach the screen first.
  screenFlush();
  soundBeep();
  for (;;) {
    int key = readBoxKey();
    if (key < 0 || breakFlag()) break;
    if (key == kKeyEnterCode || key == kKeyEscapeCode) break;
    if (otherKey && otherKey(key)) {
      // The handler may have drawn over the row, so the message is written again before waiting
      // on.
      drawRow(row, text, kColourWait);
      screenFlush();
      continue;
    }
    soundBeep();
  }
  // A frozen panel keeps the box's line until it is switched on again.
  if (panelFrozen()) return;
  // The box overwrote a line that belongs to the panel or the bottom line, and repainting from
  // panelState restores it.
  if (panelState.messagesAtBottom) repaintBottomLine();
  else repaintPanel();
}

void setPanelKeyFetch(int (*fetch)()) { g_keyFetch = fetch; }
void setPanelMessageLookup(std::string (*lookup)(int number)) { g_messageLookup = lookup; }
void setPanelMessagePath(void (*show)(int number)) { g_messagePath = show; }

std::string panelMessageText(int number) { return g_messageLookup ? g_messageLookup(number) : std::string(); }

void showPanelMessage(int number) {
  // An installed path takes over completely: neither the text lookup nor the box here is used.
  if (g_messagePath) {
    g_messagePath(number);
    return;
  }
  panelMessageBox(panelMessageText(number));
}
void setPanelClock(DateTime (*today)()) { g_today = today; }

// The order of the steps matters. The address is resolved first, so a text inside quotes is not
// taken for one, while fetched cell contents still go through the later steps. The page number and
// date go in before the layout, which needs final lengths. With width 30 on page 3, "Page #||@"
// becomes "Page 3" at the left and "05-Mar-95 " from column 20, counted from 0.
std::string expandText(std::string_view text, int width) {
  if (width <= 0) return {};
  std::string out(text);
  if (panelState.applicationLoaded) {
    out = rightTrimmed(out);
    if (!out.empty() && out[0] == '\\') {
      // A failed reading is no error here: keep the flag as it was.
      int savedFlag = sharedErrorFlag;
      CellAddress at{};
      // If the address cannot be read, the text stays as it is, backslash included; a readable
      // address without a record makes it empty.
      if (parseAddress(std::string_view(out).substr(1), true, &at, true)) out = addressedContents(at);
      sharedErrorFlag = savedFlag;
    }
  }
  if (out.size() >= 2 && out.front() == '"' && out.back() == '"') out = out.substr(1, out.size() - 2);
  if (out.find('#') != std::string::npos) out = replaceAll(out, '#', std::to_string(panelState.pageNumber));
  if (out.find('@') != std::string::npos) out = replaceAll(out, '@', dateText());
  out = layOut(out, width);
  // Only overlong text is changed here. Shorter text stays unpadded, and drawRow fills the rest of
  // the row.
  if (int(out.size()) > width) out.resize(size_t(width));
  return out;
}
