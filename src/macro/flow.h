// Flow-control commands: jumps, subroutine calls and their arguments,
// conditions, counted loops, the error trap, stopping, waiting, break
// control, external routines, the halt boxes and the old-style /X forms.
//
// Owns their handlers and their registration table (flow.cpp). They use
// the interpreter's state and argument helpers (macro/interp.h), the
// external routine slots (macro/extension.h), the clock and the cell
// store; what they show goes through macroHooks.
#pragma once

#include <string>

#include "store/model.h"

// Puts the flow commands into their slots of the command table.
// Start-up calls it once, after any resetCommandTable; false when an entry
// was refused.
bool registerFlowCommands();

// "/X" and its letter in macro text: the letter follows at the running
// level's position, the operands come through the fetch.
void runOldCommand();

// /XL and /XN: once their prompt and cell are read from the macro text,
// the input commands ask (they install themselves here; until then the
// forms fail with message 278). `letter` is 'L' or 'N'.
using OldInputCommand = void (*)(char letter, const std::string& prompt, CellAddress at);
void setOldInputCommand(OldInputCommand command);
