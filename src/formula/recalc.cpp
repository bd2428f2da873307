// Recalculation: the changed-cell lists, passes over the program in full
// or scan mode, single-cell recalculation and the settings.
#include "formula/recalc.h"

#include <algorithm>

#include "formula/internal.h"
#include "store/cellfunc.h"
#include "store/model.h"

ChangedCells changedCells;
std::vector<uint32_t> changedInPass;
RecalcState recalcState;
RecalcStats recalcStats;
RecalcHooks recalcHooks;
bool recalcPassRunning = false;

namespace {

// A worksheet cell was written since the last full evaluation of the
// whole program without being noted as changed, or that cannot be told
// (a fresh engine).
bool unnotedWrites = true;
// The store's count of listed writes when the pass began.
uint32_t writesAtPassStart = 0;

// Takes the store's list of the cells written since the last pass: one
// that is not among the noted cells (sorted) changed behind the lists'
// back. In a pass that evaluates everything the lists hold nothing: any
// write counts until that pass has reached the end.
void takeListedWrites(bool everything) {
  const WorksheetWrites& w = store.writes;
  if (w.overflowed || (everything && w.count > 0)) unnotedWrites = true;
  if (!everything) {
    const uint32_t* noted = changedCells.addresses;
    for (int i = 0; i < w.count && !unnotedWrites; ++i)
      if (!std::binary_search(noted, noted + changedCells.count, w.cells[i])) unnotedWrites = true;
  }
  clearWorksheetWrites();
}

constexpr int kItemRecalcAutomatic = 1002;

// The handle of an existing worksheet cell; -1 when there is none.
int32_t handleOf(int column, int row) {
  raiseReadOnly(1);
  bool found = findCell(column, row) && store.current != nullptr;
  int32_t slot = found ? slotIndexOf(store.currentPage, store.currentOffset) : -1;
  lowerReadOnly(1);
  return slot;
}

// Sorts the addresses and builds the handle list from them.
void prepareLists() {
  int n = changedCells.count;
  std::sort(changedCells.addresses, changedCells.addresses + n);
  for (int i = 0; i < n; ++i) {
    uint32_t key = changedCells.addresses[i];
    changedCells.handles[i] = handleOf(int(key >> 16) + 1, int(key & 0xFFFF));
  }
  std::sort(changedCells.handles, changedCells.handles + n);
}

template <typename T>
void insertSorted(T* list, int used, T value) {
  T* at = std::upper_bound(list, list + used, value);
  std::move_backward(at, list + used, list + used + 1);
  *at = value;
}

// One pass over the program: a scan unless the lists overflowed.
RunEnd runPass() {
  resolveProgram();
  RunMode mode = RunMode::kScan;
  changedInPass.clear();
  bool everything = changedCells.count > kMaxChangedCells;
  if (everything) {
    mode = RunMode::kFull;
    ++recalcStats.fullRuns;
  } else {
    if (changedCells.count > 0) prepareLists();
    changedInPass.assign(changedCells.addresses, changedCells.addresses + changedCells.count);
    ++recalcStats.scanRuns;
  }
  takeListedWrites(everything);
  writesAtPassStart = store.writes.total;
  evaluator.mode = mode;
  RunEnd end = RunEnd::kBadCode;
  if (errorTrapOn()) {
    recalcPassRunning = true;
    end = runRecalcProgram();
    recalcPassRunning = false;
    errorTrapOff();
  }
  // Every unit has been evaluated after every write before the pass.
  if (everything && end == RunEnd::kProgramEnd) unnotedWrites = false;
  evaluator.mode = RunMode::kFull;
  changedCells.count = 0;
  return end;
}

}  // namespace

void noteChangedCell(int column, int row) {
  if (column < kFirstWorksheetColumn || column > kLastWorksheetColumn || row < 1 ||
      row > kLastSheetRow)
    return;
  if (changedCells.count >= kMaxChangedCells) {
    changedCells.count = kChangedEverything;
    return;
  }
  uint32_t key = changedKey(column, row);
  uint32_t* list = changedCells.addresses;
  if (std::find(list, list + changedCells.count, key) != list + changedCells.count) return;
  changedCells.addresses[changedCells.count++] = key;
}

void requestFullRecalc() { changedCells.count = kChangedEverything; }

bool changedListsOverflowed() { return changedCells.count > kMaxChangedCells; }

bool everyWriteNoted() { return !unnotedWrites && store.writes.total == writesAtPassStart; }

void noteEvaluatedUnit(const UnitTarget& unit) {
  changedInPass.push_back(changedKey(unit.column, unit.row));
  int used = changedCells.count;
  if (used > kMaxChangedCells) return;
  changedCells.count = used + 1;
  if (used + 1 > kMaxChangedCells) return;
  int32_t handle = unit.layout == storeLayoutCount() && unit.slot >= 0
                       ? unit.slot
                       : handleOf(unit.column, unit.row);
  insertSorted(changedCells.addresses, used, changedKey(unit.column, unit.row));
  insertSorted(changedCells.handles, used, handle);
}

void recalculate() {
  int previous = recalcHooks.enterWaitMode != nullptr ? recalcHooks.enterWaitMode() : 0;
  for (int passes = 1;; ++passes) {
    ++recalcStats.passes;
    bool interrupted = false;
    if (recalcProgram.exists) {
      interrupted = runPass() == RunEnd::kInterrupted;
      // Units after the interrupted one were not looked at: the next
      // recalculation must not miss them.
      if (interrupted) requestFullRecalc();
    }
    sharedErrorFlag = 0;
    bool more = recalcState.iterationSwitch && recalcState.iterationCount > 1 &&
                passes < recalcState.iterationCount;
    if (interrupted || !more) break;
  }
  if (recalcHooks.restoreMode != nullptr) recalcHooks.restoreMode(previous);
  recalcState.pending = false;
  recalcState.recalculatedSinceSave = true;
  if (recalcHooks.redrawBottomLine != nullptr) recalcHooks.redrawBottomLine();
}

void recalcAfterChange() {
  if (autoRecalcOn()) {
    recalculate();
    return;
  }
  recalcState.pending = true;
  if (recalcHooks.redrawBottomLine != nullptr) recalcHooks.redrawBottomLine();
}

RunEnd recalcCell(int column, int row) {
  UnitLocation location;
  if (!findUnitLocation(column, row, &location)) return RunEnd::kBadCode;
  noteChangedCell(column, row);
  if (!errorTrapOn()) return RunEnd::kBadCode;
  RunEnd end = runFormulaCell(column, row);
  errorTrapOff();
  return end;
}

bool autoRecalcOn() { return layoutWord(kLayoutRecalcAutomatic) != 0; }

void setAutoRecalcByItem(int itemCode) {
  setLayoutWord(kLayoutRecalcAutomatic, itemCode == kItemRecalcAutomatic ? 1 : 0);
}

bool setIterationCount(int count) {
  if (count < 1 || count > kMaxIterationCount) return false;
  recalcState.iterationCount = count;
  return true;
}

BuildReport startRecalculation(const FormulaList& list, CellAddress switchOverCell) {
  BuildReport report = buildProgram(list, switchOverCell);
  evaluator.mode = RunMode::kFull;
  requestFullRecalc();
  recalcState.pending = false;
  return report;
}

void recalcReset() {
  changedCells = ChangedCells{};
  unnotedWrites = true;
  recalcPassRunning = false;
  RecalcState fresh;
  recalcState = fresh;
  recalcStats = RecalcStats{};
}
