// The command menu's connection to the engine: the menu key runs the
// application's menu, its command items run the built-in commands, and
// the menu style follows the application's settings.
//
// Owns nothing; fills `runHooks.runMainMenu` and `runHooks.releaseMenus`
// (startup/init.h), `menuHooks` (menus/engine.h) and the two menu hooks
// of `macroHooks` (macro/interp.h), and sets `menuSettings` from the
// settings block.
#pragma once

// At each application start, once the resource and the settings are
// loaded: the menu set back to 1, the style and width of the settings
// (pull-down menus 72 columns wide with the application-screen layout,
// else ring menus across 80), the hooks, and the slots of the menu
// commands of macro text.
void startCommandMenus();

// A command item's number run through the built-in command tables: the
// handler's result for the menu; a number without a handler shows message
// 278 and the menu stays; the application switch abandons the menu.
int runMenuCommand(int number);

// Fills the slots of the dialog switches 3050..3053 (installBuiltInCommands
// calls it); false when one was refused.
bool registerDialogSwitchCommands();
