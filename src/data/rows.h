// Inserting and deleting worksheet rows: the cells of the three row bands
// (the worksheet, the second band and the formula code records) move, and
// everything that names rows follows them: the recalculation program's
// references and its units' target cells, the range names, the graphs',
// the data commands' and the print ranges, the data table list, the input
// range, the windows' row limits, what the menus hold of rows (the
// macro items' cells, the cells dialogs are bound to by address, the key,
// drill-down and help tables), and the running macro's own positions (its
// levels, loops and error trap). Inserted rows take the formats of their
// neighbours, so that forms can grow.
//
// Owns nothing but the order of those steps. Changes the store through
// its block operations and name tables, the program through the formula
// passes (formula/program.h), the kept ranges through data/keptranges.h,
// the data table list and the fixed rows through the layout block, the
// pointer's limits and the windows' pointers through the screen, the
// menus through menus/menurows.h, and the macro interpreter through
// macro/macrorows.h. Shows nothing: the commands (start-up) give the
// messages and redraw.
#pragma once

#include <cstdint>

enum class RowEdit : uint8_t {
  kDone,
  kFixedRows,    // the first row lies within the fixed rows (message 283)
  kNoRoom,       // the rows would pass the last row of the sheet (message 289)
  kRefused,      // rows that name none of the sheet's rows
};

// The rows 1..fixedRows that can neither be deleted nor have rows
// inserted before or among them (the store layout block's word).
int fixedRows();

// Rows a..b become new empty rows before old row a. Nothing changes
// unless kDone.
RowEdit insertRows(int a, int b);
// Rows a..b go; the rows below move up. Nothing changes unless kDone.
RowEdit deleteRows(int a, int b);
