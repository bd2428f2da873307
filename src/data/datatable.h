// Data tables: what-if tables that put each value of a column (or of a
// column and a row) into one or two input cells, recalculate, and write
// the results of formulas into the table. The main table has input cells
// chosen by prompts; up to nine further tables name theirs in the sheet.
//
// Owns the meaning of the table list in the store layout block (count,
// current table, the five arrays of entries 1..10, the main table's input
// cells) and the commands 3004 to 3009 and F8. Asks through the POINT
// mode; every value it writes goes in as a keyboard entry would
// (screen/entry.h), so protection and the edit locks apply; recalculates
// through formula/recalc.h; evaluates a label of the top row as formula
// text through the evaluator. Messages that carry a cell's address go out
// through `dataTableHooks`, which start-up sets.
//
// Layout of a table (one input cell, kind 1; two, kind 2):
//
//        kind 1                         kind 2
//   +-----+-------+-------+        +-------+------+------+
//   |     | form1 | form2 |        | form  | in2a | in2b |
//   +-----+-------+-------+        +-------+------+------+
//   | in1 |  r    |  r    |        | in1   |  r   |  r   |
//   | in1 |  r    |  r    |        | in1   |  r   |  r   |
//   +-----+-------+-------+        +-------+------+------+
//
// A further table's first input cell is named by the label just left of
// its second row; for kind 2 the second by the label just above its
// second column.
#pragma once

#include <string_view>

#include "store/model.h"

constexpr int kMaxDataTables = 10;
constexpr int kMainDataTable = 1;

constexpr int kDataTableNotSet = 0;
constexpr int kDataTableOneInput = 1;
constexpr int kDataTableTwoInputs = 2;

constexpr int kMsgNoMoreDataTables = 184;
constexpr int kMsgDataTableRange = 185;
constexpr int kMsgDataTableTooSmall = 186;
constexpr int kMsgNamingCellNoLabel = 187;
constexpr int kMsgNoDataTable = 188;
constexpr int kMsgNamingCellNamesNoCell = 189;
constexpr int kMsgFirstInputCell = 257;
constexpr int kMsgSecondInputCell = 258;

struct DataTable {
  CellRange range{};   // top-left corner first
  int kind = kDataTableNotSet;
};

// ---------------------------------------------------------------------------
// The table list in the store layout block

// Entries in use, the main table included: 1..10 (a block that says
// otherwise counts as the main table alone).
int dataTableCount();
// Entry 1..count; false outside the list. A range stored with its corners
// swapped comes top-left first.
bool dataTableAt(int index, DataTable* table);
void setDataTableAt(int index, const DataTable& table);
// 0: none.
int currentDataTable();
void setCurrentDataTable(int index);
// The main table's input cell 1 or 2; column 0 when not set.
CellAddress mainInputCell(int which);
void setMainInputCell(int which, CellAddress at);

// The naming cells of a further table; column or row 0 when the table
// touches the sheet's left or top edge and so has none.
CellAddress firstNamingCell(const CellRange& range);
CellAddress secondNamingCell(const CellRange& range);

// The table a command or F8 means with the pointer at `pointer`: the last
// further table whose range or naming cells hold the pointer, else the
// main table when set, else the current one; 0 when none.
int chooseDataTable(CellAddress pointer);
// Takes entry 2..count out of the list; the entries after it move up.
// False for the main table or an index outside the list.
bool removeDataTable(int index);

// ---------------------------------------------------------------------------
// Computing a table

enum class TableOutcome {
  kComputed,
  kNoTable,          // no such entry, or its kind is not set
  kNoInputCell,      // the main table's input cell is not set
  kBadNamingCell,    // a further table's naming cell is no label or names no cell
  kRefused,          // an entry was refused: computing stopped there
};

struct TableReport {
  TableOutcome outcome = TableOutcome::kNoTable;
  CellAddress namingCell{};   // kBadNamingCell: which one
  int recalculations = 0;
};

// Fills table `index`: each value of the left column into the first input
// cell (for kind 2 each value of the top row into the second as well),
// a recalculation, the results at the crossings; then the input cells
// get back their values and headers and one more recalculation runs. The
// worksheet is not repainted meanwhile; it is repainted at the end.
TableReport computeDataTable(int index);

// ---------------------------------------------------------------------------
// Commands

// 3004 to 3009: 0, or 2 when left at the range prompt.
int dataTableCommand(int number);
// F8: chooses the current table and computes it.
void repeatDataTable();

struct DataTableHooks {
  // A message with a cell's address appended; null: the message alone.
  void (*showMessageWithName)(int number, std::string_view name) = nullptr;
};
extern DataTableHooks dataTableHooks;
