// Built-in commands by number: the tables of handler routines, one per
// thousand, that menu items and macros name.
//
// Owns the dispatch (one slot table per group of numbers, which each
// command family fills with registerBuiltInCommands from its own file)
// and the handlers of the second group (2000 to 2004: the application
// switch and the data-file hold commands). A number without a handler
// beeps and does nothing. A handler gets its number (several numbers may
// share one) and gives the result that tells the menu what to do next (0
// close, 1 back one level, 2 stay, 3 back two levels); a command that
// has more to say sets the command result (`run.commandResult`) to its
// own number, which the code that opened the menu reads afterwards
// (2000: the application switch starts the new application).
#pragma once

#include <span>

// The handler of a built-in command number (1000 and up), which menu
// items name; the macro command codes have their own handler type
// (MacroCommandHandler, macro/commands.h).
using BuiltInCommandHandler = int (*)(int number);

struct BuiltInCommandEntry {
  int number;
  BuiltInCommandHandler handler;
};

constexpr int kResultClose = 0;
constexpr int kResultBack = 1;
constexpr int kResultStay = 2;
constexpr int kResultBackTwo = 3;
constexpr int kResultRestart = 2000;   // the command result of a switch

// Runs command `code` (the control panel and the status line are brought
// up to date first) and gives its result.
int runBuiltInCommand(int code);
// Whether a handler exists for the code.
bool builtInCommandExists(int code);

// Fills the slots of a family's numbers; false (and that entry skipped)
// for a number outside every group or without a handler.
bool registerBuiltInCommands(std::span<const BuiltInCommandEntry> family);
// Every slot empty, then the families of start-up registered again
// (installEngine does this).
void installBuiltInCommands();

// The second group.
int switchApplication();     // 2000
int holdDataFile();          // 2001
int releaseDataFile();       // 2002
