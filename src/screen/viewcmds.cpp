// Macro commands of the screen: the handlers and their registration table.
#include "screen/viewcmds.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "macro/commands.h"
#include "macro/interp.h"
#include "platform/files.h"
#include "platform/process.h"
#include "screen/format.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "store/cellfunc.h"
#include "store/model.h"

namespace {

// What a POSIX shell gives for a command it cannot find.
constexpr int kShellCommandNotFound = 127;
// The eight words of a saved view, in their order: the pointer's column
// and row, the window's first column and row shown, its title row and
// count, its title column and count.
constexpr int kSavedViewWords = 8;

const std::string* g_applicationName = nullptr;



std::string messageOf(int number) { return macroHooks.messageText ? macroHooks.messageText(number) : std::string(); }

// The whole screen again: worksheet, panel and bottom line.
void redrawScreen() {
  repaintAll();
  updateCellLine();
  repaintPanel();
  repaintBottomLine();
}

// ---- erasing and display texts ---------------------------------------------------------

int viewBlank(const CommandCall& call) {
  CellRange range{};
  if (!locationArgument(wholeArgument(call.argument), &range)) return kCommandFailed;
  eraseRange(range);
  cellsChanged();
  return kKeyDone;
}

// {CONTENTS target, source[, width[, format]]}: the source as the screen
// shows it in its column, cut to the width (none or 0: the column's), into
// the target as a label. The format is accepted and not used.
int viewContents(const CommandCall& call) {
  MacroArguments args;
  int count = splitArguments(call.argument, &args);
  if (count < 2 || count > 4) return kCommandFailed;
  int width = 0;
  if (count >= 3 && !numberArgument(args.item[2].text, &width)) return kCommandFailed;
  width = std::max(width, 0);
  CellRange source{}, target{};
  if (!locationArgument(args.item[1].text, &source)) return kCommandFailed;
  if (!locationArgument(args.item[0].text, &target)) return failBadLocation();
  CellRange s = orderedRange(source), t = orderedRange(target);
  int columnWidth = columnWidthIn(windows.current, s.firstColumn);
  if (width == 0) width = columnWidth;
  CellRecord record{};
  bool present = findCell(s.firstColumn, s.firstRow) && store.current != nullptr;
  if (present) record = *store.current;
  static DisplayText shown;
  cellDisplayText(present ? &record : nullptr, columnWidth, windowNumber(windows.current), &shown);
  std::string_view text = shown.view().substr(0, size_t(width));
  if (!textToCell(t.firstColumn, t.firstRow, text)) return failBadLocation();
  cellsChanged();
  return kKeyDone;
}

// ---- views -----------------------------------------------------------------------

void putWord(std::string& out, int value) {
  out.push_back(char(uint16_t(value) & 0xFF));
  out.push_back(char(uint16_t(value) >> 8));
}

int wordAt(std::string_view text, int index) {
  size_t at = size_t(index) * 2;
  if (at + 1 >= text.size()) return 0;
  return int16_t(uint8_t(text[at]) | (uint8_t(text[at + 1]) << 8));
}

int viewSave(const CommandCall& call) {
  CellRange range{};
  if (!locationArgument(wholeArgument(call.argument), &range)) return kCommandFailed;
  CellRange at = orderedRange(range);
  const WorksheetWindow& w = currentWindow();
  std::string text;
  for (int word : {int(w.pointer.column), int(w.pointer.row), int(w.firstColumn), int(w.firstRow),
                   int(w.titleRow), int(w.titleRows), int(w.titleColumn), int(w.titleColumns)})
    putWord(text, word);
  if (!textToCell(at.firstColumn, at.firstRow, text)) return kCommandFailed;
  cellsChanged();
  return kKeyDone;
}

int viewRestore(const CommandCall& call) {
  CellRange range{};
  if (!locationArgument(wholeArgument(call.argument), &range)) return failBadLocation();
  CellRange at = orderedRange(range);
  std::string text;
  if (!isMacroCell(at.firstColumn, at.firstRow, &text)) return failBadLocation();
  if (panelState.mode != kModeReady && panelState.mode != kModeMenu) return kCommandFailed;
  int word[kSavedViewWords];
  for (int i = 0; i < kSavedViewWords; ++i) word[i] = wordAt(text, i);
  auto inColumns = [](int c) { return c >= 1 && c <= sheet.lastColumnInUse; };
  auto inRows = [](int r) { return r >= 1 && r <= sheet.lastRowInUse; };
  if (!inColumns(word[0]) || !inRows(word[1]) || !inColumns(word[2]) || !inRows(word[3])) return failBadLocation();
  WorksheetWindow& w = currentWindow();
  w.titleRow = int16_t(word[4]);
  w.titleRows = int16_t(word[5]);
  w.titleColumn = int16_t(word[6]);
  w.titleColumns = int16_t(word[7]);
  scrollWindowTo(windows.current, word[2], word[3]);
  setWindowPointer(windows.current, CellAddress{int16_t(word[0]), int16_t(word[1])});
  ++windows.stamp;
  redrawScreen();
  return kKeyDone;
}

// {RESTRICT [range]}: the pointer of the current window stays inside the
// range; without one, anywhere on the sheet.
int viewRestrict(const CommandCall& call) {
  PointerLimits& limits = pointerState.limits[windows.current];
  std::string argument = wholeArgument(call.argument);
  if (argument.empty()) {
    limits = PointerLimits{};
  } else {
    CellRange range{};
    if (!locationArgument(argument, &range)) return kCommandFailed;
    CellRange r = orderedRange(range);
    limits = PointerLimits{r.firstColumn, r.lastColumn, r.firstRow, r.lastRow};
    WorksheetWindow& w = currentWindow();
    auto inside = [&](int column, int row) {
      return column >= r.firstColumn && column <= r.lastColumn && row >= r.firstRow && row <= r.lastRow;
    };
    if (!inside(w.pointer.column, w.pointer.row) || !inside(w.firstColumn, w.firstRow)) {
      scrollWindowTo(windows.current, r.firstColumn, r.firstRow);
      setWindowPointer(windows.current, CellAddress{r.firstColumn, r.firstRow});
    }
  }
  redrawScreen();
  return kKeyDone;
}

// ---- another program ------------------------------------------------------------

// {SYSTEM [command]}: the command through the shell, or the shell itself
// for the user. The directory current before it is current again after.
int viewSystem(const CommandCall& call) {
  std::string command = call.argument.empty() ? std::string() : stringArgument(call.argument);
  std::string directory = currentDirectory();
  std::string banner;
  if (command.empty()) {
    banner = messageOf(kMsgShellBanner);
    if (g_applicationName) banner += *g_applicationName;
  }
  int code = runProgramOnTerminal({}, command.empty() ? std::string() : "/c " + command, banner);
  if (code != kRunNotFound && code != kRunNoSwapRoom) changeDirectory(directory);
  redrawScreen();
  std::string shell = envValue("SHELL");
  if (shell.empty()) shell = "/bin/sh";
  if (code == kRunNoSwapRoom) {
    reportThroughMessagePath(messageOf(kMsgNoRoomToRun) + ": " + shell);
  } else if (code == kRunNotFound) {
    reportThroughMessagePath(messageOf(kMsgProgramNotFound) + ": " + shell);
  } else if (code == kShellCommandNotFound && !command.empty()) {
    // The shell ran but found no such program: the program's name.
    std::string program = command.substr(0, command.find(' '));
    reportThroughMessagePath(messageOf(kMsgProgramNotFound) + ": " + program);
  }
  return kKeyDone;
}

// ---- the family's registration table ---------------------------------------------------

constexpr MacroCommandEntry kViewCommands[] = {
    {284, "BLANK", viewBlank},            // erases a range
    {285, "CONTENTS", viewContents},      // a cell's display text into a cell
    {933, "RESTRICT", viewRestrict},      // the pointer's movement limits
    {948, "SYSTEM", viewSystem},          // another program
    {950, "RESTOREPOS", viewRestore},     // the view back where it was saved
    {951, "SAVEPOS", viewSave},           // the view into a cell
};

}  // namespace

bool registerViewCommands(const std::string* applicationName) {
  g_applicationName = applicationName;
  return registerMacroCommands(kViewCommands);
}
