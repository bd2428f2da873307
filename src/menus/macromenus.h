// Macro menus and the menu switches of macro text: {MENUBRANCH} and
// {MENUCALL} build a menu from a row of worksheet cells and let the user
// choose; {RINGMENU}, {PULLDOWNMENU}, {POPUPMENU}, {DIALOGON},
// {DIALOGOFF}, {DIALOGSHOW}, {SLASHON} and {SLASHOFF} set the style and
// the switches.
//
// Owns the macro menu while it is shown: its records are appended to
// `menuResource` and taken off again when it closes, so that the engine
// runs it like any other level. Reads label cells through the
// interpreter's helpers, moves the running macro (branch or call), sets
// `menuSettings`. Fills the slots of these commands in the macro command
// table (macro/commands.h).
//
// A menu row at the location L:
//
//   L        L+1       L+2          names: one item per label, up to the
//   Add      Delete    Quit         first cell that is not one
//   Add one  :HINTS    *QUITMENU    descriptions; ":" reads a row of texts,
//   {...}    {...}     {...}        "*" cascades the menu at that place
//                                   actions: where the chosen item goes on
#pragma once

#include <string>

#include "store/model.h"

// A {MENUCALL} menu with a cascading item is retained for its level
// (MacroLevel::menuHandle): when the subroutine returns, the interpreter
// hands the handle here and the menu is shown again where it was left;
// a choice calls again, Esc lets the macro read on after the command.
void showRetainedMenu(int handle);
// Every retained menu goes (all macros stop, {RESTART}).
void dropRetainedMenus();
// Rows a..b were inserted or deleted (menus/menurows.h): a retained menu
// is built again where its rows went; one that lost any of its three rows
// is not shown again, and its macro reads on as after Esc.
void retainedMenusFollowRows(bool inserted, int a, int b);

// The text of a label cell with its value ("" for any other cell), and
// the texts of the label cells of a row from `at` to the right up to the
// first other cell, at most 200 characters (a ":" description).
std::string menuCellText(int column, int row);
std::string rowOfTexts(CellAddress at);

// Fills the command slots of the menu commands (with those of
// menus/menupaths.h).
void installMenuMacroCommands();

