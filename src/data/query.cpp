// The data query: the ranges, the criteria run, find, extract and unique,
// delete, and the commands.
#include "data/query.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/datarun.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "functions/criteria.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "platform/screen.h"
#include "screen/entry.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "store/cellentry.h"
#include "store/cellfunc.h"

namespace {

// ---------------------------------------------------------------------------
// The ranges and the compiled criteria

struct QueryRanges {
  CellRange input{}, criteria{}, output{};
};

// The ranges a command needs (the output only for extract and unique);
// false when one of them is not set.
bool neededRanges(bool output, QueryRanges* r) {
  return storedRange(kLayoutQueryInput, &r->input) && storedRange(kLayoutQueryCriteria, &r->criteria) &&
         (!output || storedRange(kLayoutQueryOutput, &r->output));
}

// The criteria compiled against the input range for as long as it lives;
// the registers, the code buffer's positions and the record offset are as
// they were afterwards.
struct CompiledCriteria {
  explicit CompiledCriteria(const QueryRanges& r) {
    evaluator.rangeRegister[2] = r.input;
    evaluator.rangeRegister[3] = r.criteria;
    ok = compileCriteria();
    if (ok) {
      criteriaSearch.step = 1;
      search = criteriaSearch;
    }
  }
  ~CompiledCriteria() {
    runtimeCode.fill = fill;
    runtimeCode.compileStart = compileStart;
    evaluator.rangeRegister[2] = register2;
    evaluator.rangeRegister[3] = register3;
    evaluator.currentRecordOffset = offset;
  }
  CompiledCriteria(const CompiledCriteria&) = delete;
  CompiledCriteria& operator=(const CompiledCriteria&) = delete;

  // The search as compiled, at `from` (a database function recalculated
  // meanwhile compiles criteria of its own over the shared search).
  void resume(int from, int step) {
    criteriaSearch = search;
    criteriaSearch.step = step;
    evaluator.currentRecordOffset = from;
  }

  int fill = runtimeCode.fill, compileStart = runtimeCode.compileStart;
  CellRange register2 = evaluator.rangeRegister[2], register3 = evaluator.rangeRegister[3];
  int offset = evaluator.currentRecordOffset;
  CriteriaSearch search{};
  bool ok = false;
};

int recordRow(const CellRange& input, int offset) { return input.firstRow + 1 + offset; }

// ---------------------------------------------------------------------------
// Copying a cell as an entry that keeps its source's look

// Label bits of a plain label that a copy takes with it (not the run and
// shared-text bits: the copy's text is its own).
constexpr CellHeader kCopiedLabelBits = kLabelColourMark | kLabelAttributeMark | kLabelAlignmentMask | kLabelHidden;

struct SourceCell {
  bool present = false;
  CellHeader header = 0;
  EntryValue value = specialEntry(EntryKind::kEmpty);
};

SourceCell readSource(int column, int row) {
  SourceCell s;
  if (!findCell(column, row) || store.current == nullptr) return s;
  CellRecord record = *store.current;
  s.present = true;
  s.header = record.header;
  switch (valueState(record.header)) {
    case kValueEmpty: return s;
    case kValueNa: s.value = specialEntry(EntryKind::kNa); return s;
    case kValueErr: s.value = specialEntry(EntryKind::kErr); return s;
    default: break;
  }
  if (isLabel(record.header)) {
    std::string text;
    if (!cellText(&text)) text.clear();
    s.value = isPlainLabel(record.header) ? textEntry(text, labelAlignment(record.header)) : resultTextEntry(text);
  } else if (cellKind(record.header) == kKindLong) {
    s.value = longEntry(payloadLong(record));
  } else {
    s.value = realEntry(payloadReal(record));
  }
  return s;
}

// Enters the source cell's value at (column, row) as a keyboard entry
// would, then gives the cell the source's style index (a plain label's
// label bits), protection mark and value state; the cell keeps its own
// formula, detached and pointer-stop marks. A missing source is an empty
// entry. False when the cell refused the value (the refusal was shown).
bool copyCell(int fromColumn, int fromRow, int column, int row) {
  SourceCell s = readSource(fromColumn, fromRow);
  bool exists = findCell(column, row) && store.current != nullptr;
  if (!exists && s.value.kind == EntryKind::kEmpty) return true;
  if (!enterCellValue(column, row, s.value)) return false;
  if (!s.present || !findCell(column, row) || store.current == nullptr) return true;

  CellHeader now = store.currentHeader;
  CellHeader marks = CellHeader(now & (kFormulaMark | kFormulaDetached | kPointerStopMark)) |
                     CellHeader(s.header & (kProtectedMark | kValueStateMask));
  CellHeader header;
  if (isPlainLabel(s.header))
    header = CellHeader(marks | kKindPlainLabel | (s.header & kCopiedLabelBits));
  else if (isLabel(s.header))
    header = CellHeader(marks | kKindStyledLabel | styleIndex(s.header));
  else
    header = CellHeader(marks | cellKind(now) | styleIndex(s.header));
  if (header == now) return true;
  // A change between plain and styled label moves the text: it is written
  // again under the new header.
  bool rewriteText = isLabel(header) && (isPlainLabel(header) != isPlainLabel(now) || isPlainLabel(header));
  if (!setHeader(header)) return false;
  if (rewriteText && s.value.kind == EntryKind::kText && !setCellText(s.value.text)) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Extract and unique

struct FieldMap {
  int inputColumn;
  int outputColumn;
};

// A field-name cell's name in capitals; empty for a cell that holds no text.
std::string fieldName(int column, int row) {
  std::string text;
  if (!findCell(column, row) || store.current == nullptr || !isLabel(store.currentHeader) ||
      valueState(store.currentHeader) != kValuePresent || !cellText(&text))
    return {};
  for (char& c : text) c = char(upperLetter(static_cast<unsigned char>(c)));
  return text;
}

// Each input field with the last output column of the same name.
std::vector<FieldMap> mapFields(const QueryRanges& r) {
  std::vector<std::string> outputNames;
  for (int c = r.output.firstColumn; c <= r.output.lastColumn; ++c) outputNames.push_back(fieldName(c, r.output.firstRow));
  std::vector<FieldMap> map;
  for (int c = r.input.firstColumn; c <= r.input.lastColumn; ++c) {
    std::string name = fieldName(c, r.input.firstRow);
    if (name.empty()) continue;
    for (int i = int(outputNames.size()) - 1; i >= 0; --i)
      if (outputNames[size_t(i)] == name) {
        map.push_back(FieldMap{c, r.output.firstColumn + i});
        break;
      }
  }
  return map;
}

// Two values on the top of the stack as unique compares them: as "=" does,
// but both ERR or both NA are equal and a text never equals a number.
bool sameValues(const StackEntry& a, const StackEntry& b) {
  auto special = [](const StackEntry& e) { return e.kind == ValueKind::kNa || e.kind == ValueKind::kErr; };
  if (special(a) || special(b)) return a.kind == b.kind;
  bool textA = a.kind == ValueKind::kString, textB = b.kind == ValueKind::kString;
  if (textA || textB) return textA && textB && compareStrings(entryText(a), entryText(b)) == 0;
  auto whole = [](const StackEntry& e) { return e.kind == ValueKind::kInteger ? int32_t(e.integer) : e.longValue; };
  bool realA = a.kind == ValueKind::kReal, realB = b.kind == ValueKind::kReal;
  if (!realA && !realB) return whole(a) == whole(b);
  return compareReals(realA ? a.real : whole(a), realB ? b.real : whole(b)) == 0;
}

bool sameCells(int column, int rowA, int rowB) {
  if (valueStack.level + 2 > kStackEntries) return false;
  pushCellValue(column, rowA);
  pushCellValue(column, rowB);
  bool same = sameValues(stackAt(valueStack.level - 1), stackTop());
  popValue();
  popValue();
  return same;
}

// Whether an output row above `row` equals it in every mapped field.
bool rowWrittenBefore(const QueryRanges& r, const std::vector<FieldMap>& map, int row) {
  for (int earlier = r.output.firstRow + 1; earlier < row; ++earlier) {
    bool same = true;
    for (const FieldMap& f : map) same = same && sameCells(f.outputColumn, earlier, row);
    if (same) return true;
  }
  return false;
}

void markWindows() {
  for (WorksheetWindow& w : windows.window) w.marked = true;
}

// False (with a beep) when the criteria do not compile.
bool copyRecords(const QueryRanges& r, bool unique) {
  CompiledCriteria criteria(r);
  if (!criteria.ok) {
    errorBeep();
    return false;
  }
  std::vector<FieldMap> map = mapFields(r);
  int last = r.output.lastRow == r.output.firstRow ? int(sheet.lastRowInUse) : r.output.lastRow;
  if (last > r.output.firstRow)
    eraseRange(CellRange{r.output.firstColumn, int16_t(r.output.firstRow + 1), r.output.lastColumn, int16_t(last)});
  int row = r.output.firstRow + 1;
  int mode = panelState.mode;
  setWait();
  int offset = -1;
  for (;;) {
    criteria.resume(offset, 1);
    if (!nextMatchingRecord()) break;
    offset = evaluator.currentRecordOffset;
    if (row > last) {
      setMode(mode);
      showPanelMessage(kMsgQueryOutputFull);
      break;
    }
    bool refused = false;
    for (const FieldMap& f : map)
      if (!copyCell(f.inputColumn, recordRow(r.input, offset), f.outputColumn, row)) {
        refused = true;
        break;
      }
    if (refused) break;
    if (unique && rowWrittenBefore(r, map, row)) {
      eraseRange(CellRange{r.output.firstColumn, int16_t(row), r.output.lastColumn, int16_t(row)});
      continue;
    }
    ++row;
  }
  setMode(mode);
  recalcAfterChange();
  markWindows();
  return true;
}

// ---------------------------------------------------------------------------
// Delete

// Moves record `from` of the table to record `to`, cell by cell; false
// when a cell refused its value.
bool moveRecord(const CellRange& input, int from, int to) {
  if (from == to) return true;
  for (int c = input.firstColumn; c <= input.lastColumn; ++c)
    if (!copyCell(c, recordRow(input, from), c, recordRow(input, to))) return false;
  return true;
}

// False (with a beep) when the criteria do not compile.
bool deleteRecords(const QueryRanges& r) {
  CompiledCriteria criteria(r);
  if (!criteria.ok) {
    errorBeep();
    return false;
  }
  int count = criteriaRecordCount();
  int mode = panelState.mode;
  setWait();
  // Records before `read` have been dealt with; the kept ones now fill the
  // records before `write`.
  int read = 0, write = 0;
  bool refused = false;
  criteria.resume(-1, 1);
  for (;;) {
    bool found = nextMatchingRecord();
    int match = found ? evaluator.currentRecordOffset : count;
    for (; read < match && !refused; ++read) refused = !moveRecord(r.input, read, write++);
    if (!found || refused) break;
    read = match + 1;
    criteria.resume(match, 1);
  }
  if (!refused && write < count)
    eraseRange(CellRange{r.input.firstColumn, int16_t(recordRow(r.input, write)), r.input.lastColumn,
                         r.input.lastRow});
  setMode(mode);
  recalcAfterChange();
  markWindows();
  return true;
}

// ---------------------------------------------------------------------------
// Find

struct FindState {
  bool active = false;
  CompiledCriteria* criteria = nullptr;
  CellRange input{};
  int offset = -1;          // the highlighted record; -1 the field names
  bool moved = false;       // a move has been made since the start
  bool noneFound = false;   // the first move found no record: find ends
};
FindState findState;

// The highlighted row across the input range's columns, over the window as
// it is painted now.
void showFind() {
  repaintWindows();
  int row = findState.offset < 0 ? findState.input.firstRow : recordRow(findState.input, findState.offset);
  if (!displaySwitches.windowsOff)
    highlightRange(CellRange{findState.input.firstColumn, int16_t(row), findState.input.lastColumn, int16_t(row)});
  updateCellLine();
  screenFlush();
}

// Which way a key searches and from which record.
bool findStart(int key, int* from, int* step) {
  int count = criteriaRecordCount();
  switch (key) {
    case kKeyUp: *from = findState.offset; *step = -1; return true;
    case kKeyDown: *from = findState.offset; *step = 1; return true;
    case kKeyHome: *from = -1; *step = 1; return true;
    case kKeyEnd: *from = count; *step = -1; return true;
    default: return false;
  }
}

enum class FindEnd { kRestore, kStay };

FindEnd runFind(const QueryRanges& r) {
  CompiledCriteria criteria(r);
  if (!criteria.ok) {
    errorBeep();
    return FindEnd::kRestore;
  }
  SavedView saved = saveView();
  findState = FindState{true, &criteria, criteriaSearch.input, -1, false, false};
  setMode(kModeFind);
  setWindowPointer(windows.current, CellAddress{r.input.firstColumn, r.input.firstRow});
  keepPointerInView(windows.current);
  markWindows();
  FindEnd end = FindEnd::kRestore;
  for (;;) {
    showFind();
    int key = nextKey();
    if (key == kKeyScriptEnd || key == kKeyEsc || key == kKeyEnter) break;
    if (key == kKeyF7) {
      end = FindEnd::kStay;
      break;
    }
    if (key == kKeyUp || key == kKeyDown || key == kKeyHome || key == kKeyEnd) {
      movePointer(key);
      if (findState.noneFound) break;
      continue;
    }
    if ((key >= 32 && key <= 255) || key == kKeyF2) {
      // Only a found record's field is edited.
      if (findState.offset < 0) {
        errorBeep();
        continue;
      }
      if (key == kKeyF2)
        editCell();
      else
        startEntry(key);
      markWindows();
      continue;
    }
    errorBeep();
  }
  findState = FindState{};
  if (end == FindEnd::kRestore) {
    restoreView(saved);
  } else {
    setMode(saved.mode);
    markWindows();
    repaintWindows();
    updateCellLine();
  }
  return end;
}

// ---------------------------------------------------------------------------
// The commands

int setQueryRange(int number) {
  int offset = number == kQuerySetInput ? kLayoutQueryInput
               : number == kQuerySetCriteria ? kLayoutQueryCriteria
                                             : kLayoutQueryOutput;
  int message = number == kQuerySetInput ? kMsgQueryInput
                : number == kQuerySetCriteria ? kMsgQueryCriteria
                                              : kMsgQueryOutput;
  CellRange answer{};
  askStoredRange(message, offset, &answer);
  return kDataStay;
}

int clearQueryRanges() {
  for (int offset : {kLayoutQueryInput, kLayoutQueryCriteria, kLayoutQueryOutput})
    storeRange(offset, CellRange{0, 0, 0, 0});
  return kDataStay;
}

int runQuery(int number) {
  setLayoutWord(kLayoutLastQueryCommand, int16_t(number));
  bool output = number == kQueryExtract || number == kQueryUnique;
  QueryRanges r;
  if (!neededRanges(output, &r)) {
    errorBeep();
    return kDataStay;
  }
  if (number == kQueryFind) return runFind(r) == FindEnd::kStay ? kDataClose : kDataStay;
  // The commands that write cells do so with cell protection off: the
  // copies take their sources' protection marks, which would otherwise
  // refuse the next run.
  ProtectionOff off;
  if (number == kQueryDelete) return deleteRecords(r) ? kDataBack : kDataStay;
  copyRecords(r, number == kQueryUnique);
  return kDataStay;
}

}  // namespace

int queryCommand(int number) {
  switch (number) {
    case kQuerySetInput:
    case kQuerySetCriteria:
    case kQuerySetOutput: return setQueryRange(number);
    case kQueryFind:
    case kQueryExtract:
    case kQueryUnique:
    case kQueryDelete: return runQuery(number);
    case kQueryLeave: return kDataBack;
    case kQueryClear: return clearQueryRanges();
    default: errorBeep(); return kDataStay;
  }
}

void repeatLastQuery() {
  int number = layoutWord(kLayoutLastQueryCommand);
  if (number < kQueryFind || number > kQueryDelete) {
    errorBeep();
    return;
  }
  runQuery(number);
}

bool findMove(int key) {
  int from = 0, step = 1;
  if (!findState.active || !findStart(key, &from, &step)) return false;
  bool first = !findState.moved;
  findState.moved = true;
  findState.criteria->resume(from, step);
  if (!nextMatchingRecord()) {
    // Nothing in that direction: the first move ends the find, a later
    // one is refused.
    if (!first) return false;
    findState.noneFound = true;
    return true;
  }
  findState.offset = evaluator.currentRecordOffset;
  int column = std::clamp<int>(currentWindow().pointer.column, findState.input.firstColumn, findState.input.lastColumn);
  setWindowPointer(windows.current,
                   CellAddress{int16_t(column), int16_t(recordRow(findState.input, findState.offset))});
  keepPointerInView(windows.current);
  markWindows();
  return true;
}
