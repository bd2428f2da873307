// What the menus hold of worksheet rows, following inserted and deleted
// rows: the action cell of every macro item of `menuResource` (loaded or
// added at run time: column in `value`, row in `charClass`), and the key
// table and the drill-down table of `keyTables`. Row insertion and
// deletion (data/rows.h) call these beside their other followers.
//
// Owns nothing. Changes the records of `menuResource` and the ranges of
// `keyTables`; reads the last row in use.
//
// A macro item whose action cell was deleted runs nothing any more: its
// row becomes 0, and choosing it beeps, as an item without a macro would.
//
// The loaded records keep their bytes as the file has them (`raw`); the
// application's save asks whether a macro item moved away from them and
// then writes the records anew with the moved cells.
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

// Whether a loaded macro item's cell differs from the one in its bytes.
bool menuRecordsMoved(const MenuResource& resource);
// The loaded records' bytes with each macro item's column and row as they
// are now: `loadedRecords` records of kMenuRecordBytes.
std::vector<uint8_t> currentMenuRecordBytes(const MenuResource& resource);
// After a save wrote them: the bytes take the current cells.
void noteMenuRecordsSaved(MenuResource& resource);
