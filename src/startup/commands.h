// Built-in commands by number: the tables of handler routines, one per
// thousand, that menu items and macros name.
//
// Owns the dispatch and the handlers of the second group (2000 to 2004:
// the application switch and the data-file hold commands). The other
// groups fill their tables from the menus, print, graph and data
// modules; a number without a handler beeps and does nothing. A handler gives the command result that
// tells the menu what to do next (0 close, 1 back one level, 2 stay,
// 3 back two levels), or 2000 to restart with another application.
#pragma once

// The handler of a built-in command number (1000 and up), which menu
// items name; the macro command codes have their own handler type
// (MacroCommandHandler, macro/commands.h).
using BuiltInCommandHandler = int (*)();

constexpr int kResultClose = 0;
constexpr int kResultRestart = 2000;

// Runs command `code`; gives its result (also left in `run.commandResult`).
int runBuiltInCommand(int code);
// Whether a handler exists for the code.
bool builtInCommandExists(int code);

// The first group.
// Quitting (1138): with the quit-confirmation setting on and unsaved work,
// the "VQ" menu of the resource asks first (1139 quits, 1140 and Esc do
// not); otherwise the engine ends.
int quitCommand();
// A changed count other than 0 and the one loading leaves, or a
// recalculation since the data file was loaded or saved.
bool worksheetHasUnsavedWork();

// The second group.
int switchApplication();     // 2000
int holdDataFile();          // 2001
int releaseDataFile();       // 2002
