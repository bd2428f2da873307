// Control panel and bottom line: golden rows of the headless screen for
// the cell line of every kind of cell, the titles, the mode indicator in
// both places, the status indicators and custom bottom lines, the message
// box, and the text expansion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/app_fixture.h"
#include "screen_app_fixture.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/format.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/window.h"
#include "startup/messages.h"
#include "store/cellfunc.h"
#include "store/intl.h"

namespace {


// These four are indexes into the styles list that application() builds, so the order there has to
// stay the same as here.
constexpr int kGeneral = 0;
constexpr int kFixed2 = 1;
constexpr int kInput = 2;    // an input cell with an underscore placeholder
constexpr int kHidden = 3;

// A shift state the tests hold down; keys come from a script of codes.
uint8_t g_shift = 0;
// The held source has no keys to give, so the shift state is all that the code under test can get
// from it; keys for the panel go through scriptedKey instead.
bool noKey() { return false; }
bool readNothing(BiosKey*) { return false; }
uint8_t heldShift() { return g_shift; }
const KeySource kHeldSource{"held", noKey, readNothing, heldShift};

std::vector<int> g_keys;
size_t g_nextKey = 0;
// After the last code this returns -1 and leaves g_nextKey at the size of the list, so a test can
// compare the two to see that the whole script was used, and an empty script means that no key
// comes at all.
int scriptedKey() { return g_nextKey < g_keys.size() ? g_keys[g_nextKey++] : -1; }

// SetUp does not reset this date, so a test that changes it has to put it back for the tests after
// it.
DateTime g_today{1991, 3, 5, 10, 0, 0, 0};
DateTime fixedToday() { return g_today; }

// Each test starts with no shift key held, an empty key script and an empty sound log. A test
// calls start() to load and paint the sheet, changes the state, asks for a repaint or a poll, and
// then reads rows and attributes back from the headless screen.
class PanelTest : public ScreenAppTest {
 protected:
  void SetUp() override {
    ScreenAppTest::SetUp();   // a fresh engine
    g_shift = 0;
    keyboardUseSource(&kHeldSource);
    g_keys.clear();
    g_nextKey = 0;
    // Setting the fetch here also undoes the capturing fetch that the message box test leaves
    // installed.
    setPanelKeyFetch(scriptedKey);
    setPanelMessageLookup(messageText);
    setPanelClock(fixedToday);
    soundLogReset();
  }
  void TearDown() override {
    // The held source never has a key, so it must not stay installed for tests that type their
    // keys.
    keyboardUseSource(&kScriptSource);
    ScreenAppTest::TearDown();
  }

  // Row 1 holds one cell for each case of the cell line and row 2 two cells without the protection
  // mark. Coordinates run column first, so (2, 1) is B1. The numbers noted beside the cells are
  // not stored here: start() puts them in after loading.
  static ApplicationDescription application() {
    ApplicationDescription d;
    StyleWords general, fixed, input, hidden;
    setFormat(&general, kFormatGeneral, 0);
    setFormat(&fixed, kFormatFixed, 2);
    input.attrWord = kAttrInputCell | kAttrPlaceholderUnderscore;
    setFormat(&hidden, kFormatHidden, 0);
    d.styles = {{general.attrWord, general.styleWord, general.numberWord},
                {fixed.attrWord, fixed.styleWord, fixed.numberWord},
                {input.attrWord, input.styleWord, input.numberWord},
                {hidden.attrWord, hidden.styleWord, hidden.numberWord}};
    d.messages = {{kMsgKindPlainLabel, "Label: ", true},
                  {kMsgKindStyledLabel, "Text: ", false},
                  {kMsgKindValue, "Value: ", false},
                  {kMsgKindValueDetached, "Fixed: ", false}};
    d.cells = {
        plainLabelCell(1, 1, "Region", kAlignLeft, 0, kProtectedMark),
        realCell(2, 1, kFixed2, kProtectedMark),                   // 1234.5678
        realCell(3, 1, kInput, kValueEmpty),                       // empty input cell
        realCell(4, 1, kGeneral, kProtectedMark | kValueErr),
        longCell(5, 1, kGeneral, kProtectedMark | kValueNa),
        realCell(6, 1, kFixed2, kProtectedMark | kFormulaMark),    // a formula's result: 7
        realCell(7, 1, kFixed2, kProtectedMark | kFormulaMark | kFormulaDetached),
        realCell(8, 1, kHidden, kProtectedMark),
        plainLabelCell(1, 2, "Total", kAlignCentre),               // unprotected
        longCell(2, 2, kGeneral),                                  // unprotected 42
    };
    return d;
  }

  // The order matters: the cells must exist before values go into them, and the colours, the
  // screen size and the layout must be set before the first painting. With 25 rows the bottom line
  // is row 24, the number used in the checks below.
  void start(const ApplicationDescription& d) {
    load(d);
    setValue(2, 1, 1234.5678);
    setValue(6, 1, 7);
    setValue(7, 1, 8);
    setValue(8, 1, 99);
    ASSERT_TRUE(findCell(2, 2));
    // setLong takes no address: it writes to the cell that the findCell before it made current.
    ASSERT_TRUE(setLong(42));
    activateColourSet(appSettings, ColourSet::kNormal);
    screenSetMode(25);
    layoutScreen();
    repaintAll();
    // Text expansion depends on this flag: with it unset, texts are taken literally, as the end of
    // the TextExpansion test shows.
    panelState.applicationLoaded = true;
  }
  // ASSERT_TRUE needs a function returning void, and a failure ends this function only, not the
  // test that called it.
  static void setValue(int column, int row, double value) {
    ASSERT_TRUE(findCell(column, row));
    ASSERT_TRUE(setReal(value));
  }
  // Moving the window's pointer is followed by an explicit update, so line one is worked out from
  // the new cell and from the switches as they stand at that moment; set those first.
  static void pointTo(int column, int row) {
    setWindowPointer(windows.current, CellAddress{int16_t(column), int16_t(row)});
    updateCellLine();
  }

  // The text comes back without its trailing blanks, so "I1:  " reads as "I1:". Use rawRow() where
  // columns count or where blanks at the end have to be proved: it returns all 80 columns.
  static std::string row(int r) { return screenRowText(r); }
  static std::string rawRow(int r) {
    std::string s;
    for (int c = 0; c < kScreenColumns; ++c) s += char(screenCell(r, c).ch);
    return s;
  }
  static uint8_t attr(int r, int c) { return screenCell(r, c).attr; }
  // Checks compare against the active colour set through this lookup instead of fixed attribute
  // numbers, so they keep working if a colour in the set changes.
  static uint8_t entry(int e) { return colourAttribute(e); }
};

TEST_F(PanelTest, CellLineShowsAddressProtectionKindAndContentsNeverFormulas) {
  start(application());
  struct Case {
    int column, row;
    bool protection;
    std::string line;
  };
  // After the address comes a protection field: PR for a marked cell under global protection,
  // blank for a marked cell without it, and U for an unmarked cell either way. An F before the
  // kind tells that the value is a formula's result.
  const Case cases[] = {
      {1, 1, false, "A1:  Label: 'Region"},
      {2, 1, false, "B1:  Value: 1234.5678"},   // general format, not the cell's two decimals
      {3, 1, false, "C1: U Value:"},           // an empty input cell shows no contents
      {4, 1, false, "D1:  Value: ERR"},
      {5, 1, false, "E1:  Value: NA"},
      {6, 1, false, "F1:  F Value: 7"},        // the result, never the formula
      {7, 1, false, "G1:  F Fixed: 8"},
      {8, 1, false, "H1:"},                    // hidden: no kind and no contents
      {9, 1, false, "I1:"},                    // no cell
      {1, 2, false, "A2: U Label: ^Total"},
      {2, 2, false, "B2: U Value: 42"},
      {1, 1, true, "A1: PR Label: 'Region"},
      {1, 2, true, "A2: U Label: ^Total"},
  };
  for (const Case& c : cases) {
    panelState.globalProtection = c.protection;
    pointTo(c.column, c.row);
    EXPECT_EQ(row(0), c.line) << c.column << "," << c.row;
  }
  EXPECT_EQ(panelState.cellLine, "A2: U Label: ^Total");
  // An absent cell is protected like any cell without the mark.
  pointTo(9, 1);
  // The stored line keeps the blank after PR, which row() would drop, so the field is checked in
  // panelState.
  EXPECT_EQ(panelState.cellLine, "I1: PR ");
  panelState.globalProtection = false;
  updateCellLine();
  EXPECT_EQ(panelState.cellLine, "I1:  ");
  for (int column = 0; column < kScreenColumns - 5; ++column)
    EXPECT_EQ(attr(0, column), entry(kColourPanel)) << column;
}

TEST_F(PanelTest, FrameOffDropsTheAddressAndPanelOffFreezesLineOne) {
  start(application());
  displaySwitches.frameOff = true;
  pointTo(2, 2);
  EXPECT_EQ(row(0), "U Value: 42");
  displaySwitches.frameOff = false;
  displaySwitches.panelOff = true;
  pointTo(1, 1);
  // The pointer is on A1 by now, but the row still shows B2's text because the panel is frozen.
  EXPECT_EQ(row(0), "U Value: 42");
  displaySwitches.panelOff = false;
  panelSwitched(false, false);
  pointTo(1, 1);
  EXPECT_EQ(row(0), "A1:  Label: 'Region");
  // "CLEAR" empties the titles and the cell line before the freeze.
  setPanelTitle(2, "Orders");
  displaySwitches.panelOff = true;
  panelSwitched(true, true);
  EXPECT_TRUE(panelState.cellLine.empty());
  // Titles are numbered from 1 in setPanelTitle and stored from 0, so title 2 is title[1].
  EXPECT_TRUE(panelState.title[1].empty());
}

TEST_F(PanelTest, TitlesFillTheLinesAndMenuAndEditModesKeepTheirLines) {
  start(application());
  // The bars split the title into left, centre and right parts. "Page 1" is 6 wide, so it is
  // centred at column (80 - 6) / 2 = 37, clear of READY at 75.
  setPanelTitle(1, "Order entry|Page #|");
  setPanelTitle(2, "  Second line  ");
  setPanelTitle(3, std::string(100, 'x'));
  panelState.indicatorOnTop = true;
  repaintPanel();
  EXPECT_EQ(rawRow(0).substr(0, 20), "Order entry         ");
  EXPECT_EQ(rawRow(0).substr(37, 6), "Page 1");
  EXPECT_EQ(rawRow(0).substr(75), "READY");
  EXPECT_EQ(row(1), "  Second line");      // trailing blanks go once the application is loaded
  EXPECT_EQ(row(2), std::string(80, 'x'));
  EXPECT_EQ(attr(1, 79), entry(kColourPanel));

  setMode(kModeMenu);
  repaintPanel();
  EXPECT_EQ(row(1), "");
  EXPECT_EQ(rawRow(0).substr(76), "MENU");

  // The text is written straight to the screen, past the panel's titles, to prove that a repaint
  // in EDIT mode leaves line two alone; in MENU mode the same repaint blanked it.
  screenWrite(1, 0, "edit line", 0x07);
  setMode(kModeEdit);
  repaintPanel();
  EXPECT_EQ(row(1), "edit line");
}

TEST_F(PanelTest, ModeIndicatorOnTheBottomLineAndOnRowOne) {
  start(application());
  repaintBottomLine();
  EXPECT_EQ(rawRow(24).substr(75), "READY");
  EXPECT_EQ(attr(24, 75), entry(kColourIndicator));
  EXPECT_EQ(attr(24, 74), entry(kColourWorksheet));

  struct Case {
    int mode;
    std::string custom;
    std::string tail;   // the last 8 columns
    int entry;
  };
  // The cases run in order on one screen, so the blanks in a tail also prove that a longer word
  // before it was wiped. Two quote marks as the custom text mean no word at all, with column 79
  // back in the worksheet's colour, while an empty text brings the mode's own word back.
  const Case cases[] = {
      {kModeWait, "", "    WAIT", kColourWait},
      {kModePoint, "", "   POINT", kColourIndicator},
      {kModeEdit, "", "    EDIT", kColourIndicator},
      {kModeFind, "", "    FIND", kColourIndicator},
      {3, "", "   READY", kColourIndicator},        // an unknown mode shows READY
      {kModeReady, "Orders", "  Orders", kColourIndicator},
      {kModeReady, "\"\"", "        ", kColourWorksheet},
      {kModeReady, "", "   READY", kColourIndicator},   // empty: the standard word again
  };
  for (const Case& c : cases) {
    setCustomIndicator(c.custom);
    setMode(c.mode);
    EXPECT_EQ(rawRow(24).substr(72), c.tail) << c.mode << " " << c.custom;
    EXPECT_EQ(attr(24, 79), entry(c.entry)) << c.mode << " " << c.custom;
  }

  // On row 1 the earlier word is blanked in the panel's colour.
  panelState.indicatorOnTop = true;
  pointTo(1, 1);
  setMode(kModePoint);
  EXPECT_EQ(rawRow(0).substr(72), "   POINT");
  setMode(kModeEdit);
  EXPECT_EQ(rawRow(0).substr(72), "    EDIT");
  // EDIT starts at column 76, so column 75 is where the P of POINT stood.
  EXPECT_EQ(attr(0, 75), entry(kColourPanel));
  EXPECT_EQ(row(0).substr(0, 19), "A1:  Label: 'Region");
  // A word wider than the screen is cut to 80 columns and starts at the left edge; indicatorColumn
  // counts from 1.
  setCustomIndicator(std::string(90, 'i'));
  setMode(kModeReady);
  EXPECT_EQ(rawRow(0), std::string(80, 'i'));
  EXPECT_EQ(panelState.indicatorColumn, 1);
}

TEST_F(PanelTest, ApplicationScreenShowsNoCellLineAndNoMenuOnRowOne) {
  ApplicationDescription d = application();
  // The setting belongs to the description, so it has to be made before start() loads it.
  setApplicationScreenLayout(d.settings, true);
  start(d);
  panelState.indicatorOnTop = true;
  pointTo(1, 1);
  EXPECT_EQ(row(0), std::string(75, ' ') + "READY");
  setMode(kModeMenu);
  EXPECT_EQ(row(0), "");
}

TEST_F(PanelTest, StatusIndicatorsStandAtTheirColumns) {
  start(application());
  PanelStatus& s = panelState.status;
  s.overwrite = s.endPressed = s.macroRunning = s.recalcPending = s.readOnlyFile = true;
  // These two fields have a sign: fileListMode shows BOTH for 1 and ALL for -1, combineMode shows
  // ADD for 1 and SUB for -1.
  s.fileListMode = 1;
  s.combineMode = -1;
  g_shift = kShiftScrollLock | kShiftNumLock | kShiftCapsLock;
  repaintBottomLine();
  EXPECT_EQ(rawRow(24).substr(0, 43), "  OVR END BOTH SUB SCR NUM CAP CMD CALC RO ");
  EXPECT_EQ(attr(24, 2), entry(kColourStatus));
  EXPECT_EQ(attr(24, 0), entry(kColourWorksheet));
  s.fileListMode = -1;
  s.combineMode = 1;
  s.overwrite = false;
  g_shift = 0;
  repaintBottomLine();
  // The words do not close up when one goes: without OVR, END still starts at column 6, and ALL
  // and ADD start where BOTH and SUB did, at 10 and 15.
  EXPECT_EQ(rawRow(24).substr(0, 20), "      END ALL  ADD  ");
  EXPECT_EQ(rawRow(24).substr(19, 12), "            ");

  // A lock key that changes redraws; a modifier without a text does not.
  g_shift = kShiftCapsLock;
  // The result tells whether the poll redrew the line, so no repaint call is needed before the
  // check.
  EXPECT_TRUE(pollShiftState());
  EXPECT_EQ(rawRow(24).substr(27, 3), "CAP");
  g_shift = kShiftCapsLock | kShiftCtrl;
  EXPECT_FALSE(pollShiftState());

  // The END and CMD flags are still set here, so the blank columns prove that the switch hides the
  // status words but not the mode indicator.
  displaySwitches.bottomLineOff = true;
  repaintBottomLine();
  EXPECT_EQ(row(24), std::string(75, ' ') + "READY");
}

TEST_F(PanelTest, CustomBottomLinesFollowTheHeldModifier) {
  start(application());
  setBottomLineText("F1 Help  F10 Menu");
  // Index 0 is for either Shift key, 1 for Ctrl and 2 for Alt. When several are held, Alt wins
  // over Ctrl and Ctrl over Shift.
  setModifierBottomLine(0, "Shift: more");
  setModifierBottomLine(1, "Ctrl: move");
  setModifierBottomLine(2, "Alt: macros");
  struct Case {
    uint8_t shift;
    std::string start;
  };
  const Case cases[] = {
      {kShiftLeft, "Shift: more"},
      {kShiftRight, "Shift: more"},
      {kShiftCtrl, "Ctrl: move"},
      {kShiftCtrl | kShiftLeft, "Ctrl: move"},
      {kShiftAlt | kShiftCtrl, "Alt: macros"},
      {0, "F1 Help  F10 Menu"},
  };
  repaintBottomLine();
  EXPECT_EQ(row(24).substr(0, 18), "F1 Help  F10 Menu ");
  for (const Case& c : cases) {
    g_shift = c.shift;
    // Going from left to right Shift shows the same text but still counts as a change, so each
    // case must hold a different state from the one before it.
    EXPECT_TRUE(pollShiftState()) << int(c.shift);
    // The added blank proves that the rest of a longer line was wiped: "Shift: more" ends at
    // column 10, and column 11 held part of "F10 Menu".
    EXPECT_EQ(row(24).substr(0, c.start.size() + 1), c.start + " ") << int(c.shift);
    EXPECT_EQ(rawRow(24).substr(75), "READY") << int(c.shift);
  }
  EXPECT_EQ(attr(24, 0), entry(kColourStatus));
  // Without a Ctrl text, Ctrl shows the plain bottom line.
  setModifierBottomLine(1, "");
  g_shift = kShiftCtrl;
  repaintBottomLine();
  EXPECT_EQ(row(24).substr(0, 17), "F1 Help  F10 Menu");
  g_shift = 0;
  setBottomLineText("");
  repaintBottomLine();
  EXPECT_EQ(row(24), std::string(75, ' ') + "READY");
}

TEST_F(PanelTest, LongBottomLinePushesTheIndicatorRight) {
  start(application());
  setBottomLineText(std::string(76, '-'));
  repaintBottomLine();
  // READY normally starts at column 75, but the text fills columns 0 to 75, so it starts at 76 and
  // only four letters fit. Counted from 1 that is column 77.
  EXPECT_EQ(rawRow(24), std::string(76, '-') + "READ");
  EXPECT_EQ(panelState.indicatorColumn, 77);
  setBottomLineText(std::string(80, '='));
  repaintBottomLine();
  EXPECT_EQ(rawRow(24), std::string(80, '='));
  setBottomLineText(std::string(10, '-'));
  repaintBottomLine();
  EXPECT_EQ(rawRow(24), std::string(10, '-') + std::string(65, ' ') + "READY");
}

TEST_F(PanelTest, MessageBoxWaitsForEnterOrEscapeAndGivesThePanelBack) {
  start(application());
  pointTo(1, 1);
  repaintBottomLine();
  setMessageBoxHook(panelMessageBox);
  struct Case {
    bool atBottom;
    std::vector<int> keys;
    int beeps;
  };
  // The box beeps once when it opens and once more for each key that is neither Enter nor Escape,
  // so two wrong keys before Escape make 3.
  const Case cases[] = {
      {false, {13}, 1},
      {false, {'x', 400 + 0x48, 27}, 3},   // other keys beep again
      {true, {'q', 13}, 2},
      {false, {}, 1},                      // no keys will come: the box gives up
  };
  for (const Case& c : cases) {
    panelState.messagesAtBottom = c.atBottom;
    g_keys = c.keys;
    g_nextKey = 0;
    soundLogReset();
    // The box draws, so the row is caught from inside the first key fetch.
    static std::string seen;
    static uint8_t seenAttr;
    static int boxRow;
    boxRow = c.atBottom ? 24 : 0;
    // A plain function pointer is needed here, so the lambda cannot capture, and what it shares
    // with the loop has to be static.
    setPanelKeyFetch(+[]() {
      if (g_nextKey == 0) {
        seen = screenRowText(boxRow);
        seenAttr = screenCell(boxRow, 79).attr;
      }
      return scriptedKey();
    });
    // Emptied for each case, so that a box that never asks for a key cannot pass on the text of
    // the case before.
    seen.clear();
    showComposedMessage(std::string(90, 'E'));
    EXPECT_EQ(seen, std::string(80, 'E'));
    EXPECT_EQ(seenAttr, entry(kColourWait));
    EXPECT_EQ(g_nextKey, c.keys.size());
    EXPECT_EQ(soundLog().tones, c.beeps);
    EXPECT_EQ(row(0), "A1:  Label: 'Region");
    EXPECT_EQ(rawRow(24).substr(75), "READY");
  }
  // The hook is not set in SetUp, so the recording one is put back here for the tests that follow.
  setMessageBoxHook(apptest::recordBox);
}

TEST_F(PanelTest, TextExpansion) {
  start(application());
  panelState.pageNumber = 3;
  struct Case {
    std::string text;
    int width;
    std::string expanded;
  };
  // The parts add up to the full width: 6 + 31 + 6 + 27 + 10 = 80. The date brings its own
  // trailing blank, which counts as part of the right-hand text.
  std::string report = std::string("Page 3") + std::string(31, ' ') + "Report" + std::string(27, ' ') + "05-Mar-91 ";
  // A centre part that would overlap the left one moves up against it: the left text is 17 wide,
  // so c lands at column 17, and at width 18 nothing is left for r. An odd remainder rounds up, so
  // "mid" in 10 columns gets 4 blanks. Quotes protect the blanks at the ends, and a backslash
  // before an address stands for that cell's contents.
  const Case cases[] = {
      {"Page #|Report|@", 80, report},
      {"plain   ", 80, "plain"},
      {"\"  quoted  \"", 80, "  quoted  "},
      {"|mid", 10, "    mid"},
      {"left part is long|c|r", 20, "left part is longc r"},
      {"left part is long|c|r", 18, "left part is longc"},
      {"a||right", 12, "a      right"},
      {"\\B1", 80, "     1234.57"},     // the cell's own format in a field of 12
      {"\\A2", 80, "Total"},
      {"\\D1", 80, "ERR"},
      {"\\E1", 80, "NA"},
      {"\\Z9", 80, ""},                 // no cell there
      {"\\not an address", 80, "\\not an address"},
      {std::string(100, 'x'), 80, std::string(80, 'x')},
      {"anything", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(expandText(c.text, c.width), c.expanded) << c.text;

  // The year takes two digits for 1991 but four for 2026.
  g_today = DateTime{2026, 12, 22, 0, 0, 0, 0};
  EXPECT_EQ(expandText("@", 80), "22-Dec-2026 ");
  g_today = DateTime{1991, 3, 5, 10, 0, 0, 0};
  // Before the application is loaded the text is taken as it is.
  panelState.applicationLoaded = false;
  EXPECT_EQ(expandText("\\B1  ", 80), "\\B1  ");
}

}  // namespace
