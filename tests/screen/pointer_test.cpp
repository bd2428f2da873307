// Pointer movement: the arrows around titles, hidden columns and the
// limits, Home and End, pages and screen widths, Scroll Lock, the two
// windows, Tab between input cells, the input range and the drill
// restriction, and the keys that auto-repeat queues behind a move.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ready_fixture.h"

namespace {

using namespace readytest;

// A move on an empty sheet (but for `cells`), from `from` with `keys`.
struct MoveCase {
  // Printed through SCOPED_TRACE, so a failing row of a table names itself.
  const char* name;
  const char* from;
  std::vector<int> keys;
  const char* to;
  // Tones expected over all the keys together, not per key; a move cut short at a limit counts as
  // a move and gives none.
  int beeps;
  const char* titlesAt;       // titles frozen above and left of this cell
  // Column numbers start at 1, so 3 and 4 are C and D and 256 is IV, the last column.
  std::vector<int> hidden;    // hidden columns
  bool point;                 // POINT mode: titles do not stop the pointer
};

class PointerTest : public ReadyTest {
 protected:
  // Builds the sheet, then the hidden columns and titles, then the pointer, and only after that
  // sends the keys. Each call loads a new application into a new store, which lets a table of
  // cases share one test.
  void run(const MoveCase& c, const std::vector<CellSpec>& cells = {}) {
    SCOPED_TRACE(c.name);
    start(cells);
    for (int column : c.hidden) setColumnHidden(column, true);
    if (c.titlesAt) {
      place(c.titlesAt);
      // Both flags are set, so the rows above and the columns left of the cell are frozen: with B3
      // these are rows 1 and 2 and column A.
      setWindowTitles(0, cell(c.titlesAt), true, true);
    }
    place(c.from);
    // Written for each case, false included, so that no case depends on the mode start leaves
    // behind.
    pointerState.pointMode = c.point;
    // Placing the pointer is setup, so the count starts afresh here and holds nothing but the
    // beeps of the case's own keys.
    soundLogReset();
    // The keys go straight to movePointer and not through the keyboard script, so no queued keys
    // are there to be merged into a move. The results are ignored, as some cases are refused on
    // purpose.
    for (int key : c.keys) movePointer(key);
    EXPECT_EQ(pointerText(), c.to);
    EXPECT_EQ(beeps(), c.beeps);
  }
};

// The sheet ends at column IV (256) and row 32000, and the window shows 20 rows and 8 columns of
// the usual width. PgDn from A1 thus gives 1 + 20 = A21, Tab gives column 1 + 8 = I, and Shift-Tab
// from K (11) gives C (3). A page that overshoots is cut to the limit without a beep: from A31990
// it would reach 32010 and stops at A32000. It beeps when the pointer cannot move at all, as PgUp
// at A1.
const MoveCase kNormalMoves[] = {
    {"right", "A1", {kKeyRight}, "B1", 0, nullptr, {}, false},
    {"left at column A", "A1", {kKeyLeft}, "A1", 1, nullptr, {}, false},
    {"up at row 1", "A1", {kKeyUp}, "A1", 1, nullptr, {}, false},
    {"down at the last row", "A32000", {kKeyDown}, "A32000", 1, nullptr, {}, false},
    {"right in IV", "IV1", {kKeyRight}, "IV1", 1, nullptr, {}, false},
    {"right before a hidden IV", "IU1", {kKeyRight}, "IU1", 1, nullptr, {256}, false},
    {"End Right stops before a hidden IV", "A1", {kKeyEnd, kKeyRight}, "IU1", 0, nullptr, {256}, false},
    {"right over hidden columns", "B1", {kKeyRight}, "E1", 0, nullptr, {3, 4}, false},
    {"left over hidden columns", "E1", {kKeyLeft}, "B1", 0, nullptr, {3, 4}, false},
    {"up into the title rows", "C3", {kKeyUp}, "C3", 1, "B3", {}, false},
    {"left into the title columns", "B5", {kKeyLeft}, "B5", 1, "B3", {}, false},
    {"up into the title rows pointing", "C3", {kKeyUp, kKeyUp}, "C1", 0, "B3", {}, true},
    {"left into the title columns pointing", "B5", {kKeyLeft}, "A5", 0, "B3", {}, true},
    {"End Up stops at the titles", "C40", {kKeyEnd, kKeyUp}, "C3", 0, "B3", {}, false},
    {"Home", "F30", {kKeyHome}, "A1", 0, nullptr, {}, false},
    {"Home below and right of the titles", "F30", {kKeyHome}, "B3", 0, "B3", {}, false},
    {"End Home", "B2", {kKeyEnd, kKeyHome}, "IV32000", 0, nullptr, {}, false},
    {"End Home past hidden columns", "B2", {kKeyEnd, kKeyHome}, "IT32000", 0, nullptr, {255, 256}, false},
    {"End twice cancels it", "B2", {kKeyEnd, kKeyEnd, kKeyDown}, "B3", 0, nullptr, {}, false},
    {"End Down on an empty column", "B2", {kKeyEnd, kKeyDown}, "B32000", 0, nullptr, {}, false},
    {"PgDn by the window's rows", "A1", {kKeyPgDn}, "A21", 0, nullptr, {}, false},
    {"PgDn then PgUp", "A3", {kKeyPgDn, kKeyPgUp}, "A3", 0, nullptr, {}, false},
    {"PgUp at the top", "A5", {kKeyPgUp}, "A1", 0, nullptr, {}, false},
    {"PgUp at row 1", "A1", {kKeyPgUp}, "A1", 1, nullptr, {}, false},
    {"PgDn near the last row", "A31990", {kKeyPgDn}, "A32000", 0, nullptr, {}, false},
    {"Tab without input cells: one screen right", "A1", {kKeyTab}, "I1", 0, nullptr, {}, false},
    {"Shift-Tab back one screen", "K1", {kKeyBigLeft}, "C1", 0, nullptr, {}, false},
    {"Shift-Tab at column A", "A1", {kKeyBigLeft}, "A1", 1, nullptr, {}, false},
    {"F6 with one window", "B2", {kKeyF6}, "B2", 1, nullptr, {}, false},
};

TEST_F(PointerTest, NormalMovement) {
  for (const MoveCase& c : kNormalMoves) run(c);
}

// Column A: a block A3..A5, A10 alone, an empty-state record at A12, a
// block A20..A21. Column B: a run of labels B5..B8 and B9. Row 1: C1..E1
// and H1.
std::vector<CellSpec> blocks() {
  // Arguments are column, row, style and header marks. The run takes its first row and its length
  // instead, so 5 and 4 cover B5 to B8 with one record.
  return {realCell(1, 3, kGeneral, kProtectedMark), realCell(1, 4, kGeneral, kProtectedMark),
          realCell(1, 5, kGeneral, kProtectedMark), realCell(1, 10, kGeneral, kProtectedMark),
          realCell(1, 12, kGeneral, kProtectedMark | kValueEmpty), realCell(1, 20, kGeneral, kProtectedMark),
          realCell(1, 21, kGeneral, kProtectedMark), labelRunCell(2, 5, 4, "--"),
          realCell(2, 9, kGeneral, kProtectedMark), realCell(3, 1, kGeneral, kProtectedMark),
          realCell(4, 1, kGeneral, kProtectedMark), realCell(5, 1, kGeneral, kProtectedMark),
          realCell(8, 1, kGeneral, kProtectedMark)};
}

TEST_F(PointerTest, EndMovesOverBlocks) {
  struct Hop {
    const char* from;
    int key;
    const char* to;
  };
  // What counts is the neighbour in the direction of the move. From A5 the next cell A6 is empty,
  // so the pointer jumps to A10; from A10 it passes A11 and the empty record at A12 and lands on
  // A20. From A4 the neighbour A5 is filled, so it runs to the block's end. With nothing filled
  // ahead it goes to the edge of the sheet, as from A21 to A32000.
  const Hop hops[] = {
      // Down: an empty cell next jumps to the next filled one, a filled
      // one runs to the end of its block; the empty-state record is empty.
      {"A1", kKeyDown, "A3"}, {"A3", kKeyDown, "A5"}, {"A4", kKeyDown, "A5"}, {"A5", kKeyDown, "A10"},
      {"A10", kKeyDown, "A20"}, {"A20", kKeyDown, "A21"}, {"A21", kKeyDown, "A32000"},
      // Up, the same blocks from below.
      {"A32000", kKeyUp, "A21"}, {"A21", kKeyUp, "A20"}, {"A20", kKeyUp, "A10"}, {"A10", kKeyUp, "A5"},
      {"A5", kKeyUp, "A3"}, {"A4", kKeyUp, "A3"}, {"A3", kKeyUp, "A1"},
      // A run of labels is one block with the cell below it.
      {"B1", kKeyDown, "B5"}, {"B5", kKeyDown, "B9"}, {"B7", kKeyDown, "B9"}, {"B9", kKeyUp, "B5"},
      {"B12", kKeyUp, "B9"},
      // Along a row.
      {"A1", kKeyRight, "C1"}, {"C1", kKeyRight, "E1"}, {"E1", kKeyRight, "H1"}, {"H1", kKeyRight, "IV1"},
      {"IV1", kKeyLeft, "H1"}, {"H1", kKeyLeft, "E1"}, {"D1", kKeyLeft, "C1"}, {"C1", kKeyLeft, "A1"},
  };
  // One load serves all the hops, because they move the pointer and leave the cells alone.
  start(blocks());
  for (const Hop& h : hops) {
    place(h.from);
    soundLogReset();
    movePointer(kKeyEnd);
    // End by itself moves nothing; it waits for the direction key, which uses it up.
    EXPECT_TRUE(pointerState.endPending);
    EXPECT_TRUE(movePointer(h.key)) << h.from;
    EXPECT_EQ(pointerText(), h.to) << "End from " << h.from;
    EXPECT_FALSE(pointerState.endPending);
    EXPECT_EQ(beeps(), 0) << h.from;
  }
}

TEST_F(PointerTest, EndStateIsShownAndARefusedMoveClearsIt) {
  start();
  place("A32000");
  movePointer(kKeyEnd);
  // The pending End is kept twice, in pointerState for the movement and in panelState for the
  // indicator, and the two must change together.
  EXPECT_TRUE(panelState.status.endPressed);
  // Rows count from 0, so 24 is the bottom line of the 25-line screen.
  EXPECT_EQ(screenRowText(24).substr(6, 3), "END");
  // End Down at the last row is refused: a beep, and End is forgotten.
  EXPECT_FALSE(movePointer(kKeyDown));
  EXPECT_EQ(beeps(), 1);
  EXPECT_FALSE(pointerState.endPending);
  EXPECT_FALSE(panelState.status.endPressed);
  EXPECT_EQ(pointerText(), "A32000");
  // A single step up proves that End is gone: were it still pending, the pointer would run up the
  // empty column to A1.
  movePointer(kKeyUp);
  EXPECT_EQ(pointerText(), "A31999");
}

TEST_F(PointerTest, LimitsBoundEveryMove) {
  struct Step {
    int key;
    // True when End is pressed before the key.
    bool end;
    const char* to;
    bool refused;
  };
  // The steps form a chain, each starting where the one before ended. Inside B2..E10, PgDn from B2
  // would reach row 22 and is cut to 10, and Tab from column B would reach column 10 and is cut to
  // E. Neither counts as refused, since the pointer did move.
  const Step steps[] = {
      {kKeyLeft, false, "B2", true},  {kKeyUp, false, "B2", true},     {kKeyEnd, true, "B10", false},
      {kKeyDown, false, "B10", true}, {kKeyHome, true, "E10", false},  {kKeyRight, false, "E10", true},
      {kKeyHome, false, "B2", false}, {kKeyPgDn, false, "B10", false}, {kKeyTab, false, "E10", false},
  };
  start({}, "B2");
  // The order is first column, last column, first row, last row: B2 to E10.
  pointerState.limits[0] = PointerLimits{2, 5, 2, 10};
  for (const Step& s : steps) {
    soundLogReset();
    if (s.end) movePointer(kKeyEnd);
    // A step whose key is End stands for End followed by Down; sending End a second time would
    // cancel the first.
    bool moved = movePointer(s.key == kKeyEnd ? kKeyDown : s.key);
    EXPECT_EQ(moved, !s.refused) << s.to;
    EXPECT_EQ(pointerText(), s.to);
    EXPECT_EQ(beeps(), s.refused ? 1 : 0) << s.to;
  }
}

TEST_F(PointerTest, WindowFollowsThePointer) {
  struct Scroll {
    const char* from;
    std::vector<int> keys;
    const char* to;
    const char* firstShown;
  };
  // An arrow scrolls just far enough: with rows 1 to 20 shown, Down from A20 brings row 21 in and
  // makes row 2 the first. A page moves the window along with the pointer, so PgDn from A1 shows
  // A21 at the top. After End Down the last row is at the bottom, and 32000 - 19 = 31981 is the
  // first.
  const Scroll scrolls[] = {
      {"A20", {kKeyDown}, "A21", "A2"},
      {"A1", {kKeyPgDn}, "A21", "A21"},
      {"A21", {kKeyPgDn, kKeyPgUp}, "A21", "A2"},
      {"H1", {kKeyRight}, "I1", "B1"},
      {"A1", {kKeyEnd, kKeyDown}, "A32000", "A31981"},
      {"A1", {kKeyEnd, kKeyHome, kKeyHome}, "A1", "A1"},
      {"A1", {kKeyTab}, "I1", "I1"},
  };
  start();
  for (const Scroll& s : scrolls) {
    // Back to A1 before the pointer is placed, because place scrolls only as far as the cell needs
    // and would otherwise start from the last case's window. A21 is then placed with row 2 at the
    // top.
    scrollWindowTo(0, 1, 1);
    place(s.from);
    for (int key : s.keys) movePointer(key);
    EXPECT_EQ(pointerText(), s.to) << s.from;
    EXPECT_EQ(firstShown(), s.firstShown) << s.from;
  }
}

TEST_F(PointerTest, ScrollLockMovesTheWindowAndKeepsThePointer) {
  struct Scroll {
    const char* from;
    int key;
    const char* to;
    const char* firstShown;
    int beeps;
  };
  // The pointer stays on its cell while that is in view: Down from A5 makes row 2 the first and
  // leaves A5. From A1 the same key would push the pointer out of the window, so it is taken along
  // to A2. Up at the top has nothing to scroll and beeps.
  const Scroll scrolls[] = {
      {"A5", kKeyDown, "A5", "A2", 0},
      {"A1", kKeyDown, "A2", "A2", 0},
      {"A1", kKeyUp, "A1", "A1", 1},
      {"A1", kKeyRight, "B1", "B1", 0},
      {"C1", kKeyRight, "C1", "B1", 0},
  };
  start();
  // The test's key source reports this value as the shift state, and it stays held for all the
  // cases and the End move after them.
  heldShift() = kShiftScrollLock;
  for (const Scroll& s : scrolls) {
    scrollWindowTo(0, 1, 1);
    place(s.from);
    soundLogReset();
    movePointer(s.key);
    EXPECT_EQ(pointerText(), s.to) << s.from;
    EXPECT_EQ(firstShown(), s.firstShown) << s.from;
    EXPECT_EQ(beeps(), s.beeps) << s.from;
  }
  // With End pending the arrows move in End fashion instead.
  place("A1");
  movePointer(kKeyEnd);
  movePointer(kKeyDown);
  EXPECT_EQ(pointerText(), "A32000");
}

TEST_F(PointerTest, TwoWindowsKeepTheirOwnPointers) {
  start({}, "B2");
  ASSERT_TRUE(splitWindows(WindowSplit::kSideBySide, 40, true));
  repaintAll();
  movePointer(kKeyF6);
  EXPECT_EQ(windows.current, 1);
  // The new window starts with its pointer on the same cell as the first.
  EXPECT_EQ(pointerText(), "B2");
  movePointer(kKeyPgDn);
  EXPECT_EQ(pointerText(), "B22");
  // Synchronised side by side: the other window takes the same first row.
  EXPECT_EQ(windows.window[0].firstRow, 21);
  movePointer(kKeyF6);
  EXPECT_EQ(windows.current, 0);
  // Synchronising shares the rows shown, not the pointer: window 0 still has its own at B2.
  EXPECT_EQ(pointerText(), "B2");
  // The movement limits are the current window's.
  pointerState.limits[1] = PointerLimits{1, 3, 1, 30};
  movePointer(kKeyEnd);
  movePointer(kKeyRight);
  EXPECT_EQ(pointerText(), "IV2");
  movePointer(kKeyF6);
  movePointer(kKeyEnd);
  movePointer(kKeyRight);
  EXPECT_EQ(pointerText(), "C22");
}

TEST_F(PointerTest, QueuedDirectionKeysAreTakenAtOnceWithOneRepaint) {
  start();
  // With the key passed to movePointer these make 40 steps, from A1 to A41, and the window ends on
  // rows 22 to 41.
  std::vector<int> downs(39, kKeyDown);
  type(downs);
  movePointer(kKeyDown);
  EXPECT_EQ(pointerText(), "A41");
  EXPECT_EQ(firstShown(), "A22");
  EXPECT_EQ(scriptKeysLeft(), 0u);
  // Repainting once for the whole batch keeps a held key from falling behind the screen.
  EXPECT_EQ(readyStats.moveRepaints, 1u);
  // The screen shows the rows the window ended on.
  EXPECT_EQ(screenRowText(4).substr(0, 2), "22");
  EXPECT_EQ(screenRowText(23).substr(0, 2), "41");
}

TEST_F(PointerTest, QueuedKeysWaitForAMacroAndPagesWaitTheirTurn) {
  start();
  type({kKeyDown, kKeyDown});
  // While a macro runs, keys waiting in the keyboard are left alone, so the pointer takes one step
  // and both Downs remain.
  setMacroRunning(true);
  movePointer(kKeyDown);
  setMacroRunning(false);
  EXPECT_EQ(pointerText(), "A2");
  EXPECT_EQ(scriptKeysLeft(), 2u);
  // The two Downs must go before the next part, or the move there would take them too and end on
  // A5 instead of A3.
  scriptKeysClear();
  resetKeyFetch();
  type({kKeyPgDn});
  movePointer(kKeyDown);
  EXPECT_EQ(pointerText(), "A3");
  int next = 0;
  // A page key is not merged into an arrow's move; it stays at the head of the queue for its own
  // turn.
  ASSERT_TRUE(peekKey(&next));
  EXPECT_EQ(next, kKeyPgDn);
}

TEST_F(PointerTest, ARefusedMoveDropsTheQueuedCopiesOfItsKey) {
  start({}, "A32000");
  // The three Downs are dropped with the refused one, giving one beep instead of four. Dropping
  // ends at the first different key, so Right is still there.
  type({kKeyDown, kKeyDown, kKeyDown, kKeyRight});
  EXPECT_FALSE(movePointer(kKeyDown));
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(pointerText(), "A32000");
  int next = 0;
  ASSERT_TRUE(peekKey(&next));
  EXPECT_EQ(next, kKeyRight);
}

TEST_F(PointerTest, TabGoesBetweenInputCellsInReadingOrder) {
  struct TabCase {
    const char* name;
    std::vector<CellSpec> cells;
    const char* from;
    int key;
    std::vector<const char*> visits;
  };
  // Reading order is row by row, left to right, and wraps at the end of the sheet. From A1 the
  // stops are B2, D5 and B2 again; C3 has an ordinary style and is passed over. Protection does
  // not matter here, as B2 is protected and still a stop. With a single input cell the circle ends
  // where it began and still counts as a move.
  const TabCase cases[] = {
      {"styled input cells",
       {realCell(2, 2, kInput, kProtectedMark), realCell(4, 5, kInput), realCell(3, 3, kGeneral)},
       "A1",
       kKeyTab,
       {"B2", "D5", "B2"}},
      {"backwards",
       {realCell(2, 2, kInput), realCell(4, 5, kInput)},
       "C3",
       kKeyBigLeft,
       {"B2", "D5", "B2"}},
      {"a plain label marked as input, the same row left to right",
       {realCell(4, 2, kInput), plainLabelCell(3, 2, "in", kAlignLeft, kLabelAttributeMark),
        plainLabelCell(1, 2, "not")},
       "B2",
       kKeyTab,
       {"C2", "D2", "C2"}},
      {"the only input cell is a full circle",
       {realCell(5, 7, kInput)},
       "E7",
       kKeyTab,
       {"E7"}},
  };
  for (const TabCase& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.cells, c.from);
    for (const char* visit : c.visits) {
      EXPECT_TRUE(movePointer(c.key));
      EXPECT_EQ(pointerText(), visit);
    }
  }
}

TEST_F(PointerTest, TabSkipsHiddenColumnsAndTitles) {
  start({realCell(2, 2, kInput), realCell(3, 4, kInput), realCell(5, 4, kInput)}, "A1");
  setColumnHidden(3, true);
  place("C3");
  // The flags freeze the rows above C3 but no columns, so rows 1 and 2 are titles.
  setWindowTitles(0, cell("C3"), true, false);
  // From A5 no input cell follows, so Tab has to wrap and pass B2 and C4 before it can reach E4.
  place("A5");
  // B2 lies in the title rows and C4 in a hidden column.
  movePointer(kKeyTab);
  EXPECT_EQ(pointerText(), "E4");
  EXPECT_EQ(windows.window[0].firstRow, 3);
  movePointer(kKeyTab);
  EXPECT_EQ(pointerText(), "E4");
}

TEST_F(PointerTest, AFullTabCircleWithoutInputCellsIsRemembered) {
  start({realCell(2, 2, kGeneral)});
  movePointer(kKeyTab);
  EXPECT_EQ(pointerText(), "I1");
  // The result is kept per window, so later Tabs go straight to the screen-wide move without
  // another search.
  EXPECT_TRUE(pointerState.noInputCells[0]);
  // A cell becomes an input cell: only a change of the marks looks again.
  ASSERT_TRUE(findCell(2, 2));
  // setHeader works on the cell findCell has just made current. The general style is 0, so OR with
  // kInput gives exactly the input style.
  ASSERT_TRUE(setHeader(CellHeader(store.currentHeader | kInput)));
  movePointer(kKeyTab);
  // One more screen, 9 + 8 = column 17, because the remembered result still holds although B2 is
  // now an input cell.
  EXPECT_EQ(pointerText(), "Q1");
  inputCellMarksChanged();
  movePointer(kKeyTab);
  EXPECT_EQ(pointerText(), "B2");
}

// B2..D4 with C3, D4 and C2 unprotected; B2 protected.
std::vector<CellSpec> inputRangeCells() {
  // F6 is unprotected too but lies outside the range, so a stop there would show that the range is
  // not kept.
  return {realCell(2, 2, kGeneral, kProtectedMark), realCell(3, 2, kGeneral), realCell(3, 3, kGeneral),
          realCell(4, 4, kGeneral), realCell(2, 4, kGeneral, kProtectedMark), realCell(6, 6, kGeneral)};
}

TEST_F(PointerTest, InputRangeStopsOnlyOnUnprotectedCells) {
  struct Step {
    int key;
    const char* to;
  };
  // The stops form the ring C2, C3, D4: forward keys go on from D4 to C2, backward keys from C2 to
  // D4. Home and End go to the first and last stop at once; End does not wait for a direction key,
  // and it succeeds even when the pointer is already there.
  const Step steps[] = {
      {kKeyRight, "C3"}, {kKeyRight, "D4"}, {kKeyRight, "C2"}, {kKeyLeft, "D4"}, {kKeyDown, "C2"},
      {kKeyDown, "C3"},  {kKeyUp, "C2"},    {kKeyUp, "D4"},    {kKeyEnd, "D4"},  {kKeyHome, "C2"},
      {kKeyTab, "C3"},   {kKeyPgUp, "C2"},
  };
  start(inputRangeCells(), "F6");
  // The top-left cell is protected: the pointer moves on as by Right.
  ASSERT_TRUE(startInputRange(range("B2", "D4")));
  EXPECT_EQ(pointerText(), "C2");
  for (const Step& s : steps) {
    EXPECT_TRUE(movePointer(s.key));
    EXPECT_EQ(pointerText(), s.to);
  }
  EXPECT_EQ(beeps(), 0);
  // Hidden columns are passed over.
  setColumnHidden(3, true);
  // B2 is protected, but place sets the pointer directly and so can start from it. With C2 and C3
  // in a hidden column, D4 is the next stop.
  place("B2");
  movePointer(kKeyRight);
  EXPECT_EQ(pointerText(), "D4");
  EXPECT_TRUE(shownNumbers().empty());
}

TEST_F(PointerTest, InputRangeWithoutUnprotectedCellsEnds) {
  start(inputRangeCells());
  // Starting on it: the move as by Right finds nothing.
  EXPECT_FALSE(startInputRange(range("A8", "C9")));
  EXPECT_FALSE(pointerState.inputRangeOn);
  EXPECT_EQ(shownNumbers(), std::vector<int>{kMsgNoUnprotectedCell});
  // Set while the pointer is on it: the first direction key.
  shownNumbers().clear();
  place("B2");
  // Set by hand, since startInputRange would refuse this range: B2 and B4 are protected and B3 has
  // no cell.
  pointerState.inputRangeOn = true;
  pointerState.inputRange = range("B2", "B4");
  EXPECT_FALSE(movePointer(kKeyDown));
  EXPECT_FALSE(pointerState.inputRangeOn);
  EXPECT_EQ(shownNumbers(), std::vector<int>{kMsgNoUnprotectedCell});
  EXPECT_EQ(pointerText(), "B2");
  // Afterwards the pointer moves freely.
  movePointer(kKeyDown);
  EXPECT_EQ(pointerText(), "B3");
}

TEST_F(PointerTest, InputRangeCornersMustBeOnTheSheet) {
  start(inputRangeCells());
  // Column 257 is one past IV and column 0 is before A. Each refusal beeps once and leaves the
  // pointer where it was.
  EXPECT_FALSE(startInputRange(CellRange{2, 2, 257, 4}));
  EXPECT_FALSE(startInputRange(CellRange{0, 2, 4, 4}));
  EXPECT_FALSE(pointerState.inputRangeOn);
  EXPECT_EQ(beeps(), 2);
  EXPECT_EQ(pointerText(), "A1");
}

TEST_F(PointerTest, DrillRestrictionStopsOnMarkedCells) {
  struct Step {
    int key;
    const char* to;
  };
  // The marked cells B2 and D40 form a ring, walked like the stops of an input range; C3 has no
  // mark and is passed over. Up from D40 goes back to B2, however far away it is.
  const Step steps[] = {{kKeyRight, "B2"}, {kKeyRight, "D40"}, {kKeyRight, "B2"}, {kKeyLeft, "D40"},
                        {kKeyHome, "B2"},  {kKeyEnd, "D40"},   {kKeyUp, "B2"}};
  start({realCell(2, 2, kGeneral, kProtectedMark | kPointerStopMark),
         realCell(4, 40, kGeneral, kProtectedMark | kPointerStopMark), realCell(3, 3, kGeneral)});
  pointerState.drillRestriction = true;
  for (const Step& s : steps) {
    EXPECT_TRUE(movePointer(s.key));
    EXPECT_EQ(pointerText(), s.to);
  }
  EXPECT_TRUE(shownNumbers().empty());
  // Pointing ignores the restriction.
  pointerState.pointMode = true;
  // From B2 this is an ordinary step to C2, which has no mark and not even a cell.
  movePointer(kKeyRight);
  EXPECT_EQ(pointerText(), "C2");
}

TEST_F(PointerTest, DrillRestrictionWithoutAnotherStopEnds) {
  start({realCell(3, 3, kGeneral, kPointerStopMark)}, "C3");
  pointerState.drillRestriction = true;
  // The only marked cell is the pointer's own: it stays, the restriction too.
  EXPECT_TRUE(movePointer(kKeyRight));
  EXPECT_EQ(pointerText(), "C3");
  EXPECT_TRUE(pointerState.drillRestriction);
  ASSERT_TRUE(findCell(3, 3));
  // With the mark cleared no stop is left, not even the pointer's own cell. The next move is then
  // refused, and the restriction is lifted so that the pointer is not stuck.
  ASSERT_TRUE(setHeader(CellHeader(store.currentHeader & ~kPointerStopMark)));
  EXPECT_FALSE(movePointer(kKeyRight));
  EXPECT_FALSE(pointerState.drillRestriction);
  EXPECT_EQ(shownNumbers(), std::vector<int>{kMsgNoPointerStop});
  EXPECT_EQ(pointerText(), "C3");
}

TEST_F(PointerTest, FindModeHandsUpDownHomeAndEndToTheQuery) {
  // Static because the hook is a plain function pointer and its lambda cannot capture a local; it
  // is cleared below as it outlives the test body.
  static std::vector<int> asked;
  asked.clear();
  start();
  panelState.mode = kModeFind;
  EXPECT_FALSE(movePointer(kKeyDown));   // no query yet: refused
  readyHooks.findMove = +[](int key) {
    asked.push_back(key);
    return key != kKeyHome;
  };
  soundLogReset();
  EXPECT_TRUE(movePointer(kKeyDown));
  EXPECT_FALSE(movePointer(kKeyHome));
  EXPECT_FALSE(movePointer(kKeyRight));
  // Right never reaches the hook. It is refused by the pointer itself and gives one of the two
  // beeps; the other is for Home, which the hook turned down.
  EXPECT_EQ(asked, (std::vector<int>{kKeyDown, kKeyHome}));
  EXPECT_EQ(beeps(), 2);
  EXPECT_EQ(pointerText(), "A1");
}

TEST_F(PointerTest, ScreenPositionsMapToCells) {
  start();
  setWindowTitles(0, CellAddress{1, 1}, false, false);
  // Columns are 9 wide after the 4 for the row numbers, so with C first, D covers screen columns
  // 13 to 21. Screen row 23 is 19 below the first, which gives row 10 + 19 = 29.
  scrollWindowTo(0, 3, 10);
  CellAddress at{};
  // Row 4 (0-based) shows row 10; screen columns 4..12 column C.
  ASSERT_TRUE(cellAtScreen(0, 4, 4, &at));
  EXPECT_EQ(addressText(at), "C10");
  ASSERT_TRUE(cellAtScreen(0, 23, 13, &at));
  EXPECT_EQ(addressText(at), "D29");
  EXPECT_FALSE(cellAtScreen(0, 3, 10, &at));   // the heading
  EXPECT_FALSE(cellAtScreen(0, 10, 2, &at));   // the row numbers
  EXPECT_EQ(windowAtScreen(10, 10), 0);
  // The top screen row belongs to the panel, so no window is found there and the answer is -1.
  EXPECT_EQ(windowAtScreen(0, 10), -1);
}

}  // namespace
