// What the evaluator's files share among themselves: cell access for the
// primitives, the unit target, the step over a block link, and the
// installers of the core handlers.
// Internal to the formula engine; other modules use evaluator.h and
// program.h.
#pragma once

#include <cstdint>
#include <vector>

#include "formula/evaluator.h"
#include "store/cellfunc.h"

// Pushes the cell of a plain cell operand; a row above 32000 gives ERR.
void pushCellOperand(const uint8_t* operand, CellPush how);
// The same for a resolved operand and a record-relative one.
void pushResolvedOperand(const uint8_t* operand, CellPush how);
void pushRecordOperand(const uint8_t* operand, CellPush how);

// A unit's target from its header operand; false when the cell does not
// exist, is a label run, or its formula is detached (the unit is skipped).
bool openTarget(const uint8_t* operand, bool resolved, UnitTarget* target);
// Stores the value into the target cell (ERR for kinds a cell cannot hold).
bool storeIntoTarget(const StackEntry& value, UnitTarget& target);

// Finding records by their place near the last one found in the same
// store column: passes over many references look up cells that lie close
// together. findRecordNear gives 1 (the record at exactly that row, its
// slot in *slot), 0 (none there) or -1 (a page is not resident: ask the
// store). Rows inside a label run are no record of their own here.
struct RecordCursor {
  std::vector<int32_t> slot = std::vector<int32_t>(size_t(kEndStoreColumn), -1);
};
int findRecordNear(RecordCursor& cursor, int column, int row, int32_t* slot);

// Fills the core entries of the dispatch table (once).
void ensurePrimitiveHandlers();
void installLoadPrimitives(PrimitiveHandler* table);
void installOperatorPrimitives(PrimitiveHandler* table);
void installFlowPrimitives(PrimitiveHandler* table);
void installConversionPrimitives(PrimitiveHandler* table);

// 475: numbers and strings as 507; NA becomes 1 and ERR 0.
void makeTruthInteger(StackEntry& entry);

// The step over a block link, shared by the dispatch loop and the scan:
// the run goes on in code block `next`, which is locked while the block
// left behind is unlocked. Gives the start of the next block's code, or
// nullptr (evaluator.end bad code) when the block cannot be reached.
const uint8_t* followBlockLink(int next);

// The start and end of every run: its own state starts afresh (stack base
// at the level now plus one) and goes back at the end, when the block it
// ran in is unlocked; the range registers, the current-record offset and
// the stop request stay as the run left them.
EvaluatorState enterRun(int block, bool standalone);
void leaveRun(const EvaluatorState& outer);

// A run from `pc`, in block `block` (-1: code in memory that is not a
// block). The result of a stand-alone run is left at the entry level + 1.
RunEnd runCode(const uint8_t* pc, int block, bool standalone);

// Recalculation's side of a run (recalc.cpp, recalc_scan.cpp).
// A unit header met in scan mode: walks on without evaluating. Gives the
// header of the unit to evaluate (evaluator.mode then evaluate-this-unit,
// or full from the switch-over position, and evaluator.restarting set),
// the program's end code, or nullptr when the run ends there.
const uint8_t* scanFromHeader(const uint8_t* header);
// Makes the scan's block summaries of the program's resident blocks now
// (after building the program), so that the first scan finds them made.
void summariseProgramBlocks();
// A unit evaluated within a scan has stored its result: its cell joins
// the changed lists.
void noteEvaluatedUnit(const UnitTarget& unit);
// Every cell changed in the current scan pass: the noted ones and every
// unit evaluated in it so far (the lists stop at 31; this does not).
extern std::vector<uint32_t> changedInPass;
// The lists overflowed during the run: every remaining unit is evaluated.
bool changedListsOverflowed();
// A recalculation pass is running: the results it stores are not listed
// as the store's worksheet writes.
extern bool recalcPassRunning;
// Whether every worksheet cell written since the last full evaluation of
// the whole program was noted as changed, none written in this pass by
// anything but its units' results included: what lets a pass that
// overflowed evaluate only the dependents of what changed.
bool everyWriteNoted();
// Counts every rewrite of the program's code (build, resolve, unresolve,
// row passes), so that what was derived from the code knows when it is
// out of date. Never 0.
uint32_t programRevision();
void noteProgramRewritten();
// Counts both: every rewrite of the program and every layout change of
// the store, one load for what needs to know that neither happened.
extern uint32_t derivedStateChanges;
