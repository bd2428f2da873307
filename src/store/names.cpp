// The range name table (store column 798) and the graph name table (797):
// rows 1..count of labels in ascending byte order of their names, kept
// with the ordinary store operations, so a name added in the middle moves
// the rows below it down by one.
#include <algorithm>
#include <cctype>

#include "store/cellfunc.h"

namespace {

// Keeps two sorted name tables as label cells in store columns, and looks up, adds, replaces,
// removes and reads their entries. Adding starts with a search whose result picks the path: a
// positive row is overwritten in place, a negative one gives the row to insert at, and 0 means
// failure. Insertion and removal move the rows below and adjust the table's count in the shared
// store, which bounds later reads.
constexpr CellHeader kTableEntryHeader = kKindPlainLabel;   // 0x0600

std::string upperCopy(std::string_view text) {
  std::string out(text);
  // toupper is defined only for unsigned char values and EOF, so a byte above 127 must be cast
  // first.
  for (char& c : out) c = char(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Entry text of a table row; error 7 when the row should be there and is not.
bool tableEntry(int column, int count, int row, std::string* text) {
  // A row outside 1..count gives a quiet false; only a counted row that cannot be read reports an
  // error here.
  if (row < 1 || row > count) return false;
  if (!findCell(column, row) || !cellText(text)) {
    reportStoreError(kErrNameRowMissing);
    return false;
  }
  return true;
}

// Inserts the entry at `row` of the table (1-based); false on failure.
bool insertEntry(int column, int16_t* count, int row, std::string_view text) {
  if (*count >= kMaxTableNames) {
    reportStoreError(kErrTooManyNames);
    return false;
  }
  // The gap is opened before the cell is created, so the entry now at this row moves down instead
  // of being overwritten.
  if (!shiftRowsDown(column, row, row)) return false;
  if (!createCells(column, row, column, row, kTableEntryHeader) || !findCell(column, row)) {
    shiftRowsUp(column, row, row);
    return false;
  }
  ++*count;
  // setCellText is given no position, so it depends on the findCell above having selected the new
  // cell. On failure the cell, the gap and the count are undone in turn.
  if (!setCellText(text)) {
    deleteCells(column, row, column, row);
    shiftRowsUp(column, row, row);
    --*count;
    return false;
  }
  return true;
}

bool removeEntry(int column, int16_t* count, int row) {
  if (row < 1 || row > *count) return false;
  if (!deleteCells(column, row, column, row) || !shiftRowsUp(column, row, row)) return false;
  --*count;
  return true;
}

bool replaceEntry(int column, int row, std::string_view text) {
  if (!findCell(column, row)) {
    reportStoreError(kErrNameRowMissing);
    return false;
  }
  return setCellText(text);
}

int rangeNameRows() { return store.rangeNameCount; }

bool rangeNameRow(int row, std::string* text) { return rangeNameEntryText(row, text); }

}  // namespace

const RangeNameSource storeRangeNames = {rangeNameRows, rangeNameRow};

bool rangeNameEntryText(int row, std::string* text) {
  return tableEntry(kRangeNameTable, store.rangeNameCount, row, text);
}

int addRangeName(std::string_view name, const CellRange& range) {
  std::string text;
  // Encoding before the search means that a failure here leaves the table untouched.
  if (!encodeRangeNameEntry(name, range, &text)) return 0;
  int row = findRangeName(name);
  if (row == 0) return 0;
  if (row > 0) return replaceEntry(kRangeNameTable, row, text) ? row : 0;
  row = -row;
  return insertEntry(kRangeNameTable, &store.rangeNameCount, row, text) ? row : 0;
}

bool removeRangeName(std::string_view name) {
  int row = findRangeName(name);
  return row > 0 && removeEntry(kRangeNameTable, &store.rangeNameCount, row);
}

// Binary search on the upper-cased name: the row when found, minus the insertion row when absent,
// 0 when a row cannot be read. With B, D, F stored, E goes past D, stops before F and returns -3;
// an empty table returns -1.
int findGraphName(std::string_view name) {
  std::string key = upperCopy(name);
  int low = 1, high = std::max<int>(store.graphNameCount, 0);
  std::string entry;
  while (low <= high) {
    int middle = low + (high - low) / 2;
    if (!tableEntry(kGraphNameTable, store.graphNameCount, middle, &entry)) return 0;
    std::string_view stored(entry);
    // The record bytes at the end of the entry are cut off so that only the name decides the
    // order.
    stored = stored.substr(0, stored.size() > size_t(kGraphRecordBytes)
                                  ? stored.size() - size_t(kGraphRecordBytes)
                                  : 0);
    int c = std::string_view(key).compare(stored);
    if (c == 0) return middle;
    if (c < 0) {
      high = middle - 1;
    } else {
      low = middle + 1;
    }
  }
  return -low;
}

int addGraphName(std::string_view name, std::string_view graphRecord) {
  if (name.empty()) return 0;
  std::string text = upperCopy(name);
  std::string record(graphRecord.substr(0, size_t(kGraphRecordBytes)));
  // Records are cut or zero-filled to one fixed length, because readers find the end of the name
  // by subtracting that length from the entry's size.
  record.resize(size_t(kGraphRecordBytes), '\0');
  text += record;
  int row = findGraphName(name);
  if (row == 0) return 0;
  if (row > 0) return replaceEntry(kGraphNameTable, row, text) ? row : 0;
  row = -row;
  return insertEntry(kGraphNameTable, &store.graphNameCount, row, text) ? row : 0;
}

bool removeGraphName(std::string_view name) {
  int row = findGraphName(name);
  return row > 0 && removeEntry(kGraphNameTable, &store.graphNameCount, row);
}

// Splits an entry into name and record; either output may be null when the caller does not need
// it.
bool graphNameEntry(int row, std::string* name, std::string* graphRecord) {
  std::string text;
  if (!tableEntry(kGraphNameTable, store.graphNameCount, row, &text)) return false;
  if (text.size() < size_t(kGraphRecordBytes)) return false;
  size_t nameLength = text.size() - size_t(kGraphRecordBytes);
  if (name != nullptr) name->assign(text, 0, nameLength);
  if (graphRecord != nullptr) graphRecord->assign(text, nameLength, std::string::npos);
  return true;
}
