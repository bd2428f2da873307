// What the evaluator's files share among themselves: cell access for the
// primitives, the unit target, and the installers of the core handlers.
// Internal to the formula engine; other modules use evaluator.h and
// program.h.
#pragma once

#include <cstdint>

#include "formula/evaluator.h"

// Pushes the cell of a plain cell operand; a row above 32000 gives ERR.
void pushCellOperand(const uint8_t* operand, CellPush how);
// The same for a resolved operand and a record-relative one.
void pushResolvedOperand(const uint8_t* operand, CellPush how);
void pushRecordOperand(const uint8_t* operand, CellPush how);

// The store column (0..798) of a slot; -1 past the store's end.
int columnOfSlot(int32_t slot);
// A unit's target from its header operand; false when the cell does not
// exist, is a label run, or its formula is detached (the unit is skipped).
bool openTarget(const uint8_t* operand, bool resolved, UnitTarget* target);
// Stores the value into the target cell (ERR for kinds a cell cannot hold).
bool storeIntoTarget(const StackEntry& value, UnitTarget& target);

// Fills the core entries of the dispatch table (once).
void ensurePrimitiveHandlers();
void installLoadPrimitives(PrimitiveHandler* table);
void installOperatorPrimitives(PrimitiveHandler* table);
void installFlowPrimitives(PrimitiveHandler* table);
void installConversionPrimitives(PrimitiveHandler* table);

// 475: numbers and strings as 507; NA becomes 1 and ERR 0.
void makeTruthInteger(StackEntry& entry);

// A run from `pc`, in block `block` (-1: code in memory that is not a
// block). The result of a stand-alone run is left at the entry level + 1.
RunEnd runCode(const uint8_t* pc, int block, bool standalone);
