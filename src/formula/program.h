// The recalculation program: every formula unit of the application in
// recalculation order, linked from the loaded formula list into code
// blocks, and the passes that rewrite it in place.
//
// Owns `recalcProgram` (its blocks, start, switch-over and end positions,
// the resolved flag) and the formula code records in the store's
// FormulaCodeColumn band. Uses the cell store for the code records and
// for resolving references, vm/vm.h for the blocks, and sets the store's
// `unresolve` hook so that every layout change of the store finds the
// program unresolved.
//
// Blocks: each block is one buffer holding at most 16380 bytes of units;
// a unit never spans two blocks. Behind the last unit of a block stands a
// link (code 3) to the next block, behind the last unit of the program
// code 259.
//
//   block A: | unit | unit | ... | unit | 3, B |
//   block B: | unit | ... | unit | 259 |
//
// A formula code record (store column 536 + c, the formula's row) is a
// long-kind record whose payload holds the unit's place:
//
//   offset  4       6        8        10
//          +-------+--------+--------+------+
//          | block | offset | length | 0    |
//          +-------+--------+--------+------+
#pragma once

#include <cstdint>
#include <vector>

#include "formula/evaluator.h"
#include "formula/formulalist.h"
#include "formula/walker.h"

struct CodePosition {
  int block = -1;     // -1: none
  int offset = 0;
};

struct RecalcProgram {
  bool exists = false;
  bool resolved = false;
  CodePosition start;
  CodePosition switchOver;    // scans turn into full evaluation here
  CodePosition end;           // the final 259
  int unitCount = 0;
  std::vector<int> blocks;    // in program order
  // Rows were inserted or deleted since the build: the formula list the
  // program came from no longer matches it (a save writes it anew).
  bool rowsMoved = false;
};
extern RecalcProgram recalcProgram;

enum class BuildResult : uint8_t {
  kBuilt,
  kEmpty,          // no formulas: no program, recalculation does nothing
  kDamagedUnit,    // a record's code is refused (the loader shows message 375)
  kNoMemory,       // a block or a code record could not be had (error reported)
};
struct BuildReport {
  BuildResult result = BuildResult::kEmpty;
  int record = -1;                  // the refused record's index
  CodeCheck problem = CodeCheck::kOk;
};

// Builds the program from the list, replacing any previous one: checks
// every unit, copies it into the blocks with its target taken from the
// record, writes the code records, and resolves. The switch-over position
// is the unit of `switchOverCell` (column 0: none, or a cell without a
// code record: the final 259). On failure no program is left.
BuildReport buildProgram(const FormulaList& list, CellAddress switchOverCell = {0, 0});
// Releases the blocks; the code records stay in the store.
void releaseProgram();

struct UnitLocation {
  int block;
  int offset;
  int length;
};
// The unit of a formula cell from its code record; false when it has none
// or the record names no place in the program.
bool findUnitLocation(int column, int row, UnitLocation* location);

// Runs the whole program from its start (resolving it first); a missing
// program ends at once.
RunEnd runRecalcProgram();
// Evaluates one formula cell's unit and stores its result.
RunEnd runFormulaCell(int column, int row);

// Plain references to existing cells (label runs excepted) become handles
// on their records, and back.
void resolveProgram();
void unresolveProgram();
// The store's hook: before the store's layout changes.
void formulaLayoutChanging();
void installFormulaStoreHook();

// Rows a..b were deleted: references into them push ERR (code 302; a
// unit's single reference gets row 32001), references below them move up,
// ranges follow the deletion rule. Rows a..b were inserted: references at
// row a and below move down, ranges follow the insertion rule. Both
// unresolve first and leave the units' targets alone.
void adjustProgramForDeletedRows(int a, int b);
void adjustProgramForInsertedRows(int a, int b);

// The formula cells moved with their rows: a unit's target at row a or
// below moves down by b - a + 1 (inserted), or a target below b moves up
// by as much and one in a..b gets row 32001, so that its unit is skipped
// (deleted). Both unresolve first.
void moveUnitTargetsForInsertedRows(int a, int b);
void moveUnitTargetsForDeletedRows(int a, int b);

// The program as a formula list, in program order: each unit's target and
// its code with the references as they stand (unresolved first); units
// whose cell was deleted are left out. False when there is no program.
bool programFormulaList(FormulaList* list);
