// Row insertion and deletion.
#include "data/rows.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "data/datatable.h"
#include "data/keptranges.h"
#include "formula/program.h"
#include "macro/macrorows.h"
#include "menus/menurows.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "store/cellfunc.h"

namespace {

// The store columns that move with the worksheet's rows.
constexpr int kBands[][2] = {
    {kFirstWorksheetColumn, kLastWorksheetColumn},
    {kMovingBandFirst, kMovingBandFirst + kLastSheetColumn - 1},
    {formulaCodeColumn(1), formulaCodeColumn(kLastSheetColumn)},
};

// The highest row a record's row word can hold.
constexpr int kHighestRecordRow = 32767;

template <typename Each>
bool forEachBandColumn(Each each) {
  for (const auto& band : kBands)
    for (int column = band[0]; column <= band[1]; ++column)
      if (!each(column)) return false;
  return true;
}

struct Rows {
  int a, b;
};

int16_t sheetRow(int row) { return int16_t(std::clamp(row, 0, int(kLastSheetRow))); }

// The insertion rule, kept inside the sheet.
bool insertedInto(CellRange* range, const Rows& rows) {
  CellRange r = *range;
  adjustRangeForInsertedRows(r, rows.a, rows.b);
  if (r.firstRow > 0) r.firstRow = sheetRow(r.firstRow);
  if (r.lastRow > 0) r.lastRow = sheetRow(r.lastRow);
  bool changed = r.firstRow != range->firstRow || r.lastRow != range->lastRow;
  *range = r;
  return changed;
}

RangeFate deletedFrom(CellRange* range, const Rows& rows) {
  CellRange r = *range;
  if (!adjustRangeForDeletedRows(r, rows.a, rows.b)) return RangeFate::kCleared;
  bool changed = r.firstRow != range->firstRow || r.lastRow != range->lastRow;
  *range = r;
  return changed ? RangeFate::kChanged : RangeFate::kSame;
}

RangeFate insertRule(CellRange* range, const void* context) {
  return insertedInto(range, *static_cast<const Rows*>(context)) ? RangeFate::kChanged : RangeFate::kSame;
}

RangeFate deleteRule(CellRange* range, const void* context) {
  return deletedFrom(range, *static_cast<const Rows*>(context));
}

// Every range name through the rule; a name whose range vanished goes.
void adjustRangeNames(KeptRangeRule rule, const Rows& rows) {
  std::vector<std::pair<std::string, CellRange>> changed;
  std::vector<std::string> gone;
  for (int row = 1; row <= store.rangeNameCount; ++row) {
    std::string text, name;
    CellRange range{};
    if (!rangeNameEntryText(row, &text) || !decodeRangeNameEntry(text, &name, &range)) continue;
    switch (rule(&range, &rows)) {
      case RangeFate::kSame: break;
      case RangeFate::kChanged: changed.emplace_back(std::move(name), range); break;
      case RangeFate::kCleared: gone.push_back(std::move(name)); break;
    }
  }
  for (const auto& [name, range] : changed) addRangeName(name, range);
  for (const std::string& name : gone) removeRangeName(name);
}

// The data table list: a main table whose range became invalid is
// cleared; a further one leaves the list, and the current table stays the
// same table (none when it was this one).
void adjustDataTables(bool inserted, const Rows& rows) {
  for (int entry = 1; entry <= dataTableCount();) {
    DataTable t;
    dataTableAt(entry, &t);
    CellRange& r = t.range;
    if (r.firstColumn == 0) {
      ++entry;
      continue;
    }
    if (inserted) {
      if (insertedInto(&r, rows)) setDataTableAt(entry, t);
    } else {
      switch (deletedFrom(&r, rows)) {
        case RangeFate::kSame: break;
        case RangeFate::kChanged: setDataTableAt(entry, t); break;
        case RangeFate::kCleared:
          if (entry == kMainDataTable) {
            setDataTableAt(kMainDataTable, DataTable{});
          } else {
            int current = currentDataTable();
            removeDataTable(entry);
            if (current == entry) setCurrentDataTable(0);
            else if (current > entry) setCurrentDataTable(current - 1);
            continue;   // the entry that moved up is looked at next
          }
          break;
      }
    }
    ++entry;
  }
}

// The input range follows too; one whose rows all went ends.
void adjustInputRange(bool inserted, const Rows& rows) {
  if (!pointerState.inputRangeOn) return;
  CellRange& r = pointerState.inputRange;
  if (inserted) insertedInto(&r, rows);
  else if (deletedFrom(&r, rows) == RangeFate::kCleared) endInputRange();
}

// The pointer's row limits of each window; a window without a limit of
// its own (the whole sheet) keeps none. A limit that vanished gives the
// window rows 1 to the last row in use.
void adjustWindowLimits(bool inserted, const Rows& rows) {
  for (PointerLimits& limits : pointerState.limits) {
    if (limits.firstRow == 1 && limits.lastRow == kLastSheetRow) continue;
    CellRange r{int16_t(limits.firstColumn), int16_t(limits.firstRow), int16_t(limits.lastColumn),
                int16_t(limits.lastRow)};
    if (inserted) {
      insertedInto(&r, rows);
    } else if (deletedFrom(&r, rows) == RangeFate::kCleared) {
      r.firstRow = 1;
      r.lastRow = sheet.lastRowInUse;
    }
    limits.firstRow = r.firstRow;
    limits.lastRow = r.lastRow;
  }
}

// The header of a new cell in rows a..b of the column: the neighbour's
// style, a styled label below a label and a number otherwise, empty, with
// no marks; 0 for a column without a neighbour (a cell above, else one
// below, that is not a plain label).
CellHeader inheritedHeader(int column, const Rows& rows) {
  for (int row : {rows.a - 1, rows.b + 1}) {
    if (row < 1 || row > sheet.lastRowInUse || !findCell(column, row)) continue;
    CellHeader h = store.currentHeader;
    if (isPlainLabel(h)) continue;
    CellKind kind = isLabel(h) ? kKindStyledLabel : kKindReal;
    return CellHeader(kind | kValueEmpty | (h & kStyleIndexMask));
  }
  return 0;
}

bool inheritFormats(const Rows& rows) {
  // Adjacent columns with the same new header are made in one go.
  CellHeader headers[kLastSheetColumn + 2] = {};
  for (int column = 1; column <= kLastSheetColumn; ++column) headers[column] = inheritedHeader(column, rows);
  for (int column = 1; column <= kLastSheetColumn;) {
    CellHeader h = headers[column];
    int last = column;
    while (last < kLastSheetColumn && headers[last + 1] == h) ++last;
    if (h != 0 && !createCells(column, rows.a, last, rows.b, h)) return false;
    column = last + 1;
  }
  return true;
}

// The windows' pointers and first rows stay inside the used rows.
void keepWindowsInSheet() {
  for (int index = 0; index < windows.count; ++index) {
    WorksheetWindow& w = windows.window[index];
    if (w.pointer.row > sheet.lastRowInUse) setWindowPointer(index, CellAddress{w.pointer.column, sheet.lastRowInUse});
    if (w.firstRow > sheet.lastRowInUse) scrollWindowTo(index, w.firstColumn, sheet.lastRowInUse);
  }
}

bool rowsOfSheet(const Rows& rows) { return rows.a >= 1 && rows.a <= rows.b && rows.b <= sheet.lastRowInUse; }

// Whether every band column can move its records down by n rows.
bool roomBelow(int n) {
  return forEachBandColumn([&](int column) { return !seekCell(column, kHighestRecordRow - n + 1); });
}

}  // namespace

int fixedRows() { return std::max<int>(layoutWord(kLayoutFixedRows), 0); }

RowEdit insertRows(int a, int b) {
  Rows rows{a, b};
  if (a < 1 || b < a || b > kLastSheetRow) return RowEdit::kRefused;
  if (a <= fixedRows()) return RowEdit::kFixedRows;
  int n = b - a + 1;
  if (sheet.lastRowInUse + n > kLastSheetRow || !roomBelow(n)) return RowEdit::kNoRoom;
  // Rows may be inserted just below the last one in use, not further down.
  if (a > sheet.lastRowInUse + 1) return RowEdit::kRefused;

  adjustProgramForInsertedRows(a, b);
  moveUnitTargetsForInsertedRows(a, b);
  sheet.lastRowInUse = int16_t(sheet.lastRowInUse + n);
  forEachBandColumn([&](int column) { return shiftRowsDown(column, a, b); });
  adjustRangeNames(insertRule, rows);
  adjustKeptRanges(insertRule, &rows);
  adjustDataTables(true, rows);
  adjustInputRange(true, rows);
  menusFollowInsertedRows(a, b);
  macroRowsInserted(a, b);
  inheritFormats(rows);
  adjustWindowLimits(true, rows);
  return RowEdit::kDone;
}

RowEdit deleteRows(int a, int b) {
  Rows rows{a, b};
  if (!rowsOfSheet(rows)) return RowEdit::kRefused;
  if (a <= fixedRows()) return RowEdit::kFixedRows;
  int n = b - a + 1;

  unresolveProgram();
  deleteCells(kFirstWorksheetColumn, a, kLastWorksheetColumn, b);
  adjustProgramForDeletedRows(a, b);
  moveUnitTargetsForDeletedRows(a, b);
  forEachBandColumn([&](int column) { return shiftRowsUp(column, a, b); });
  // The rules read the last row in use as it was before the deletion.
  adjustRangeNames(deleteRule, rows);
  adjustKeptRanges(deleteRule, &rows);
  adjustDataTables(false, rows);
  adjustInputRange(false, rows);
  menusFollowDeletedRows(a, b);
  macroRowsDeleted(a, b);
  sheet.lastRowInUse = int16_t(std::max(sheet.lastRowInUse - n, 1));
  adjustWindowLimits(false, rows);
  keepWindowsInSheet();
  return RowEdit::kDone;
}
