// The command menu's wiring.
#include "startup/menuwiring.h"

#include "macro/interp.h"
#include "macro/macrotext.h"
#include "menus/boxes.h"
#include "menus/commandmenu.h"
#include "menus/dialog.h"
#include "menus/dialogvars.h"
#include "menus/engine.h"
#include "menus/help.h"
#include "menus/keytables.h"
#include "menus/macromenus.h"
#include "menus/menupaths.h"
#include "menus/resource.h"
#include "startup/commands.h"
#include "startup/filecommands.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "startup/runcommands.h"
#include "store/settings.h"

namespace {

// A dialog box that the window stack cannot take ends the engine.
[[noreturn]] void dialogBoxRefused() {
  showMessage(kMsgOutOfMemory);
  fatalExit(1);
}

void releaseMenus() {
  closeAllBoxes();
  resetDialogs();
  releaseMenuResource();
}

// A named menu of the application that asks a question ("VQ" before
// quitting, "FER" before a save replaces a file, "RO" before a load opens
// a file read-only): boxed at `boxColumn` of the top row with pull-down
// menus, where its record puts it otherwise. The item chosen answers with
// its command number, which is not run; 0 for Esc, -1 when the
// application has no menu of that name.
int askNamedMenu(std::string_view name, int boxColumn) {
  return applicationScreenLayout(appSettings) ? askNamedResource(name, boxColumn, 0) : askNamedResource(name);
}

// The quit confirmation: 1139 quits, 1140 does not. An application
// without "VQ" quits as when no confirmation is wanted.
int askQuitConfirmation() {
  int choice = askNamedMenu("VQ", 10);
  return choice < 0 ? kQuitChoice : choice;
}

int askFileMenu(std::string_view name) { return askNamedMenu(name, 27); }

// 3050..3053: the dialog switches from the menu.
constexpr BuiltInCommandEntry kDialogSwitchCommands[] = {
    {3050, dialogSwitchCommand}, {3051, dialogSwitchCommand}, {3052, dialogSwitchCommand}, {3053, dialogSwitchCommand},
};

}  // namespace

bool registerDialogSwitchCommands() { return registerBuiltInCommands(kDialogSwitchCommands); }

int runMenuCommand(int number) {
  if (!builtInCommandExists(number)) {
    showMessage(kMessageBadMacro);
    return kMenuResultStay;
  }
  int result = runBuiltInCommand(number);
  if (run.commandResult == kResultRestart) return kMenuResultAbandon;
  return result;
}

void startCommandMenus() {
  resetMenuSettings();
  resetMenuPaths();
  resetDialogVariables();
  resetKeyTables();   // no key table, form or drill-down table from an earlier application
  helpContext = HelpContext{};
  menuSettings.pullDown = applicationScreenLayout(appSettings);
  menuSettings.width = menuSettings.pullDown ? 72 : 80;
  menuHooks.runCommand = runMenuCommand;
  runCommandHooks.quitConfirmation = askQuitConfirmation;
  namedMenu = askFileMenu;
  runHooks.runMainMenu = runApplicationMenu;
  runHooks.releaseMenus = releaseMenus;
  installMenuMacroCommands();
  macroHooks.showMenuAgain = showRetainedMenu;
  macroHooks.closeMenus = dropRetainedMenus;
  dropRetainedMenus();
  menuSettings.dialogBoxes = true;   // dialog records in menus open as dialog boxes
  menuHooks.boxRefused = dialogBoxRefused;
}
