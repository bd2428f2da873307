// Data tables: the list in the store layout block, the choice of the
// current table, computing a table and the commands.
#include "data/datatable.h"

#include <algorithm>
#include <string>

#include "data/datarun.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "macro/keycodes.h"
#include "screen/entry.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "store/cellentry.h"
#include "store/cellfunc.h"

// Defines, chooses, computes and removes what-if tables whose list lives in the layout block.
// Computing finds the input cells, saves them, then feeds edge values through them, recalculating
// and writing the top row's results into the crossings. Unless an entry is refused, the saved
// input cells are put back and a last recalculation follows. Entry 1 stores its input cells in the
// block, while later entries find theirs through labels beside the range. The store's current cell
// is shared by all of this, so each read or write looks its cell up first.
DataTableHooks dataTableHooks;

namespace {

// Word `index` (1..10) of one of the five arrays of the list.
int16_t listWord(int arrayOffset, int index) { return layoutWord(arrayOffset + 2 * index); }
// Entries count from 1 and a word takes two offsets, so the array offset lies one word before
// entry 1: entry 3 is at arrayOffset + 6.
void setListWord(int arrayOffset, int index, int value) { setLayoutWord(arrayOffset + 2 * index, int16_t(value)); }

bool insideSheet(CellAddress at) {
  return at.column >= 1 && at.column <= kLastSheetColumn && at.row >= 1 && at.row <= kLastSheetRow;
}

bool holds(const CellRange& r, CellAddress at) {
  return at.column >= r.firstColumn && at.column <= r.lastColumn && at.row >= r.firstRow && at.row <= r.lastRow;
}

// A cell off the sheet equals nothing, so the naming cell of a table at the sheet's edge cannot
// match a pointer.
bool sameCell(CellAddress a, CellAddress b) { return insideSheet(a) && a.column == b.column && a.row == b.row; }

void showWithAddress(int number, CellAddress at) {
  std::string name = insideSheet(at) ? addressText(at) : std::string();
  if (dataTableHooks.showMessageWithName) dataTableHooks.showMessageWithName(number, name);
  else showPanelMessage(number);
}

// ---------------------------------------------------------------------------
// Cells

bool cellIsLabel(CellAddress at) {
  return insideSheet(at) && findCell(at.column, at.row) && store.current != nullptr && isLabel(store.currentHeader);
}

// The cell a naming cell's label names (a range stands for its first cell).
bool namedCell(CellAddress naming, CellAddress* named) {
  std::string text;
  if (!cellIsLabel(naming) || !cellText(&text)) return false;
  CellRange r{};
  // Parsing may change the shared error flag; it is put back whether or not the label reads as a
  // range, so that this trial leaves no trace.
  int savedFlag = sharedErrorFlag;
  bool read = parseRange(text, &r);
  sharedErrorFlag = savedFlag;
  if (!read) return false;
  CellAddress first{r.firstColumn, r.firstRow};
  if (!insideSheet(first)) return false;
  *named = first;
  return true;
}

// A cell's value as an entry of the same kind: number kinds, labels, the
// empty, NA and ERR states carry over; a missing cell is empty.
EntryValue valueOfCell(int column, int row) {
  if (!findCell(column, row) || store.current == nullptr) return specialEntry(EntryKind::kEmpty);
  CellValue v = currentCellValue();
  switch (v.kind) {
    case CellValueKind::kReal: return realEntry(v.real);
    case CellValueKind::kLong: return longEntry(v.integer);
    case CellValueKind::kLabel:
    case CellValueKind::kPlainLabel: return resultTextEntry(std::move(v.text));
    case CellValueKind::kErr: return specialEntry(EntryKind::kErr);
    case CellValueKind::kNa: return specialEntry(EntryKind::kNa);
    case CellValueKind::kEmpty: break;
  }
  return specialEntry(EntryKind::kEmpty);
}

// Both integer kinds become long entries. A kind without a case here, such as a value that is no
// single number or text, ends as ERR.
EntryValue valueOfStackTop() {
  const StackEntry& top = stackTop();
  switch (top.kind) {
    case ValueKind::kInteger: return longEntry(top.integer);
    case ValueKind::kLong: return longEntry(top.longValue);
    case ValueKind::kReal: return realEntry(top.real);
    case ValueKind::kString: return resultTextEntry(std::string(entryText(top)));
    case ValueKind::kNa: return specialEntry(EntryKind::kNa);
    default: return specialEntry(EntryKind::kErr);
  }
}

// What a formula cell of the top row gives: a formula cell or a number its
// value; a label that holds no formula's result is evaluated as formula
// text, ERR when it does not compile.
EntryValue resultOfCell(int column, int row) {
  if (!findCell(column, row) || store.current == nullptr) return specialEntry(EntryKind::kEmpty);
  CellHeader h = store.currentHeader;
  // Only a label with a present value and no formula mark goes on to be evaluated as text; the
  // rest already hold the value to copy.
  if (!isLabel(h) || (h & kFormulaMark) || valueState(h) != kValuePresent) return valueOfCell(column, row);
  std::string text;
  if (!cellText(&text)) return specialEntry(EntryKind::kErr);
  int level = valueStack.level;
  int savedFlag = sharedErrorFlag;
  EntryValue value = specialEntry(EntryKind::kErr);
  // The result counts only if evaluation left exactly one entry more than before: from level 4 it
  // must end at 5. Anything else keeps the ERR set above.
  if (pushString(text) && evaluateText() && valueStack.level == level + 1) value = valueOfStackTop();
  // Drops the result and whatever a failed evaluation left behind, so that repeated calls for many
  // crossings do not fill the stack.
  valueStack.level = level;
  sharedErrorFlag = savedFlag;
  return value;
}

// An input cell as it was before the table ran, to be put back.
struct SavedCell {
  CellAddress at{};
  bool existed = false;
  CellRecord record{};
  std::string text;   // a label's text
};

// Must run before the first value is entered into the cell. The text is copied separately because
// a label is put back through setCellText, not through its record.
SavedCell saveCell(CellAddress at) {
  SavedCell s;
  s.at = at;
  if (!findCell(at.column, at.row) || store.current == nullptr) return s;
  s.existed = true;
  // The header is taken from store.currentHeader, the same one the label tests here read, and
  // replaces the one in the copied record.
  s.record = *store.current;
  s.record.header = store.currentHeader;
  if (isLabel(s.record.header) && !cellText(&s.text)) s.text.clear();
  return s;
}

// The value and header go back as they were; a cell that was not there is
// removed again. A label that was part of a run of plain labels comes back
// as a label of its own, its text kept with the cell's other texts.
void restoreCell(const SavedCell& s) {
  noteChangedCell(s.at.column, s.at.row);
  bool there = findCell(s.at.column, s.at.row) && store.current != nullptr;
  if (!s.existed) {
    if (there) deleteCells(s.at.column, s.at.row, s.at.column, s.at.row);
    return;
  }
  if (!there) {
    // The run mark is left out because a single cell is created here, even if the saved label once
    // belonged to a run.
    if (!createCells(s.at.column, s.at.row, s.at.column, s.at.row, s.record.header & ~kLabelRunMark) ||
        !findCell(s.at.column, s.at.row))
      return;
  } else if (isLabelRun(store.currentHeader) && !splitRun(s.at.column, s.at.row)) {
    return;
  }
  CellHeader header = s.record.header;
  // The label returns alone with its own text, so it must no longer claim to be in a run or to
  // share text. The header goes in before the content, which is then written according to its
  // kind.
  if (isPlainLabel(header)) header &= CellHeader(~(kLabelRunMark | kLabelSharedText));
  if (!setHeader(header)) return;
  if (isLabel(header)) {
    setCellText(s.text);
    return;
  }
  setCurrentContent(s.record, 0xFFFF);
}

// ---------------------------------------------------------------------------
// The computation

struct Run {
  // State of one computation. The first refused entry sets refused, and enter then does nothing
  // more, so both loops can test the flag instead of every result.
  TableReport report;
  bool refused = false;

  bool enter(CellAddress at, const EntryValue& value) {
    if (refused) return false;
    if (!enterCellValue(at.column, at.row, value)) refused = true;
    return !refused;
  }
  void recalc() {
    recalculate();
    ++report.recalculations;
  }
};

// The input cells of table `index`, or the reason there are none.
TableOutcome inputCellsOf(int index, const DataTable& t, CellAddress in[2], CellAddress* badNaming) {
  // A table with one input cell checks only the first, so a missing second cell or label does not
  // matter to it.
  int needed = t.kind == kDataTableTwoInputs ? 2 : 1;
  if (index == kMainDataTable) {
    for (int i = 0; i < needed; ++i) {
      in[i] = mainInputCell(i + 1);
      if (!insideSheet(in[i])) return TableOutcome::kNoInputCell;
    }
    return TableOutcome::kComputed;
  }
  CellAddress naming[2] = {firstNamingCell(t.range), secondNamingCell(t.range)};
  for (int i = 0; i < needed; ++i) {
    if (!namedCell(naming[i], &in[i])) {
      *badNaming = naming[i];
      return TableOutcome::kBadNamingCell;
    }
  }
  return TableOutcome::kComputed;
}

}  // namespace

// ---------------------------------------------------------------------------
// The list

int dataTableCount() {
  int count = layoutWord(kLayoutDataTableCount);
  return count >= 1 && count <= kMaxDataTables ? count : 1;
}

bool dataTableAt(int index, DataTable* table) {
  if (index < 1 || index > dataTableCount()) return false;
  int c1 = listWord(kLayoutDataTableFirstColumn, index), r1 = listWord(kLayoutDataTableFirstRow, index);
  int c2 = listWord(kLayoutDataTableLastColumn, index), r2 = listWord(kLayoutDataTableLastRow, index);
  table->range = CellRange{int16_t(std::min(c1, c2)), int16_t(std::min(r1, r2)), int16_t(std::max(c1, c2)),
                           int16_t(std::max(r1, r2))};
  int kind = listWord(kLayoutDataTableKind, index);
  // An unknown kind word reads as not set, so callers need only compare with kDataTableNotSet.
  table->kind = kind == kDataTableOneInput || kind == kDataTableTwoInputs ? kind : kDataTableNotSet;
  return true;
}

void setDataTableAt(int index, const DataTable& table) {
  // Checked against the list's capacity, not its present count, because defineTable writes entry
  // count + 1 before it raises the count.
  if (index < 1 || index > kMaxDataTables) return;
  setListWord(kLayoutDataTableFirstColumn, index, table.range.firstColumn);
  setListWord(kLayoutDataTableFirstRow, index, table.range.firstRow);
  setListWord(kLayoutDataTableKind, index, table.kind);
  setListWord(kLayoutDataTableLastColumn, index, table.range.lastColumn);
  setListWord(kLayoutDataTableLastRow, index, table.range.lastRow);
}

int currentDataTable() {
  int index = layoutWord(kLayoutCurrentDataTable);
  // An index beyond the present count reads as no current table.
  return index >= 1 && index <= dataTableCount() ? index : 0;
}

void setCurrentDataTable(int index) { setLayoutWord(kLayoutCurrentDataTable, int16_t(index)); }

CellAddress mainInputCell(int which) {
  // Each input cell takes two words, column then row, so the second cell starts 4 further on.
  int offset = kLayoutDataTableInputCells + (which == 2 ? 4 : 0);
  return CellAddress{layoutWord(offset), layoutWord(offset + 2)};
}

void setMainInputCell(int which, CellAddress at) {
  int offset = kLayoutDataTableInputCells + (which == 2 ? 4 : 0);
  setLayoutWord(offset, at.column);
  setLayoutWord(offset + 2, at.row);
}

// For a table in columns 2 to 4 and rows 2 to 5 this is column 1, row 3, beside the first input
// value. With firstColumn 1 it gives column 0, which the callers' sheet checks reject.
CellAddress firstNamingCell(const CellRange& range) {
  return CellAddress{int16_t(range.firstColumn - 1), int16_t(range.firstRow + 1)};
}

CellAddress secondNamingCell(const CellRange& range) {
  return CellAddress{int16_t(range.firstColumn + 1), int16_t(range.firstRow - 1)};
}

int chooseDataTable(CellAddress pointer) {
  int chosen = 0;
  // The loop does not stop at a match, so the highest entry wins: where tables 2 and 4 overlap, a
  // pointer in both chooses 4. The main table is left out here and serves as the fallback,
  // wherever the pointer is.
  for (int i = 2; i <= dataTableCount(); ++i) {
    DataTable t;
    if (!dataTableAt(i, &t) || t.kind == kDataTableNotSet) continue;
    if (holds(t.range, pointer) || sameCell(firstNamingCell(t.range), pointer) ||
        (t.kind == kDataTableTwoInputs && sameCell(secondNamingCell(t.range), pointer)))
      chosen = i;
  }
  if (chosen != 0) return chosen;
  DataTable main;
  if (dataTableAt(kMainDataTable, &main) && main.kind != kDataTableNotSet) return kMainDataTable;
  int current = currentDataTable();
  DataTable t;
  return current != 0 && dataTableAt(current, &t) && t.kind != kDataTableNotSet ? current : 0;
}

bool removeDataTable(int index) {
  int count = dataTableCount();
  if (index < 2 || index > count) return false;
  // Closes the gap from the front: removing entry 2 of 4 copies 3 to 2 and 4 to 3, then blanks
  // entry 4. The current index is left to the caller, since it may now mean another table.
  for (int i = index; i < count; ++i) {
    DataTable next;
    dataTableAt(i + 1, &next);
    setDataTableAt(i, next);
  }
  setDataTableAt(count, DataTable{});
  setLayoutWord(kLayoutDataTableCount, int16_t(count - 1));
  return true;
}

// ---------------------------------------------------------------------------
// Computing

TableReport computeDataTable(int index) {
  Run run;
  DataTable t;
  // At least two columns and two rows are needed, since the first of each holds inputs and
  // formulas and only the rest are crossings. The bounds are tested here because dataTableAt
  // orders the corners but does not check them.
  if (!dataTableAt(index, &t) || t.kind == kDataTableNotSet || t.range.firstColumn < 1 ||
      t.range.lastColumn > kLastSheetColumn || t.range.firstRow < 1 || t.range.lastRow > kLastSheetRow ||
      t.range.lastColumn <= t.range.firstColumn || t.range.lastRow <= t.range.firstRow)
    return run.report;
  CellAddress in[2] = {};
  run.report.outcome = inputCellsOf(index, t, in, &run.report.namingCell);
  if (run.report.outcome != TableOutcome::kComputed) return run.report;

  bool two = t.kind == kDataTableTwoInputs;
  // Both cells are saved before the loops enter anything; a later copy would hold a trial value
  // instead of the user's.
  SavedCell saved[2] = {saveCell(in[0]), two ? saveCell(in[1]) : SavedCell{}};
  const CellRange& r = t.range;
  auto at = [](int column, int row) { return CellAddress{int16_t(column), int16_t(row)}; };

  // The earlier switch is remembered rather than assumed, so a caller that already had the windows
  // off finds them off afterwards.
  bool windowsWereOff = displaySwitches.windowsOff;
  displaySwitches.windowsOff = true;
  for (int row = r.firstRow + 1; row <= r.lastRow && !run.refused; ++row) {
    if (!run.enter(in[0], valueOfCell(r.firstColumn, row))) break;
    // With one input cell, a single recalculation serves the whole row, as each column only reads
    // another formula. Three input rows cost 3 recalculations, plus 1 after the input cells are
    // put back.
    if (!two) run.recalc();
    for (int column = r.firstColumn + 1; column <= r.lastColumn && !run.refused; ++column) {
      if (two) {
        // With two input cells every crossing has its own pair of values, so each needs a
        // recalculation before the corner formula is read. A table with 3 input rows and 2 input
        // columns takes 6, plus the last one.
        if (!run.enter(in[1], valueOfCell(column, r.firstRow))) break;
        run.recalc();
        run.enter(at(column, row), resultOfCell(r.firstColumn, r.firstRow));
      } else {
        run.enter(at(column, row), resultOfCell(column, r.firstRow));
      }
    }
  }
  if (run.refused) {
    run.report.outcome = TableOutcome::kRefused;
  } else {
    restoreCell(saved[0]);
    if (two) restoreCell(saved[1]);
    // Formulas still show results for the last trial values until this runs with the restored
    // input cells.
    run.recalc();
  }
  displaySwitches.windowsOff = windowsWereOff;
  repaintAll();
  updateCellLine();
  return run.report;
}

// ---------------------------------------------------------------------------
// Commands

namespace {

CellAddress pointerNow() { return currentWindow().pointer; }

// Asks for an input cell, offering the one stored when it is set. False
// when cancelled; *valid false for an answer of more than one cell.
bool askInputCell(int message, int which, bool* valid) {
  // A stored column or row of 0 means there is nothing to offer, and the prompt then starts
  // without a range.
  CellAddress old = mainInputCell(which);
  CellRange offered{old.column, old.row, old.column, old.row};
  CellRange answer{};
  if (!promptRange(message, &answer, old.column != 0 && old.row != 0 ? &offered : nullptr)) return false;
  *valid = answer.firstColumn == answer.lastColumn && answer.firstRow == answer.lastRow;
  // An answer of several cells is not stored and the earlier input cell stays. The function still
  // returns true, so the caller can tell this case from a cancelled prompt.
  if (*valid) setMainInputCell(which, CellAddress{answer.firstColumn, answer.firstRow});
  return true;
}

int defineTable(int number) {
  // 3004 and 3005 define the main table, 3006 and 3007 a further one; the first of each pair takes
  // one input cell and the second two.
  bool main = number == 3004 || number == 3005;
  int kind = (number == 3004 || number == 3006) ? kDataTableOneInput : kDataTableTwoInputs;
  for (;;) {
    int count = dataTableCount();
    // The main table has a fixed entry and is replaced in place, so only a further table needs a
    // free one.
    if (!main && count == kMaxDataTables) {
      showPanelMessage(kMsgNoMoreDataTables);
      return kDataClose;
    }
    DataTable old;
    // The kind is not tested, so the range of a cleared main table is still offered.
    bool offer = main && dataTableAt(kMainDataTable, &old) && old.range.firstColumn >= 1 && old.range.firstRow >= 1;
    CellRange answer{};
    if (!promptRange(kMsgDataTableRange, &answer, offer ? &old.range : nullptr)) return kDataStay;
    if (answer.lastColumn <= answer.firstColumn || answer.lastRow <= answer.firstRow) {
      showPanelMessage(kMsgDataTableTooSmall);
      return kDataClose;
    }
    DataTable table{answer, kind};
    if (!main) {
      // The labels are checked before the entry is written, so a refusal leaves the list
      // unchanged. Whether a label names a usable cell is only found out when the table is
      // computed.
      CellAddress naming[2] = {firstNamingCell(answer), secondNamingCell(answer)};
      for (int i = 0; i < (kind == kDataTableTwoInputs ? 2 : 1); ++i) {
        if (!cellIsLabel(naming[i])) {
          showWithAddress(kMsgNamingCellNoLabel, naming[i]);
          return kDataClose;
        }
      }
      setDataTableAt(count + 1, table);
      setLayoutWord(kLayoutDataTableCount, int16_t(count + 1));
      setCurrentDataTable(count + 1);
      return kDataClose;
    }
    setDataTableAt(kMainDataTable, table);
    setCurrentDataTable(kMainDataTable);
    bool valid = true;
    // The table is already stored and current by now: cancelling here keeps the new range and kind
    // along with the input cells stored so far.
    if (!askInputCell(kMsgFirstInputCell, 1, &valid)) return kDataClose;
    if (valid && kind == kDataTableTwoInputs && !askInputCell(kMsgSecondInputCell, 2, &valid)) return kDataClose;
    if (valid) return kDataClose;
    // A range given as an input cell: the command begins again, offering
    // the table's range as it is stored now.
  }
}

int removeTable() {
  int remembered = currentDataTable();
  // Cleared so that chooseDataTable cannot fall back on the current table: removal then needs the
  // pointer at a further table, or ends at the main one.
  setCurrentDataTable(0);
  int chosen = chooseDataTable(pointerNow());
  if (chosen == 0) {
    showPanelMessage(kMsgNoDataTable);
    return kDataClose;
  }
  if (chosen == kMainDataTable) {
    setCurrentDataTable(remembered);
    return kDataClose;
  }
  removeDataTable(chosen);
  // Entries after the removed one have moved up, so the remembered index must follow its table:
  // with 4 current, removing 2 makes it 3, while removing 5 leaves it at 4.
  if (chosen == remembered) setCurrentDataTable(0);
  else if (chosen < remembered) setCurrentDataTable(remembered - 1);
  else setCurrentDataTable(remembered);
  return kDataClose;
}

// Reads the entry first and changes only its kind, so the range survives to be offered at the next
// definition. The read cannot fail, as the count is at least 1.
int clearMainTable() {
  DataTable main;
  dataTableAt(kMainDataTable, &main);
  main.kind = kDataTableNotSet;
  setDataTableAt(kMainDataTable, main);
  setMainInputCell(1, CellAddress{0, 0});
  setMainInputCell(2, CellAddress{0, 0});
  return kDataClose;
}

}  // namespace

int dataTableCommand(int number) {
  switch (number) {
    case 3004:
    case 3005:
    case 3006:
    case 3007: return defineTable(number);
    case 3008: return removeTable();
    case 3009: return clearMainTable();
    default: break;
  }
  errorBeep();
  return kDataClose;
}

void repeatDataTable() {
  int index = chooseDataTable(pointerNow());
  if (index == 0) {
    showPanelMessage(kMsgNoDataTable);
    return;
  }
  // Made current before computing, so it stays the choice after a refused entry; only a bad naming
  // cell clears it again.
  setCurrentDataTable(index);
  TableReport report = computeDataTable(index);
  switch (report.outcome) {
    case TableOutcome::kComputed:
    case TableOutcome::kRefused: break;   // the entry routine said why
    case TableOutcome::kNoTable:
    case TableOutcome::kNoInputCell: showPanelMessage(kMsgNoDataTable); break;
    case TableOutcome::kBadNamingCell:
      setCurrentDataTable(0);
      showWithAddress(kMsgNamingCellNamesNoCell, report.namingCell);
      break;
  }
}
