// The macro interpreter's worksheet positions through row insertion and
// deletion: the cell each level reads (the running one and the return
// positions of its callers), the cell in the buffer, each FOR loop's
// counter and body, the error trap's branch and message cells, and the
// cell of the command being carried out. Row insertion and deletion
// (data/rows.h) call these beside their other followers, so that a macro
// that inserts or deletes rows goes on with its own next line.
//
// Owns nothing. Changes the positions in `macro`; reads nothing else.
//
// Where a position's row was deleted:
// - a level whose cell went has no cell: when it reads on (at once for the
//   running level, on the return for a caller) it ends, as a level ends at
//   a cell that holds no macro text;
// - a loop whose body or counter went ends: its level reads on after the
//   {FOR};
// - a trap whose branch went is no trap; a trap whose message cell went
//   keeps its branch and stores no message.
#pragma once

// Row `row` after rows a..b were inserted before old row a (rows at or
// below a move down, at most to the last row of the sheet) or deleted
// (rows below b move up); 0 when the row was deleted.
int rowAfterRowEdit(int row, bool inserted, int a, int b);

// Rows a..b were inserted before old row a.
void macroRowsInserted(int a, int b);
// Rows a..b were deleted.
void macroRowsDeleted(int a, int b);
