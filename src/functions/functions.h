// The function library: the @functions as handlers of the evaluator's
// function primitives, one file per family.
//
// Owns the handlers of the numeric functions (math.cpp), the truth and
// kind tests (logic.cpp), the accumulators with their steps and finishing
// primitives (aggregate.cpp), the string, date and time, and financial
// functions (string.cpp, datetime.cpp, financial.cpp), the lookups and
// indirect reference (lookup.cpp), the cell attributes (cellinfo.cpp),
// the database statistics (database.cpp) over the criteria of
// criteria.h, the random
// generator of "@RAND", and the evaluator hook that calls add-in routines
// for "@APP". Each family puts its handlers into the evaluator's dispatch
// table through registerPrimitiveHandler; the handlers read and write
// only the value stack, the range registers and (read-only) the cell
// store.
//
// The user routine slots that "@APP" also reaches (selector 114) belong to
// the macro commands, which set evaluatorHooks.callUserRoutine themselves;
// while no one does, such a call leaves no result and gives ERR.
#pragma once

#include <string>

#include "store/model.h"

// Per family; each may be called again (it installs the same handlers).
void registerMathFunctions();
void registerLogicFunctions();
void registerAggregateFunctions();
void registerStringFunctions();      // string.cpp
void registerDateTimeFunctions();    // datetime.cpp
void registerFinancialFunctions();   // financial.cpp
void registerLookupFunctions();      // lookup.cpp
void registerCellInfoFunctions();    // cellinfo.cpp
void registerDatabaseFunctions();    // database.cpp (and code 476, criteria.cpp)
// The families of this library and the add-in hook of "@APP"
// (evaluatorHooks.callAddIn). Start-up calls it once, after any
// evaluatorHooks reset and before the first recalculation.
void registerAllFunctions();

// What "@CELL" and "@CELLPOINTER" read from the modules above: the cell
// under the cell pointer, the current window's number (1 or 2: which of
// the worksheet's default column widths applies) and the name of the
// current data file. Start-up sets them; a null entry reads as A1,
// window 1 and "".
struct CellInfoSource {
  CellAddress (*cellPointer)();
  int (*windowNumber)();
  std::string (*dataFileName)();
};
extern CellInfoSource cellInfoSource;

// "@RAND": the generator's state comes from the start-up's seed (the time
// of day); the same seed gives the same sequence.
void seedRandom(double seed);
// The generator's next value, 0..32767.
int nextRandom();

// "@APP" with an add-in selector 156..255: the slot's routine is called
// with reason 3 and the slot's number and must push one result above the
// `argumentCount` arguments; a slot without a routine (or a selector
// outside the table) pushes NA.
void callAddInFunction(int selector, int argumentCount);
