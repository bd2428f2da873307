// Screen layout: the regions for each text mode and layout, the adapter
// checks of the text modes, the window splits, column names and the
// colour table's sets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/window.h"
#include "startup/reset.h"
#include "store/model.h"
#include "store/settings.h"

namespace {

// Checks how screen regions are worked out from the number of text rows, the application's layout
// settings and the display switches. The results land in shared globals, mainly screenLayout,
// windows, hiddenColumns and colourTable, which the tests read directly. Settings and switches are
// changed first and setTextRows comes after them, since it computes the regions and fits the
// windows to them. The fixture resets the engine and the settings around each test, and tests that
// run a table of cases reset again where one case could affect the next.
class LayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override {
    resetEngine();
    // Tests here switch to 43 and 50 rows, and the next one must find 25.
    screenSetMode(25);
  }
  // A fresh engine with the settings of a new application (each case of
  // a table starts from it).
  static void reset() {
    resetEngine();
    appSettings = defaultSettings();
  }
};

// Used inside EXPECT_TRUE, because name lookup from within the GoogleTest templates behind
// EXPECT_EQ would not find an operator in this unnamed namespace.
bool operator==(const ScreenRect& a, const ScreenRect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

// Rectangles are top, left, bottom, right, with both ends included. The standard worksheet runs
// from row 3 to two above the row count, so 25 rows give 3 to 23, between the panel and the bottom
// line. The application screen starts at row 1 and gives up one more row and 8 columns, unless it
// is frameless.
TEST_F(LayoutTest, RegionsForEachModeAndLayout) {
  struct Case {
    int rows;
    bool applicationScreen, frameless, frameOff;
    ScreenRect worksheet;
    int frameWidth;
  } cases[] = {
      {25, false, false, false, {3, 0, 23, 79}, 4},
      {43, false, false, false, {3, 0, 41, 79}, 4},
      {50, false, false, false, {3, 0, 48, 79}, 4},
      {25, true, false, false, {1, 0, 22, 71}, 0},
      {50, true, false, false, {1, 0, 47, 71}, 0},
      {25, true, true, false, {1, 0, 23, 79}, 0},
      {25, false, true, false, {3, 0, 23, 79}, 4},   // frameless matters only with the frame off
      {25, false, true, true, {3, 0, 23, 79}, 0},
      {25, false, false, true, {3, 0, 23, 79}, 4},   // the frame's space stays, blank
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " app " << c.applicationScreen << " frameless " << c.frameless
                                    << " off " << c.frameOff);
    reset();
    setApplicationScreenLayout(appSettings, c.applicationScreen);
    setFramelessSetting(appSettings, c.frameless);
    displaySwitches.frameOff = c.frameOff;
    ASSERT_TRUE(setTextRows(c.rows));
    EXPECT_TRUE(screenLayout.worksheet == c.worksheet);
    EXPECT_TRUE(windows.window[0].rect == c.worksheet);
    // The frame width is 4 columns for the row numbers, or 0 when the layout has none.
    EXPECT_EQ(windows.window[0].frameWidth, c.frameWidth);
    EXPECT_TRUE(screenLayout.panel == (ScreenRect{0, 0, 2, 79}));
    EXPECT_TRUE(screenLayout.bottomLine == (ScreenRect{c.rows - 1, 0, c.rows - 1, 79}));
  }
}

TEST_F(LayoutTest, TextModesTheAdapterCannotShowAreRefused) {
  struct Case {
    DisplayAdapter adapter;
    int rows;
    bool ok;
  } cases[] = {
      {DisplayAdapter::VGA, 50, true},  {DisplayAdapter::VGA, 43, true},  {DisplayAdapter::EGA, 43, true},
      {DisplayAdapter::EGA, 50, false}, {DisplayAdapter::CGA, 43, false}, {DisplayAdapter::MDA, 25, true},
      {DisplayAdapter::VGA, 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.adapter) << " " << c.rows);
    reset();
    screenLayout.adapter = c.adapter;
    // Starts from 25 rows, so that a refused mode can be seen to leave the screen as it was.
    screenSetMode(25);
    EXPECT_EQ(setTextRows(c.rows), c.ok);
    EXPECT_EQ(screenRows(), c.ok ? c.rows : 25);
  }
  // An unsupported request falls back to what the adapter can show: 43 rows on EGA, 25 on
  // Hercules.
  EXPECT_EQ(supportedTextRows(50, DisplayAdapter::EGA), 43);
  EXPECT_EQ(supportedTextRows(50, DisplayAdapter::Hercules), 25);
}

TEST_F(LayoutTest, SplitsKeepRoomForBothWindows) {
  ASSERT_TRUE(setTextRows(25));
  EXPECT_FALSE(splitWindows(WindowSplit::kAboveBelow, 4, false));   // window 1 would have no data row
  // The worksheet ends at row 23, so a second window starting at 24 would have no rows.
  EXPECT_FALSE(splitWindows(WindowSplit::kAboveBelow, 24, false));
  // The first window would have columns 0 to 3, all taken by its row-number frame.
  EXPECT_FALSE(splitWindows(WindowSplit::kSideBySide, 4, false));
  EXPECT_EQ(windows.count, 1);
  // The position is the first row or column of the second window, so the first one ends at row 12.
  ASSERT_TRUE(splitWindows(WindowSplit::kAboveBelow, 13, false));
  EXPECT_TRUE(windows.window[0].rect == (ScreenRect{3, 0, 12, 79}));
  EXPECT_TRUE(windows.window[1].rect == (ScreenRect{13, 0, 23, 79}));
  // A new split divides the whole worksheet area again rather than one of the existing windows.
  ASSERT_TRUE(splitWindows(WindowSplit::kSideBySide, 30, false));
  EXPECT_TRUE(windows.window[0].rect == (ScreenRect{3, 0, 23, 29}));
  EXPECT_TRUE(windows.window[1].rect == (ScreenRect{3, 30, 23, 79}));
  // windowByNumber counts from 1, while selectWindow and the window array count from 0.
  EXPECT_NE(windowByNumber(2), nullptr);
  EXPECT_EQ(windowByNumber(3), nullptr);
  EXPECT_TRUE(selectWindow(1));
  windows.window[1].firstRow = 77;
  clearSplit();
  EXPECT_EQ(windows.count, 1);
  EXPECT_EQ(windows.window[0].firstRow, 77);   // the current window's positions stay
  EXPECT_EQ(windowByNumber(2), nullptr);
  EXPECT_FALSE(selectWindow(1));
}

TEST_F(LayoutTest, ASplitThatNoLongerFitsFallsBackToOneWindow) {
  ASSERT_TRUE(setTextRows(50));
  // Row 40 lies below the worksheet of a 25-row screen, which ends at 23, so the split cannot be
  // kept.
  ASSERT_TRUE(splitWindows(WindowSplit::kAboveBelow, 40, false));
  ASSERT_TRUE(setTextRows(25));
  EXPECT_EQ(windows.count, 1);
  EXPECT_TRUE(windows.window[0].rect == (ScreenRect{3, 0, 23, 79}));
}

TEST_F(LayoutTest, ColumnNames) {
  struct Case {
    int column;
    const char* name;
  } cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {52, "AZ"}, {53, "BA"}, {256, "IV"}, {0, ""}, {257, ""}};
  for (const Case& c : cases) {
    // Room for two letters and no terminator; the length is the result, and 0 for columns outside
    // 1 to 256.
    char out[2];
    int n = columnLetters(c.column, out);
    EXPECT_EQ(std::string(out, size_t(n)), c.name) << c.column;
  }
}

// Column c is bit (c - 1) % 8 of word (c - 1) / 8: column 10 is bit 1 of word 1, and column 256 is
// bit 7 of word 31.
TEST_F(LayoutTest, HiddenBitsEightColumnsToAWord) {
  setColumnHidden(1, true);
  setColumnHidden(10, true);
  setColumnHidden(256, true);
  EXPECT_EQ(hiddenColumns.word[0], 0x0001);
  EXPECT_EQ(hiddenColumns.word[1], 0x0002);
  EXPECT_EQ(hiddenColumns.word[31], 0x0080);
  EXPECT_TRUE(columnTakesNoSpace(10));
  // Showing hidden columns gives them their space back but leaves their bits set.
  hiddenColumns.shown = true;
  EXPECT_FALSE(columnTakesNoSpace(10));
  setColumnHidden(10, false);
  EXPECT_EQ(hiddenColumns.word[1], 0);
  setColumnHidden(0, true);     // no such column: nothing
  setColumnHidden(257, true);
  EXPECT_FALSE(columnHidden(257));
}

TEST_F(LayoutTest, ColumnWidthsComeFromTheColumnOrTheWindowDefault) {
  // Widths are indexed from 0, so this is column 3. Columns without a width of their own take the
  // default of the window asked for: entry 1 for window 0, entry 2 for window 1.
  sheet.columnWidth[2] = 15;
  sheet.defaultColumnWidth[1] = 11;
  sheet.defaultColumnWidth[2] = 4;
  sheet.columnWidth[3] = 999;   // damaged: limited
  EXPECT_EQ(columnWidthIn(0, 3), 15);
  EXPECT_EQ(columnWidthIn(0, 1), 11);
  EXPECT_EQ(columnWidthIn(1, 1), 4);
  EXPECT_EQ(columnWidthIn(0, 4), 240);
}

TEST_F(LayoutTest, TheActiveColourTableComesFromTheChosenSet) {
  uint8_t alternative[kColourSetBytes];
  for (int i = 0; i < kColourSetBytes; ++i) alternative[i] = uint8_t(0x40 + i);
  // The bytes go into the settings; colourAttribute reads the active table, which the next call
  // fills from them.
  setColourSet(appSettings, ColourSet::kAlternative, alternative);
  activateColourSet(appSettings, ColourSet::kAlternative);
  EXPECT_EQ(colourAttribute(kColourFrame), 0x47);
  EXPECT_EQ(colourAttribute(33), 0x61);
  EXPECT_EQ(colourAttribute(34), colourAttribute(0));   // outside the table: entry 0's
  activateColourSet(appSettings, ColourSet::kMono);
  EXPECT_EQ(colourAttribute(kColourPointer), kBuiltInMonoColumn[2]);
  EXPECT_EQ(colourTable.set, ColourSet::kMono);
  EXPECT_FALSE(setColourEntry(34, 1));
  EXPECT_TRUE(setColourEntry(32, 0x12));
  EXPECT_EQ(colourAttribute(32), 0x12);
  // A block too short for the sets gives zeros.
  ApplicationSettings shortBlock;
  uint8_t bytes[2] = {2, 0};
  ASSERT_TRUE(settingsFromFile(&shortBlock, bytes, 2));
  activateColourSet(shortBlock, ColourSet::kNormal);
  EXPECT_EQ(colourAttribute(kColourFrame), 0);
}

TEST_F(LayoutTest, TitlesFreezeWhatIsAboveAndLeftOfThePointer) {
  windows.window[0].firstRow = 5;
  windows.window[0].firstColumn = 2;
  // With the view starting at column 2, row 5 and the pointer at column 4, row 8, rows 5 to 7 and
  // columns 2 to 3 are frozen. Scrolling then starts at the pointer, and clearing the titles moves
  // the view back to where they began.
  setWindowTitles(0, CellAddress{4, 8}, true, true);
  EXPECT_EQ(windows.window[0].titleRow, 5);
  EXPECT_EQ(windows.window[0].titleRows, 3);
  EXPECT_EQ(windows.window[0].titleColumn, 2);
  EXPECT_EQ(windows.window[0].titleColumns, 2);
  EXPECT_EQ(windows.window[0].firstRow, 8);
  EXPECT_EQ(windows.window[0].firstColumn, 4);
  clearWindowTitles(0);
  EXPECT_EQ(windows.window[0].titleRows, 0);
  EXPECT_EQ(windows.window[0].firstRow, 5);
  EXPECT_EQ(windows.window[0].firstColumn, 2);
  scrollWindowTo(0, 999, -4);   // clamped to the sheet
  EXPECT_EQ(windows.window[0].firstColumn, kLastSheetColumn);
  EXPECT_EQ(windows.window[0].firstRow, 1);
}

}  // namespace
