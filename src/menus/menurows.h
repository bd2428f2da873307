// What the menus hold of worksheet rows, following inserted and deleted
// rows: the action cell of every macro item of `menuResource` (loaded or
// added at run time: column in `value`, row in `charClass`), the cell of
// each dialog control bound to one by its address, the key table and the
// drill-down table of `keyTables`, the help table that help reads
// (screen/screencmds.h), the ranges the open forms keep for showing again
// (menus/keytables.h), and the {MENUCALL} menus kept for showing again
// (menus/macromenus.h). Row insertion and deletion (data/rows.h) call
// these beside their other followers.
//
// Owns nothing. Changes the records of `menuResource` and the ranges of
// `keyTables` and of the help table; reads the last row in use and the
// texts of the pool.
//
// A macro item whose action cell was deleted runs nothing any more: its
// row becomes 0, and choosing it beeps. A control whose cell was deleted
// is no longer bound: the dialog edits its variable only. A control bound
// by a range name needs nothing here: the name follows the rows.
//
// For the application's save, the records and the pool of the menu
// section as the file holds them are brought up to the resource, so that
// the section is written anew only when a cell moved.
#pragma once

#include <cstdint>
#include <vector>

#include "menus/resource.h"

// The row of a macro item that runs nothing.
constexpr int16_t kNoMacroRow = 0;

// Rows a..b were inserted before old row a.
void menusFollowInsertedRows(int a, int b);
// Rows a..b were deleted; reads sheet.lastRowInUse as it was before.
void menusFollowDeletedRows(int a, int b);

// A range after rows a..b were inserted (kept inside the sheet) or deleted;
// false, with the range cleared, when its rows all went.
bool rangeFollowsRows(CellRange* range, bool inserted, int a, int b);
// The same for a table that may be set: one that no longer has rows is
// no table.
void tableFollowsRows(bool* set, CellRange* table, bool inserted, int a, int b);

// `records` (the file's records, 24 bytes each, as many as the resource
// loaded) and `pool` (the file's text pool) take each macro item's column
// and row and each bound control's address as they are now; a moved
// address is a new text at the pool's end, a deleted one the empty text.
// False when nothing changed.
bool menuSectionFollows(const MenuResource& resource, std::vector<uint8_t>* records, std::vector<uint8_t>* pool);
