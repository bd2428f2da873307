// Worksheet painting: golden rows of the headless screen for small
// applications made by the builder, the colours of the frame, cells and
// pointer, and the repaint policy (what is rewritten and what only moves).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/app_fixture.h"
#include "screen_app_fixture.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/format.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/window.h"
#include "store/cellfunc.h"
#include "store/intl.h"

namespace {


// Style entries of the test applications.
constexpr int kGeneral = 0;
constexpr int kFixed2 = 1;

// A number for a cell that the application already has; start() looks the cell up and does not
// create it.
struct Value {
  int column, row;
  double value;
};

// Each test describes a small application, has start() load and paint it, then compares the text
// and attributes of the screen held in memory. Attributes are compared with colour table entries
// rather than fixed bytes, so the tests do not depend on the colours of a set.
class PaintTest : public ScreenAppTest {
 protected:
  static ApplicationDescription application() {
    ApplicationDescription d;
    StyleWords general, fixed;
    setFormat(&general, kFormatGeneral, 0);
    setFormat(&fixed, kFormatFixed, 2);
    // The order matters: kGeneral and kFixed2 are indexes into this list.
    d.styles = {{general.attrWord, general.styleWord, general.numberWord},
                {fixed.attrWord, fixed.styleWord, fixed.numberWord}};
    return d;
  }

  // Loads the application, gives its number cells their values, lays the
  // screen out at `rows` lines and paints everything.
  void start(const ApplicationDescription& d, const std::vector<Value>& values, int rows = 25) {
    load(d);
    for (const Value& v : values) {
      // Finding the cell also makes it the one that setReal writes to. A missing cell ends start()
      // but not the calling test.
      ASSERT_TRUE(findCell(v.column, v.row)) << v.column << "," << v.row;
      ASSERT_TRUE(setReal(v.value));
    }
    // Colours, mode and layout must be in place before painting: layoutScreen uses the row count,
    // and the painter uses the regions and colours.
    activateColourSet(appSettings, ColourSet::kNormal);
    screenSetMode(rows);
    layoutScreen();
    repaintAll();
  }

  // The text comes without trailing blanks, so "" means a row with nothing on it.
  static std::string row(int r) { return screenRowText(r); }
  static uint8_t attr(int r, int c) { return screenCell(r, c).attr; }
  static uint8_t entry(int e) { return colourAttribute(e); }
};

TEST_F(PaintTest, StandardLayoutAt25RowsSpillsLabelsUntilANeighbour) {
  ApplicationDescription d = application();
  // B1 has no value: it stops no label.
  d.cells = {plainLabelCell(1, 1, "A label of twenty ch"), realCell(2, 1, kFixed2, kProtectedMark | kValueEmpty),
             realCell(2, 2, kFixed2, kProtectedMark),
             plainLabelCell(1, 3, "Another long label here"), realCell(2, 3, kGeneral, kProtectedMark),
             plainLabelCell(3, 4, "right", kAlignRight), realCell(4, 5, kFixed2, kProtectedMark)};
  start(d, {{2, 2, 3.14159}, {2, 3, 42}, {4, 5, 123456789}});
  // The panel rows and the bottom line are the control panel's: untouched.
  EXPECT_EQ(row(0), "");
  EXPECT_EQ(row(2), "");
  // Column A covers screen columns 4 to 12 after the 4-column frame, and its letter stands in the
  // middle, at 8.
  EXPECT_EQ(row(3), "        A        B        C        D        E        F        G        H");
  EXPECT_EQ(row(4), "1   A label of twenty ch");
  EXPECT_EQ(row(5), "2                3.14");
  // B3 has a value, so the label is cut to the 9 columns of A.
  EXPECT_EQ(row(6), "3   Another l      42");
  EXPECT_EQ(row(7), "4                        right");
  // 123456789.00 needs 12 characters and the column has 8 beside the trailing blank.
  EXPECT_EQ(row(8), "5                              *********");
  EXPECT_EQ(row(9), "6");
  // Sheet row 1 is on screen row 4, so row 23, the last of the worksheet, is sheet row 20.
  EXPECT_EQ(row(23), "20");
  EXPECT_EQ(row(24), "");
  // Frame in entry 7, cells and blanks in entry 0; the pointer on A1
  // takes entry 2 and shows its row number and letter in entry 0.
  EXPECT_EQ(attr(3, 20), entry(kColourFrame));
  EXPECT_EQ(attr(5, 0), entry(kColourFrame));
  EXPECT_EQ(attr(5, 20), entry(kColourWorksheet));
  EXPECT_EQ(attr(5, 70), entry(kColourWorksheet));
  // The pointer colours only the cell's own 9 columns, although its label runs on into the next
  // ones.
  for (int c = 4; c < 13; ++c) EXPECT_EQ(attr(4, c), entry(kColourPointer)) << c;
  EXPECT_EQ(attr(4, 13), entry(kColourWorksheet));
  EXPECT_EQ(attr(4, 0), entry(kColourWorksheet));
  EXPECT_EQ(attr(3, 8), entry(kColourWorksheet));
  EXPECT_EQ(attr(3, 17), entry(kColourFrame));
  EXPECT_EQ(textScreen.cursorRow, 4);
  EXPECT_EQ(textScreen.cursorColumn, 4 + 9 / 2);
}

TEST_F(PaintTest, StandardLayoutAt50Rows) {
  ApplicationDescription d = application();
  d.cells = {realCell(1, 45, kFixed2, kProtectedMark), realCell(1, 46, kFixed2, kProtectedMark)};
  start(d, {{1, 45, 1.5}, {1, 46, 2.5}}, 50);
  EXPECT_EQ(row(3), "        A        B        C        D        E        F        G        H");
  // The heading takes row 3, which leaves rows 4 to 48 for 45 sheet rows; the value in row 46 must
  // not reach the bottom line.
  EXPECT_EQ(row(48), "45      1.50");
  EXPECT_EQ(row(49), "");
}

TEST_F(PaintTest, ApplicationScreenLayoutHasNoRowFrameAndLeavesRoom) {
  ApplicationDescription d = application();
  setApplicationScreenLayout(d.settings, true);
  d.cells = {plainLabelCell(1, 1, "Name"), realCell(8, 1, kFixed2, kProtectedMark),
             plainLabelCell(9, 2, "cut at the edge of the area")};
  start(d, {{8, 1, 7}});
  EXPECT_EQ(row(0), "");
  EXPECT_EQ(row(1), "    A        B        C        D        E        F        G        H");
  EXPECT_EQ(row(2), "Name                                                               7.00");
  EXPECT_EQ(row(3), "");
  // The area ends 8 columns left of the screen's edge and 2 rows above
  // its last row: column H is the last, cut to 8 of its 9 characters.
  EXPECT_EQ(screenLayout.worksheet.bottom, 22);
  EXPECT_EQ(screenLayout.worksheet.right, 71);
  EXPECT_EQ(attr(22, 0), entry(kColourWorksheet));
  EXPECT_EQ(attr(22, 71), entry(kColourWorksheet));
}

TEST_F(PaintTest, FrameOffBlanksTheFrameOrDropsItWhenFrameless) {
  ApplicationDescription d = application();
  d.cells = {plainLabelCell(1, 1, "Left")};
  start(d, {});
  setFrameOff(true);
  EXPECT_EQ(row(3), "");
  // With only the frame off, its 4 columns and the heading row stay as blanks and the cells do not
  // move.
  EXPECT_EQ(row(4), "    Left");
  EXPECT_EQ(attr(3, 10), entry(kColourWorksheet));
  EXPECT_EQ(attr(6, 0), entry(kColourWorksheet));
  setFramelessSetting(appSettings, true);
  // The setting alone changes nothing on the screen; this call applies it and closes up the 4
  // columns.
  setFrameOff(true);
  EXPECT_EQ(row(4), "Left");
  // With the frame on again, the frameless setting has no effect.
  setFrameOff(false);
  EXPECT_EQ(row(4), "1   Left");
}

TEST_F(PaintTest, TwoWindowsEachWithItsFrame) {
  ApplicationDescription d = application();
  d.cells = {plainLabelCell(1, 1, "first"), plainLabelCell(10, 30, "far")};
  start(d, {});
  ASSERT_TRUE(splitWindows(WindowSplit::kSideBySide, 40, false));
  scrollWindowTo(1, 10, 30);
  repaintAll();
  // The first window has 40 columns: 4 of frame and four columns of 9. The second starts at screen
  // column 40 with its own frame, so J is centred at 48.
  EXPECT_EQ(row(3), "        A        B        C        D            J        K        L        M");
  EXPECT_EQ(row(4), "1   first                               30  far");
  EXPECT_EQ(row(5), "2                                       31");

  ASSERT_TRUE(splitWindows(WindowSplit::kAboveBelow, 12, false));
  scrollWindowTo(1, 10, 30);
  repaintAll();
  EXPECT_EQ(row(3), "        A        B        C        D        E        F        G        H");
  // The first window ends at row 11, with its heading in row 3 and sheet rows 1 to 8 below. The
  // second has its heading in row 12 and room for 11 rows, 30 to 40.
  EXPECT_EQ(row(11), "8");
  EXPECT_EQ(row(12), "        J        K        L        M        N        O        P        Q");
  EXPECT_EQ(row(13), "30  far");
  EXPECT_EQ(row(23), "40");
}

TEST_F(PaintTest, SynchronisedWindowsFollowEachOther) {
  start(application(), {});
  ASSERT_TRUE(splitWindows(WindowSplit::kSideBySide, 40, true));
  scrollWindowTo(0, 3, 50);
  // Windows side by side share their rows, so the second follows to row 50 but keeps its first
  // column.
  EXPECT_EQ(windows.window[1].firstRow, 50);
  EXPECT_EQ(windows.window[1].firstColumn, 1);
  ASSERT_TRUE(splitWindows(WindowSplit::kAboveBelow, 12, true));
  scrollWindowTo(1, 7, 2);
  // Windows above each other share their columns, and scrolling either window moves the other.
  EXPECT_EQ(windows.window[0].firstColumn, 7);
}

TEST_F(PaintTest, HiddenColumnsTakeNoSpaceUnlessShown) {
  ApplicationDescription d = application();
  d.cells = {plainLabelCell(1, 1, "a"), plainLabelCell(2, 1, "b"), plainLabelCell(3, 1, "c")};
  start(d, {});
  setColumnHidden(2, true);
  repaintAll();
  EXPECT_EQ(row(3), "        A        C        D        E        F        G        H        I");
  EXPECT_EQ(row(4), "1   a        c");
  hiddenColumns.shown = true;
  setColumnHidden(2, true);
  repaintAll();
  // A hidden column that is shown is marked with a star. The heading is centred as two characters,
  // which puts B one column further left than a single letter.
  EXPECT_EQ(row(3), "        A       B*        C        D        E        F        G        H");
  EXPECT_EQ(row(4), "1   a        b        c");
}

TEST_F(PaintTest, ColumnHeadingsForNarrowAndTwoLetterColumns) {
  ApplicationDescription d = application();
  d.worksheet.columnWidth[0] = 1;    // A: one letter fits
  d.worksheet.columnWidth[26] = 1;   // AA: does not
  d.worksheet.columnWidth[27] = 2;   // AB
  start(d, {});
  scrollWindowTo(0, 26, 1);
  repaintAll();
  // AA does not fit its single column and becomes a star, while AB just fits its two.
  EXPECT_EQ(row(3), "        Z    *AB   AC       AD       AE       AF       AG       AH       AI");
  scrollWindowTo(0, 1, 1);
  repaintAll();
  EXPECT_EQ(row(3).substr(0, 14), "    A    B    ");
  hiddenColumns.shown = true;
  setColumnHidden(28, true);   // AB, width 2: "AB*" shows "**"
  scrollWindowTo(0, 27, 1);
  repaintAll();
  // The first star is AA again; the other two fill the width of AB, whose starred heading is one
  // character too long.
  EXPECT_EQ(row(3).substr(0, 8), "    *** ");
}

TEST_F(PaintTest, ALabelScrolledOffToTheLeftStillReachesIn) {
  ApplicationDescription d = application();
  d.cells = {plainLabelCell(1, 1, "0123456789abcdefghijklmn"), plainLabelCell(1, 2, "short"),
             realCell(2, 3, kFixed2, kProtectedMark), plainLabelCell(1, 3, "0123456789abcdefghijklmn")};
  start(d, {{2, 3, 1}});
  scrollWindowTo(0, 2, 1);
  repaintAll();
  // Column A holds the first 9 characters, 0 to 8, so the part that reaches into B starts with 9.
  EXPECT_EQ(row(4), "1   9abcdefghijklmn");
  // This label ends inside column A, so nothing of it is left to show.
  EXPECT_EQ(row(5), "2");
  // The value in B3 stops the label although the label's own column is out of view.
  EXPECT_EQ(row(6), "3       1.00");
}

TEST_F(PaintTest, RowNumbersFromTenThousandShowTheirTensOfThousandsInColour) {
  start(application(), {});
  scrollWindowTo(0, 1, 9999);
  windows.window[0].pointer = {1, 20000};   // out of view
  repaintAll();
  EXPECT_EQ(row(4), "9999");
  // The frame has room for four digits, so row 10000 shows as 0000. The number of digits in the
  // high-row colour gives the tens of thousands: one for 10000, two for 22346.
  EXPECT_EQ(row(5), "0000");
  EXPECT_EQ(attr(4, 0), entry(kColourFrame));
  EXPECT_EQ(attr(5, 0), entry(kColourHighRow));
  EXPECT_EQ(attr(5, 1), entry(kColourFrame));
  scrollWindowTo(0, 1, 22340);
  windows.window[0].pointer = {1, 22345};
  repaintAll();
  EXPECT_EQ(row(9).substr(0, 4), "2345");
  EXPECT_EQ(attr(9, 0), entry(kColourWorksheet));   // under the pointer
  // Moving the pointer away also recolours the row number it leaves, which brings its two coloured
  // digits back.
  placePointer(1, 22346);
  EXPECT_EQ(attr(9, 0), entry(kColourHighRow));
  EXPECT_EQ(attr(9, 1), entry(kColourHighRow));
  EXPECT_EQ(attr(9, 2), entry(kColourFrame));
}

TEST_F(PaintTest, FrozenTitlesStayWhileTheRestScrolls) {
  ApplicationDescription d = application();
  d.cells = {plainLabelCell(1, 1, "Item"), plainLabelCell(2, 1, "Price"), plainLabelCell(1, 40, "row forty")};
  start(d, {});
  // With the pointer on B2, row 1 and column A are frozen. Scrolling to column 3 then leaves out B
  // between the frozen A and C.
  setWindowTitles(0, CellAddress{2, 2}, true, true);
  scrollWindowTo(0, 3, 40);
  repaintAll();
  EXPECT_EQ(row(3), "        A        C        D        E        F        G        H        I");
  EXPECT_EQ(row(4), "1   Item");
  EXPECT_EQ(row(5), "40  row forty");
  EXPECT_EQ(row(6), "41");
}

TEST_F(PaintTest, CustomHeadingReplacesTheColumnLetters) {
  start(application(), {});
  ASSERT_TRUE(setWindowHeading(0, "    Region   Sales"));
  repaintAll();
  // The text is placed from the left edge of the window, over the frame's corner as well, and the
  // rest of the row keeps the frame colour.
  EXPECT_EQ(row(3), "    Region   Sales");
  EXPECT_EQ(attr(3, 60), entry(kColourFrame));
  // Windows count from 0 and there is only one, so this is refused.
  EXPECT_FALSE(setWindowHeading(2, "no second window"));
}

TEST_F(PaintTest, CellColoursByMarksAndProtection) {
  ApplicationDescription d = application();
  d.cells = {realCell(1, 1, kFixed2, kProtectedMark | kFormulaDetached), realCell(1, 2, kFixed2, 0),
             realCell(1, 3, kFixed2, kProtectedMark | kPointerStopMark),
             plainLabelCell(1, 4, "marked", kAlignLeft, kLabelColourMark, kProtectedMark)};
  start(d, {{1, 1, 1}, {1, 2, 2}, {1, 3, 3}});
  // Moves the pointer away from the cells under test, as its colour would replace theirs.
  placePointer(5, 10);
  EXPECT_EQ(attr(4, 8), entry(kColourDetached));
  EXPECT_EQ(attr(5, 8), entry(kColourUnprotected));
  EXPECT_EQ(attr(6, 8), entry(kColourPointerStop));
  // The mark gives this label the unprotected colour although the cell is protected.
  EXPECT_EQ(attr(7, 5), entry(kColourUnprotected));
  placePointer(1, 2);
  // The pointer has a separate colour for unprotected cells, so a user can still tell them apart
  // while on them.
  EXPECT_EQ(attr(5, 8), entry(kColourPointerUnprotected));
}

// Snapshot of the worksheet area's characters.
std::string characters() {
  std::string s;
  for (int r = 3; r < screenRows() - 1; ++r) s += screenRowText(r) + "\n";
  return s;
}

TEST_F(PaintTest, PointerMovesChangeAttributesOnly) {
  ApplicationDescription d = application();
  d.cells = {plainLabelCell(1, 1, "A label of twenty ch")};
  start(d, {});
  std::string before = characters();
  placePointer(3, 5);
  EXPECT_EQ(characters(), before);
  // The old cell gets its own colour back, or the pointer would leave a trail.
  EXPECT_EQ(attr(4, 4), entry(kColourWorksheet));
  // C5 begins at screen column 22, after the frame and two columns of 9, on screen row 8.
  EXPECT_EQ(attr(8, 22), entry(kColourPointer));
  EXPECT_EQ(attr(3, 8), entry(kColourFrame));

  // With the pointer off nothing on the screen changes.
  setCellPointerOff(true);
  EXPECT_EQ(attr(8, 22), entry(kColourWorksheet));
  // Copies characters and attributes together, so a change of colour alone would also be found.
  std::vector<ScreenCell> cells(textScreen.cells.begin(), textScreen.cells.end());
  placePointer(4, 6);
  repaintWindows();
  EXPECT_TRUE(std::equal(cells.begin(), cells.end(), textScreen.cells.begin()));
  setCellPointerOff(false);
  // The move made while the pointer was off was remembered: it comes back on D6, not on the old
  // cell.
  EXPECT_EQ(attr(9, 31), entry(kColourPointer));
}

TEST_F(PaintTest, ScrollingByFewerRowsThanTheWindowMovesTheScreen) {
  ApplicationDescription d = application();
  for (int r = 1; r <= 60; ++r) d.cells.push_back(realCell(1, int16_t(r), kGeneral, kProtectedMark));
  std::vector<Value> values;
  for (int r = 1; r <= 60; ++r) values.push_back({1, r, double(r * 10)});
  start(d, values);
  // A mark that only a moved screen row carries along.
  screenWriteChar(10, 70, 'X', 0x07);
  scrollWindowTo(0, 1, 2);
  repaintWindows();
  // Moving the view down one row carries the mark up by one. A repaint would have replaced it with
  // a blank.
  EXPECT_EQ(screenCell(9, 70).ch, 'X');
  EXPECT_EQ(row(4), "2         20");
  // The row that the move uncovers must be painted: sheet row 21 comes into view at the bottom.
  EXPECT_EQ(row(23), "21       210");
  scrollWindowTo(0, 1, 1);
  repaintWindows();
  EXPECT_EQ(screenCell(10, 70).ch, 'X');
  EXPECT_EQ(row(4), "1         10");
  // A whole screen's jump paints every row.
  scrollWindowTo(0, 1, 21);
  repaintWindows();
  // The view holds 20 rows, so a jump from row 1 to 21 leaves no row to reuse.
  EXPECT_EQ(screenCell(10, 70).ch, ' ');
  EXPECT_EQ(row(4), "21       210");
  // A change of first column repaints too.
  screenWriteChar(10, 70, 'X', 0x07);
  scrollWindowTo(0, 2, 22);
  repaintWindows();
  // The view also moves down one row here, which alone would have carried the mark to row 9. The
  // blank shows that the column change forced a repaint.
  EXPECT_EQ(screenCell(9, 70).ch, ' ');
  // Nothing changed: nothing is painted.
  screenWriteChar(10, 70, 'Y', 0x07);
  repaintWindows();
  EXPECT_EQ(screenCell(10, 70).ch, 'Y');
}

TEST_F(PaintTest, WindowsOffSuspendsPaintingUntilBackOn) {
  ApplicationDescription d = application();
  d.cells = {realCell(1, 1, kGeneral, kProtectedMark)};
  start(d, {{1, 1, 5}});
  setWindowsOff(true);
  ASSERT_TRUE(findCell(1, 1));
  ASSERT_TRUE(setReal(6));
  repaintRow(0, 1);
  repaintAll();
  // Both repaint calls do nothing while the windows are off, so the old 5 stays. Turning them on
  // paints the current values, and no change made meanwhile is lost.
  EXPECT_EQ(row(4), "1          5");
  setWindowsOff(false);
  EXPECT_EQ(row(4), "1          6");
}

TEST_F(PaintTest, RepaintRowPaintsOneRowAndKeepsThePointer) {
  ApplicationDescription d = application();
  d.cells = {plainLabelCell(1, 1, "A label of twenty ch"), realCell(2, 1, kGeneral, kProtectedMark)};
  start(d, {});
  // A number cell that was given no value shows 0, and it stops the label at 9 characters.
  EXPECT_EQ(row(4), "1   A label o       0");
  ASSERT_TRUE(findCell(2, 1));
  ASSERT_TRUE(setReal(7));
  repaintRow(0, 1);
  EXPECT_EQ(row(4), "1   A label o       7");
  // Repainting the row writes its cells again, so the pointer's colour has to be put back over A1.
  EXPECT_EQ(attr(4, 4), entry(kColourPointer));
  repaintRow(0, 500);   // not in view: nothing
}

TEST_F(PaintTest, HighlightChangesAttributesOnly) {
  ApplicationDescription d = application();
  d.cells = {plainLabelCell(1, 1, "A label of twenty ch")};
  start(d, {});
  std::string before = characters();
  // The rectangle is top, left, bottom, right with its edges included: column 30 is coloured and
  // 31 is not.
  highlightRect({4, 4, 6, 30}, kColourEntryRange);
  EXPECT_EQ(characters(), before);
  EXPECT_EQ(attr(6, 30), entry(kColourEntryRange));
  EXPECT_EQ(attr(6, 31), entry(kColourWorksheet));
}

TEST_F(PaintTest, ALabelRunShowsOnEveryRowItCovers) {
  ApplicationDescription d = application();
  // One record covers rows 2 to 4 of column B, and the repeated dash fills all 9 columns. Row 5
  // has a label of its own just below the run.
  d.cells = {labelRunCell(2, 2, 3, "-", kAlignRepeat), plainLabelCell(2, 5, "end")};
  start(d, {});
  EXPECT_EQ(row(4), "1");
  EXPECT_EQ(row(5), "2            ---------");
  EXPECT_EQ(row(7), "4            ---------");
  EXPECT_EQ(row(8), "5            end");
  // Started inside the run, the column walk still finds it.
  scrollWindowTo(0, 1, 3);
  repaintAll();
  EXPECT_EQ(row(4), "3            ---------");
}

TEST_F(PaintTest, PanelOffWithClearBlanksThePanelOnly) {
  start(application(), {});
  // Written straight to the screen so that there is something for the clear to remove.
  screenWrite(1, 0, "panel text", 0x70);
  setPanelOff(true, true);
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(row(3), "        A        B        C        D        E        F        G        H");
  EXPECT_TRUE(displaySwitches.panelOff);
}

}  // namespace
