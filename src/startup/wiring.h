// Wiring the layers below into one engine: the one place that knows both
// the macro interpreter and the screen, the menus and start-up above it.
//
// Owns no state. Fills `macroHooks`, the evaluator's user-routine hook,
// the message path's trap, the append's growing of the graphs', data
// commands' and print ranges, start-up's run hooks for the key fetch, the
// auto-start macros and READY's Esc macro, the message box's key read,
// and the macro command slots of every command family (each family's
// registration table lives in its own file, in the layer it needs).
#pragma once

// Every macro command family into its slots (after resetCommandTable).
void installMacroCommands();

// Connects the interpreter to the engine (start-up calls it once, where it
// installs the parser): the command families, the message path's trap,
// the auto-start macros, the main loop's key fetch, READY's Esc macro, the
// message box's direct key read and every hook of `macroHooks`.
void installMacroInterpreter();

// Printing's hooks: the message path, the start directory and the
// application's name for the print manager's job, the path check of typed
// names; an open print file is closed at the end of the run.
void installPrinting();
