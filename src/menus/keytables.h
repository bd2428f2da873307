// Key tables and drill-down: worksheet ranges that turn keys and cells
// into macros. {SETKEY range} binds the keys listed in a table's first
// column to the macros beside them while the user has the keyboard;
// {DRILLDOWN range} marks the cells of the ranges its first column lists
// and {DRILL} runs the macro beside the smallest of them under the cell
// pointer; {DRILLRESTRICTON}, {DRILLRESTRICTOFF} and {DRILLRESTRICTRI}
// set the drill restriction. {FORM input, calls, include, exclude} lets
// the user fill the input range with its own key table and allowed or
// forbidden keys until Enter, Esc or {FORMBREAK}; the macro then goes on.
//
// Owns `keyTables` (the key table and the drill-down table). Reads the
// application's drill-down option from its settings, reads and marks
// cells of the store, starts macros through the interpreter
// (macro/interp.h), sees typed keys through the key fetch's key hook and
// drills for READY mode's keys through its hooks.
#pragma once

#include <string_view>

#include "store/model.h"

struct KeyTables {
  bool keyTableSet = false;
  CellRange keyTable{};
  bool drillTableSet = false;
  CellRange drillTable{};
  int drillRestriction = 0;    // 0 off, -1 on, 99 on with the first move pending
  // The drill view: the table's cells carry their marks (set by
  // {DRILLDOWN range}, taken off by {DRILLDOWN} without one).
  bool drillMarksShown = false;
  // The application lets the user drill: its settings' drill-down option,
  // taken when the application starts.
  bool drillOption = true;
};
extern KeyTables keyTables;

// Whether the label of a key table's first column names `code`: its whole
// text the one character (for codes without a keyword), "~" for Enter, or
// a {NAME} group of the code.
bool keyLabelMatches(std::string_view label, int code);

// The row of the table whose range in sheet column `rangesColumn` (a
// label) is the smallest that holds the cell, the first on a tie; 0 when
// none (the drill-down table and the help table).
int smallestRangeRow(const CellRange& table, int rangesColumn, int column, int row);

// The key hook: a typed key found in the key table starts its macro one
// level deeper as a key macro and is dropped.
void keyTableHook(int* code);

// Whether the user may drill (the application's option and a drill-down
// table); drilling at the cell pointer: the macro beside the smallest
// range that holds it starts one level deeper ({DRILL}, and Enter on a
// marked cell in READY mode, and PgDn on one in the drill view).
bool drillKeysEnabled();
void drillAtPointer();
// Whether the drill view is on: a drill-down table is set with its marks
// painted. PgDn drills on a marked cell only then.
bool drillViewShown();

// The key hook and READY mode's drill hooks.
void installKeyTableHooks();

// Whether a {FORM} is active; closing every form (a macro that stops).
bool formActive();
void closeForms();
// The ranges each open form keeps, and the settings the first one saved,
// after rows a..b were inserted or deleted (menus/menurows.h): an outer
// form whose input range went opens none when it is shown again; a call
// table or key list that went is none.
void formsFollowRows(bool inserted, int a, int b);

// Registers {SETKEY}, {FORM}, {FORMBREAK}, {DRILLDOWN}, {DRILL} and the restriction commands.
bool registerKeyTableCommands();

// No tables, restriction off, the drill-down option from the
// application's settings (a new application, tests).
void resetKeyTables();
