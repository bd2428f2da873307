// Macro commands of the screen, the panel and the keyboard: the handlers
// and their registration table.
#include "screen/screencmds.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "macro/commands.h"
#include "macro/interp.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/entry.h"
#include "screen/format.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/window.h"
#include "store/cellfunc.h"
#include "store/settings.h"

ScreenCommandSettings screenCommandSettings;

void resetScreenCommandSettings() { screenCommandSettings = ScreenCommandSettings{}; }

int helpContextOfCell(int column, int row) {
  const ScreenCommandSettings& s = screenCommandSettings;
  if (s.helpContext != 0) return s.helpContext;
  if (!s.helpTableSet) return 0;
  int tableRow = cellTableRow(s.helpTable, column, row);
  double context = 0;
  if (tableRow == 0 || !findCell(s.helpTable.firstColumn, tableRow)) return 0;
  if (!realArgument(addressText(CellAddress{s.helpTable.firstColumn, int16_t(tableRow)}), &context)) return 0;
  return context > 0 ? int(context) : 0;
}

namespace {

constexpr int kFunctionKeysPerGroup = 12;
// First slot of each group, less one: plain 1..12, Alt 13..24, Ctrl
// 25..36, Shift 37..48.
constexpr int kPlainSlots = 0, kAltSlots = 12, kCtrlSlots = 24, kShiftSlots = 36;
constexpr int kSlotNormal = 0, kSlotOff = -1, kSlotRuns = 1;

constexpr int kLastColourEntry = kColourEntries - 1;
constexpr uint8_t kClearedAttribute = 0x07;   // white on black
constexpr uint8_t kShadowAttribute = 0x08;

// {DISPLAY}'s defaults and frame styles.
constexpr int kDisplayLeft = 3, kDisplayTop = 5, kDisplayColour = 19, kDisplayFrame = 10;
constexpr int kFrameShadowBit = 8;
constexpr int kFrameNone = 0, kFrameSingle = 1, kFrameDouble = 2;

void redrawScreen() {
  repaintAll();
  updateCellLine();
  repaintPanel();
  repaintBottomLine();
}

std::string cut(std::string_view text, int room) { return std::string(text.substr(0, size_t(room))); }

bool isBlankArgument(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// ---- switches ------------------------------------------------------------------------

// The commands that turn one setting on or off, each with its setter and
// the value its code gives.
struct SwitchCommand {
  int code;
  void (*apply)(bool value);
  bool value;
};

void setBottomLineHidden(bool off) {
  setBottomLineOff(off);
  repaintBottomLine();
}
void setEscapeDisabled(bool off) { keyInput.escapeDisabled = off; }
void setInCellEditing(bool on) { editSettings.inCell = on; }
void setResourceFileKept(bool kept) { screenCommandSettings.resourceFileKept = kept; }

constexpr SwitchCommand kSwitchCommands[] = {
    {256, setWindowsOff, true},        {257, setWindowsOff, false},
    {900, setFrameOff, false},         {901, setFrameOff, true},
    {902, setEscapeDisabled, false},   {903, setEscapeDisabled, true},
    {907, setResourceFileKept, true},  {908, setResourceFileKept, false},
    {909, setBottomLineHidden, false}, {910, setBottomLineHidden, true},
    {927, setCellPointerOff, false},   {928, setCellPointerOff, true},
    {966, setInCellEditing, true},     {967, setInCellEditing, false},
};

int switchCommand(const CommandCall& call) {
  for (const SwitchCommand& c : kSwitchCommands)
    if (c.code == call.code) c.apply(c.value);
  return kKeyDone;
}

// ---- the panel switch ----------------------------------------------------------------

// {PANELOFF [CLEAR]}: "CLEAR" in any letter case empties the panel first.
int panelOff(const CommandCall& call) {
  std::string word = call.argument.empty() ? std::string() : stringArgument(call.argument);
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  bool clear = word == "CLEAR";
  setPanelOff(true, clear);
  panelSwitched(true, clear);
  return kKeyDone;
}

int panelOn(const CommandCall&) {
  setPanelOff(false);
  panelSwitched(false, false);
  return kKeyDone;
}

// ---- indicator, bottom lines, titles, headings -------------------------------------

// {INDICATE [text]}: `""` written as it stands blanks the indicator.
int indicate(const CommandCall& call) {
  std::string_view written = call.argument;
  while (!written.empty() && written.front() == ' ') written.remove_prefix(1);
  while (!written.empty() && written.back() == ' ') written.remove_suffix(1);
  if (written.empty()) setCustomIndicator("");
  else if (written == "\"\"") setCustomIndicator("\"\"");
  else setCustomIndicator(cut(stringArgument(written), kIndicatorMax));
  drawModeIndicator();
  return kKeyDone;
}

int setBottomLine(const CommandCall& call) {
  std::string text = wholeArgument(call.argument);
  switch (call.code) {
    case 944: setModifierBottomLine(0, text); break;   // Shift
    case 945: setModifierBottomLine(2, text); break;   // Alt
    case 946: setModifierBottomLine(1, text); break;   // Ctrl
    default: setBottomLineText(text); break;
  }
  repaintBottomLine();
  return kKeyDone;
}

// The number and the text of {SETTITLE} and {SETBORDER}: the text as
// written, its quotes removed, not evaluated; none gives an empty text.
bool numberAndText(const CommandCall& call, int* number, std::string* text) {
  MacroArguments args;
  int count = splitArguments(call.argument, &args);
  if (count < 1 || count > 2 || !numberArgument(args.item[0].text, number)) return false;
  *text = count == 2 ? args.item[1].text : std::string();
  return true;
}

int setTitle(const CommandCall& call) {
  int line = 0;
  std::string text;
  if (!numberAndText(call, &line, &text) || line < 1 || line > 3) return kCommandFailed;
  setPanelTitle(line, text);
  repaintPanel();
  return kKeyDone;
}

int setBorder(const CommandCall& call) {
  int window = 0;
  std::string text;
  if (!numberAndText(call, &window, &text) || window < 0 || window > 2) return kCommandFailed;
  // A second window that is not open has no heading to set.
  setWindowHeading(window, text);
  redrawScreen();
  return kKeyDone;
}

// ---- function keys --------------------------------------------------------------

struct FunctionKeyCommand {
  int code;
  int firstSlot;   // less one
  int state;
};

constexpr FunctionKeyCommand kFunctionKeyCommands[] = {
    {915, kPlainSlots, kSlotNormal}, {916, kShiftSlots, kSlotNormal}, {917, kAltSlots, kSlotNormal},
    {918, kCtrlSlots, kSlotNormal},  {919, kPlainSlots, kSlotOff},    {920, kShiftSlots, kSlotOff},
    {921, kAltSlots, kSlotOff},      {922, kCtrlSlots, kSlotOff},     {923, kPlainSlots, kSlotRuns},
    {924, kShiftSlots, kSlotRuns},   {925, kAltSlots, kSlotRuns},     {926, kCtrlSlots, kSlotRuns},
};

// {FON n} ... {CFDO n, location}: the slot of key n in the command's
// group; the location of a running key is stored as its top-left cell.
int functionKey(const CommandCall& call) {
  const FunctionKeyCommand* command = nullptr;
  for (const FunctionKeyCommand& c : kFunctionKeyCommands)
    if (c.code == call.code) command = &c;
  if (command == nullptr) return kCommandFailed;
  MacroArguments args;
  int count = splitArguments(call.argument, &args);
  int wanted = command->state == kSlotRuns ? 2 : 1;
  int key = 0;
  if (count != wanted || !numberArgument(args.item[0].text, &key)) return kCommandFailed;
  if (key < 1 || key > kFunctionKeysPerGroup) return kCommandFailed;
  FunctionKeySlot& slot = macro.functionKeys[command->firstSlot + key];
  if (command->state != kSlotRuns) {
    slot.state = int16_t(command->state);
    return kKeyDone;
  }
  CellAddress at{};
  if (!resolveMacroLocation(args.item[1].text, &at)) return kCommandFailed;
  std::string address = addressText(at);
  // An address of seven characters does not fit the slot.
  if (address.size() > size_t(kFunctionKeyLocationMax)) return kCommandFailed;
  std::fill(std::begin(slot.location), std::end(slot.location), '\0');
  std::copy(address.begin(), address.end(), slot.location);
  slot.state = kSlotRuns;
  return kKeyDone;
}

// ---- tables, boxes, entry ---------------------------------------------------------

// {HELPTABLE [location]} and {TEMPLATETABLE [location]}.
bool tableArgument(const CommandCall& call, CellRange* range, bool* set) {
  std::string argument = wholeArgument(call.argument);
  if (argument.empty()) {
    *range = CellRange{};
    *set = false;
    return true;
  }
  CellRange r{};
  if (!locationArgument(call.argument, &r)) return false;
  *range = orderedRange(r);
  *set = true;
  return true;
}

int helpTable(const CommandCall& call) {
  ScreenCommandSettings& s = screenCommandSettings;
  return tableArgument(call, &s.helpTable, &s.helpTableSet) ? kKeyDone : kCommandFailed;
}

int templateTableCommand(const CommandCall& call) {
  return tableArgument(call, &templateTable.range, &templateTable.set) ? kKeyDone : kCommandFailed;
}

int context(const CommandCall& call) {
  int number = 0;
  if (!numberArgument(call.argument, &number) || number < 0) return kCommandFailed;
  screenCommandSettings.helpContext = number;
  return kKeyDone;
}

// {HELPBOX [top, height]} and {NAMEBOX [top, height]}: raised to the
// defaults when too small, then fitted to the screen's lines.
bool boxArgument(const CommandCall& call, BoxGeometry* box, bool nameBox) {
  MacroArguments args;
  int count = splitArguments(call.argument, &args);
  if (count == 0) {
    *box = BoxGeometry{};
    return true;
  }
  int top = 0, height = 0;
  if (count != 2 || !numberArgument(args.item[0].text, &top) || !numberArgument(args.item[1].text, &height))
    return false;
  if (height < 1) height = kDefaultBoxHeight;
  if (nameBox) height = std::max(height, 3);
  if (nameBox) {
    if (top < 1) top = kDefaultBoxTop;
  } else {
    top = std::max(top, kDefaultBoxTop);
  }
  int lines = screenRows();
  height = std::min(height, lines - 2);
  if (top + height + 1 > lines) top = lines - height - 1;
  if (top < 1 || top > lines) top = 1;
  *box = BoxGeometry{top, height};
  return true;
}

int helpBox(const CommandCall& call) {
  return boxArgument(call, &screenCommandSettings.helpBox, false) ? kKeyDone : kCommandFailed;
}

int nameBox(const CommandCall& call) {
  return boxArgument(call, &screenCommandSettings.nameBox, true) ? kKeyDone : kCommandFailed;
}

// {EDITBOX [width[, row]]}: values that do not fit take the defaults.
int editBox(const CommandCall& call) {
  MacroArguments args;
  int count = splitArguments(call.argument, &args);
  ScreenCommandSettings& s = screenCommandSettings;
  if (count > 2) return kCommandFailed;
  int width = kDefaultEditBoxWidth, row = count == 2 ? kDefaultEditBoxRow : s.editBoxRow;
  if (count == 0) row = kDefaultEditBoxRow;
  if (count >= 1 && !numberArgument(args.item[0].text, &width)) return kCommandFailed;
  if (count == 2 && !numberArgument(args.item[1].text, &row)) return kCommandFailed;
  if (width < 1 || width > kDefaultEditBoxWidth) width = kDefaultEditBoxWidth;
  if (row < 1 || row + 3 > screenRows()) row = kDefaultEditBoxRow;
  s.editBoxWidth = width;
  s.editBoxRow = row;
  return kKeyDone;
}

// ---- colours -------------------------------------------------------------------

// The attribute an entry starts with: the application's active set.
uint8_t defaultColour(int entry) {
  ColourTable saved = colourTable;
  activateColourSet(appSettings, colourTable.set);
  uint8_t attribute = colourTable.entry[entry];
  colourTable = saved;
  return attribute;
}

void coloursChanged() {
  repaintAll();
  repaintPanel();
  repaintBottomLine();
}

int colour(const CommandCall& call) {
  MacroArguments args;
  int count = splitArguments(call.argument, &args);
  if (count > 2) return kCommandFailed;
  if (count == 0) {
    activateColourSet(appSettings, colourTable.set);
    coloursChanged();
    return kKeyDone;
  }
  int index = 0, attribute = 0;
  if (!numberArgument(args.item[0].text, &index) || index < 0 || index > kLastColourEntry) return kCommandFailed;
  if (count == 2 && !numberArgument(args.item[1].text, &attribute)) return kCommandFailed;
  setColourEntry(index, count == 2 ? uint8_t(attribute) : defaultColour(index));
  coloursChanged();
  return kKeyDone;
}

// The number a cell holds; false for an empty cell, a label or an error.
bool cellNumber(int column, int row, double* value) {
  if (!findCell(column, row)) return false;
  return realArgument(addressText(CellAddress{int16_t(column), int16_t(row)}), value);
}

int colourTableCommand(const CommandCall& call) {
  CellRange range{};
  if (!locationArgument(wholeArgument(call.argument), &range)) return kCommandFailed;
  CellRange r = orderedRange(range);
  // Every index is checked before any entry changes.
  struct Change {
    int index;
    int attribute;   // -1: the default
  };
  std::vector<Change> changes;
  for (int row = r.firstRow; row <= r.lastRow; ++row) {
    double index = 0, attribute = 0;
    if (!cellNumber(r.firstColumn, row, &index)) continue;
    if (index < 0 || index > kLastColourEntry) return kCommandFailed;
    bool number = r.lastColumn > r.firstColumn && cellNumber(r.firstColumn + 1, row, &attribute);
    changes.push_back(Change{int(index), number ? int(attribute) & 0xFF : -1});
  }
  for (const Change& c : changes)
    setColourEntry(c.index, c.attribute < 0 ? defaultColour(c.index) : uint8_t(c.attribute));
  redrawScreen();
  return kKeyDone;
}

// ---- the whole screen ---------------------------------------------------------------

int clearScreen(const CommandCall&) {
  screenFill(ScreenRect{0, 0, screenRows() - 1, kScreenColumns - 1}, ' ', kClearedAttribute);
  repaintPanel();
  screenFlush();
  return kKeyDone;
}

int redisplay(const CommandCall&) {
  redrawScreen();
  return kKeyDone;
}

int boxCharacters(const CommandCall&) { return kKeyDone; }

// {AUTOTITLE [columns, rows]}: titles up to that column and row when they
// lie left of and above the pointer; none removes both.
int autoTitle(const CommandCall& call) {
  MacroArguments args;
  int count = splitArguments(call.argument, &args);
  int index = windows.current;
  if (count == 0) {
    clearWindowTitles(index);
    redrawScreen();
    return kKeyDone;
  }
  int columns = 0, rows = 0;
  if (count != 2 || !numberArgument(args.item[0].text, &columns) || !numberArgument(args.item[1].text, &rows))
    return kCommandFailed;
  const CellAddress pointer = currentWindow().pointer;
  bool titleColumns = columns > 0 && columns < pointer.column;
  bool titleRows = rows > 0 && rows < pointer.row;
  if (titleColumns || titleRows) {
    CellAddress at{int16_t(titleColumns ? columns + 1 : pointer.column), int16_t(titleRows ? rows + 1 : pointer.row)};
    setWindowTitles(index, at, titleRows, titleColumns);
  }
  redrawScreen();
  return kKeyDone;
}

// ---- pauses ------------------------------------------------------------------------

// {PAUSE} and {PAUSEPG}: the user has the keyboard until the ending key;
// the macro then goes on with the cell below.
int pause(const CommandCall& call) {
  macro.inputFlags |= call.code == 914 ? kInputPausePage : kInputPauseCommand;
  skipRestOfCell();
  repaintPanel();
  return kKeyDone;
}

// ---- {DISPLAY} ------------------------------------------------------------------------

// The box, in screen lines and columns counted from 1, frame included.
struct DisplayBox {
  int left = kDisplayLeft, top = kDisplayTop, right = 0, bottom = 0;
  int colour = kDisplayColour;
  int frame = kFrameDouble;
  bool shadow = true;
  int wait = 0;
};

// Argument `i` as a number when written (empty arguments keep `*value`).
bool optionalNumber(const MacroArguments& args, int i, int* value, bool* given = nullptr) {
  if (i >= args.count || isBlankArgument(args.item[i].text)) return true;
  if (given) *given = true;
  return numberArgument(args.item[i].text, value);
}

void drawBoxFrame(const DisplayBox& b, uint8_t attr) {
  drawFrameRect(b.top - 1, b.left - 1, b.bottom - 1, b.right - 1, b.frame == kFrameSingle ? kSingleFrame : kDoubleFrame,
                attr);
}

void drawShadow(const DisplayBox& b) {
  screenFill(ScreenRect{b.top, b.right, b.bottom, b.right + 1}, ' ', kShadowAttribute);
  screenFill(ScreenRect{b.bottom, b.left + 1, b.bottom, b.right + 1}, ' ', kShadowAttribute);
}

// The lines inside the box, each cut or padded to the inside width.
void drawDisplayBox(const DisplayBox& b, const std::vector<std::string>& lines) {
  int f = b.frame != kFrameNone ? 1 : 0;
  uint8_t attr = colourAttribute(b.colour);
  int width = b.right - b.left + 1 - 2 * f;
  int line = 0;
  for (int row = b.top + f; row <= b.bottom - f; ++row, ++line) {
    std::string text = size_t(line) < lines.size() ? lines[size_t(line)] : std::string();
    text.resize(size_t(width), ' ');
    screenWrite(row - 1, b.left + f - 1, text, attr);
  }
  if (f) drawBoxFrame(b, attr);
  if (b.shadow) drawShadow(b);
  screenFlush();
}

int display(const CommandCall& call) {
  MacroArguments args;
  int count = splitArguments(call.argument, &args);
  if (count == 0) return kCommandFailed;
  DisplayBox b;
  bool rightGiven = false, bottomGiven = false;
  int style = kDisplayFrame;
  if (!optionalNumber(args, 1, &b.left) || !optionalNumber(args, 2, &b.top) ||
      !optionalNumber(args, 3, &b.right, &rightGiven) || !optionalNumber(args, 4, &b.bottom, &bottomGiven) ||
      !optionalNumber(args, 5, &b.colour) || !optionalNumber(args, 6, &style) || !optionalNumber(args, 7, &b.wait))
    return kCommandFailed;
  if (b.colour < 0 || b.colour > kLastColourEntry) b.colour = kDisplayColour;
  b.shadow = (style & kFrameShadowBit) != 0;
  b.frame = std::min(style & ~kFrameShadowBit, kFrameDouble);
  if (b.frame < 0) b.frame = kFrameNone;
  int f = b.frame != kFrameNone ? 1 : 0, s = b.shadow ? 2 : 0;
  // L counts the lines from 0: the box's lines, counted from 1, end at L + 1.
  int screenWidth = kScreenColumns, lastLine = screenRows() - 1;
  b.top = std::max(b.top, 1);
  b.left = std::max(b.left, 1);
  if (b.top > lastLine - 2 * f + 1 || b.left > screenWidth - 2 * f - s) return kCommandFailed;

  std::vector<std::string> lines;
  CellRange range{};
  bool isRange = locationArgument(args.item[0].text, &range);
  int contentWidth = 0;
  if (isRange) {
    CellRange r = orderedRange(range);
    int room = screenWidth - s - f - (b.left + f) + 1;
    std::vector<int> columns;
    for (int c = r.firstColumn; c <= r.lastColumn; ++c) {
      int w = columnWidthIn(windows.current, c);
      if (contentWidth + w > room) break;
      columns.push_back(c);
      contentWidth += w;
    }
    if (columns.empty()) return kCommandFailed;
    static DisplayText shown;
    for (int row = r.firstRow; row <= r.lastRow; ++row) {
      std::string line;
      for (int c : columns) {
        int w = columnWidthIn(windows.current, c);
        CellRecord record{};
        bool present = findCell(c, row) && store.current != nullptr;
        if (present) record = *store.current;
        cellDisplayText(present ? &record : nullptr, w, windowNumber(windows.current), &shown);
        std::string text(shown.view().substr(0, size_t(w)));
        text.resize(size_t(w), ' ');
        line += text;
      }
      lines.push_back(line);
    }
  } else {
    lines.push_back(stringArgument(args.item[0].text));
    contentWidth = int(lines[0].size());
  }
  if (!rightGiven) b.right = b.left + 2 * f + contentWidth - 1;
  if (!bottomGiven) b.bottom = b.top + 2 * f + int(lines.size()) - 1;
  b.right = std::min(b.right, screenWidth - f - s + 1);
  b.bottom = std::min(b.bottom, b.shadow ? lastLine : lastLine + 1);
  if (b.right - b.left + 1 - 2 * f < 1 || b.bottom - b.top + 1 - 2 * f < 1) {
    if (isRange) errorBeep();
    return kKeyDone;
  }
  drawDisplayBox(b, lines);
  if (b.wait != 0) readKeyboardDirect();
  return kKeyDone;
}

// ---- the family's registration table ---------------------------------------------------

constexpr MacroCommandEntry kScreenCommands[] = {
    {256, "WINDOWSOFF", switchCommand},
    {257, "WINDOWSON", switchCommand},
    {258, "PANELOFF", panelOff},
    {259, "PANELON", panelOn},
    {269, "INDICATE", indicate},
    {900, "BORDERSON", switchCommand},            // also FRAMEON
    {901, "BORDERSOFF", switchCommand},          // also FRAMEOFF
    {902, "ESCAPEON", switchCommand},
    {903, "ESCAPEOFF", switchCommand},
    {907, "SAVEOVRON", switchCommand},
    {908, "SAVEOVROFF", switchCommand},
    {909, "BOTLINEON", switchCommand},
    {910, "BOTLINEOFF", switchCommand},
    {913, "SETTITLE", setTitle},
    {914, "PAUSEPG", pause},
    {915, "FON", functionKey},
    {916, "SFON", functionKey},
    {917, "AFON", functionKey},
    {918, "CFON", functionKey},
    {919, "FOFF", functionKey},
    {920, "SFOFF", functionKey},
    {921, "AFOFF", functionKey},
    {922, "CFOFF", functionKey},
    {923, "FDO", functionKey},
    {924, "SFDO", functionKey},
    {925, "AFDO", functionKey},
    {926, "CFDO", functionKey},
    {927, "CELLPOINTERON", switchCommand},
    {928, "CELLPOINTEROFF", switchCommand},
    {930, "SETBORDER", setBorder},
    {931, "SETBOTLINE", setBottomLine},
    {932, "CONTEXT", context},
    {943, "PAUSE", pause},
    {944, "SETBOTLINESHIFT", setBottomLine},
    {945, "SETBOTLINEALT", setBottomLine},
    {946, "SETBOTLINECTRL", setBottomLine},
    {955, "AUTOTITLE", autoTitle},
    {956, "DISPLAY", display},
    {958, "HELPBOX", helpBox},
    {959, "HELPTABLE", helpTable},
    {960, "NAMEBOX", nameBox},
    {965, "TEMPLATETABLE", templateTableCommand},
    {966, "INCELLON", switchCommand},
    {967, "INCELLOFF", switchCommand},
    {969, "BOXCHARSOFF", boxCharacters},
    {970, "BOXCHARSON", boxCharacters},
    {971, "CLS", clearScreen},
    {972, "COLOR", colour},
    {973, "COLORTABLE", colourTableCommand},
    {978, "EDITBOX", editBox},
    {987, "REDISPLAY", redisplay},
};

}  // namespace

bool registerScreenCommands() { return registerMacroCommands(kScreenCommands); }
