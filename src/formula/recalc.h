// Recalculation: keeps the results of the formula cells current.
//
// Owns the changed-cell lists, the recalculation settings that are not in
// the store layout block (iteration), the pending mark and the counters.
// Decides how much of the recalculation program (formula/program.h) a
// recalculation evaluates: after at most 31 changed cells it scans the
// program and evaluates only the units that read a changed cell, a cell
// evaluated earlier in the same pass, or an always-recalculated function;
// after more it evaluates everything. When the lists overflow during a
// scan, the rest of the program is evaluated through the decoded
// program's index of who reads what (formula/decoded.h), as long as every
// worksheet cell the store lists as written since the last evaluation of
// everything was noted here; otherwise every unit of the rest. Never
// reorders the program.
//
// The scan itself runs inside the evaluator's dispatch loop: a unit header
// met in scan mode walks on over the code without evaluating it until a
// reference hits the lists (recalc_scan.cpp). Uses the cell store for the
// handle lookups and the automatic-recalculation word of the store layout
// block; the WAIT indicator and the bottom line are reached through
// `recalcHooks`, which start-up and the screen set.
#pragma once

#include <cstdint>

#include "formula/evaluator.h"
#include "formula/program.h"

constexpr int kMaxChangedCells = 31;
constexpr int kChangedEverything = 99;     // any count above 31: evaluate everything
constexpr int kChangedAfterLoad = 98;      // what loading and saving leave
constexpr int kMaxIterationCount = 50;

// An address in the lists: column - 1 in the high half, the row in the
// low half, so that the numeric order is by column, then row.
constexpr uint32_t changedKey(int column, int row) {
  return (uint32_t(column - 1) << 16) | uint32_t(row & 0xFFFF);
}

struct ChangedCells {
  // 0..31: that many entries are valid; above 31 the lists are ignored.
  int count = 0;
  uint32_t addresses[kMaxChangedCells];   // sorted while a recalculation runs
  int32_t handles[kMaxChangedCells];      // -1 for a cell that does not exist
};
extern ChangedCells changedCells;

struct RecalcState {
  int iterationCount = 1;        // 1..50 passes per recalculation
  bool iterationSwitch = false;  // passes beyond the first only when on
  bool pending = false;          // "CALC": a recalculation is due
  bool recalculatedSinceSave = false;   // the data-file save and load clear it
};
extern RecalcState recalcState;

// What recalculation did, for the benchmarks and tests.
struct RecalcStats {
  uint64_t passes = 0;
  uint64_t unitsEvaluated = 0;   // results stored by program runs
  uint64_t fullRuns = 0;
  uint64_t scanRuns = 0;
  // Scans whose lists overflowed: the rest evaluated through the index of
  // who reads what, or every unit of the rest.
  uint64_t overflowIndexRuns = 0;
  uint64_t overflowFullRuns = 0;
};
extern RecalcStats recalcStats;

// Set by start-up and the screen; null entries are skipped.
struct RecalcHooks {
  // WAIT while a recalculation runs: gives the mode to restore afterwards.
  int (*enterWaitMode)();
  void (*restoreMode)(int mode);
  // The pending mark changed: the bottom line shows or drops "CALC".
  void (*redrawBottomLine)();
};
extern RecalcHooks recalcHooks;

// The cell was changed. Columns above 256 (the store's tables) are
// ignored; with 31 entries or more the count becomes 99 instead.
void noteChangedCell(int column, int row);
void requestFullRecalc();
// Recalculates when automatic recalculation is on; otherwise sets the
// pending mark.
void recalcAfterChange();
// One recalculation: as many passes as iteration asks for.
void recalculate();
// Evaluates one formula cell's unit in the current run mode and notes the
// cell as changed; a cell without a unit is left alone (kBadCode).
RunEnd recalcCell(int column, int row);

// Automatic recalculation: the store layout block's word.
bool autoRecalcOn();
// The action of the recalculation items: 1002 on, any other code off.
void setAutoRecalcByItem(int itemCode);
// 1..50; false (nothing changed) for any other count.
bool setIterationCount(int count);

// At application start: builds the program from the loaded list (see
// buildProgram), and makes the next recalculation a full one in full run
// mode with no pending mark.
BuildReport startRecalculation(const FormulaList& list, CellAddress switchOverCell = {0, 0});
// Forgets the lists, the pending mark and the counters.
void recalcReset();
