// Macro commands that work on what the screen shows: erasing a range
// ({BLANK}), a cell's display text into a cell ({CONTENTS}), saving and
// restoring the view ({SAVEPOS}, {RESTOREPOS}), restricting the cell
// pointer ({RESTRICT}) and running another program ({SYSTEM}).
//
// Owns their handlers and their registration table. Uses the interpreter's
// argument helpers (macro/interp.h), the windows, the pointer limits,
// erasing and the display texts of this layer, the cell store for lookups,
// and the platform's run-program service, which gives the terminal to the
// program and takes it back.
#pragma once

#include <string>

// Message numbers of {SYSTEM}: the shell's banner (followed by the
// application's name), a program that was not found, and no room to run.
constexpr int kMsgShellBanner = 9;
constexpr int kMsgProgramNotFound = 10;
constexpr int kMsgNoRoomToRun = 410;

// Puts the family into its slots of the command table. `applicationName`
// (start-up owns it) follows the shell's banner; may be null. False when
// an entry was refused.
bool registerViewCommands(const std::string* applicationName);
