// Changing the sequence: createCells, deleteCells, the row shifts and
// splitRun, and a randomized comparison against a plain map of cells on
// resident, EMS and swapped store pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/ems.h"
#include "platform/memory.h"
#include "store/cellfunc.h"
#include "store_fixture.h"

namespace {

// Runs the store's block operations first through small cases with exact expected columns, then
// through 400 random steps for each memory layout. The fixture restarts the store, counts the
// unresolve hook's calls and renders a column as one string that cases can compare. In the random
// test each change goes to the store and to Oracle, and sameAs then compares records, texts and
// chunk use, so a difference is reported at the step that caused it. Deleting rows takes
// deleteCells and then shiftRowsUp over the same rows, in that order.
struct Memory {
  const char* name;
  uint32_t dosKb;
  long emsKb;
};
// Test listings name the memory layout instead of dumping its bytes.
void PrintTo(const Memory& memory, std::ostream* os) { *os << memory.name; }

class StoreBlocks : public StoreFixture {
 protected:
  void SetUp() override { start({"resident", 8192, 0}); }

  // The hook goes in after the fixture's start and the counter is cleared just before it, so work
  // done while starting is not counted.
  void start(Memory memory) {
    StoreFixture::start(memory.dosKb, memory.emsKb);
    unresolveCalls = 0;
    storeHooks.unresolve = [] { ++unresolveCalls; };
  }

  // Makes one record at the first row and lets setCellText give it the row count, so the rows
  // below have no records of their own. Rows 2 to 9 pass a count of 8. A failed assertion returns
  // from this helper alone and the calling test goes on.
  static void putRun(int column, int first, int last, std::string_view text) {
    ASSERT_TRUE(createCells(column, first, column, first, kKindPlainLabel | kLabelRunMark));
    ASSERT_TRUE(findCell(column, first));
    ASSERT_TRUE(setCellText(text, last - first + 1));
  }

  // "first..last" for a run, "row" for a plain record, "-" for nothing,
  // with the text after a colon: the records of a column in order.
  static std::string columnText(int column) {
    std::string out;
    // A column's records lie from its own start slot up to, but not including, the start of the
    // next column. Equal starts mean an empty column.
    for (int32_t s = columnStartSlot(column); s < columnStartSlot(column + 1); ++s) {
      CellRecord record;
      if (!storeGetRecord(s, &record)) return "unreachable";
      if (!out.empty()) out += " ";
      out += std::to_string(record.row);
      if (isLabelRun(record.header)) out += ".." + std::to_string(recordEndRow(record));
      std::string text;
      // A label whose text cannot be read is shown without a colon, so it differs from a label
      // with an empty text, which ends in one.
      if (isLabel(record.header) && recordText(record, &text)) out += ":" + text;
    }
    return out.empty() ? "-" : out;
  }

  // Static because the hook is a lambda without captures and has no fixture object to reach.
  static inline int unresolveCalls = 0;
};

TEST_F(StoreBlocks, CreatingCellsThatAllExistChangesNothing) {
  ASSERT_TRUE(createCells(2, 1, 3, 10, kKindReal));
  putRun(4, 1, 10, "rule");
  // The setup above created cells too, so the count starts again here.
  unresolveCalls = 0;
  int32_t end = storeEndSlot();
  int32_t column4 = columnStartSlot(4);
  ASSERT_TRUE(createCells(2, 1, 4, 10, kKindLong));   // column 4 is covered by the run
  EXPECT_EQ(unresolveCalls, 0);
  EXPECT_EQ(storeEndSlot(), end);
  EXPECT_EQ(columnStartSlot(4), column4);
  ASSERT_TRUE(findCell(3, 5));
  // The second call asked for kKindLong, but a cell that exists keeps its first kind.
  EXPECT_EQ(cellKind(store.currentHeader), kKindReal);
  EXPECT_EQ(columnText(4), "1..10:rule");
}

// Column 1 gains rows 1, 3, 4 and 6, and column 2 gains six rows. The ten new records push column
// 798 along, and its label must keep its text on the way.
TEST_F(StoreBlocks, CreatingMergesMissingRowsAndMovesLaterColumns) {
  for (int row : {2, 5, 9}) ASSERT_TRUE(createCells(1, row, 1, row, kKindLong));
  ASSERT_TRUE(createCells(798, 1, 798, 1, kKindPlainLabel));
  ASSERT_TRUE(findCell(798, 1));
  ASSERT_TRUE(setCellText("table"));
  unresolveCalls = 0;
  ASSERT_TRUE(createCells(1, 1, 2, 6, kKindReal));
  // One call is expected for the whole rectangle, not one for each new record or column.
  EXPECT_EQ(unresolveCalls, 1);
  EXPECT_EQ(columnText(1), "1 2 3 4 5 6 9");
  EXPECT_EQ(columnText(2), "1 2 3 4 5 6");
  EXPECT_EQ(columnText(798), "1:table");
  // Existing records keep their kind; new ones have the given header.
  ASSERT_TRUE(findCell(1, 5));
  EXPECT_EQ(cellKind(store.currentHeader), kKindLong);
  ASSERT_TRUE(findCell(1, 4));
  EXPECT_EQ(cellKind(store.currentHeader), kKindReal);
  std::string problem;
  EXPECT_TRUE(storeCheck(&problem)) << problem;

  // Table columns do not unresolve the formulas.
  unresolveCalls = 0;
  ASSERT_TRUE(createCells(536, 100, 536, 102, kKindPlainLabel));
  ASSERT_TRUE(deleteCells(536, 100, 536, 102));
  EXPECT_EQ(unresolveCalls, 0);
}

TEST_F(StoreBlocks, BadRectanglesFailWithoutChange) {
  ASSERT_TRUE(createCells(1, 1, 1, 3, kKindReal));
  int32_t end = storeEndSlot();
  struct Case {
    int c1, r1, c2, r2;
  };
  // Each case breaks one rule: left after right, top after bottom, row 0, column 799, column -1,
  // and row 32768, one past the last row.
  for (Case c : {Case{2, 1, 1, 3}, Case{1, 3, 1, 1}, Case{1, 0, 1, 3}, Case{0, 1, 799, 1},
                 Case{-1, 1, 1, 1}, Case{1, 1, 1, 32768}}) {
    SCOPED_TRACE(testing::Message() << c.c1 << "," << c.r1 << ".." << c.c2 << "," << c.r2);
    EXPECT_FALSE(createCells(c.c1, c.r1, c.c2, c.r2, kKindReal));
    EXPECT_FALSE(deleteCells(c.c1, c.r1, c.c2, c.r2));
  }
  // The shifts check their arguments as well: column 799 does not exist, and rows 3 to 2 run
  // backwards.
  EXPECT_FALSE(shiftRowsDown(799, 1, 2));
  EXPECT_FALSE(shiftRowsUp(1, 3, 2));
  EXPECT_FALSE(splitRun(1, 2));   // no run there
  EXPECT_EQ(storeEndSlot(), end);
  EXPECT_EQ(columnText(1), "1 2 3");
}

// Row deletion is deleteCells then shiftRowsUp; insertion is shiftRowsDown.
TEST_F(StoreBlocks, RunsFollowInsertedAndDeletedRows) {
  struct Case {
    const char* what;
    int first, last;      // the run
    bool insert;
    int a, b;             // rows inserted or deleted
    const char* result;
  };
  // Two steps give the result of a deletion. For the run 2..9 with rows 1 to 3 deleted,
  // deleteCells moves the start to row 4, and shiftRowsUp then moves 4..9 to 1..6. An insertion
  // directly below the last row still lengthens the run, while one at its first row moves it
  // whole. A run cut to one row becomes a plain label.
  const Case cases[] = {
      {"delete inside", 2, 9, false, 4, 6, "2..6:abcdefgh"},
      {"delete over the top", 2, 9, false, 1, 3, "1..6:abcdefgh"},
      {"delete the tail", 2, 9, false, 8, 9, "2..7:abcdefgh"},
      {"delete all but the last row", 2, 9, false, 2, 8, "2:abcdefgh"},
      {"delete above", 5, 9, false, 1, 2, "3..7:abcdefgh"},
      {"delete below", 2, 4, false, 6, 9, "2..4:abcdefgh"},
      {"insert just below", 2, 4, true, 5, 6, "2..6:abcdefgh"},
      {"insert inside", 2, 4, true, 3, 3, "2..5:abcdefgh"},
      {"insert above", 2, 4, true, 2, 3, "4..6:abcdefgh"},
      {"insert further below", 2, 4, true, 6, 7, "2..4:abcdefgh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one store, so the column is emptied to keep the last case's run out of this
    // one.
    ASSERT_TRUE(deleteCells(3, 1, 3, 32767));
    putRun(3, c.first, c.last, "abcdefgh");
    if (c.insert) {
      ASSERT_TRUE(shiftRowsDown(3, c.a, c.b));
    } else {
      ASSERT_TRUE(deleteCells(3, c.a, 3, c.b));
      ASSERT_TRUE(shiftRowsUp(3, c.a, c.b));
    }
    EXPECT_EQ(columnText(3), c.result);
    std::string problem;
    EXPECT_TRUE(storeCheck(&problem)) << problem;
  }
}

TEST_F(StoreBlocks, RowShiftsMoveEveryRecordBelow) {
  for (int row : {1, 4, 5, 8}) ASSERT_TRUE(createCells(7, row, 7, row, kKindReal));
  // Three rows go in at row 4, so 4, 5 and 8 become 7, 8 and 11 while row 1 stays. The deletion
  // below then drops row 7, and closing six rows brings 8 and 11 to 2 and 5.
  ASSERT_TRUE(shiftRowsDown(7, 4, 6));
  EXPECT_EQ(columnText(7), "1 7 8 11");
  ASSERT_TRUE(deleteCells(7, 2, 7, 7));
  ASSERT_TRUE(shiftRowsUp(7, 2, 7));
  EXPECT_EQ(columnText(7), "1 2 5");
  // Rows that would pass the last row refuse the shift.
  ASSERT_TRUE(createCells(7, 32767, 7, 32767, kKindReal));
  // Row 32767 has nowhere to go, so the shift fails as a whole and row 5, which could have moved,
  // stays too.
  EXPECT_FALSE(shiftRowsDown(7, 3, 3));
  EXPECT_EQ(columnText(7), "1 2 5 32767");
}

TEST_F(StoreBlocks, SplittingARunLeavesThreeParts) {
  struct Case {
    int first, last, row;
    const char* result;
  };
  const std::string mark(kSplitPlaceholderBytes, '\xFF');
  // The split row becomes a record of its own between what is left of the run above and below. A
  // side with no rows gets no record, and a side of one row is a plain label, as in 2..4 split at
  // row 3.
  const Case cases[] = {
      {2, 9, 5, "2..4:long run text 5:# 6..9:long run text"},
      {2, 9, 2, "2:# 3..9:long run text"},
      {2, 9, 9, "2..8:long run text 9:#"},
      {2, 4, 3, "2:long run text 3:# 4:long run text"},
      {2, 3, 3, "2:long run text 3:#"},
      {4, 4, 4, "4:#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    ASSERT_TRUE(deleteCells(3, 1, 3, 32767));
    putRun(3, c.first, c.last, "long run text");
    // A record in the next column shows whether the slots after the run are moved correctly when
    // it becomes up to three records.
    ASSERT_TRUE(createCells(4, 1, 4, 1, kKindReal));
    ASSERT_TRUE(splitRun(3, c.row));
    // splitRun leaves the new record of the split row as the current cell, so a caller can write
    // to it without another findCell.
    EXPECT_EQ(store.current->row, c.row);
    EXPECT_EQ(store.currentHeader, kKindPlainLabel | kProtectedMark);
    std::string expected = c.result;
    // Each # stands for the placeholder text. The loop ends because the bytes put in are 0xFF and
    // never a # again.
    for (size_t at; (at = expected.find('#')) != std::string::npos;) expected.replace(at, 1, mark);
    EXPECT_EQ(columnText(3), expected);
    EXPECT_EQ(columnText(4), "1");
    std::string problem;
    EXPECT_TRUE(storeCheck(&problem)) << problem;
  }
}

// ---------------------------------------------------------------------------
// Randomized comparison with a map of cells

struct ModelCell {
  CellHeader header;
  int count;          // a run's rows, else 0
  double value;
  std::string text;
};
using ModelColumn = std::map<int, ModelCell>;   // by (first) row

// The last row is inclusive: a run at row 2 with count 8 ends at row 9. A count of 0 is taken as
// one row, so the end never comes before the start.
int modelEnd(int row, const ModelCell& cell) {
  return isLabelRun(cell.header) ? row + std::max(cell.count, 1) - 1 : row;
}

// Works row by row on ordered maps, with no slots or pages, so it shares none of the store's
// record moving. Its methods do not check their arguments: callers pass valid ranges, and split
// needs a row that lies in a run.
class Oracle {
 public:
  std::map<int, ModelColumn> columns;

  bool covered(int column, int row) const {
    auto c = columns.find(column);
    if (c == columns.end()) return false;
    // The last record that starts at or above the row is the one that can cover it, since records
    // of a column do not overlap. When no record starts that early there is nothing to step back
    // to.
    auto it = c->second.upper_bound(row);
    if (it == c->second.begin()) return false;
    --it;
    return modelEnd(it->first, it->second) >= row;
  }

  void create(int c1, int r1, int c2, int r2, CellHeader header) {
    for (int c = c1; c <= c2; ++c)
      for (int r = r1; r <= r2; ++r)
        if (!covered(c, r)) columns[c][r] = ModelCell{header, 0, 0.0, ""};
  }

  static void toPlain(ModelCell& cell) {
    cell.header = CellHeader(cell.header & ~kLabelRunMark);
    cell.count = 0;
  }

  void remove(int c1, int r1, int c2, int r2) {
    for (int c = c1; c <= c2; ++c) {
      ModelColumn& column = columns[c];
      ModelColumn kept;
      for (auto& [row, cell] : column) {
        int end = modelEnd(row, cell);
        // A record that starts outside the rows is kept whole. A run that begins above r1
        // therefore keeps its full count even when its middle is deleted; shiftUp shortens it
        // later.
        if (row < r1 || row > r2) {
          // A run that starts in the deleted rows but reaches past them moves its start to the
          // first row left. Deleting 1 to 3 from the run 2..9 leaves a run at row 4 with count 6.
          kept[row] = cell;
        } else if (isLabelRun(cell.header) && end > r2) {
          ModelCell moved = cell;
          moved.count = end - r2;
          if (moved.count == 1) toPlain(moved);
          kept[r2 + 1] = moved;
        }
      }
      column.swap(kept);
    }
  }

  void shiftDown(int c, int a, int b) {
    int n = b - a + 1;
    // Results go into a second map, because moving rows within the one being walked could
    // overwrite records not yet visited.
    ModelColumn moved;
    for (auto& [row, cell] : columns[c]) {
      ModelCell copy = cell;
      if (row >= a) {
        moved[row + n] = copy;
        continue;
      }
      // row + count is the first row below the run, so inserting exactly there still lengthens it.
      // For 2..4 that is row 5: inserting 5 to 6 gives 2..6, while inserting at row 6 leaves the
      // run alone.
      if (isLabelRun(cell.header) && row + cell.count >= a) copy.count += n;
      moved[row] = copy;
    }
    columns[c].swap(moved);
  }

  void shiftUp(int c, int a, int b) {
    // The random test calls shiftRowsUp without deleteCells before it, so the model clears the
    // rows here. A run that began in them now starts at b + 1 and is moved to row a below.
    remove(c, a, c, b);
    int n = b - a + 1;
    ModelColumn moved;
    for (auto& [row, cell] : columns[c]) {
      ModelCell copy = cell;
      int end = modelEnd(row, cell);
      if (row > b) {
        moved[row - n] = copy;
        continue;
      }
      if (isLabelRun(cell.header) && end >= a) {
        // A run that goes on below the deleted rows loses n rows, otherwise it ends just above
        // them. For 2..9, deleting 4 to 6 gives end 6, and deleting 8 to 9 gives end 7.
        int newEnd = end > b ? end - n : a - 1;
        copy.count = newEnd - row + 1;
        if (copy.count == 1) toPlain(copy);
      }
      moved[row] = copy;
    }
    columns[c].swap(moved);
  }

  void split(int c, int row) {
    ModelColumn& column = columns[c];
    auto it = std::prev(column.upper_bound(row));
    int first = it->first;
    // Taken as a copy because the erase below destroys the map entry, and both parts are still
    // built from it.
    ModelCell run = it->second;
    int end = modelEnd(first, run);
    column.erase(it);
    auto part = [&](int from, int to) {
      ModelCell cell = run;
      cell.count = to - from + 1;
      if (cell.count == 1) toPlain(cell);
      column[from] = cell;
    };
    if (row > first) part(first, row - 1);
    if (row < end) part(row + 1, end);
    // The split row keeps the run's other header bits, loses the run mark and gains protection.
    column[row] = ModelCell{CellHeader((run.header & ~kLabelRunMark) | kKindPlainLabel | kProtectedMark),
                            0, 0.0, std::string(kSplitPlaceholderBytes, '\xFF')};
  }
};

// Compares every record of the store with the map, and the chunks in use
// in the text pages with the chunks the map's labels need.
::testing::AssertionResult sameAs(const Oracle& oracle) {
  std::string problem;
  if (!storeCheck(&problem)) return ::testing::AssertionFailure() << problem;
  // The nested maps give column order and then row order, the same order in which the store's
  // slots are walked. The pointers hold as long as the oracle is not changed.
  std::vector<std::pair<int, std::pair<int, const ModelCell*>>> expected;
  int chunks = 0;
  for (auto& [c, column] : oracle.columns)
    for (auto& [row, cell] : column) {
      expected.push_back({c, {row, &cell}});
      if (isLabel(cell.header))
        chunks += labelChunkCount(int(cell.text.size()) + (isLabelRun(cell.header) ? 2 : 0));
    }
  SlotVisit visit;
  // With false the walk also gives the columns that are left out of a saved file. Column 257 is
  // among those the random test uses.
  visitSlotsStart(visit, false);
  size_t i = 0;
  std::string text;
  for (; visitSlotsNext(visit); ++i) {
    if (i >= expected.size())
      return ::testing::AssertionFailure() << "extra record column " << visit.column << " row "
                                           << visit.record.row;
    auto [c, rowCell] = expected[i];
    auto [row, cell] = rowCell;
    const CellRecord& r = visit.record;
    // Plain copies: clang 14 cannot capture structured bindings in a lambda.
    int column = c, wantedRow = row;
    auto where = [&] { return ::testing::AssertionFailure() << "column " << column << " row " << wantedRow << ": "; };
    if (visit.column != c || r.row != row)
      return where() << "store has column " << visit.column << " row " << r.row;
    if (r.header != cell->header) return where() << "header " << r.header << " not " << cell->header;
    if (isLabelRun(r.header) && payloadRunCount(r) != cell->count)
      return where() << "run count " << payloadRunCount(r) << " not " << cell->count;
    if (isLabel(r.header)) {
      if (!recordText(r, &text)) return where() << "text unreadable";
      if (text != cell->text) return where() << "text '" << text << "' not '" << cell->text << "'";
    } else if (cellKind(r.header) == kKindReal && payloadReal(r) != cell->value) {
      return where() << "value " << payloadReal(r) << " not " << cell->value;
    }
  }
  if (i != expected.size()) return ::testing::AssertionFailure() << "records missing from " << i;
  int used = 0;
  // The page count limits the walk, so a text page chain that loops back cannot hang the test.
  for (int page = store.firstTextPage, seen = 0; page > 0 && seen < store.textPageCount; ++seen) {
    TextPageInfo info;
    if (!textPageInfo(page, &info)) return ::testing::AssertionFailure() << "text page " << page;
    used += info.capacity - info.freeSlots;
    page = info.next;
  }
  // Records alone can match while the text of a deleted or replaced label still holds its chunks.
  // This total shows such a leak, and also chunks freed too early.
  if (used != chunks)
    return ::testing::AssertionFailure() << used << " chunks in use, labels need " << chunks;
  return ::testing::AssertionSuccess();
}

class StoreRandom : public StoreBlocks, public ::testing::WithParamInterface<Memory> {};

TEST_P(StoreRandom, AgreesWithAMapOfCells) {
  // SetUp has already started the resident store, so this starts it again with the layout under
  // test.
  start(GetParam());
  // The fixed seed repeats the same steps on each run with the same standard library, so a
  // reported step can be reached again.
  std::mt19937 random(20240607);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  const int columnPool[] = {1, 2, 3, 255, 256, 257, 263, 537, 797, 798};
  // The upper bound 9 is the last index of the ten columns above and must change with them.
  auto someColumn = [&] { return columnPool[pick(0, 9)]; };
  auto someText = [&] {
    std::string text(size_t(pick(0, 3) == 0 ? pick(0, 6) : pick(0, 60)), ' ');
    for (char& ch : text) ch = char(pick('a', 'z'));
    return text;
  };
  Oracle oracle;
  auto someRecord = [&](bool runsOnly) -> std::pair<int, int> {
    std::vector<std::pair<int, int>> found;
    for (auto& [c, column] : oracle.columns)
      for (auto& [row, cell] : column)
        if (isLabelRun(cell.header) || (!runsOnly && isPlainLabel(cell.header)))
          found.push_back({c, row});
    // Without a matching record the column is -1, which callers test before they use the pair.
    if (found.empty()) return {-1, -1};
    return found[size_t(pick(0, int(found.size()) - 1))];
  };

  for (int step = 0; step < 400; ++step) {
    int op = pick(0, 99);
    int c1 = someColumn();
    int c2 = std::min(798, c1 + pick(0, 2));
    int r1 = pick(1, 2500);
    int r2 = std::min(32000, r1 + pick(0, pick(0, 1) ? 20 : 600));
    // Half of the time the rows are aimed at the edges of a run, where the
    // rules for runs differ by one row.
    if (auto [c, first] = someRecord(true); c >= 0 && pick(0, 1)) {
      int end = modelEnd(first, oracle.columns[c][first]);
      c1 = c2 = c;
      r1 = std::max(1, (pick(0, 1) ? first : end) + pick(-2, 2));
      // The end row is kept at or below the start row in the sheet, since a reversed range would
      // make the calls fail.
      r2 = pick(0, 2) == 0 ? std::max(r1, end + pick(-2, 1)) : r1 + pick(0, 3);
    }
    std::string what;
    if (op < 30) {
      CellHeader header = CellHeader(kKindReal | pick(0, 3));
      what = "create";
      ASSERT_TRUE(createCells(c1, r1, c2, r2, header));
      oracle.create(c1, r1, c2, r2, header);
      for (int k = 0; k < 5; ++k) {
        int c = pick(c1, c2), r = pick(r1, r2);
        auto it = oracle.columns[c].find(r);
        // Rows inside a run have no entry of their own and labels hold no number, so both are
        // passed over.
        if (it == oracle.columns[c].end() || isLabel(it->second.header)) continue;
        double value = pick(1, 1000) / 8.0;
        ASSERT_TRUE(findCell(c, r));
        ASSERT_TRUE(setReal(value));
        it->second.value = value;
      }
    } else if (op < 42) {
      int r = pick(1, 2500);
      what = "label";
      if (!oracle.covered(c1, r)) {
        std::string text = someText();
        ASSERT_TRUE(createCells(c1, r, c1, r, kKindPlainLabel | kAlignRight));
        ASSERT_TRUE(findCell(c1, r));
        ASSERT_TRUE(setCellText(text));
        oracle.columns[c1][r] = ModelCell{kKindPlainLabel | kAlignRight, 0, 0.0, text};
      }
    } else if (op < 52) {
      int r = pick(1, 2500), n = pick(2, 30);
      bool free = true;
      // The run is made only when its rows are all free. Otherwise the step changes nothing and is
      // just compared again.
      for (int k = r; k < r + n && free; ++k) free = !oracle.covered(c1, k);
      what = "run";
      if (free) {
        std::string text = someText();
        ASSERT_TRUE(createCells(c1, r, c1, r, kKindPlainLabel | kLabelRunMark));
        ASSERT_TRUE(findCell(c1, r));
        ASSERT_TRUE(setCellText(text, n));
        oracle.columns[c1][r] = ModelCell{kKindPlainLabel | kLabelRunMark, n, 0.0, text};
      }
    } else if (op < 72) {
      what = "delete";
      ASSERT_TRUE(deleteCells(c1, r1, c2, r2));
      oracle.remove(c1, r1, c2, r2);
    } else if (op < 80) {
      what = "shift down";
      // At most 31 rows move in one step, so 400 steps add no more than 12,400 and no record gets
      // near row 32767, where the shift would be refused.
      int b = r2 - r1 <= 30 ? r2 : r1 + pick(0, 30);
      ASSERT_TRUE(shiftRowsDown(c1, r1, b));
      oracle.shiftDown(c1, r1, b);
    } else if (op < 88) {
      what = "shift up";
      int b = r2 - r1 <= 30 ? r2 : r1 + pick(0, 30);
      ASSERT_TRUE(shiftRowsUp(c1, r1, b));
      oracle.shiftUp(c1, r1, b);
    } else if (op < 94) {
      what = "split";
      auto [c, first] = someRecord(true);
      if (c >= 0) {
        const ModelCell& run = oracle.columns[c][first];
        int row = pick(first, modelEnd(first, run));
        ASSERT_TRUE(splitRun(c, row));
        oracle.split(c, row);
      }
    } else {
      what = "retext";
      auto [c, row] = someRecord(false);
      if (c >= 0) {
        ModelCell& cell = oracle.columns[c][row];
        std::string text = someText();
        ASSERT_TRUE(findCell(c, row));
        // The count is 0 for a plain label and the present number of rows for a run, so a new text
        // leaves the run's length alone.
        ASSERT_TRUE(setCellText(text, cell.count));
        cell.text = text;
      }
    }
    ASSERT_EQ(lastStoreError(), 0) << what;
    ASSERT_TRUE(sameAs(oracle)) << "step " << step << " " << what << " " << c1 << ".." << c2
                                << " rows " << r1 << ".." << r2;
  }
  // Guards the test itself: with fewer pages the steps would hardly cross page borders.
  EXPECT_GT(store.storePages, 3);
  // The pages really went where the memory layout sends them.
  VmCounters counters = vmCounters();
  if (GetParam().emsKb > 0) {
    EXPECT_GT(counters.emsUsed, 0);
  }
  if (GetParam().dosKb < 1024 && GetParam().emsKb < 1024) {
    EXPECT_GT(counters.swapReads, 0);
  }
}

// The swap layout has 96 KB and no EMS, the mixed one 80 KB and 48 KB of EMS. The names become
// part of the test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Memories, StoreRandom,
                         ::testing::Values(Memory{"resident", 8192, 0}, Memory{"ems", 1, 4096},
                                           Memory{"swap", 16 * 6, 0},
                                           Memory{"mixed", 16 * 5, 16 * 3}),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
