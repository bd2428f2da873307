// Data and file commands that need only the store, the evaluator and the
// files: assignment into cells ({LET}, {PUT}), partial recalculation
// ({RECALC}, {RECALCCOL}), appending a table's rows or columns
// ({APPENDBELOW}, {APPENDRIGHT}), the sequential text-file channel
// ({OPEN} ... {FILESIZE}), the directories ({GETDIR}, {GETDEFDIR}), the
// data-file saving switches and the product's name and version.
//
// Owns their handlers, their registration table and the text-file
// channel (one open file at a time). Uses the interpreter's argument
// helpers and value-to-cell (macro/interp.h), recalculation through its
// public header, the range names of the cell store, the settings word of
// the saving switches, and platform/files.h for every file operation.
//
// A file command that succeeds skips the rest of its macro cell; one that
// fails (no file open, end of file, a file that cannot be opened or
// written) lets the macro go on in the same cell, so that
// `{OPEN "F","R"}{BRANCH NOFILE}` handles the failure.
//
// The commands that need the screen ({BLANK}, {CONTENTS}, the views,
// {RESTRICT}, {SYSTEM}) are in screen/viewcmds.h.
#pragma once

#include <string>

#include "store/model.h"

// Puts the family into its slots of the command table. `startDirectory`
// (start-up owns it) is read when {GETDIR} runs; null: the current
// directory. False when an entry was refused.
bool registerDataCommands(const std::string* startDirectory);

// {APPENDBELOW} and {APPENDRIGHT} grow every stored range that ends on the
// row just above the new area and overlaps it in columns (the column just
// left of it, overlapping in rows) to the new area's last row (column).
// The range names are grown here; the ranges other modules keep (the
// graphs', the data commands' settings) through the hook, which applies
// growRangeForAppend to each of them. False: the range stays.
bool growRangeForAppend(CellRange* range, const CellRange& area, bool below);
struct AppendHooks {
  void (*growStoredRanges)(const CellRange& area, bool below);
};
extern AppendHooks appendHooks;

// Closes the text file if one is open (a new application, tests).
void closeMacroTextFile();
// Whether a text file is open, for tests.
bool macroTextFileOpen();
