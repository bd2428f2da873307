// The data sort: key comparison, the heapsort on the permutation, the
// cycles that apply it column by column, and the sort commands.
#include "data/sort.h"

#include <algorithm>
#include <vector>

#include "data/datarun.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "macro/keycodes.h"
#include "screen/entry.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "store/cellentry.h"
#include "store/cellfunc.h"
#include "store/settings.h"

// Sorts the rows of a cell range by one or two key columns and runs the commands that keep its
// settings. runSort reads range and keys from the layout words, prepares the columns and calls
// sortRange, which copies the key cells, lets heapsort order row offsets in SortRun::entries and
// then moves record contents column by column. The cell helpers share the store's current record,
// which findCell selects, so each step looks its cell up again before reading or writing it.
SortKeyTexts sortKeyTexts;

namespace {

// The part of a record that moves with its content; the formula mark, the
// pointer stop and the detached mark stay with the position.
constexpr CellHeader kMovedBits = 0x3EFF;

// ---------------------------------------------------------------------------
// Comparing key cells

// Classes in ascending order.
enum KeyClass : int { kClassEmpty = 1, kClassLabel, kClassNa, kClassNumber, kClassErr };

// What a key cell compares by: a number lies in `whole` while isReal is false and in `number` when
// it is true; text is filled for labels alone.
struct KeyCell {
  KeyClass keyClass = kClassEmpty;
  double number = 0;
  int32_t whole = 0;
  bool isReal = false;
  std::string text;
};

// A position without a record gives the default key, so it sorts like a record whose value is
// empty.
KeyCell keyCellAt(int column, int row) {
  KeyCell key;
  if (!findCell(column, row) || store.current == nullptr) return key;
  CellRecord record = *store.current;
  CellHeader h = record.header;
  if (isLabel(h) && !isPlainLabel(h)) {
    key.keyClass = kClassLabel;
    recordText(record, &key.text);
    return key;
  }
  if (isPlainLabel(h)) {
    key.keyClass = kClassNumber;   // a plain label counts as the number 0
    return key;
  }
  switch (valueState(h)) {
    case kValueEmpty: key.keyClass = kClassEmpty; return key;
    case kValueNa: key.keyClass = kClassNa; return key;
    case kValueErr: key.keyClass = kClassErr; return key;
    default: break;
  }
  key.keyClass = kClassNumber;
  if (cellKind(h) == kKindLong) key.whole = payloadLong(record);
  else {
    key.isReal = true;
    key.number = payloadReal(record);
  }
  return key;
}

// The class decides first: the number 5 comes after NA and before ERR. Two NA, two ERR or two
// empty cells tie, which leaves the choice to the secondary key. Two whole numbers compare as
// integers, a mixed pair as reals.
int compareKeys(const KeyCell& a, const KeyCell& b) {
  if (a.keyClass != b.keyClass) return a.keyClass < b.keyClass ? -1 : 1;
  if (a.keyClass == kClassLabel) return compareStrings(a.text, b.text);
  if (a.keyClass != kClassNumber) return 0;
  if (!a.isReal && !b.isReal) return a.whole == b.whole ? 0 : (a.whole < b.whole ? -1 : 1);
  return compareReals(a.isReal ? a.number : a.whole, b.isReal ? b.number : b.whole);
}

// ---------------------------------------------------------------------------
// Ordering

struct SortRun {
  CellRange range;
  SortKey primary, secondary;
  std::vector<int32_t> entries;   // position k: the range offset of the row that belongs there
  // The key cells of each row, looked up once: ordering changes no cell.
  std::vector<KeyCell> primaryKeys, secondaryKeys;
};

// Descending negates the whole comparison, classes included, so ERR then comes first and empty
// cells last.
int compareRows(const std::vector<KeyCell>& keys, int rowA, int rowB, const SortKey& key) {
  int order = compareKeys(keys[size_t(rowA)], keys[size_t(rowB)]);
  return key.order == kSortDescending ? -order : order;
}

// Of entries a and b, the one later in the sort order; a on a tie.
int selectEntry(const SortRun& run, int a, int b) {
  int ra = run.entries[size_t(a)], rb = run.entries[size_t(b)];
  int order = compareRows(run.primaryKeys, ra, rb, run.primary);
  // secondaryKeys is empty when no secondary column is set, so the column test must come before
  // the lookup.
  if (order == 0 && run.secondary.column != 0) order = compareRows(run.secondaryKeys, ra, rb, run.secondary);
  return order < 0 ? b : a;
}

// Restores the heap in entries[0..m] from i downwards: no parent may come earlier in the sort
// order than its children.
void siftDown(SortRun& run, int i, int m) {
  // The last index with a child: for m = 5 it is 2, whose only child is 5; for m = 0 it is -1 and
  // the loop is skipped.
  int p = (m - 1) >> 1;
  while (i <= p) {
    int c = 2 * i + 1;
    if (c != m) c = selectEntry(run, c, c + 1);
    // selectEntry returns its first argument on a tie, so equal rows end the descent without a
    // swap.
    if (selectEntry(run, i, c) != c) return;
    std::swap(run.entries[size_t(i)], run.entries[size_t(c)]);
    i = c;
  }
}

// Builds a heap with the latest row at the root, then keeps swapping the root to the end of the
// shrinking heap, which leaves entries in sort order. Rows that tie on all keys may lose their
// former order.
void heapsort(SortRun& run) {
  int m = int(run.entries.size()) - 1;
  for (int i = 0; i <= m; ++i) run.entries[size_t(i)] = i;
  for (int i = (m - 1) / 2; i >= 0; --i) siftDown(run, i, m);
  while (m > 0) {
    std::swap(run.entries[0], run.entries[size_t(m)]);
    --m;
    siftDown(run, 0, m);
  }
}

// ---------------------------------------------------------------------------
// Applying the order

bool recordAt(int column, int row, CellRecord* record) {
  // A label run is refused because its record does not stand for this one position alone.
  if (!findCell(column, row) || store.current == nullptr || isLabelRun(store.currentHeader)) return false;
  *record = *store.current;
  return true;
}

void setHeaderBitsOfCurrent(CellHeader bits) {
  if (store.current != nullptr) setHeader(CellHeader(store.currentHeader | bits));
}

bool putContent(int column, int row, const CellRecord& from) {
  if (!findCell(column, row)) return false;
  // Read before the content is replaced, since the position's own formula mark decides about the
  // detached mark below.
  CellHeader keep = store.currentHeader;
  if (!setCurrentContent(from, kMovedBits)) return false;
  // The formula stays with the position while the value now comes from another row, so the cell is
  // marked as detached from it.
  if (keep & kFormulaMark) setHeaderBitsOfCurrent(kFormulaDetached);
  return true;
}

// Follows each cycle of the permutation through the column's records.
bool applyToColumn(const SortRun& run, int column) {
  int n = int(run.entries.size());
  std::vector<bool> placed(size_t(n), false);
  // The last position needs no start of its own: a cycle through it also holds a smaller position,
  // which was handled earlier.
  for (int i = 0; i + 1 < n; ++i) {
    if (run.entries[size_t(i)] == i || placed[size_t(i)]) continue;
    // With entries {2, 0, 1}, row 0 is remembered, row 2 moves to 0, row 1 moves to 2, and the
    // remembered content ends at 1.
    CellRecord remembered{};
    if (!recordAt(column, run.range.firstRow + i, &remembered)) return false;
    // o is the position to fill and l the row that belongs there; once l has been copied, its
    // position is the next to fill.
    int o = i, l = run.entries[size_t(i)];
    for (;;) {
      placed[size_t(o)] = true;
      CellRecord moving{};
      if (!recordAt(column, run.range.firstRow + l, &moving) || !putContent(column, run.range.firstRow + o, moving))
        return false;
      int t = run.entries[size_t(l)];
      if (t == i) break;
      o = l;
      l = t;
    }
    if (!putContent(column, run.range.firstRow + l, remembered)) return false;
    placed[size_t(l)] = true;
  }
  return true;
}

}  // namespace

bool sortRange(const CellRange& range, SortKey primary, SortKey secondary, const std::vector<bool>& excluded) {
  SortRun run{range, primary, secondary, {}, {}, {}};
  int n = range.lastRow - range.firstRow + 1;
  // A single row or an unset primary key leaves nothing to order, which counts as success.
  if (n <= 1 || primary.column == 0) return true;
  // Every position of the sorted columns must be a record of its own.
  for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
    size_t index = size_t(column - range.firstColumn);
    // Columns beyond the end of `excluded` count as not excluded, so the default empty vector
    // sorts them all.
    if (index < excluded.size() && excluded[index]) continue;
    for (int row = range.firstRow; row <= range.lastRow; ++row) {
      CellRecord record{};
      // This check covers all sorted columns before anything moves, so a missing record is
      // reported with the range unchanged.
      if (!recordAt(column, row, &record)) return false;
    }
  }
  run.entries.resize(size_t(n));
  // Index 0 of the key vectors is range.firstRow, matching the offsets in entries.
  for (int row = range.firstRow; row <= range.lastRow; ++row) {
    run.primaryKeys.push_back(keyCellAt(primary.column, row));
    if (secondary.column != 0) run.secondaryKeys.push_back(keyCellAt(secondary.column, row));
  }
  heapsort(run);
  // Put back after the loop, also when a column failed.
  int mode = panelState.mode;
  setWait();
  bool ok = true;
  for (int column = range.firstColumn; column <= range.lastColumn && ok; ++column) {
    size_t index = size_t(column - range.firstColumn);
    if (index < excluded.size() && excluded[index]) continue;
    ok = applyToColumn(run, column);
    // Done even when applyToColumn failed, because some cells may have moved by then.
    for (int row = range.firstRow; row <= range.lastRow; ++row) noteChangedCell(column, row);
  }
  setMode(mode);
  return ok;
}

// ---------------------------------------------------------------------------
// The commands

namespace {

constexpr int kWordPrimary = kLayoutSortKeys;
constexpr int kWordSecondary = kLayoutSortKeys + 2;
constexpr int kWordPrimaryOrder = kLayoutSortKeys + 4;
constexpr int kWordSecondaryOrder = kLayoutSortKeys + 6;

bool storedSortRange(CellRange* range) { return storedRange(kLayoutSortRange, range); }

// An order word other than kSortDescending, 0 included, reads as ascending.
SortKey storedKey(bool secondary) {
  SortKey key;
  key.column = layoutWord(secondary ? kWordSecondary : kWordPrimary);
  key.order = layoutWord(secondary ? kWordSecondaryOrder : kWordPrimaryOrder) == kSortDescending ? kSortDescending
                                                                                                 : kSortAscending;
  return key;
}

std::string keyText(int column) {
  if (column <= 0) return {};
  CellAddress cell{int16_t(column), 1};
  return rangeText(CellRange{cell.column, cell.row, cell.column, cell.row});
}

// Must run after each change of the key words, because the dialog's texts are copies.
void rewriteKeyTexts() {
  sortKeyTexts.primary = keyText(storedKey(false).column);
  sortKeyTexts.secondary = keyText(storedKey(true).column);
}

int keyTexts(int) {
  rewriteKeyTexts();
  return kDataStay;
}

int setDataRange(int) {
  ProtectionOff off;
  CellRange previous{}, answer{};
  bool had = storedSortRange(&previous);
  // When promptRange returns false, the stored range stays as it was.
  if (promptRange(kMsgSortRange, &answer, had ? &previous : nullptr)) storeRange(kLayoutSortRange, answer);
  return kDataStay;
}

// 3012 sets the secondary key, 3011 the primary. Column and order are stored only after both
// answers, so giving up at either question keeps the old key.
int setKey(int number) {
  ProtectionOff off;
  bool secondary = number == 3012;
  for (;;) {
    SortKey key = storedKey(secondary);
    CellRange range{};
    // The offered cell takes the first row of the sort range, or the pointer's row without one,
    // and the stored key column, or the pointer's.
    int row = storedSortRange(&range) ? range.firstRow : currentWindow().pointer.row;
    int column = key.column > 0 ? key.column : currentWindow().pointer.column;
    CellRange offered{int16_t(column), int16_t(row), int16_t(column), int16_t(row)};
    CellRange answer{};
    if (!promptRange(secondary ? kMsgSortSecondaryKey : kMsgSortPrimaryKey, &answer, &offered)) return kDataStay;
    std::string order;
    if (!askTextWithPrompt(panelMessageText(kMsgSortOrder), EditKind::kAnswer, &order, 0,
                           key.order == kSortAscending ? "A" : "D"))
      return kDataStay;
    // Only the first letter counts, in either case. An empty text gives 0, which beeps and starts
    // both questions again.
    char first = order.empty() ? 0 : char(upperLetter(static_cast<unsigned char>(order[0])));
    if (first != 'A' && first != 'D') {
      errorBeep();
      continue;
    }
    // Only the first column of the answered range is kept.
    setLayoutWord(secondary ? kWordSecondary : kWordPrimary, answer.firstColumn);
    setLayoutWord(secondary ? kWordSecondaryOrder : kWordPrimaryOrder,
                  int16_t(first == 'D' ? kSortDescending : kSortAscending));
    rewriteKeyTexts();
    return kDataStay;
  }
}

// Column 0 means not set, so runSort only beeps until a primary key is chosen again.
int resetSort(int) {
  storeRange(kLayoutSortRange, CellRange{0, 0, 0, 0});
  setLayoutWord(kWordPrimary, 0);
  setLayoutWord(kWordSecondary, 0);
  setLayoutWord(kWordPrimaryOrder, kSortAscending);
  setLayoutWord(kWordSecondaryOrder, kSortAscending);
  rewriteKeyTexts();
  return kDataStay;
}

// Gives kDataClose only when it gets as far as the sort; the earlier exits beep or show a message
// and give kDataStay.
int runSort(int) {
  ProtectionOff off;
  CellRange range{};
  SortKey primary = storedKey(false), secondary = storedKey(true);
  if (!storedSortRange(&range) || primary.column == 0) {
    errorBeep();
    return kDataStay;
  }
  bool labelLock = editLockForbids(appSettings, kLockPlainLabels, atKeyboardNow());
  std::vector<bool> excluded(size_t(range.lastColumn - range.firstColumn + 1), false);
  for (int column = range.firstColumn; column <= range.lastColumn; ++column) {
    size_t index = size_t(column - range.firstColumn);
    // Under the lock the cell in the first row decides for the whole column: a plain label there
    // keeps all its cells in place.
    if (labelLock && findCell(column, range.firstRow) && isPlainLabel(store.currentHeader)) {
      excluded[index] = true;
      continue;
    }
    // sortRange refuses missing records and label runs, so each column that takes part is prepared
    // first.
    if (!prepareRangeColumn(column, range, labelLock)) {
      errorBeep();
      return kDataStay;
    }
  }
  auto usable = [&](const SortKey& key) {
    // For columns 3 to 6, key 5 reads flag 2, while key 7 fails the range test before an index is
    // formed.
    return key.column >= range.firstColumn && key.column <= range.lastColumn &&
           !excluded[size_t(key.column - range.firstColumn)];
  };
  if (!usable(primary) || (secondary.column != 0 && !usable(secondary))) {
    showPanelMessage(kMsgSortKeyOutside);
    return kDataStay;
  }
  sortRange(range, primary, secondary, excluded);
  // Values have moved under the formulas that refer to them, so a full recalculation is requested
  // before recalcAfterChange runs.
  requestFullRecalc();
  recalcAfterChange();
  return kDataClose;
}

}  // namespace

int runSortCommand(int number) {
  switch (number) {
    case 3002: return keyTexts(number);
    case 3010: return setDataRange(number);
    case 3011:
    case 3012: return setKey(number);
    case 3013: return resetSort(number);
    // 3014 arrives here, as does any number not listed above.
    default: return runSort(number);
  }
}
