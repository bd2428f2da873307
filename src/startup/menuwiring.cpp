// The command menu's wiring.
#include "startup/menuwiring.h"

#include "macro/interp.h"
#include "macro/macrotext.h"
#include "menus/boxes.h"
#include "menus/commandmenu.h"
#include "menus/engine.h"
#include "menus/help.h"
#include "menus/keytables.h"
#include "menus/macromenus.h"
#include "menus/menupaths.h"
#include "menus/resource.h"
#include "startup/commands.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "startup/runcommands.h"
#include "store/settings.h"

namespace {

void releaseMenus() {
  closeAllBoxes();
  releaseMenuResource();
}

// The quit confirmation: the "VQ" menu of the resource, boxed at the menu
// bar's place with pull-down menus and on the panel with the ring; its
// items choose 1139 (quit) or 1140 (do not). An application without it
// quits as when no confirmation is wanted.
int askQuitConfirmation() {
  int32_t confirmation = findResource(menuResource, "VQ");
  if (confirmation == kNoRecord) return kQuitChoice;
  // The "VQ" record itself holds the boxed flag of its menu.
  int32_t holder = menuResource.items[static_cast<size_t>(confirmation)].parent;
  if (holder > 0) {
    MenuItem& vq = menuResource.items[static_cast<size_t>(holder)];
    if (applicationScreenLayout(appSettings)) {
      vq.x = 10;
      vq.y = 0;
      vq.height = 1;
    } else {
      vq.height = 0;
    }
  }
  takeQuitChoice();
  runMenuOrDialog(confirmation);
  return takeQuitChoice();
}

}  // namespace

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
  resetKeyTables();   // no key table, form or drill-down table from an earlier application
  helpContext = HelpContext{};
  menuSettings.pullDown = applicationScreenLayout(appSettings);
  menuSettings.width = menuSettings.pullDown ? 72 : 80;
  menuHooks.runCommand = runMenuCommand;
  runCommandHooks.quitConfirmation = askQuitConfirmation;
  runHooks.runMainMenu = runApplicationMenu;
  runHooks.releaseMenus = releaseMenus;
  installMenuMacroCommands();
  macroHooks.showMenuAgain = showRetainedMenu;
  macroHooks.closeMenus = dropRetainedMenus;
  dropRetainedMenus();
}
