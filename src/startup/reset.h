// One reset of the whole engine: every global record of every module back
// to the state it has when the program starts, before process start has
// installed anything.
//
// Owns nothing; calls each module's own reset. The application file and
// the data file are closed, the menus, formulas, add-ins, compiled program,
// virtual memory and cell store released, every hook and handler table
// that a layer fills for another emptied (the macro command slots too),
// and the run state, the settings, the worksheet values, the screen's
// records, the key fetch and the macro interpreter as new; the break flag
// is cleared. What the machine below provides stays as the caller set it
// up: the memory arenas, the display's backend and mode, the keyboard's
// key source and script, the sound log, the signal and exit handlers; so
// do the command line's dump files. The @function handlers stay in the
// evaluator's dispatch table: they are the same in every run. Of the
// application file's record only the files are closed: the loader sets
// the rest anew, and frees the DOS memory of the last menus itself.
//
// Tests, benchmarks and fuzz targets call it for a fresh engine; the
// application switch calls it before the other application starts
// (restartApplication, which keeps the run's process part and installs
// the engine's hooks again).
#pragma once

void resetEngine();
