// The file commands of the first group and the file-link refresh.
#include "startup/filecommands.h"

#include <string>

#include "exchange/wk1.h"
#include "formula/recalc.h"
#include "menus/fileselect.h"
#include "platform/files.h"
#include "screen/entry.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "startup/appfile.h"
#include "startup/init.h"
#include "startup/messages.h"

// Handles the file commands from the question to the screen: ask for a name, load, combine or
// save, then show a message or recalculate and repaint. The commands share state that outlasts
// each of them: the combine mode, the save scope, the last range name and run.dataPath, which a
// retrieve or a whole save sets and the next save offers as its name. Giving up at a question
// stays in the menu, while a file operation that was tried closes it even when it failed.
NamedMenuHook namedMenu = nullptr;

namespace {


constexpr int kMsgRetrievePrompt = 26;
constexpr int kMsgDeletePrompt = 28;
constexpr int kMsgYesNo = 130;
constexpr int kMsgRangeToExtract = 178;
constexpr int kMsgRangeNamePrompt = 247;
constexpr int kMsgExtractPrompt = 287;
constexpr int kMsgCombinePrompt = 288;
constexpr int kMaxCombineName = 16;

std::string g_combineName;   // the last range name a combine asked for

// A prompt of the catalogue with the kind of name wanted: "Data file to
// retrieve [*.LND]: ".
std::string promptWithPattern(int number, std::string_view pattern) {
  std::string text = messageText(number);
  while (!text.empty() && (text.back() == ' ' || text.back() == ':')) text.pop_back();
  if (!pattern.empty()) text += " [" + std::string(pattern) + "]";
  return text + ": ";
}

std::string dataPattern() { return run.dataFileExtension.empty() ? "*" : "*." + run.dataFileExtension; }

// A file name asked for on the panel; "" for Esc or an empty answer. The
// data-file extension is added to a name without one.
std::string askFileName(int number, std::string_view initial = {}) {
  std::string text;
  if (initial.empty()) {
    // Nothing to offer: the file selector, whose empty answer lists the
    // files of the pattern the prompt names.
    std::string_view pattern = run.dataFileExtension.empty() ? std::string_view("*") : run.dataFileExtension;
    // The selector gets the bare extension, such as "LND", while the prompt shows the full pattern
    // "*.LND".
    if (!selectFile(pattern, "", promptWithPattern(number, dataPattern()), &text)) return {};
    return text;
  }
  if (!askTextWithPrompt(promptWithPattern(number, dataPattern()), EditKind::kAnswer, &text, 0, initial))
    return {};
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(text.begin());
  if (text.empty()) return {};
  // The extension is held without its dot: with "LND", "SALES" becomes "SALES.LND", and
  // "SALES.OLD" stays as typed.
  if (pathExtension(text).empty() && !run.dataFileExtension.empty()) text += "." + run.dataFileExtension;
  return text;
}

void showResult(int message, const std::string& name) {
  // Message 0 means there is nothing to report.
  if (message == 0) return;
  if (name.empty()) showMessage(message);
  else showMessageWithName(message, name);
}

void showCombineMode() {
  panelState.status.combineMode = combineMode();
  repaintBottomLine();
}

// Values came from a file: the formulas follow, then the screen.
void afterRead() {
  // The full recalculation is requested before recalcAfterChange runs, and the repaint comes last
  // so that it shows the new values.
  requestFullRecalc();
  recalcAfterChange();
  repaintAll();
}

int setCombine(int mode) {
  setCombineMode(mode);
  showCombineMode();
  return kResultStay;
}

int setScope(int scope) {
  setSaveScope(scope);
  // Choosing a scope also ends an add or subtract mode, so neither carries over into a later
  // combine.
  setCombineMode(0);
  // The status line shows the scope ("BOTH", "ALL") and the combine mode.
  panelState.status.fileListMode = scope;
  showCombineMode();
  return kResultBack;
}

int combine(bool named) {
  std::string rangeName;
  if (named) {
    if (!askTextWithPrompt(messageText(kMsgRangeNamePrompt), EditKind::kAnswer, &rangeName, 0, g_combineName) ||
        rangeName.empty())
      return kResultStay;
    if (rangeName.size() > size_t(kMaxCombineName)) rangeName.resize(kMaxCombineName);
    // Remembered, already cut to 16 characters, before the file is asked for, so Esc at the file
    // question still leaves the name on offer next time. retrieveDataCommand clears it.
    g_combineName = rangeName;
  }
  std::string name = askFileName(kMsgCombinePrompt);
  if (name.empty()) return kResultStay;
  CellAddress at = currentWindow().pointer;
  // An empty range name stands for the whole file. The cell pointer gives the place in the sheet
  // where the data goes.
  DataFileResult r = combineFile(name, rangeName, at.column, at.row);
  // Refreshed before the result is checked, so the status line shows the current mode after a
  // failure too.
  showCombineMode();
  if (!loaded(r)) {
    showResult(r.message, r.name);
    return kResultClose;
  }
  afterRead();
  return kResultClose;
}

// The whole used area, or an extract's range.
int save(bool whole) {
  DataSaveRequest request;
  if (whole) {
    request.path = askFileName(kMsgOtherDataFile, run.dataPath);
    if (request.path.empty()) return kResultStay;
    // A whole save starts at A1 even when the first cells are empty, and ends at the last column
    // and row in use.
    request.range = {1, 1, sheet.lastColumnInUse, sheet.lastRowInUse};
  } else {
    request.path = askFileName(kMsgExtractPrompt);
    if (request.path.empty()) return kResultStay;
    CellRange range;
    if (!promptRange(kMsgRangeToExtract, &range)) return kResultStay;
    request.range = range;
  }
  request.wholeSave = whole;
  request.runDataFile = run.dataPath;
  // If the search finds an existing file under this name, its spelling is used, so the replace
  // question and the save both mean that file.
  std::string found = fileFindCaseless(request.path);
  if (!found.empty()) request.path = found;
  if (fileExists(request.path)) {
    int choice = replaceQuestion(request.path);
    if (choice == kBackUpOldFile) request.keepBackup = true;
    else if (choice != kReplaceOldFile) return kResultStay;
  }
  DataSaveResult r = saveDataFile(request);
  showCombineMode();
  // A failed save returns here, before the data path and the count of changes are touched, so the
  // sheet still counts as unsaved.
  if (r.message != 0) {
    showResult(r.message, r.name);
    return kResultClose;
  }
  // Only a whole save changes which file the run works on. An extract leaves the path, the
  // read-only mark and the change count alone.
  if (whole) {
    run.dataPath = fullPath(dataFile.path.empty() ? request.path : dataFile.path);
    panelState.status.readOnlyFile = false;
    // The application keeps its structure with its data, unless it is fixed.
    saveApplication();
    changedCells.count = kChangedAfterLoad;
    recalcState.recalculatedSinceSave = false;
  }
  return kResultClose;
}

}  // namespace

int replaceQuestion(std::string_view name) {
  if (namedMenu != nullptr) {
    int choice = namedMenu("FER");
    // Only -1, no such menu, falls through to the typed question. Esc gives 0, which is an answer
    // and goes back as it is.
    if (choice >= 0) return choice;
  }
  std::string prompt = messageText(kMsgDeletePrompt) + std::string(name) + messageText(kMsgYesNo) + " ";
  std::string answer;
  if (!askTextWithPrompt(prompt, EditKind::kAnswer, &answer)) return 0;
  // The typed question can only replace or cancel: "yes" gives 1045, while "N" or an empty line
  // gives 0. Keeping a backup needs the menu.
  return !answer.empty() && (answer[0] == 'Y' || answer[0] == 'y') ? kReplaceOldFile : 0;
}

bool readOnlyDecision(std::string_view) {
  if (namedMenu == nullptr) return true;
  int choice = namedMenu("RO");
  if (choice < 0) return true;
  // True opens the file read-only. Here 1045 is the item that gives up the load, not a
  // replacement.
  return choice != 0 && choice != kReplaceOldFile;
}

bool retrieveDataFile(std::string_view path) {
  DataFileResult r = loadDataFile(path, kLoadRetrieve);
  showCombineMode();
  if (!loaded(r)) {
    showResult(r.message, r.name);
    return false;
  }
  run.dataPath = fullPath(r.name);
  panelState.status.readOnlyFile = r.readOnly;
  afterRead();
  // Reset after afterRead, so that the recalculation belonging to the load does not count as a
  // change since the last save.
  changedCells.count = kChangedAfterLoad;
  recalcState.recalculatedSinceSave = false;
  return true;
}

int retrieveDataCommand() {
  std::string name = askFileName(kMsgRetrievePrompt);
  // The remembered range name and the combine mode are dropped before the answer is checked, so
  // Esc at the file name resets them as well.
  g_combineName.clear();
  setCombineMode(0);
  showCombineMode();
  if (name.empty()) return kResultStay;
  retrieveDataFile(name);
  return kResultClose;
}

int saveDataCommand() { return save(true); }
int extractRangeCommand() { return save(false); }
int combineCopyCommand() { return setCombine(0); }
int combineAddCommand() { return setCombine(1); }
int combineSubtractCommand() { return setCombine(-1); }
int saveScopeResetCommand() { return setScope(0); }
int saveScopeUpCommand() { return setScope(1); }
int saveScopeDownCommand() { return setScope(-1); }
int combineFileCommand() { return combine(false); }
int combineRangeCommand() { return combine(true); }

int refreshLinksCommand() {
  std::string invalid;
  // A link file that is not valid comes back by name in `invalid`; the screen is repainted either
  // way, to show what was refreshed.
  refreshFileLinks(&invalid);
  if (!invalid.empty()) showMessageWithName(kWk1MsgNotValid, invalid);
  repaintAll();
  return kResultClose;
}

namespace {

// Each number has its own function, so the lambdas drop the argument. 2003 can stand among the
// first group's numbers because registration finds the slot from the number.
constexpr BuiltInCommandEntry kFileCommands[] = {
    {1028, [](int) { return retrieveDataCommand(); }},
    {1029, [](int) { return saveDataCommand(); }},
    {1030, [](int) { return combineCopyCommand(); }},
    {1031, [](int) { return combineAddCommand(); }},
    {1032, [](int) { return combineSubtractCommand(); }},
    {1033, [](int) { return extractRangeCommand(); }},
    {1039, [](int) { return saveScopeResetCommand(); }},
    {1040, [](int) { return saveScopeUpCommand(); }},
    {1041, [](int) { return saveScopeDownCommand(); }},
    {1042, [](int) { return combineFileCommand(); }},
    {1043, [](int) { return combineRangeCommand(); }},
    {2003, [](int) { return refreshLinksCommand(); }},
};

}  // namespace

bool registerFileCommands() {
  // Set before the table is registered, so loads can ask about read-only files even if an entry is
  // refused.
  readOnlyOffer = readOnlyDecision;
  return registerBuiltInCommands(kFileCommands);
}
