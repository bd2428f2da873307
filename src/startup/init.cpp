// Start-up and run control: process start, the command line, the
// application start, the main loop and the fatal exit.
#include "startup/init.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/critical.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "data/choicelist.h"
#include "exchange/wk1.h"
#include "formula/formulalist.h"
#include "formula/parser.h"
#include "formula/program.h"
#include "formula/recalc.h"
#include "functions/functions.h"
#include "macro/extension.h"
#include "macro/interp.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "menus/fileselect.h"
#include "print/print.h"
#include "screen/colours.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "startup/appfile.h"
#include "startup/commands.h"
#include "startup/dumpcells.h"
#include "startup/filecommands.h"
#include "startup/graphs.h"
#include "startup/menuwiring.h"
#include "startup/messages.h"
#include "startup/prompt.h"
#include "startup/reset.h"
#include "startup/stamp.h"
#include "startup/wiring.h"
#include "store/cellfunc.h"
#include "store/model.h"
#include "store/settings.h"
#include "vm/vm.h"

RunState run;
RunHooks runHooks{};

namespace {

constexpr int kResultSwitchApplication = 2000;
constexpr int kFirstCommandNumber = 1000;

std::string g_dumpPath;
std::string g_cellDumpPath;
bool g_startDirRegistered = false;
bool g_exiting = false;

void restoreStartDir() { changeDirectory(run.startDir); }

void releaseVirtualMemory() { vmRelease(); }

bool hasExtension(std::string_view path) { return !pathExtension(path).empty(); }

// The engine's key fetch: keys typed, scripted or, once macros run, taken
// from macro text; -1 once a key script is used up.
int keyboardKeyOrEnd() { return nextKey(); }

// A used-up key script ends the engine as the quit command does.
int keyboardKey() {
  int key = keyboardKeyOrEnd();
  if (key < 0) quitEngine();
  return key;
}

// A message box goes on as after Enter when the key script is used up, so
// that the engine's own way out (a fatal exit after the usage message, for
// one) still follows.
int messageBoxKey() { return runHooks.nextKey ? runHooks.nextKey() : keyboardKeyOrEnd(); }

void classifyDisplay() {
  DisplayInfo info = displayDetect();
  run.isHercules = info.adapter == DisplayAdapter::Hercules;
  run.isEga = info.adapter == DisplayAdapter::EGA;
  run.isColour = info.adapter == DisplayAdapter::CGA || info.adapter == DisplayAdapter::MCGA ||
                 info.adapter == DisplayAdapter::EGA || info.adapter == DisplayAdapter::VGA;
  run.isMono = info.adapter == DisplayAdapter::MDA || info.adapter == DisplayAdapter::Hercules || info.monoMonitor;
  // Every adapter not named above counts as a VGA.
  run.isVga = !(run.isHercules || run.isEga || info.adapter == DisplayAdapter::CGA ||
                info.adapter == DisplayAdapter::MCGA || info.adapter == DisplayAdapter::MDA);
}

// "VMPATH" names the swap file's directory; absent: the current one. The
// directory is kept as a full path because the data file's directory
// becomes current later.
void readEnvironment() {
  run.noEms = envPresent("NOEMS");
  std::string dir = envValue("VMPATH");
  if (dir.empty()) dir.assign(1, '.');
  if (!directoryExists(dir)) {
    std::string found = fileFindCaseless(dir);
    if (!found.empty()) dir = found;
  }
  run.swapPath = fullPath(dir);
}

// The data file's name and directory, once the application is known.
void completeDataPath() {
  if (run.dataPath.empty()) {
    if (run.boundMode) {
      run.dataPath = pathJoin(currentDirectory(), run.appName);
    } else {
      std::string_view name = pathName(run.appPath);
      std::string_view ext = pathExtension(run.appPath);
      std::string base(name.substr(0, ext.empty() ? name.size() : name.size() - ext.size() - 1));
      run.dataPath = std::string(pathDirectory(run.appPath)) + base;
    }
  }
  if (!hasExtension(run.dataPath) && !run.dataFileExtension.empty()) run.dataPath += "." + run.dataFileExtension;
  std::string valid = validateCommandPath(run.dataPath);
  if (valid.empty()) assertionFailed("LOADER", 808);
  run.dataPath = valid;
  std::string dir(pathDirectory(run.dataPath));
  if (!dir.empty() && !changeDirectory(dir)) assertionFailed("LOADER", 817);
  if (!g_startDirRegistered) {
    g_startDirRegistered = true;
    registerExitHandler(restoreStartDir);
  }
}

// The application-screen layout gives pull-down menus; otherwise the
// ring menu across the whole width.
void adoptMenuStyle() {
  bool pullDown = applicationScreenLayout(appSettings);
  run.menuStyle = pullDown ? 2 : 1;
  run.menuWidth = pullDown ? 72 : 80;
}

// What the run keeps across an application switch: the program's own name
// and mode, the application's path, the process's directories and the
// machine's classes. The data file is the new application's.
RunState processPartOfRun() {
  RunState kept;
  kept.appName = run.appName;
  kept.boundMode = run.boundMode;
  kept.appPath = run.appPath;
  kept.startDir = run.startDir;
  kept.swapPath = run.swapPath;
  kept.noEms = run.noEms;
  kept.isVga = run.isVga;
  kept.isEga = run.isEga;
  kept.isColour = run.isColour;
  kept.isMono = run.isMono;
  kept.isHercules = run.isHercules;
  kept.enhancedKeyboard = run.enhancedKeyboard;
  kept.randomSeed = run.randomSeed;
  return kept;
}

}  // namespace

int engineNextKey() { return runHooks.nextKey ? runHooks.nextKey() : keyboardKey(); }

// ---- command line ---------------------------------------------------------

std::string validateCommandPath(std::string_view path) {
  if (path.empty() || path.size() > kMaxRunPath) return {};
  std::string_view name = pathName(path);
  if (name.empty() || name == "." || name == "..") return {};
  if (name.find(':') != std::string_view::npos) return {};
  std::string full = fullPath(path);
  if (full.size() > kMaxRunPath) return {};
  return full;
}

std::string resolveApplicationName(std::string_view path) {
  std::string given(path);
  if (hasExtension(given)) {
    std::string found = fileFindCaseless(given);
    return found.empty() ? given : found;
  }
  for (const char* ext : {".OVR", ".ovr"}) {
    if (fileExists(given + ext)) return given + ext;
  }
  std::string found = fileFindCaseless(given + ".OVR");
  return found.empty() ? given + ".OVR" : found;
}

void usageMessage() {
  std::string text = messageText(kMsgCorrectSyntax) + ": " + run.appName + " ";
  if (!run.boundMode) text += messageText(kMsgProgramName) + " ";
  text += messageText(kMsgDataFileName);
  showComposedMessage(text);
  fatalExit(2);
}

void readCommandLine(const std::vector<std::string>& args) {
  size_t most = run.boundMode ? 1 : 2;
  if (args.size() > most) usageMessage();
  if (!run.boundMode) {
    if (!args.empty()) {
      run.appPath = validateCommandPath(args[0]);
      if (run.appPath.empty()) usageMessage();
    }
    if (args.size() >= 2) {
      run.dataPath = validateCommandPath(args[1]);
      if (run.dataPath.empty()) usageMessage();
    }
    if (run.appPath.empty()) usageMessage();
    run.appPath = resolveApplicationName(run.appPath);
    if (!fileExists(run.appPath)) {
      showMessageWithName(kMsgFileNotFound, run.appPath);
      usageMessage();
    }
    return;
  }
  if (!args.empty()) {
    run.dataPath = validateCommandPath(args[0]);
    if (run.dataPath.empty()) usageMessage();
  }
  if (run.dataPath.empty()) run.dataPath = pathJoin(run.startDir, run.appName);
  // The bound application is part of this program's own file.
  run.appPath = selfExecutablePath();
  if (run.appPath.empty() || !fileExists(run.appPath)) {
    showMessageWithName(kMsgFileNotFound, run.appName);
    usageMessage();
  }
}

// ---- process start --------------------------------------------------------

void processStart(const std::vector<std::string>& args) {
  run.randomSeed = clockTimeOfDay();
  seedRandom(run.randomSeed);
  ProgramStamp stamp = readProgramStamp();
  run.appName = stamp.appName;
  run.boundMode = stamp.boundMode;

  installEngine();
  breakHook();
  hookTerminationSignals();
  run.enhancedKeyboard = keyboardEnhanced();
  readEnvironment();
  classifyDisplay();
  run.startDir = currentDirectory();
  if (run.startDir.empty()) assertionFailed("INIT", 124);
  readCommandLine(args);
  if (!openApplication(false)) fatalExit(1);

  applicationStart();
  adoptMenuStyle();
}

void installEngine() {
  setStoreErrorHandler(storeErrorHandler);
  // Messages show in the control panel and wait there for Enter or Esc.
  setMessageBoxHook(panelMessageBox);
  setPanelKeyFetch(messageBoxKey);
  setPanelMessageLookup(messageText);
  setPanelMessagePath(showMessage);
  setCriticalErrorHandler(criticalErrorHandler);
  if (runHooks.buildPrimitiveIndex) runHooks.buildPrimitiveIndex();
  registerAllFunctions();   // the @functions take their slots of the dispatch table
  cellInfoSource.cellPointer = [] { return currentWindow().pointer; };
  cellInfoSource.windowNumber = [] { return windowNumber(windows.current); };
  cellInfoSource.dataFileName = [] { return run.dataPath; };
  installParser();          // typed numbers and formulas, evaluate-text
  parserHooks.evaluateFileLink = evaluateFileLinkOnStack;   // "<<file>>reference" text
  readOnlyOffer = readOnlyDecision;   // a write-protected data file: the "RO" menu
  selectorHooks.sortNames = sortChoiceList;   // the file selector's lists through the data sort
  installMacroInterpreter();   // the key fetch runs macros; the message path honours their traps
  installGraphHooks();         // F10 shows the current graph
  installPrinting();
  installKeywordRegistry();
  installBuiltInCommands();
}

namespace {

// The first start makes the virtual memory and the empty store; a switch
// to another application releases both and the next start makes them anew.
void startStorage() {
  if (run.started) return;
  VmSettings settings;
  settings.noEms = run.noEms;
  settings.swapDirectory = run.swapPath;
  if (!vmStart(settings) || !registerExitHandler(releaseVirtualMemory)) assertionFailed("CELLFUNC", 711);
  if (!storeStart()) fatalExit(4);  // the store's error was shown
  run.started = true;
}

// The loader has put the machine's display flags and the limited
// screen-line setting into the settings; the colour set follows from them.
void adoptSettings() { run.colourSet = chosenColourSet(appSettings, run.isMono); }

// What the main loop brings up to date before each key: the worksheet
// windows, the control panel and the bottom line.
void repaintScreen() {
  repaintWindows();
  updateCellLine();
  repaintBottomLine();
}

DisplayAdapter adapterOfRun() {
  if (run.isVga) return DisplayAdapter::VGA;
  if (run.isEga) return DisplayAdapter::EGA;
  if (run.isHercules) return DisplayAdapter::Hercules;
  if (run.isMono) return DisplayAdapter::MDA;
  return DisplayAdapter::CGA;
}

// The screen of the application: its colours, its number of lines (the
// setting names the last line), and both windows' pointers on its start
// cell. The worksheet is painted once loading is done.
void startScreen() {
  screenLayout.adapter = adapterOfRun();
  panelState.indicatorOnTop = indicatorOnTopSetting(appSettings);
  panelState.messagesAtBottom = messagesAtBottomSetting(appSettings);
  activateColourSet(appSettings, run.colourSet);
  resetWindows();
  for (int i = 0; i < kHiddenColumnWords; ++i)
    hiddenColumns.word[i] = uint16_t(settingsWord(appSettings, kSetHiddenColumns + 2 * i) & 0x00FF);
  // The title screen stays up until the worksheet is painted: the text
  // mode changes (and clears the screen) only when the line count does.
  int lastLine = screenLineSetting(appSettings);
  int rows = supportedTextRows(lastLine > 0 ? lastLine + 1 : 25, screenLayout.adapter);
  if (rows == screenRows()) layoutScreen();
  else if (!setTextRows(rows)) setTextRows(25);
  CellAddress start{layoutWord(kLayoutCellPointerColumn), layoutWord(kLayoutCellPointerRow)};
  if (start.column < 1 || start.row < 1) start = CellAddress{1, 1};
  setWindowPointer(0, start);
  setWindowPointer(1, start);
  int window = layoutWord(kLayoutCurrentWindow);
  selectWindow(window == 2 ? 1 : 0);
  runHooks.repaint = repaintScreen;
  runHooks.readyKey = readyKey;
  resetPointerState();
}

// Title mode 2: message 39 at the loading-message position, then any key.
void titleWait() {
  if (titleMode(appSettings) != 2 || !loadingPositionValid(appSettings)) return;
  screenWrite(loadingRow(appSettings) - 1, loadingColumn(appSettings) - 1, messageText(kMsgPressAnyKey), 0x07);
  screenFlush();
  keyboardKeyOrEnd();   // a wait like any other: a key script that ends here ends the run
}

// Once the application is open, a key script that runs out while the
// engine waits for an answer ends the run there: the screen dump shows
// what waited, standard error says so, and the exit code is not 0, since
// the script did not finish what the run asked. A message box is the one
// wait that goes on, as after Enter, so that what the message announced
// still follows with its own exit code (a store error's 4, for one); the
// screen dump keeps the box. (During the command line every box goes on
// so, and nothing is said: the usage message and its code follow.)
bool g_keysRanOut = false;

void sayKeysRanOut(const char* where) {
  if (g_keysRanOut) return;
  g_keysRanOut = true;
  consoleError(std::string("talyx: the keys ran out while ") + where + "\n");
  // The screen as it stands now is the run's last.
  if (!g_dumpPath.empty()) {
    if (!screenDump(g_dumpPath)) consoleError("talyx: cannot write the screen to " + g_dumpPath + "\n");
    g_dumpPath.clear();
  }
}

void keysRanOutAtMessage() { sayKeysRanOut("a message waited"); }

[[noreturn]] void keysRanOut() {
  sayKeysRanOut("the engine waited for a key");
  fatalExit(1);
}

void refreshLinksAtStart() {
  std::string invalid;
  refreshFileLinks(&invalid);
  if (!invalid.empty()) showMessageWithName(kMsgNotValidInput, invalid);
}

// The data file; when it cannot be loaded the user names another one, and
// an empty answer ends the engine.
void loadStartDataFile() {
  for (;;) {
    DataFileResult result = loadDataFile(run.dataPath, kLoadRetrieve);
    if (loaded(result)) {
      panelState.status.readOnlyFile = result.readOnly;   // "RO" on the status line
      return;
    }
    if (result.message != 0) {
      if (result.name.empty()) showMessage(result.message);
      else showMessageWithName(result.message, result.name);
    }
    std::string answer = promptForText(kMsgOtherDataFile, "*." + run.dataFileExtension);
    if (answer.empty()) fatalExit(1);
    run.dataPath = answer;
    if (!hasExtension(run.dataPath) && !run.dataFileExtension.empty()) run.dataPath += "." + run.dataFileExtension;
    std::string valid = validateCommandPath(run.dataPath);
    if (!valid.empty()) run.dataPath = valid;
  }
}

// ---- the formula engine ------------------------------------------------------
// It lies below start-up: what it needs of the message path, the mode
// indicator and the break flag reaches it through its hooks.

constexpr int kMsgTrapFailure = 29;

bool breakRequested() { return breakFlag() != 0; }

[[noreturn]] void formulaTrapFailure(const char* where) {
  showComposedMessage(messageText(kMsgTrapFailure) + where);
  fatalExit(1);
}

int enterRecalcWait() {
  int previous = panelState.mode;
  setWait();
  return previous;
}

void leaveRecalcWait(int mode) { setMode(mode); }

// The loaded formula list becomes the recalculation program, and the next
// recalculation a full one. A unit that the engine refuses means that the
// application file is damaged.
void startFormulaEngine() {
  evaluatorHooks.interruptRequested = breakRequested;
  evaluatorHooks.trapFailure = formulaTrapFailure;
  recalcHooks.enterWaitMode = enterRecalcWait;
  recalcHooks.restoreMode = leaveRecalcWait;
  installFormulaStoreHook();
  BuildReport report = startRecalculation(formulaList);
  // The program holds the code now; the list's memory goes back before
  // the first recalculation needs more.
  clearFormulaList();
  releaseFreedHostMemory();
  if (report.result == BuildResult::kDamagedUnit) {
    showMessageWithName(kMsgNotValidInput, run.appPath);
    fatalExit(1);
  }
  if (report.result == BuildResult::kNoMemory) fatalExit(4);  // the memory error was shown
}

}  // namespace

void applicationStart() {
  macroHooks.keysEndedWhileWaiting = keysRanOut;
  macroHooks.keysEndedAtMessage = keysRanOutAtMessage;
  startStorage();
  loadApplication();   // menus, messages, add-ins, settings, title, cells, formulas
  startFormulaEngine();   // the formula list becomes the recalculation program
  adoptSettings();
  startCommandMenus();   // the menu key, the menu style, the command items
  startScreen();
  sheet.defaultLabelPrefix = normalisedLabelPrefix(sheet.defaultLabelPrefix);
  completeDataPath();
  titleWait();
  openApplicationHelp();
  loadStartDataFile();
  // Each external routine slot is told the application is there, before
  // the first recalculation, so that the add-in functions that extension
  // code attaches then compute in it.
  startRoutineSlots();
  // The file links read their files; the loaded worksheet is then
  // recalculated in full.
  refreshLinksAtStart();
  // What the start has done so far is the data file as loaded: no work
  // of the user's to lose yet.
  changedCells.count = std::max(changedCells.count, kChangedAfterLoad);
  recalcState.recalculatedSinceSave = false;
  panelState.applicationLoaded = true;
  // The end user types only into the cells the application leaves open.
  panelState.globalProtection = true;
  setMode(kModeReady);
  repaintAll();
  repaintPanel();
  repaintBottomLine();
  bool breakDuringLoad = breakFlag() != 0 && breakOffState(appSettings) == 0;
  if (!breakDuringLoad && runHooks.queueAutoStartMacros) runHooks.queueAutoStartMacros();
}

void restartApplication() {
  if (runHooks.releaseMenus) runHooks.releaseMenus();
  // Nothing of the last application survives but what the process knows.
  RunState kept = processPartOfRun();
  resetEngine();
  run = kept;
  installEngine();
  if (!openApplication(false)) fatalExit(1);
  applicationStart();
  adoptMenuStyle();
}

bool releaseForSwitch() {
  closeDataFile();
  run.dataPath.clear();
  releaseProgram();   // its code blocks go with the virtual memory
  vmRelease();
  run.started = false;
  return true;
}

// ---- main loop --------------------------------------------------------------

int mainLoopStep() {
  if (runHooks.valueStackLevel) {
    int level = runHooks.valueStackLevel();
    if (level != 0) {
      showMessage(kMsgStackNotEmpty);
      if (level < 0) fatalExit(1);
      if (runHooks.resetValueStack) runHooks.resetValueStack();
    }
  }
  run.commandResult = 0;
  setBreakFlag(0);
  clearRecentMessages();
  if (runHooks.repaint) runHooks.repaint();
  screenFlush();
  int key = engineNextKey();
  if (key == kNoKey) return 0;
  if (key >= kFirstCommandNumber) {
    // A command number delivered by a macro ({CHARCODE}) runs as the
    // menu item that names it would.
    runBuiltInCommand(key);
    if (run.commandResult == kResultSwitchApplication) {
      restartApplication();
      return 1;
    }
    return 0;
  }
  if (key == '/' || key == '<') {
    runCommandMenu();
    if (run.commandResult == kResultSwitchApplication) {
      restartApplication();
      return 1;
    }
    return 0;
  }
  if (runHooks.readyKey) {
    runHooks.readyKey(key);
  } else {
    soundBeep();  // nothing takes keys yet in READY mode
  }
  return 0;
}

void runForever() {
  for (;;) mainLoopStep();
}

void runCommandMenu() {
  if (!runHooks.runMainMenu) {
    soundBeep();
    return;
  }
  int previous = panelState.mode;
  setMode(kModeMenu);
  runHooks.runMainMenu();
  setMode(previous);
}

// ---- ending -----------------------------------------------------------------

void setScreenDumpPath(std::string_view path) { g_dumpPath = std::string(path); }
void setCellDumpPath(std::string_view path) { g_cellDumpPath = std::string(path); }

void fatalExit(int exitCode) {
  if (g_exiting) processExit(exitCode);  // a failure while ending: just go
  g_exiting = true;
  if (exitCode == 0 && g_keysRanOut) exitCode = 1;   // a message was never answered
  // A dump that cannot be written fails the run: a script must not take
  // an old file for the run's result.
  if (!g_dumpPath.empty() && !screenDump(g_dumpPath)) {
    consoleError("talyx: cannot write the screen to " + g_dumpPath + "\n");
    if (exitCode == 0) exitCode = 1;
  }
  if (!g_cellDumpPath.empty() && !writeCellDump(g_cellDumpPath)) {
    consoleError("talyx: cannot write the cells to " + g_cellDumpPath + "\n");
    if (exitCode == 0) exitCode = 1;
  }
  if (!writeGraphDump() && exitCode == 0) exitCode = 1;
  if (runHooks.releaseMenus) runHooks.releaseMenus();
  endPrinting();   // a print file is the user's: it is put in place before the files close
  screenClose();
  breakUnhook();
  fileCloseAll();
  // After a failure the messages that led to it stay on standard error
  // (a headless run has said them there already).
  if (exitCode != 0 && !messageEchoOn()) {
    for (const std::string& said : recentMessages()) consoleError("talyx: " + cp437ToUtf8(said) + "\n");
  }
  processExit(exitCode);
}

void quitEngine() {
  clearLastMessageShown();
  fatalExit(0);
}

void assertionFailed(const char* module, int line) {
  showComposedMessageNumbered(kMsgAssertion, module, line);
  fatalExit(3);
}

void storeErrorHandler(int code) {
  if (code == kErrBadAddress) {
    showError(code);
    return;
  }
  if (code == kErrNoTextSpace) {
    showMessage(kMsgOutOfMemorySave);
    if (runHooks.saveOffer) {
      while (!runHooks.saveOffer()) showMessage(kMsgOutOfMemorySave);
    }
    fatalExit(4);
  }
  showError(code);
  fatalExit(4);
}

void criticalErrorHandler(int code) {
  switch (code) {
    case kCriticalWriteProtect: showError(31); break;
    case kCriticalNotReady: showError(25); break;
    case kCriticalOutOfPaper: showError(29); break;
    case kCriticalSharing: showError(37); break;
    default: showError(30); break;
  }
}
