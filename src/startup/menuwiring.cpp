// The command menu's wiring.
#include "startup/menuwiring.h"

#include "macro/interp.h"
#include "macro/macrotext.h"
#include "menus/boxes.h"
#include "menus/commandmenu.h"
#include "menus/dialog.h"
#include "menus/dialogvars.h"
#include "menus/engine.h"
#include "menus/macromenus.h"
#include "menus/menupaths.h"
#include "menus/resource.h"
#include "startup/commands.h"
#include "startup/init.h"
#include "startup/messages.h"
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

}  // namespace

int runMenuCommand(int number) {
  if (!builtInCommandExists(number)) {
    showMessage(kMessageBadMacro);
    return kMenuResultStay;
  }
  int result = runBuiltInCommand(number);
  if (result == kResultRestart) return kMenuResultAbandon;
  return result;
}

void startCommandMenus() {
  resetMenuSettings();
  resetMenuPaths();
  resetDialogVariables();
  menuSettings.pullDown = applicationScreenLayout(appSettings);
  menuSettings.width = menuSettings.pullDown ? 72 : 80;
  menuHooks.runCommand = runMenuCommand;
  runHooks.runMainMenu = runApplicationMenu;
  runHooks.releaseMenus = releaseMenus;
  installMenuMacroCommands();
  macroHooks.showMenuAgain = showRetainedMenu;
  macroHooks.closeMenus = dropRetainedMenus;
  dropRetainedMenus();
  menuSettings.dialogBoxes = true;   // dialog records in menus open as dialog boxes
  menuHooks.boxRefused = dialogBoxRefused;
}
