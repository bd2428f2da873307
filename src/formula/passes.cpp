// Passes that rewrite the recalculation program in place: resolving
// references into handles and back, and following deleted and inserted
// rows. Every pass keeps each step's size, so positions held elsewhere
// (code records, a run in progress) stay valid.
#include <algorithm>
#include <iterator>

#include "formula/internal.h"
#include "formula/program.h"
#include "store/cellfunc.h"

namespace {

constexpr int kResolvedOffset = kOpResolvedNegate - kOpCellNegate;   // 204

// The resolved form of a plain cell primitive; 0 when it has none.
int resolvedForm(int code) {
  switch (code) {
    case kOpCell: return kOpResolvedCell;
    case kOpCellTruth: return kOpResolvedCellTruth;
    case kOpCellArith: return kOpResolvedCellArith;
    case kOpCellSwapSubtract: return kOpResolvedSwapSubtract;
    case kOpCellSwapDivide: return kOpResolvedSwapDivide;
    case kOpCellSwapPower: return kOpResolvedSwapPower;
    case kOpCellConcat: return kOpResolvedConcat;
    case kOpRealUnit: return kOpResolvedRealUnit;
    case kOpIntUnit: return kOpResolvedIntUnit;
    default:
      if (code >= kOpCellNegate && code <= kOpCellNot) return code + kResolvedOffset;
      return 0;
  }
}

// Where the resolve pass found its last record in each worksheet column.
struct ResolveCursors {
  RecordCursor cursor;
  CodeCell last;        // the last cell looked up; column 0: none
};

// The slot of an existing cell that may be named by handle: a record at
// exactly that row that is no label run (a row inside a run is found by
// the store as the run itself).
bool resolvableSlot(ResolveCursors& cursors, const uint8_t* operand, int32_t* slot) {
  CodeCell cell = readCodeCell(operand);
  if (cell.row < 1 || cell.row > kLastSheetRow) return false;
  cursors.last = cell;
  int32_t at = -1;
  switch (findRecordNear(cursors.cursor, cell.column, cell.row, &at)) {
    case 0: return false;
    case 1: {
      const CellRecord* record = residentSlotRecord(at);
      if (isLabelRun(record->header)) return false;
      break;
    }
    default:
      if (!findCell(cell.column, cell.row) || isLabelRun(store.currentHeader)) return false;
      at = slotIndexOf(store.currentPage, store.currentOffset);
      break;
  }
  if (at < 0 || at > kMaxHandle) return false;
  *slot = at;
  return true;
}

// The store's column starts, taken once for a pass that turns many
// handles back into columns.
struct ColumnStarts {
  int32_t start[kEndStoreColumn + 1];
  int last = 0;   // the column found last: the next handle is often in it
  ColumnStarts() {
    for (int c = 0; c <= kEndStoreColumn; ++c) start[c] = columnStartSlot(c);
  }
  int columnOf(int32_t slot) {
    if (slot < 0 || slot >= start[kEndStoreColumn]) return -1;
    if (start[last] <= slot && slot < start[last + 1]) return last;
    // The last column that starts at or before the slot (empty columns
    // share their start with the next one).
    last = int(std::upper_bound(start, start + kEndStoreColumn, slot) - start) - 1;
    return last;
  }
};

// Coordinates back from a handle; a handle that names no worksheet cell
// any more becomes a reference to a deleted row.
void writeCoordinates(uint8_t* operand, ColumnStarts& starts) {
  int32_t slot = readHandle(operand);
  int column = starts.columnOf(slot);
  const CellRecord* record = residentSlotRecord(slot);
  if (record == nullptr) record = storeSlotPointer(slotPageOf(slot), slotOffsetOf(slot), false);
  if (column < kFirstWorksheetColumn || column > kLastWorksheetColumn || record == nullptr)
    writeCodeCell(operand, 1, kDeletedRow);
  else
    writeCodeCell(operand, column, record->row);
}

bool startPass(ProgramWalk& walk) {
  if (!recalcProgram.exists) return false;
  programWalkStart(walk, recalcProgram.start.block, recalcProgram.start.offset, true);
  return walk.block >= 0;
}

// Each reference row of the program, with what it is.
enum class RowUse { kUnitSingle, kCell, kRange };

template <typename Visit>
void visitReferences(Visit visit) {
  ProgramWalk walk;
  if (!startPass(walk)) return;
  noteProgramRewritten();
  CodeStep step;
  while (programWalkNext(walk, &step)) {
    uint8_t* operand = step.at + 2;
    if (isUnitHeader(step.code)) {
      if (readWord(operand + 3) & kUnitSingleReference) visit(RowUse::kUnitSingle, step, operand + 5);
      continue;
    }
    switch (primitiveTable[step.code].operand) {
      case Operand::kCell:
      case Operand::kRecordCell: visit(RowUse::kCell, step, operand); break;
      case Operand::kRange: visit(RowUse::kRange, step, operand); break;
      default: break;
    }
  }
  programWalkStop(walk);
}

// A range operand as the adjustment rules take it: an open end (a last row
// of 0 or less) is -1 there, and stays as it was written.
CellRange rangeOf(const uint8_t* operand) {
  int last = readInt16(operand + 4);
  return CellRange{int16_t(operand[0] + 1), readInt16(operand + 2), int16_t(operand[1] + 1),
                   int16_t(last <= 0 ? -1 : last)};
}

void writeRangeRows(uint8_t* operand, const CellRange& range) {
  writeWord(operand + 2, range.firstRow);
  if (readInt16(operand + 4) > 0) writeWord(operand + 4, range.lastRow);
}

int clampedRow(int row) { return row > kLastSheetRow ? kDeletedRow : row; }

uint32_t revision = 1;

}  // namespace

int findRecordNear(RecordCursor& cursor, int column, int row, int32_t* slot) {
  if (column < 0 || column >= kEndStoreColumn) return -1;
  int32_t start = columnStartSlot(column), end = columnStartSlot(column + 1);
  if (start >= end) return 0;
  auto rowOf = [](int32_t at, int* out) {
    const CellRecord* record = residentSlotRecord(at);
    if (record == nullptr) return false;
    *out = record->row;
    return true;
  };
  // The first slot whose row is at or below `row` lies in [low, high], and
  // high is it when no slot of [low, high) is.
  int32_t low = start, high = end;
  int32_t hint = cursor.slot[size_t(column)];
  int hintRow = 0;
  bool found = false;
  if (hint >= start && hint < end) {
    if (!rowOf(hint, &hintRow)) return -1;
    if (hintRow < row) {
      for (low = hint + 1; low < end && low <= hint + 8; ++low) {
        int r;
        if (!rowOf(low, &r)) return -1;
        if (r >= row) {
          found = true;
          break;
        }
      }
      if (found) high = low;
    } else {
      for (high = hint; high > start && high > hint - 8; --high) {
        int r;
        if (!rowOf(high - 1, &r)) return -1;
        if (r < row) {
          found = true;
          break;
        }
      }
      if (found) low = high;
    }
  }
  while (low < high) {
    int32_t middle = low + (high - low) / 2;
    int r;
    if (!rowOf(middle, &r)) return -1;
    if (r < row)
      low = middle + 1;
    else
      high = middle;
  }
  int r = 0;
  if (low >= end) {
    cursor.slot[size_t(column)] = end - 1;
    return 0;
  }
  cursor.slot[size_t(column)] = low;
  if (!rowOf(low, &r)) return -1;
  if (r != row) return 0;
  *slot = low;
  return 1;
}

uint32_t derivedStateChanges = 0;

uint32_t programRevision() { return revision; }
void noteProgramRewritten() {
  if (++revision == 0) revision = 1;
  ++derivedStateChanges;
}

void resolveProgram() {
  if (!recalcProgram.exists || recalcProgram.resolved) return;
  ProgramWalk walk;
  if (!startPass(walk)) return;
  raiseReadOnly();
  ResolveCursors cursors;
  cursors.last = CodeCell{0, 0};
  CodeStep step;
  int32_t slot;
  while (programWalkNext(walk, &step)) {
    uint8_t* operand = step.at + 2;
    int resolved = resolvedForm(step.code);
    if (isUnitHeader(step.code)) {
      int flags = readWord(operand + 3);
      if ((flags & kUnitSingleReference) && !(flags & kUnitSingleResolved) &&
          resolvableSlot(cursors, operand + 5, &slot)) {
        writeHandle(operand + 5, slot);
        writeWord(operand + 3, flags | kUnitSingleResolved);
      }
    }
    if (resolved != 0 && resolvableSlot(cursors, operand, &slot)) {
      writeWord(step.at, resolved);
      writeHandle(operand, slot);
    }
  }
  // The store's position as a lookup of every reference would leave it.
  if (cursors.last.column != 0) findCell(cursors.last.column, cursors.last.row);
  programWalkStop(walk);
  lowerReadOnly();
  recalcProgram.resolved = true;
  noteProgramRewritten();
}

void unresolveProgram() {
  if (!recalcProgram.exists || !recalcProgram.resolved) return;
  ProgramWalk walk;
  if (!startPass(walk)) return;
  ColumnStarts starts;
  CodeStep step;
  while (programWalkNext(walk, &step)) {
    uint8_t* operand = step.at + 2;
    if (isUnitHeader(step.code)) {
      int flags = readWord(operand + 3);
      if ((flags & kUnitSingleReference) && (flags & kUnitSingleResolved)) {
        writeCoordinates(operand + 5, starts);
        writeWord(operand + 3, flags & ~kUnitSingleResolved);
      }
    }
    int plain = plainReferenceForm(step.code);
    if (plain != 0) {
      writeWord(step.at, plain);
      writeCoordinates(operand, starts);
    }
  }
  programWalkStop(walk);
  recalcProgram.resolved = false;
  noteProgramRewritten();
}

void formulaLayoutChanging() {
  noteStoreLayoutChange();
  ++derivedStateChanges;
  unresolveProgram();
}

void installFormulaStoreHook() { storeHooks.unresolve = formulaLayoutChanging; }

void adjustProgramForDeletedRows(int a, int b) {
  if (a < 1 || b < a) return;
  unresolveProgram();
  recalcProgram.rowsMoved = recalcProgram.exists;
  int n = b - a + 1;
  visitReferences([&](RowUse use, const CodeStep& step, uint8_t* operand) {
    if (use == RowUse::kRange) {
      CellRange range = rangeOf(operand);
      if (range.firstRow < 1 || range.firstRow > kLastSheetRow) return;
      adjustRangeForDeletedRows(range, a, b);
      writeRangeRows(operand, range);
      return;
    }
    int row = readWord(operand + 1);
    if (row > kLastSheetRow) return;
    if (row >= a && row <= b) {
      if (use == RowUse::kUnitSingle)
        writeWord(operand + 1, kDeletedRow);
      else
        writeWord(step.at, kOpDeletedCell);
    } else if (row > b) {
      writeWord(operand + 1, row - n);
    }
  });
}

void adjustProgramForInsertedRows(int a, int b) {
  if (a < 1 || b < a) return;
  unresolveProgram();
  recalcProgram.rowsMoved = recalcProgram.exists;
  int n = b - a + 1;
  visitReferences([&](RowUse use, const CodeStep&, uint8_t* operand) {
    if (use == RowUse::kRange) {
      CellRange range = rangeOf(operand);
      if (range.firstRow < 1 || range.firstRow > kLastSheetRow) return;
      adjustRangeForInsertedRows(range, a, b);
      range.firstRow = int16_t(clampedRow(range.firstRow));
      if (range.lastRow > 0) range.lastRow = int16_t(std::min<int>(range.lastRow, kLastSheetRow));
      writeRangeRows(operand, range);
      return;
    }
    int row = readWord(operand + 1);
    if (row >= a && row <= kLastSheetRow) writeWord(operand + 1, clampedRow(row + n));
  });
}

namespace {

// Each unit header of the program, unresolved first; `visit` gets the
// header's step and the unit's bytes, header and expression.
template <typename Visit>
void visitUnitHeaders(Visit visit) {
  unresolveProgram();
  ProgramWalk walk;
  if (!startPass(walk)) return;
  CodeStep step;
  while (programWalkNext(walk, &step)) {
    if (!isUnitHeader(step.code)) continue;
    int bytes = kUnitHeaderBytes + (readWord(step.at + 5) & kUnitLengthMask);
    visit(step, bytes);
    // On to what follows the unit: its expression holds no header.
    walk.offset = int(step.at - walk.memory) + bytes;
  }
  programWalkStop(walk);
}

// Moves every unit target that `newRow` gives another row.
template <typename NewRow>
void moveUnitTargets(NewRow newRow) {
  if (!recalcProgram.exists) return;
  recalcProgram.rowsMoved = true;
  noteProgramRewritten();
  visitUnitHeaders([&](const CodeStep& step, int) {
    CodeCell target = readCodeCell(step.at + 2);
    if (target.row < 1 || target.row > kLastSheetRow) return;
    int row = newRow(target.row);
    if (row != target.row) writeCodeCell(step.at + 2, target.column, row);
  });
}

}  // namespace

void moveUnitTargetsForInsertedRows(int a, int b) {
  if (a < 1 || b < a) return;
  int n = b - a + 1;
  moveUnitTargets([&](int row) { return row >= a ? clampedRow(row + n) : row; });
}

void moveUnitTargetsForDeletedRows(int a, int b) {
  if (a < 1 || b < a) return;
  int n = b - a + 1;
  moveUnitTargets([&](int row) { return row > b ? row - n : row >= a ? kDeletedRow : row; });
}

bool programFormulaList(FormulaList* list) {
  if (!recalcProgram.exists) return false;
  list->records.clear();
  visitUnitHeaders([&](const CodeStep& step, int bytes) {
    CodeCell target = readCodeCell(step.at + 2);
    if (target.row < 1 || target.row > kLastSheetRow) return;
    std::copy(step.at, step.at + bytes, list->records.append(target.column, target.row, size_t(bytes)));
  });
  return true;
}
