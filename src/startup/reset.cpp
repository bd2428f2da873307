// The reset of the whole engine, layer by layer from the top down.
#include "startup/reset.h"

#include "exchange/wk1.h"
#include "formula/evaluator.h"
#include "formula/formulalist.h"
#include "formula/program.h"
#include "formula/recalc.h"
#include "functions/addins.h"
#include "functions/datetime.h"
#include "macro/commands.h"
#include "macro/datacmds.h"
#include "macro/extension.h"
#include "macro/interp.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "menus/inputcmds.h"
#include "menus/resource.h"
#include "platform/critical.h"
#include "platform/process.h"
#include "print/print.h"
#include "screen/colours.h"
#include "screen/entry.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/screencmds.h"
#include "screen/window.h"
#include "startup/appfile.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "startup/screenconfig.h"
#include "store/cellfunc.h"
#include "store/intl.h"
#include "store/model.h"
#include "store/settings.h"
#include "vm/vm.h"

namespace {

// Start-up: the run, its hooks and files, the message catalogue's source,
// cache, hooks and last text, the menus.
void resetStartup() {
  closeDataFile();
  closeApplication();
  layoutTexts = LayoutTexts{};
  titleScreen = TitleScreen{};
  run = RunState{};
  runHooks = RunHooks{};
  setTitleColourEvaluator(nullptr);
  setMessageSource(nullptr);
  resetMessageCache();
  setMessageTrapHook(nullptr);
  setMessageBoxHook(nullptr);
  clearLastMessageShown();
  releaseMenuResource();
  resetInputCommands();
  resetScreenConfig();
}

// The screen: panel, pointer, windows, layout, display switches, entry
// switches and the hooks that the layers above fill.
void resetScreen() {
  resetPanel();
  resetPointerState();
  readyHooks = ReadyHooks{};
  readyStats = ReadyStats{};
  resetWindows();
  screenLayout = ScreenLayout{};
  displaySwitches = DisplaySwitches{};
  colourTable = ColourTable{};
  resetEntryState();
  resetScreenCommandSettings();
  setTemplateHelpHook(nullptr);
  setPanelKeyFetch(nullptr);
  setPanelMessageLookup(nullptr);
  setPanelMessagePath(nullptr);
  setPanelClock(nullptr);
}

// The macro interpreter: its levels and ring, the fetch, the command
// slots, the routine slots, registered keywords, the key switches and the
// macros' text file.
void resetMacro() {
  resetKeyFetch();
  closeMacroTextFile();
  appendHooks = AppendHooks{};
  macroHooks = MacroHooks{};
  resetCommandTable();
  resetExtensions();
  clearKeywordRegistrations();
  keyInput = KeyInputState{};
}

// The formula engine: the program, the formula list, recalculation, the
// evaluator with its stack and hooks, the add-in table.
void resetFormulas() {
  // Its code blocks go with the virtual memory; without one they are gone.
  if (vmStarted()) releaseProgram();
  else recalcProgram = RecalcProgram{};
  clearFormulaList();
  recalcReset();
  recalcHooks = RecalcHooks{};
  evaluatorReset();
  evaluatorHooks = EvaluatorHooks{};
  parserHooks = ParserHooks{};
  runtimeCode.fill = runtimeCode.compileStart = 0;
  functionClock = nullptr;
  clearAddIns();
}

// The store and the virtual memory below it, and the records the
// application's settings fill.
void resetStorage() {
  vmRelease();
  storeReset();
  clearStoreError();
  setStoreErrorHandler(nullptr);
  resetWorksheetValues();
  sharedErrorFlag = 0;
  resetInternationalSettings();
  appSettings = ApplicationSettings{};
}

}  // namespace

void resetEngine() {
  resetPrinting();
  resetStartup();
  resetScreen();
  resetMacro();
  resetFormulas();
  resetStorage();
  setCriticalErrorHandler(nullptr);
  setBreakFlag(0);
}
