// The run-control commands of the first command group: the handlers and
// their registration table.
#include "startup/runcommands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "exchange/wk1.h"
#include "formula/recalc.h"
#include "macro/interp.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "menus/fileselect.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/entry.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "startup/appfile.h"
#include "startup/commands.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "startup/prompt.h"
#include "store/cellentry.h"
#include "store/cellfunc.h"
#include "store/intl.h"
#include "store/model.h"
#include "store/settings.h"
#include "store/stylewords.h"

// Carries out the run-control commands: settings, files, cell ranges, the shell and quitting. A
// table binds each command number to a handler, and related numbers share one handler that
// branches on the number it gets. The returned code tells the caller whether to stay, close or go
// back. Handlers that edit cells ask for a range, collect the addresses of its records, change
// them one by one, then recalculate where values changed and repaint. Quitting goes through the
// hooks held here, and a hook that is not set is skipped.
RunCommandHooks runCommandHooks{};

namespace {

constexpr int kLinksRefresh = 2003;
constexpr uint16_t kAttrUnprotectedInput = 0x2000;

// Puts the corners in ascending order, as loops and visits over a range need. Columns 5 to 2 and
// rows 9 to 3 become columns 2 to 5 and rows 3 to 9.
CellRange ordered(const CellRange& r) {
  return CellRange{std::min(r.firstColumn, r.lastColumn), std::min(r.firstRow, r.lastRow),
                   std::max(r.firstColumn, r.lastColumn), std::max(r.firstRow, r.lastRow)};
}

// The addresses of the records of a range (collected first: the changes
// that follow may move the store's current record).
std::vector<CellAddress> recordsOf(const CellRange& range) {
  std::vector<CellAddress> out;
  RecordVisit visit;
  // Only cells that have a record are visited, so a range of untouched cells gives an empty list.
  // Callers need not order the range first.
  visitRecordsStart(visit, ordered(range));
  while (visitRecordsNext(visit)) out.push_back(CellAddress{int16_t(visit.column), int16_t(visit.row)});
  return out;
}

// The whole screen again after a command changed what it shows.
void repaintEverything() {
  repaintAll();
  updateCellLine();
  repaintPanel();
  repaintBottomLine();
}

// ---- plain result codes -----------------------------------------------------------------

int resultStaying(int number) {
  // The command's own number is its result: choosing 1018 leaves 1018 in run.commandResult for
  // whoever started the menu.
  run.commandResult = number;
  return kResultStay;
}

int resultClosing(int number) {
  run.commandResult = number;
  return kResultClose;
}

// Unlike the two handlers above, these leave run.commandResult as it was.
int nothingBack(int) { return kResultBack; }
int nothingBackTwo(int) { return kResultBackTwo; }

// ---- settings ------------------------------------------------------------------------

int recalculationMode(int number) {
  setAutoRecalcByItem(number);
  repaintBottomLine();
  return kResultClose;
}

int protection(int number) {
  // 1004 gives true and 1005 false. This is the global switch; the marks on single cells are left
  // alone.
  panelState.globalProtection = number == 1004;
  updateCellLine();
  repaintBottomLine();
  return kResultClose;
}

// What a save writes besides the user's data: 0 nothing, +1 the values
// of formula cells ("BOTH" on the status line), -1 the plain labels too
// ("ALL").
int zeroDisplay(int number) {
  if (number == 1009) {
    std::string label;
    // The label is asked for before anything is set, so cancelling keeps both the old display mode
    // and the old label.
    if (!askText(kMsgZeroLabelPrompt, EditKind::kAnswer, &label)) return kResultStay;
    setZeroDisplay(kZerosLabel);
    setZeroLabel(label);
  } else {
    setZeroDisplay(number == 1007 ? kZerosShown : kZerosBlank);
  }
  repaintEverything();
  return kResultClose;
}

int columnWidth(int) {
  std::string answer;
  if (!askText(kMsgColumnWidthPrompt, EditKind::kAnswer, &answer)) return kResultStay;
  double width = 0;
  // The limits are tested on the real number, before the fraction is cut off: 9.7 is taken as 9,
  // but 0.9 is refused instead of becoming a width of 0.
  if (!realArgument(answer, &width) || width < 1 || width > kMaxColumnWidth) {
    soundBeep();
    return kResultStay;
  }
  int column = currentWindow().pointer.column;
  // Columns count from 1 and the width array from 0. The width belongs to the sheet, not to a
  // window, so every window is marked below.
  sheet.columnWidth[column - 1] = int16_t(width);
  for (WorksheetWindow& w : windows.window) w.marked = true;
  repaintEverything();
  return kResultClose;
}

int titles(int number) {
  int index = windows.current;
  CellAddress at = currentWindow().pointer;
  // The third argument asks for row titles, the fourth for column titles. 1014 passes true for
  // both, 1015 true and false, 1016 false and true. The pointer's cell is where the titles are
  // set.
  if (number == 1017) clearWindowTitles(index);
  else setWindowTitles(index, at, number != 1016, number != 1015);
  repaintEverything();
  return kResultClose;
}

int hideColumns(int number) {
  bool hide = number == 1010;
  CellRange range{};
  if (!promptRange(hide ? kMsgHideColumnsPrompt : kMsgShowColumnsPrompt, &range)) return kResultStay;
  CellRange r = ordered(range);
  // The range may be given right to left, so the loop runs over the ordered copy; its rows play no
  // part, since whole columns are hidden or shown.
  for (int column = r.firstColumn; column <= r.lastColumn; ++column) setColumnHidden(column, hide);
  for (WorksheetWindow& w : windows.window) w.marked = true;
  repaintEverything();
  return kResultClose;
}

int changeDirectoryCommand(int number) {
  std::string answer;
  bool given = askTextWithPrompt(panelMessageText(kMsgDirectoryPrompt), EditKind::kAnswer, &answer, 0,
                                 currentDirectory());
  if (!given) return kResultStay;
  // An empty answer keeps the directory but still goes on to the links refresh, if that command is
  // registered. A failed change shows the message and skips the refresh.
  if (!answer.empty() && !changeDirectory(answer)) {
    showMessageWithName(kMsgNoSuchDirectory, answer);
  } else if (builtInCommandExists(kLinksRefresh)) {
    runBuiltInCommand(kLinksRefresh);
  }
  // Success and failure end alike here: 1006 stays, while 1038 closes the menu.
  return number == 1006 ? kResultStay : kResultClose;
}

// ---- erasing a file ---------------------------------------------------------------------

int eraseFile(int number) {
  std::string pattern = number == 1034 ? "WK?" : number == 1035 ? "PRN" : number == 1036 ? "PIC" : run.dataFileExtension;
  std::string path;
  if (!selectFile(pattern, "", messageText(kMsgEraseFilePrompt), &path)) return kResultStay;
  int key = askOneKey(messageText(kMsgEraseFileQuestion) + path + messageText(kMsgEraseFileQuestionEnd));
  // Any key but Y or y counts as no, Esc included, and nothing has been touched yet.
  if (key != 'Y' && key != 'y') return kResultStay;
  if (!fileExists(path)) {
    showMessageWithName(kMsgFileNotFound, path);
    return kResultStay;
  }
  // The file may be one this run holds open, so it is closed before the delete. This comes after
  // the question and the existence test, so a refusal or a wrong name does not close it.
  if (!letGoOfRunFile(path)) return kResultStay;
  if (!fileDelete(path)) {
    // Only a denied access has its own message; any other failure of the delete is reported as a
    // file not found.
    showMessageWithName(fileLastError() == kAccessDenied ? kMsgEraseDenied : kMsgFileNotFound, path);
    return kResultStay;
  }
  return kResultClose;
}

// ---- cells -----------------------------------------------------------------------------

int eraseRangeCommand(int) {
  CellRange range{};
  if (!promptRange(kMsgEraseRangePrompt, &range)) return kResultStay;
  eraseRange(ordered(range));
  recalcAfterChange();
  repaintEverything();
  return kResultClose;
}

// Input cells lose their values: every record of the used area but the
// plain labels, whose style marks an input cell (a placeholder kind).
int clearInputCells(int) {
  // On an empty sheet the last column and row in use may be 0; the floor of 1 keeps this a valid
  // range, the single cell in column 1, row 1.
  CellRange used{1, 1, int16_t(std::max<int>(sheet.lastColumnInUse, 1)), int16_t(std::max<int>(sheet.lastRowInUse, 1))};
  for (CellAddress at : recordsOf(used)) {
    // findCell makes the cell current, and the header and style read below belong to that current
    // record, so it must be called anew for each address.
    if (!findCell(at.column, at.row) || store.current == nullptr) continue;
    CellHeader h = store.currentHeader;
    if (isPlainLabel(h) || (store.attrWord[styleIndex(h)] & kAttrPlaceholderMask) == 0) continue;
    // A cell is noted as changed only if the store took the empty value, so a refused entry does
    // not count as a change.
    if (storeCellValue(at.column, at.row, specialEntry(EntryKind::kEmpty)) == EntryResult::kStored)
      noteChangedCell(at.column, at.row);
  }
  recalcAfterChange();
  repaintEverything();
  return kResultClose;
}

int protectRange(int) {
  CellRange range{};
  if (!promptRange(kMsgProtectRangePrompt, &range)) return kResultStay;
  // Only existing records get the mark; no cells are created here, unlike in unprotectRange.
  for (CellAddress at : recordsOf(range))
    if (findCell(at.column, at.row)) setHeader(CellHeader(store.currentHeader | kProtectedMark));
  inputCellMarksChanged();
  repaintEverything();
  return kResultClose;
}

// The missing cells are made first (empty, unprotected); then every cell
// loses its protection and its style gains the input mark.
int unprotectRange(int) {
  CellRange range{};
  if (!promptRange(kMsgUnprotectRangePrompt, &range)) return kResultStay;
  CellRange r = ordered(range);
  createCells(r.firstColumn, r.firstRow, r.lastColumn, r.lastRow, CellHeader(kKindReal | kValueEmpty));
  for (CellAddress at : recordsOf(r)) {
    if (!findCell(at.column, at.row)) continue;
    CellHeader h = CellHeader(store.currentHeader & ~kProtectedMark);
    if (!isPlainLabel(h)) {
      int old = styleIndex(h);
      // The input bit is added to the cell's existing attributes: 0x0010 becomes 0x2010, and a
      // word that already has the bit stays the same. The other two style words are passed on
      // unchanged.
      int style = internStyle(uint16_t(store.attrWord[old] | kAttrUnprotectedInput), store.styleWord[old],
                              store.numberWord[old]);
      // Stops at the first failure; cells already handled keep their new state, and the marks and
      // screen are still refreshed below.
      if (style < 0) break;   // the store's error was shown
      // setHeader takes no address and writes to the current record, so the cell is looked up
      // again in case interning the style moved it.
      if (!findCell(at.column, at.row)) continue;
      h = CellHeader((h & ~kStyleIndexMask) | style);
    }
    setHeader(h);
  }
  inputCellMarksChanged();
  repaintEverything();
  return kResultClose;
}

// Typed-over formulas get their formulas back; the recalculation that
// follows gives them their results.
int restoreFormulas(int) {
  CellRange range{};
  if (!promptRange(kMsgEraseRangePrompt, &range)) return kResultStay;
  bool manual = !autoRecalcOn();
  for (CellAddress at : recordsOf(range)) {
    // Cells without the detached flag hold no typed-over formula and are passed by.
    if (!findCell(at.column, at.row) || (store.currentHeader & kFormulaDetached) == 0) continue;
    CellHeader h = CellHeader(store.currentHeader & ~kFormulaDetached);
    if (manual) {
      // With manual recalculation the typed value is also wiped: kind and value state are replaced
      // by an empty long, and 0 is stored. Otherwise only the flag is cleared.
      h = CellHeader((h & ~(kCellKindMask | kValueStateMask)) | kKindLong | kValueEmpty);
      setHeader(h);
      setLong(0);
    } else {
      setHeader(h);
    }
    noteChangedCell(at.column, at.row);
  }
  for (WorksheetWindow& w : windows.window) w.marked = true;
  requestFullRecalc();
  recalcAfterChange();
  repaintEverything();
  return kResultClose;
}

// ---- the shell and quitting ----------------------------------------------------------------

// The user's shell ($SHELL, else /bin/sh) on the terminal, which the
// engine gives back while it runs and takes again afterwards.
int commandShell(int) {
  std::string shell = envValue("SHELL");
  if (shell.empty()) shell = "/bin/sh";
  std::string directory = currentDirectory();
  // The backend is remembered before the screen closes, because the same one has to be opened
  // again after the shell ends.
  const DisplayBackend* display = screenBackend();
  screenClose();
  std::string notice = messageText(kMsgShellReturn);
  if (!notice.empty() && consoleIsTerminal()) consoleOut(notice + run.appName + "\n");
  int code = runProgram(shell, "", nullptr, 0, 0);
  screenOpen(display);
  // The terminal's interrupt key typed in the shell is no break of ours.
  setBreakFlag(0);
  if (!directory.empty()) changeDirectory(directory);
  repaintEverything();
  screenFlush();
  // Failures are reported only after the screen is open and repainted; shown earlier, the message
  // would be painted over.
  if (code == kRunNotFound) showMessageWithName(kMsgShellNotFound, shell);
  else if (code == kRunNoSwapRoom) showMessageWithName(kMsgShellNoRoom, shell);
  return kResultClose;
}

int quitCommand(int) {
  // The question needs all three: the setting, unsaved work and a hook to ask it. If one is
  // lacking, quitting goes on unasked.
  if (quitConfirmation(appSettings) && unsavedWork() && runCommandHooks.quitConfirmation) {
    int choice = runCommandHooks.quitConfirmation();
    // 0 stays in the menu and kStayChoice closes it, both without quitting; any other choice goes
    // on to quit.
    if (choice == 0) return kResultStay;
    if (choice == kStayChoice) return kResultClose;
  }
  // The exit hook can hold the quit back by setting the flag to a nonzero value; without a hook it
  // stays 0 and the engine quits.
  int flag = 0;
  if (runCommandHooks.exitHook) runCommandHooks.exitHook(&flag);
  if (flag == 0) quitEngine();
  return kResultStay;
}

int nothingHappens(int) { return kResultStay; }


// ---- the family's registration table ---------------------------------------------------

constexpr BuiltInCommandEntry kRunCommands[] = {
    {1000, resultStaying},
    {1001, columnWidth},
    {1002, recalculationMode},   // automatic
    {1003, recalculationMode},   // manual
    {1004, protection},          // on
    {1005, protection},          // off
    {1006, changeDirectoryCommand},
    {1007, zeroDisplay},         // zeros shown
    {1008, zeroDisplay},         // zeros blank
    {1009, zeroDisplay},         // zeros as a label
    {1010, hideColumns},
    {1011, hideColumns},         // shown again
    {1012, clearInputCells},
    {1013, resultClosing},
    {1014, titles},              // rows and columns
    {1015, titles},              // rows
    {1016, titles},              // columns
    {1017, titles},              // none
    {1018, resultStaying}, {1019, resultStaying}, {1020, resultStaying}, {1021, resultStaying},
    {1022, resultStaying}, {1023, resultStaying}, {1024, resultStaying}, {1025, resultStaying},
    {1034, eraseFile},           // worksheet files
    {1035, eraseFile},           // print files
    {1036, eraseFile},           // picture files
    {1037, eraseFile},           // the application's data files
    {1038, changeDirectoryCommand},
    {1044, resultClosing}, {1045, resultClosing}, {1046, resultClosing},
    {1047, resultStaying},
    {1048, eraseRangeCommand},
    {1049, protectRange},
    {1050, unprotectRange},
    {1051, resultClosing}, {1052, resultClosing}, {1053, resultClosing}, {1054, resultClosing},
    {1137, commandShell},
    {1138, quitCommand},
    {1139, resultClosing},       // the quit confirmation's "quit"
    {1140, resultClosing},       // and its "do not"
    {1141, nothingBack},
    {1142, nothingBackTwo},
    {2004, restoreFormulas},
};

}  // namespace

bool unsavedWork() {
  // A count equal to kChangedAfterLoad is treated like 0. A recalculation since the last save
  // counts as unsaved work even when no cell was edited.
  return (changedCells.count != 0 && changedCells.count != kChangedAfterLoad) || recalcState.recalculatedSinceSave;
}

bool letGoOfRunFile(const std::string& path) {
  // Full paths are compared, so a relative name still matches the open file. Paths that are not
  // set are left out of the comparison.
  std::string full = fullPath(path);
  bool isData = (!run.dataPath.empty() && full == fullPath(run.dataPath)) ||
                (!dataFile.path.empty() && full == fullPath(dataFile.path));
  bool isApplication = !run.appPath.empty() && full == fullPath(run.appPath);
  if (!isData && !isApplication) return true;
  // A file of the run that is not open here cannot be let go: the caller gets false and must leave
  // it alone. A file that is both data and application is treated as data.
  bool held = isData ? dataFile.handle != kNoFile : appFile.file != kNoFile;
  if (!held) {
    showMessage(kMsgRunFileNotHeld);
    return false;
  }
  if (isData) closeDataFile();
  else closeApplication();
  return true;
}

bool registerRunCommands() {
  bool all = registerBuiltInCommands(kRunCommands);
  // 1055 to 1136 are no commands: choosing one does nothing.
  for (int number = 1055; number <= 1136; ++number) {
    BuiltInCommandEntry none{number, nothingHappens};
    // The call stands before "&& all" so that one failed registration does not keep the later
    // numbers from being filled.
    all = registerBuiltInCommands(std::span(&none, 1)) && all;
  }
  return all;
}
