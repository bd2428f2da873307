// Screen, panel and keyboard commands: the settings each sets, what the
// screen shows afterwards, the function-key slots typed keys go through,
// the geometry rules of the boxes and the failures of bad arguments.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "macro_fixture.h"
#include "screen/entry.h"
#include "screen/paint.h"
#include "screen/screencmds.h"

namespace {

using namespace macrotest;

class ScreenCommandTest : public MacroTest {
 protected:
  void runMacro(const std::string& text, std::vector<CellSpec> more = {}, std::vector<Name> names = {}) {
    more.push_back(label("H1", text));
    start(std::move(more), std::move(names));
    updateCellLine();
    repaintPanel();
    run("H1");
  }
  static std::string row(int r) { return screenRowText(r); }
  static std::string badCommand(const std::string& text) { return std::string(kBadCommandText) + " H1: " + text; }
};

TEST_F(ScreenCommandTest, SwitchesAndSettingsTakeTheirValues) {
  struct Case {
    const char* macro;
    std::function<bool()> holds;
  };
  const Case cases[] = {
      {"{WINDOWSOFF}", [] { return displaySwitches.windowsOff; }},
      {"{WINDOWSOFF}{WINDOWSON}", [] { return !displaySwitches.windowsOff; }},
      {"{PANELOFF}", [] { return displaySwitches.panelOff; }},
      {"{PANELOFF}{PANELON}", [] { return !displaySwitches.panelOff; }},
      {"{BORDERSOFF}", [] { return displaySwitches.frameOff; }},
      {"{FRAMEOFF}{FRAMEON}", [] { return !displaySwitches.frameOff; }},
      {"{CELLPOINTEROFF}", [] { return displaySwitches.cellPointerOff; }},
      {"{CELLPOINTEROFF}{CELLPOINTERON}", [] { return !displaySwitches.cellPointerOff; }},
      {"{BOTLINEOFF}", [] { return displaySwitches.bottomLineOff; }},
      {"{ESCAPEOFF}", [] { return keyInput.escapeDisabled; }},
      {"{ESCAPEOFF}{ESCAPEON}", [] { return !keyInput.escapeDisabled; }},
      {"{INCELLON}", [] { return editSettings.inCell; }},
      {"{INCELLON}{INCELLOFF}", [] { return !editSettings.inCell; }},
      {"{CONTEXT 12}", [] { return screenCommandSettings.helpContext == 12; }},
      {"{CONTEXT 12}{CONTEXT 0}", [] { return screenCommandSettings.helpContext == 0; }},
      {"{SAVEOVRON}", [] { return screenCommandSettings.resourceFileKept; }},
      {"{SAVEOVRON}{SAVEOVROFF}", [] { return !screenCommandSettings.resourceFileKept; }},
      {"{HELPTABLE TAB}",
       [] { return screenCommandSettings.helpTableSet && screenCommandSettings.helpTable.lastColumn == 4; }},
      {"{HELPTABLE TAB}{HELPTABLE}", [] { return !screenCommandSettings.helpTableSet; }},
      {"{TEMPLATETABLE D5..B1}",
       [] { return templateTable.set && templateTable.range.firstColumn == 2 && templateTable.range.lastRow == 5; }},
      {"{TEMPLATETABLE TAB}{TEMPLATETABLE}", [] { return !templateTable.set; }},
      {"{SETBOTLINE \"Press F3 to save\"}", [] { return panelState.bottomLine == "Press F3 to save"; }},
      {"{SETBOTLINESHIFT Shift: 1+2}", [] { return panelState.bottomLineShift == "Shift: 1+2"; }},
      {"{SETBOTLINEALT alt}", [] { return panelState.bottomLineAlt == "alt"; }},
      {"{SETBOTLINECTRL ctrl}", [] { return panelState.bottomLineCtrl == "ctrl"; }},
      {"{SETTITLE 2,\"Budget 1+1\"}", [] { return panelState.title[1] == "Budget 1+1"; }},
      {"{SETTITLE 2,x}{SETTITLE 2}", [] { return panelState.title[1].empty(); }},
      {"{SETBORDER 0,\"Month   Sales\"}", [] { return currentWindow().heading == "Month   Sales"; }},
      {"{SETBORDER 2,\"none\"}", [] { return currentWindow().heading.empty(); }},   // no second window
      {"{INDICATE \"Work\"&\"ing\"}", [] { return panelState.customIndicator == "Working"; }},
      {"{INDICATE \"\"}", [] { return panelState.customIndicator == "\"\""; }},
      {"{INDICATE x}{INDICATE}", [] { return panelState.customIndicator.empty(); }},
      {"{EDITBOX 30,5}",
       [] { return screenCommandSettings.editBoxWidth == 30 && screenCommandSettings.editBoxRow == 5; }},
      {"{EDITBOX 30,5}{EDITBOX 20}",
       [] { return screenCommandSettings.editBoxWidth == 20 && screenCommandSettings.editBoxRow == 5; }},
      {"{EDITBOX 61,23}",
       [] { return screenCommandSettings.editBoxWidth == kDefaultEditBoxWidth &&
                   screenCommandSettings.editBoxRow == kDefaultEditBoxRow; }},
      {"{EDITBOX 30,5}{EDITBOX}", [] { return screenCommandSettings.editBoxRow == kDefaultEditBoxRow; }},
      {"{COLOR 33,31}", [] { return colourAttribute(33) == 31; }},
      {"{COLOR 5,31}{COLOR 5}", [] { return colourAttribute(5) != 31; }},
      {"{COLOR 5,31}{COLOR 6,31}{COLOR}", [] { return colourAttribute(5) != 31 && colourAttribute(6) != 31; }},
      {"{BOXCHARSON}{BOXCHARSOFF}", [] { return true; }},
      {"{PAUSE}", [] { return (macro.inputFlags & kInputPauseCommand) != 0; }},
      {"{PAUSEPG}", [] { return (macro.inputFlags & kInputPausePage) != 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    resetScreenCommandSettings();
    displaySwitches = DisplaySwitches{};
    keyInput.escapeDisabled = false;
    editSettings.inCell = false;
    templateTable = TemplateTable{};
    runMacro(c.macro, {}, {{"TAB", "B1..D2"}});
    EXPECT_TRUE(shown().empty()) << shown().front();
    EXPECT_TRUE(c.holds());
    macro.inputFlags = 0;
  }
}

// The help table's smallest range containing the cell wins, the first
// on a tie; {CONTEXT} comes before the table.
TEST_F(ScreenCommandTest, HelpContextsComeFromContextOrTheHelpTable) {
  runMacro("{LET J1,10}{LET J2,20}{LET J3,30}{LET J4,40}{HELPTABLE J1..K4}",
           {number("J1"), label("K1", "A1..D10"), number("J2"), label("K2", "B2..C3"), number("J3"),
            label("K3", "TAB"), number("J4"), label("K4", "B2..C3")},
           {{"TAB", "C3..C3"}});
  ASSERT_TRUE(shown().empty()) << shown().front();
  EXPECT_EQ(helpContextOfCell(1, 1), 10);
  EXPECT_EQ(helpContextOfCell(2, 2), 20);
  EXPECT_EQ(helpContextOfCell(3, 3), 30);
  EXPECT_EQ(helpContextOfCell(6, 20), 0);
  screenCommandSettings.helpContext = 7;
  EXPECT_EQ(helpContextOfCell(6, 20), 7);
}

// Every screen, panel and keyboard command has its handler once start-up
// has installed the families ({SLASHON} and {SLASHOFF} come with the menus).
TEST_F(ScreenCommandTest, EveryCommandOfTheFamilyIsInstalled) {
  const char* keywords[] = {
      "WINDOWSOFF", "WINDOWSON", "PANELOFF", "PANELON", "INDICATE", "BORDERSOFF", "FRAMEOFF", "BORDERSON",
      "FRAMEON", "CELLPOINTEROFF", "CELLPOINTERON", "ESCAPEOFF", "ESCAPEON",
      "BOTLINEOFF", "BOTLINEON", "SETBOTLINE", "SETBOTLINESHIFT", "SETBOTLINEALT", "SETBOTLINECTRL",
      "SETTITLE", "SETBORDER", "CONTEXT", "HELPTABLE", "TEMPLATETABLE", "HELPBOX", "NAMEBOX", "INCELLON",
      "INCELLOFF", "EDITBOX", "COLOR", "COLORTABLE", "CLS", "REDISPLAY", "BOXCHARSON", "BOXCHARSOFF",
      "DISPLAY", "AUTOTITLE", "GRAPHON", "GRAPHOFF", "PAUSE", "PAUSEPG", "FON", "SFON", "AFON", "CFON",
      "FOFF", "SFOFF", "AFOFF", "CFOFF", "FDO", "SFDO", "AFDO", "CFDO", "SAVEOVRON", "SAVEOVROFF",
  };
  for (const char* k : keywords) {
    SCOPED_TRACE(k);
    int code = lookupKeyword(k).code;
    ASSERT_NE(commandHandler(code), nullptr);
    EXPECT_NE(commandHandler(code), commandNotBuilt);
  }
}

TEST_F(ScreenCommandTest, BoxesAreFittedToTheScreen) {
  struct Case {
    const char* macro;
    int top, height;
  };
  const Case cases[] = {
      {"{HELPBOX 20,10}", 14, 10},   // 25 lines: 20 + 10 + 1 is too far down
      {"{HELPBOX 1,0}", 3, 18},      // raised to the defaults
      {"{HELPBOX 5,40}", 1, 23},     // at most R - 2 lines
      {"{HELPBOX 4,6}{HELPBOX}", 3, 18},
      {"{NAMEBOX 0,2}", 3, 3},       // at least three lines
      {"{NAMEBOX 2,5}", 2, 5},       // the name box may start above row 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    resetScreenCommandSettings();
    runMacro(c.macro);
    EXPECT_TRUE(shown().empty()) << shown().front();
    const BoxGeometry& box = std::string(c.macro).find("NAMEBOX") != std::string::npos
                                 ? screenCommandSettings.nameBox
                                 : screenCommandSettings.helpBox;
    EXPECT_EQ(box.top, c.top);
    EXPECT_EQ(box.height, c.height);
  }
}

TEST_F(ScreenCommandTest, BadArgumentsStopTheMacroWithMessage278) {
  const char* cases[] = {
      "SETTITLE 4,x",  "SETTITLE 0",       "SETTITLE",        "SETBORDER 3,x",   "SETBORDER -1",
      "CONTEXT -1",    "CONTEXT x",        "FDO 13,AUTOSAVE", "FDO 0,AUTOSAVE",  "FDO 3,NOSUCHNAME",
      "FDO 3",         "FON",              "SFOFF 13",        "COLOR 34,31",     "COLOR -1",
      "COLOR 1,2,3",   "LET J1,34}{COLORTABLE CT",    "COLORTABLE NOWHERE", "HELPBOX 1",    "NAMEBOX 1,2,3",
      "EDITBOX 1,2,3", "DISPLAY",          "DISPLAY \"x\",79,5", "DISPLAY \"x\",5,25", "DISPLAY AUTOSAVE,75,5,,,,0", "AUTOTITLE 1",
      "HELPTABLE NOWHERE", "TEMPLATETABLE NOWHERE",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    std::string text = std::string("{") + c + "}";
    runMacro(text + "{LET A1,1}", {number("J1"), number("J2"), label("K2", "31")},
             {{"AUTOSAVE", "C5..D6"}, {"CT", "J1..K2"}});
    EXPECT_EQ(value("A1"), "missing");
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].rfind(badCommand(""), 0), 0u) << shown()[0];
    EXPECT_FALSE(macroRunning());
  }
}

}  // namespace

namespace {

using namespace macrotest;

class ScreenCommandScreen : public ScreenCommandTest {};

TEST_F(ScreenCommandScreen, TheScreenShowsWhatTheCommandsSet) {
  struct Case {
    const char* macro;
    int row;              // screen row counted from 0; -1: the last
    const char* shows;    // found in the row
    bool present = true;
  };
  const Case cases[] = {
      {"{INDICATE \"Working\"}", -1, "Working"},
      {"{INDICATE \"Working\"}{INDICATE}", -1, "READY"},
      {"{INDICATE \"\"}", -1, "READY", false},
      {"{PANELOFF CLEAR}", 0, "A1", false},
      {"{PANELOFF clear}", 0, "A1", false},
      {"{PANELOFF XYZ}", 0, "A1"},
      {"{PANELOFF CLEAR}{PANELON}", 0, "A1"},
      {"{SETBOTLINE \"Press F3 to save\"}", -1, "Press F3 to save"},
      {"{SETBOTLINE \"Press F3 to save\"}{BOTLINEOFF}", -1, "Press F3 to save", false},
      // The worksheet is not repainted over the boxes when the macro ends.
      {"{WINDOWSOFF}{DISPLAY \"Hello\",10,8}", 8, "Hello"},
      {"{WINDOWSOFF}{DISPLAY \"Hello\",10,8,,,,0}", 7, "         Hello"},
      {"{WINDOWSOFF}{LET B1,7}{DISPLAY TAB,1,12,,,,0}", 11, "       7"},
      {"{CLS}", 5, "5", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    displaySwitches = DisplaySwitches{};
    runMacro(c.macro, {number("B1")}, {{"TAB", "B1..B1"}});
    EXPECT_TRUE(shown().empty()) << shown().front();
    std::string line = row(c.row < 0 ? screenRows() - 1 : c.row);
    EXPECT_EQ(line.find(c.shows) != std::string::npos, c.present) << "[" << line << "]";
  }
}

TEST_F(ScreenCommandScreen, DisplayDrawsAFramedBoxWithAShadow) {
  runMacro("{WINDOWSOFF}{DISPLAY \"Hello\",10,8}");
  ASSERT_TRUE(shown().empty()) << shown().front();
  // Frame lines above and below the text, the text one column in.
  EXPECT_EQ(screenCell(7, 9).ch, 0xC9);
  EXPECT_EQ(screenCell(8, 9).ch, 0xBA);
  EXPECT_EQ(screenCell(8, 10).ch, 'H');
  EXPECT_EQ(screenCell(8, 15).ch, 0xBA);
  EXPECT_EQ(screenCell(9, 15).ch, 0xBC);
  EXPECT_EQ(screenCell(10, 12).attr, 0x08);   // the shadow below
}

// A range box with no room inside is not drawn and beeps; a text box
// with no room is only not drawn.
TEST_F(ScreenCommandScreen, DisplayWithNoRoomInsideDrawsNothing) {
  struct Case {
    const char* macro;
    int beeps;
  };
  const Case cases[] = {{"{WINDOWSOFF}{DISPLAY TAB,5,5,6}", 1}, {"{WINDOWSOFF}{DISPLAY \"Hi\",5,5,6}", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    int before = beeps();
    runMacro(c.macro, {number("B1")}, {{"TAB", "B1..B1"}});
    EXPECT_TRUE(shown().empty()) << shown().front();
    EXPECT_EQ(beeps() - before, c.beeps);
    EXPECT_NE(screenCell(4, 4).ch, 0xC9);
  }
}

TEST_F(ScreenCommandScreen, EscapeRefusedDoesNotEndAPause) {
  // Esc is typed once the macro waits (keys typed before {ESCAPEOFF} ran
  // would have been taken already).
  start({label("H1", "{ESCAPEOFF}{PAUSE}"), label("H2", "{LET A2,\"below\"}")});
  run("H1");
  int before = beeps();
  type({bios(kKeyEsc)});
  runMainLoop();
  EXPECT_EQ(value("A2"), "missing");
  EXPECT_NE(macro.inputFlags & kInputPauseCommand, 0);
  EXPECT_EQ(beeps() - before, 1);
  type({bios(kKeyEnter)});
  runMainLoop();
  EXPECT_EQ(value("A2"), "'below");
}

TEST_F(ScreenCommandScreen, FunctionKeysRunTheirMacroOrAreRefused) {
  // F3 runs AUTOSAVE's first cell; F2 is refused, so "x" is typed into A2
  // without the edit key; Shift-F3 is back to normal.
  start({label("H1", "{FDO 3,AUTOSAVE}{FOFF 2}{SFDO 3,AUTOSAVE}{SFON 3}"), label("C5", "{LET A1,\"saved\"}")},
        {{"AUTOSAVE", "C5..D6"}});
  run("H1");
  ASSERT_TRUE(shown().empty()) << shown().front();
  EXPECT_EQ(std::string(macro.functionKeys[3].location), "C5");
  EXPECT_EQ(macro.functionKeys[3].state, 1);
  EXPECT_EQ(macro.functionKeys[2].state, -1);
  EXPECT_EQ(macro.functionKeys[36 + 3].state, 0);
  type({bios(kKeyF3)});
  runMainLoop();
  EXPECT_EQ(value("A1"), "'saved");
  int before = beeps();
  type({bios(kKeyF2)});
  runMainLoop();
  EXPECT_EQ(beeps(), before + 1);
}

TEST_F(ScreenCommandScreen, ColourTableLoadsEntriesRowByRow) {
  // Row 3 is skipped (no number in column 1); row 2's label resets the entry.
  runMacro("{COLOR 4,99}{LET J1,33}{LET K1,31}{LET J2,4}{COLORTABLE CT}",
           {number("J1"), number("K1"), number("J2"), label("K2", "x"), label("J3", "9"), number("K3")},
           {{"CT", "J1..K3"}});
  ASSERT_TRUE(shown().empty()) << shown().front();
  EXPECT_EQ(colourAttribute(33), 31);
  EXPECT_NE(colourAttribute(4), 99);
}

TEST_F(ScreenCommandScreen, AutoTitleFreezesRowsAndColumnsLeftAndAboveThePointer) {
  start({label("H1", "{GOTO}C4~{AUTOTITLE 1,2}")});
  run("H1");
  ASSERT_TRUE(shown().empty()) << shown().front();
  EXPECT_EQ(currentWindow().titleColumns, 1);
  EXPECT_EQ(currentWindow().titleRows, 2);
  start({label("H1", "{AUTOTITLE 5,9}{AUTOTITLE}")});
  run("H1");
  EXPECT_EQ(currentWindow().titleColumns, 0);
  EXPECT_EQ(currentWindow().titleRows, 0);
}

}  // namespace

namespace {

using namespace macrotest;

class ScreenCommandPause : public ScreenCommandTest {};

// The user moves the pointer while paused; the ending key ends the pause
// without acting, and the macro goes on with the cell below the pause.
TEST_F(ScreenCommandPause, TheEndingKeyEndsThePauseAndTheCellBelowFollows) {
  struct Case {
    const char* macro;
    int endKey;
  };
  const Case cases[] = {{"{PAUSE}{LET A1,1}", kKeyEsc}, {"{PAUSEPG}{LET A1,1}", kKeyPgUp}, {"{PAUSE}", kKeyEnter}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    start({label("H1", c.macro), label("H2", "{LET A2,\"below\"}")});
    type({bios(kKeyDown), bios(kKeyDown), bios(kKeyDown), bios(c.endKey)});
    run("H1");
    EXPECT_TRUE(shown().empty()) << shown().front();
    EXPECT_EQ(value("A1"), "missing");
    EXPECT_EQ(value("A2"), "'below");
    EXPECT_EQ(pointerText(), "A4");
    EXPECT_EQ(macro.inputFlags, 0);
  }
}

}  // namespace
