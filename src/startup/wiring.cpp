// Wiring the macro interpreter into the engine: its hooks filled with the
// panel, the pointer, the message catalogue and start-up, and every
// command family in its slots.
#include "startup/wiring.h"

#include <string>

#include "data/keptranges.h"
#include "formula/evaluator.h"
#include "graph/show.h"
#include "macro/commands.h"
#include "macro/datacmds.h"
#include "macro/extension.h"
#include "macro/flow.h"
#include "macro/interp.h"
#include "macro/nextkey.h"
#include "menus/help.h"
#include "menus/keytables.h"
#include "menus/inputcmds.h"
#include "platform/screen.h"
#include "print/print.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/screencmds.h"
#include "screen/viewcmds.h"
#include "screen/window.h"
#include "startup/filecommands.h"
#include "startup/graphs.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "startup/runcommands.h"
#include "store/cellfunc.h"
#include "store/settings.h"

namespace {

// The main loop's fetch: a handled break is "no key" there, and a used-up
// key script ends the engine as the quit command does.
int mainLoopKey() {
  int key = nextKeyForMainLoop();
  if (key == kKeyNone) return kNoKey;
  if (key < 0) quitEngine();
  return key;
}

void macroStarted() {
  panelState.status.macroRunning = true;
  repaintBottomLine();
}

// What a macro leaves undrawn: the screen and the indicators.
// The fetch notices the end while it waits for the next key: the screen
// is sent now, so that CMD goes with the macro, not with the next key.
void macroFinished() {
  panelState.status.macroRunning = false;
  if (graphHeld()) releaseGraph();   // READY mode needs the text screen
  repaintAll();
  updateCellLine();
  repaintPanel();
  repaintBottomLine();
  screenFlush();
}

void pollLockKeys() { pollShiftState(); }
bool inputRangeSet() { return pointerState.inputRangeOn; }
void clearDrillRestriction() { pointerState.drillRestriction = false; }
CellAddress pointerCell() { return currentWindow().pointer; }

// What an append grows besides the range names: the ranges the graphs,
// the data commands and printing keep.
struct AppendedArea {
  CellRange area;
  bool below;
};

RangeFate growForAppend(CellRange* range, const void* context) {
  const auto* a = static_cast<const AppendedArea*>(context);
  return growRangeForAppend(range, a->area, a->below) ? RangeFate::kChanged : RangeFate::kSame;
}

void growKeptRanges(const CellRange& area, bool below) {
  AppendedArea appended{area, below};
  adjustKeptRanges(growForAppend, &appended);
}
bool lineEditorActive() { return panelState.mode == kModeEdit; }

// Ins: the overwrite switch of typed text, shown as "OVR".
void toggleOverwrite() {
  panelState.status.overwrite = !panelState.status.overwrite;
  repaintBottomLine();
}

}  // namespace

namespace {

// "@APP" naming a user routine: the slot's routine runs with the
// formula's arguments on the stack and leaves its result above them.
void callUserRoutineOfFormula(int slot, int argumentCount) {
  RoutineCall call;
  call.firstArgument = valueStack.level - argumentCount + 1;
  call.argumentCount = argumentCount;
  callRoutineSlot(slot, kRoutineRequestCall, 0, call);
}

}  // namespace

void installMacroCommands() {
  // A refused entry is a table that names a code another way than the
  // keyword table: a fault of this program, found by its tests.
  if (!registerFlowCommands()) assertionFailed("MACRO", 1);
  if (!registerInputCommands()) assertionFailed("MACRO", 2);
  if (!registerGraphMacroCommands()) assertionFailed("MACRO", 3);
  if (!registerDataCommands(&run.startDir) || !registerViewCommands(&run.appName)) assertionFailed("MACRO", 4);
  if (!registerKeyTableCommands()) assertionFailed("MACRO", 5);
  if (!registerScreenCommands()) assertionFailed("MACRO", 6);
}

namespace {
// {FEXISTREPL}'s question: the application's "FER" menu, as saving asks;
// -1 when it has none, so that the panel line asks.
int fileReplaceQuestion(const std::string&) { return namedMenu != nullptr ? namedMenu("FER") : -1; }
}  // namespace

void installMacroInterpreter() {
  installMacroCommands();
  evaluatorHooks.callUserRoutine = callUserRoutineOfFormula;
  setMessageTrapHook(trapMessage);
  runHooks.queueAutoStartMacros = queueAutoStartMacros;
  runHooks.nextKey = mainLoopKey;
  readyHooks.runEscapeMacro = startEscapeMacro;
  appendHooks.growStoredRanges = growKeptRanges;
  // A message box reads the keyboard itself: the macro that caused the
  // message must not answer it.
  setPanelKeyFetch(readKeyboardDirect);

  macroHooks.messageText = messageText;
  macroHooks.showMessage = showComposedMessage;
  macroHooks.macroStarted = macroStarted;
  macroHooks.macroFinished = macroFinished;
  macroHooks.refreshPanel = repaintPanel;
  macroHooks.pollShiftState = pollLockKeys;
  macroHooks.inputRangeOn = inputRangeSet;
  macroHooks.endInputRange = endInputRange;
  macroHooks.clearDrillRestriction = clearDrillRestriction;
  macroHooks.pointerCell = pointerCell;
  macroHooks.lineEditorActive = lineEditorActive;
  macroHooks.toggleOverwrite = toggleOverwrite;
  installHelpHooks();
  installKeyTableHooks();
  macroHooks.closeForms = closeForms;
  inputHooks.letGoOfRunFile = letGoOfRunFile;
  inputHooks.replaceQuestion = fileReplaceQuestion;
}

namespace {
void printMessageWithName(int number, const std::string& name) { showMessageWithName(number, name); }
std::string printStartDirectory() { return run.startDir; }
std::string printApplicationPath() { return run.appPath; }
bool printPathValid(const std::string& path) { return !validateCommandPath(path).empty(); }
// An existing print file: the replace question ("FER"), then what it chose.
bool printMayReplace(const std::string& path) { return carryOutReplaceAnswer(path, replaceQuestion(path)) == 0; }
}  // namespace

void installPrinting() {
  printHooks.showMessage = showMessage;
  printHooks.showMessageWithName = printMessageWithName;
  printHooks.startDirectory = printStartDirectory;
  printHooks.applicationPath = printApplicationPath;
  printHooks.pathValid = printPathValid;
  printHooks.mayReplace = printMayReplace;
  if (!registerPrintDialog()) assertionFailed("PRINT", 1);
  closePrintingAtExit();
}
