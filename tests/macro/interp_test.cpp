// The interpreter in the key fetch: macro cells read downward, keys and
// repeat counts, pauses, subroutine levels and their limit, the key ring,
// function keys and filters, breaks, the error trap, the auto-start
// macros, the READY starts, and malformed macro text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macro_fixture.h"

namespace {

using namespace macrotest;

// Macro text is fed to the main loop as if it were typed, and the tests check the entries, pointer
// moves, beeps and messages that result. start() builds the sheet and its names, run() plays a
// macro to its end, and typeText() or type() queue the user's own keystrokes, which runMainLoop()
// also serves without a macro. Tests that look inside the key fetch call startMacro() and then
// nextKey() themselves. Settings such as filters, key slots and routines are made after start()
// and before the keys are read.
TEST_F(MacroTest, KeystrokesEnterDataAndMoveThePointer) {
  start({label("H1", "123~{DOWN 2}abc~{R}"), label("H2", "{d}4.5~")}, {{"\\A", "H1"}});
  run("\\A");
  EXPECT_EQ(value("A1"), "123");
  EXPECT_EQ(value("A3"), "'abc");
  EXPECT_EQ(value("B4"), "4.5");
  EXPECT_EQ(pointerText(), "B4");
  EXPECT_FALSE(macroRunning());
  EXPECT_TRUE(shown().empty()) << shown().front();
}

TEST_F(MacroTest, CellsAreReadDownwardUntilOneIsNoMacroText) {
  struct Case {
    const char* name;
    std::vector<CellSpec> cells;
    const char* a1;
    const char* a2;
  };
  // The {D} in H1 moves the pointer on, so b shows up in A2 only if reading went past H2. An empty
  // text and a label cell without a value differ: the first is passed over, the second ends the
  // macro.
  const Case cases[] = {
      {"an empty label is passed over", {label("H1", "a~{D}"), label("H2", ""), label("H3", "b~")}, "'a", "'b"},
      {"a number ends the macro", {label("H1", "a~{D}"), number("H2"), label("H3", "b~")}, "'a", "missing"},
      {"a missing cell ends the macro", {label("H1", "a~{D}"), label("H3", "b~")}, "'a", "missing"},
      {"a label cell without a value ends it",
       {label("H1", "a~{D}"), plainLabelCell(8, 2, "b~", kAlignLeft, 0, kValueEmpty)}, "'a", "missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.cells, {{"GO", "H1"}});
    run("GO");
    EXPECT_EQ(value("A1"), c.a1);
    EXPECT_EQ(value("A2"), c.a2);
  }
}

TEST_F(MacroTest, AFormulaCellWithATextResultIsMacroText) {
  start({label("H1", "a~{D}"), styledLabelCell(8, 2, 0, kFormulaMark)}, {{"GO", "H1"}});
  // The cell is created with the formula mark and no text; its text arrives only as a formula
  // result, and the interpreter must read it from there.
  ASSERT_EQ(storeFormulaResult(8, 2, textEntry("b~")), EntryResult::kStored);
  run("GO");
  EXPECT_EQ(value("A2"), "'b");
}

TEST_F(MacroTest, RepeatCountsAndKeysWithoutOne) {
  struct Case {
    const char* macro;
    const char* pointer;
  };
  // A count of 0 or below presses the key no times, while 40000 and an unknown name press it once.
  // A formula is evaluated, so 1+1 moves down two rows to row 3. Empty braces and a note after the
  // semicolon are passed over without a key.
  const Case cases[] = {
      {"{DOWN 3}", "A4"},      {"{down}{Down}{d}", "A4"}, {"{DOWN 0}{D -4}", "A1"},
      {"{DOWN 40000}", "A2"},  {"{DOWN X}", "A2"},        {"{DOWN 1+1}{R 2}", "C3"},
      {"{D}{}{; a note}{D}", "A3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    start({label("H1", c.macro)}, {{"GO", "H1"}});
    run("GO");
    EXPECT_EQ(pointerText(), c.pointer);
  }
}

TEST_F(MacroTest, RepeatedKeysComeBeforeAPauseWhichEndsOnEnter) {
  // The user's 7 and Enter: Enter ends the pause and is not delivered, so
  // the macro's own ~ completes the entry.
  start({label("H1", "{DOWN 3}{?}~{UP}")}, {{"GO", "H1"}});
  typeText("7\r");
  run("GO");
  EXPECT_EQ(value("A4"), "7");
  EXPECT_EQ(pointerText(), "A3");
}

TEST_F(MacroTest, KeysTypedWhileAMacroRunsWaitInTheRingAndTheRestAtTheKeyboard) {
  // Seventy commands take seventy passes; each pass moves one keystroke
  // into the ring until it holds 49.
  std::string commands;
  for (int i = 0; i < 70; ++i) commands += "{BREAKON}";
  start({label("H1", commands + "{?}")}, {{"GO", "H1"}});
  std::string typed;
  // Sixty different printable characters, from '!' on, so that a lost, doubled or swapped key
  // shows in the comparison.
  for (int i = 0; i < 60; ++i) typed.push_back(char('!' + i));
  typeText(typed);
  ASSERT_TRUE(startMacro("GO"));
  std::string got;
  // The first fetch already runs all seventy commands, because nothing is delivered until the
  // macro reaches its pause.
  got.push_back(char(nextKey()));
  // The ring holds one key fewer than its size, so 60 - 49 = 11 keys are still at the keyboard.
  EXPECT_EQ(scriptKeysLeft(), 60u - (kKeyRingSize - 1));
  for (int i = 1; i < 60; ++i) got.push_back(char(nextKey()));
  EXPECT_EQ(got, typed);
  EXPECT_EQ(nextKey(), kKeyScriptEnd);
}

TEST_F(MacroTest, SubroutinesReturnBehindTheCall) {
  const char* calls[] = {"{SUB}", "{sub 1,2}", "{MACSUB SUB}", "{H10}"};
  for (const char* call : calls) {
    SCOPED_TRACE(call);
    // With the pointer on A3 after b, text typed by the last call would show there. The {RETURN}
    // at the start of J1 prevents it, and {/done} shows that a name with a slash can be called in
    // braces.
    start({label("H1", std::string(call) + "b~{D}{/done}"), label("H10", "a~{D}"), label("J1", "{RETURN}x~"),
           label("J3", "c~")},
          {{"GO", "H1"}, {"SUB", "H10"}, {"/DONE", "J1"}});
    run("GO");
    EXPECT_EQ(value("A1"), "'a");
    EXPECT_EQ(value("A2"), "'b");
    EXPECT_EQ(value("A3"), "missing");
  }
}

TEST_F(MacroTest, SlashXIsTextWhileTheLineEditorCollectsAnEntry) {
  // The first /xq comes while ab is being entered and becomes part of the label. After the ~ and
  // the pointer move no entry is open, so /XQ acts as a command and no is not typed.
  start({label("H1", "ab/xq~{D}/XQno~")}, {{"GO", "H1"}});
  run("GO");
  EXPECT_EQ(value("A1"), "'ab/xq");
  EXPECT_EQ(value("A2"), "missing");
}

// A chain of calls one column to the right each, `depth` levels deep;
// the deepest level types x into A1.
std::vector<CellSpec> callChain(int depth) {
  std::vector<CellSpec> cells;
  // For a depth of 3, B10 calls C10, C10 calls D10, and D10 types x: two calling cells and the
  // final one make three levels.
  for (int column = 2; column < depth + 1; ++column) {
    std::string next = addressText(CellAddress{int16_t(column + 1), 10});
    cells.push_back(plainLabelCell(column, 10, "{" + next + "}"));
  }
  cells.push_back(plainLabelCell(depth + 1, 10, "x~"));
  return cells;
}

TEST_F(MacroTest, FiftyLevelsWorkAndTheFiftyFirstStopsEverything) {
  start(callChain(kMaxMacroLevels));
  run("B10");
  EXPECT_EQ(value("A1"), "'x");
  EXPECT_TRUE(shown().empty());

  start(callChain(kMaxMacroLevels + 1));
  run("B10");
  EXPECT_EQ(value("A1"), "missing");
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0], kNestingText);
  EXPECT_FALSE(macroRunning());
}

TEST_F(MacroTest, RecursionWithoutEndStopsAtTheLimit) {
  start({label("H1", "a{GO}")}, {{"GO", "H1"}});
  run("GO");
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0], kNestingText);
  EXPECT_FALSE(macroRunning());
}

TEST_F(MacroTest, AutoStartMacrosRunDeepestFirstEachFromItsBeginning) {
  start({label("H1", "one~{D}"), label("H3", "zero~{D}"), label("H5", "at~{D}")},
        {{"\\1", "H1"}, {"\\0", "H3"}, {"\\@", "H5"}});
  queueAutoStartMacros();
  // The macros are only stacked at this point and nothing has been typed. The main loop then runs
  // the top level first, which is why the text of \@ comes in A1 and that of \1 last.
  EXPECT_EQ(macroLevel(), 3);
  runMainLoop();
  EXPECT_EQ(value("A1"), "'at");
  EXPECT_EQ(value("A2"), "'zero");
  EXPECT_EQ(value("A3"), "'one");
}

TEST_F(MacroTest, AutoStartSkipsNamesThatDoNotExist) {
  start({label("H1", "one~{D}")}, {{"\\1", "H1"}});
  queueAutoStartMacros();
  EXPECT_EQ(macroLevel(), 1);

  start({label("H1", "one~")});
  queueAutoStartMacros();
  EXPECT_FALSE(macroRunning());
  typeText("k\r");
  runMainLoop();
  EXPECT_EQ(value("A1"), "'k");   // READY mode took the keys
}

TEST_F(MacroTest, EscInReadyStartsTheEscapeMacroAndAltLettersTheirs) {
  // The name \1 serves twice: it is an auto-start macro, and it is also the one that Esc starts in
  // READY mode. The pointer stays on A1, so each macro replaces the entry before it.
  start({label("H1", "esc~"), label("H3", "alt~")}, {{"\\1", "H1"}, {"\\Q", "H3"}});
  type({kBiosEscape});
  runMainLoop();
  EXPECT_EQ(value("A1"), "'esc");

  type({bios(416)});   // Alt-Q
  runMainLoop();
  EXPECT_EQ(value("A1"), "'alt");

  int before = beeps();
  type({bios(430)});   // Alt-A: no macro of that name
  runMainLoop();
  EXPECT_EQ(beeps(), before + 1);
  EXPECT_EQ(value("A1"), "'alt");
}

TEST_F(MacroTest, FunctionKeySlotsActOnTypedKeysOnly) {
  start({label("H1", "{GOTO}C3~"), label("H3", "run~")}, {{"GO", "H1"}, {"FK", "H3"}});
  macro.functionKeys[5].state = -1;   // F5 off
  int before = beeps();
  type({bios(kKeyF5)});
  runMainLoop();
  EXPECT_EQ(beeps(), before + 1);
  EXPECT_EQ(pointerText(), "A1");
  run("GO");   // {GOTO} from macro text still works
  EXPECT_EQ(pointerText(), "C3");

  // State 1 turns the key into a start of the macro at the slot's location, while -1 refused it
  // with a beep. The pointer is still on C3 from the run above, so the text lands there.
  macro.functionKeys[7].state = 1;   // F7 runs FK
  std::snprintf(macro.functionKeys[7].location, sizeof macro.functionKeys[7].location, "FK");
  type({bios(kKeyF7)});
  runMainLoop();
  EXPECT_EQ(value("C3"), "'run");
}

TEST_F(MacroTest, AKeyFilterAllowsOrForbidsTypedKeys) {
  start({});
  macro.filter[0] = 'a';
  // Enter has to be in the list as well, because a list of allowed keys would otherwise stop the
  // key that completes the entry.
  macro.filter[1] = kKeyEnter;
  macro.filterCount = 2;
  typeText("abc\r");
  runMainLoop();
  EXPECT_EQ(value("A1"), "'a");

  // A negative code turns the filter round: b is forbidden and other keys pass. The count of 1
  // leaves the old Enter in filter[1] out of use.
  macro.filter[0] = -'b';
  macro.filterCount = 1;
  typeText("xbz\r");
  runMainLoop();
  EXPECT_EQ(value("A1"), "'xz");
}

// A routine slot that raises the Ctrl-Break interrupt's request, so that
// a break arrives at a known point of the macro.
void interruptNow(int request, int) {
  if (request == kRoutineRequestCall) setBreakRequest(kBreakInterrupt);
}

TEST_F(MacroTest, BreaksStopTheMacroUnlessRefusedOrTrapped) {
  struct Case {
    const char* name;
    std::string macro;
    const char* a1;
    const char* message;
  };
  // The length 7 is given because the macro contains a zero byte, at which a plain C string would
  // end. Inside the braces \x01 introduces a code of two bytes, low byte first, so 03 00 is 3.
  const Case cases[] = {
      {"a break stops the macro silently", "{CALL \"aaadummy\"}x~", "missing", "missing"},
      {"code 3 in macro text is a break", std::string("{\x01\x03\x00}x~", 7), "missing", "missing"},
      {"refused under BREAKOFF", "{BREAKOFF}{CALL \"aaadummy\"}x~", "'x", "missing"},
      {"honoured again after BREAKON", "{BREAKOFF}{BREAKON}{CALL \"aaadummy\"}x~", "missing", "missing"},
      {"caught by the trap", "{ONERROR TRAP,MSG}{CALL \"aaadummy\"}x~", "'t", "'Break"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start({label("H1", c.macro), label("H5", "t~")}, {{"GO", "H1"}, {"TRAP", "H5"}, {"MSG", "J1"}});
    attachRoutine(1, interruptNow);
    int before = beeps();
    run("GO");
    EXPECT_EQ(value("A1"), c.a1);
    EXPECT_EQ(value("J1"), c.message);
    EXPECT_FALSE(macroRunning());
    EXPECT_TRUE(shown().empty());
    if (std::string(c.name) == "refused under BREAKOFF") {
      // A refused break is not lost without a sign: the user hears one beep, and the macro goes
      // on.
      EXPECT_EQ(beeps(), before + 1);
    }
  }
}

TEST_F(MacroTest, CtrlBreakTypedStopsAMacroThatNeverWaits) {
  // The macro branches to its own cell without end, so run() returns only if the interpreter looks
  // at the keyboard between commands.
  start({label("H1", "{BRANCH H1}")}, {{"GO", "H1"}});
  type({0});   // the keystroke that the BIOS stores for Ctrl-Break
  run("GO");
  EXPECT_FALSE(macroRunning());
  EXPECT_TRUE(shown().empty());
}

TEST_F(MacroTest, TheApplicationsBreakSettingRefusesBreaks) {
  start({label("H1", "{CALL \"aaadummy\"}x~")}, {{"GO", "H1"}});
  // The application's setting has the same effect as {BREAKOFF}, without a command in the macro.
  setBreakOffState(appSettings, 1);
  attachRoutine(1, interruptNow);
  run("GO");
  EXPECT_EQ(value("A1"), "'x");
}

TEST_F(MacroTest, MalformedMacroTextStopsWithTheMessageAndTheCell) {
  struct Case {
    const char* macro;
    int message;
    const char* shown;
  };
  const std::string bad = std::string(kBadCommandText) + " H1: ";
  const std::string where = std::string(kBadLocationText) + " H1: ";
  // The text behind the cell address starts at the operands when the command was recognised and
  // had some, and at the opening brace otherwise. An unknown name counts as a bad command in
  // {BRANCH} but as a bad location for the counter of {FOR}.
  const Case cases[] = {
      {"{GETLABEL \"Name:\",A1", 278, "{GETLABEL \"Name:\",A1"},
      {"{NOWHERE}x~", 278, "{NOWHERE}x~"},
      {"{FOR A1,1,2}x~", 278, "A1,1,2"},
      {"{BRANCH NOWHERE}x~", 278, "NOWHERE"},
      {"{BRANCH}x~", 278, "{BRANCH}x~"},
      {"{DISPATCH B1}x~", 255, "B1"},
      {"{FOR NOWHERE,1,2,1,H5}x~", 255, "NOWHERE,1,2,1,H5"},
      {"{LET A1,abc:VALUE}x~", 278, "A1,abc:VALUE"},
      {"{ONERROR H5,H6,H7}x~", 278, "H5,H6,H7"},
      {"\x01\x10{\x01\x20", 278, "{\x01\x20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    start({label("H1", c.macro), number("B1")}, {{"GO", "H1"}});
    run("GO");
    EXPECT_EQ(value("A1"), "missing");
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0], (c.message == 278 ? bad : where) + c.shown);
    EXPECT_FALSE(macroRunning());
    apptest::shownMessages().clear();
  }
}

TEST_F(MacroTest, CommandErrorsAreNeverTrapped) {
  // The trap is in force when the incomplete {FOR} fails, yet H5 does not run and J1 gets no
  // message.
  start({label("H1", "{ONERROR H5,J1}{FOR A1,1,2}x~"), label("H5", "t~")}, {{"GO", "H1"}});
  run("GO");
  EXPECT_EQ(value("A1"), "missing");
  EXPECT_EQ(value("J1"), "missing");
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0], std::string(kBadCommandText) + " H1: A1,1,2");
}

// The two bytes of the code are stored low byte first: 04 01 is 4 + 256 = 260.
TEST_F(MacroTest, UnassignedStandardCodesOnlyBeep) {
  // A precompiled group of code 260.
  start({label("H1", std::string("{\x01\x04\x01}x~"))}, {{"GO", "H1"}});
  int before = beeps();
  run("GO");
  EXPECT_EQ(beeps(), before + 1);
  EXPECT_EQ(value("A1"), "'x");
}

TEST_F(MacroTest, ControlCharactersInMacroTextBeepAndAreSkipped) {
  // The literal is split because b is a hex digit: written in one piece, "\x05b" would be read as
  // a single escape.
  start({label("H1", "a\x05" "b~")}, {{"GO", "H1"}});
  int before = beeps();
  run("GO");
  EXPECT_EQ(beeps(), before + 1);
  EXPECT_EQ(value("A1"), "'ab");
}

int g_zapArguments = -1;
int g_zapFirst = 0;
CellRange g_zapRange{};
// The stack holds nothing but the arguments here, so its level is their count and positions 1 and
// 2 are the first and second. The level is checked before either is read, and -1 marks a first
// argument that is no integer.
void zap(int reason, int) {
  if (reason != kKeywordReasonRun) return;
  g_zapArguments = valueStack.level;
  if (valueStack.level >= 2) {
    g_zapFirst = stackAt(1).kind == ValueKind::kInteger ? stackAt(1).integer : -1;
    g_zapRange = stackAt(2).range;
  }
}

TEST_F(MacroTest, RegisteredKeywordsGetTheirArgumentsOnTheStack) {
  start({label("H1", "{ZAP 1+1,B2}x~")}, {{"GO", "H1"}});
  // Cleared first so that zap receives the first code of the registered range, and again after the
  // run so that the handler does not stay attached.
  clearKeywordRegistrations();
  ASSERT_EQ(attachKeyword("zap", zap), kFirstRegisteredCode);
  run("GO");
  clearKeywordRegistrations();
  EXPECT_EQ(g_zapArguments, 2);
  EXPECT_EQ(g_zapFirst, 2);
  EXPECT_EQ(g_zapRange.firstColumn, 2);
  EXPECT_EQ(g_zapRange.firstRow, 2);
  EXPECT_EQ(valueStack.level, 0);
  EXPECT_EQ(value("A1"), "'x");
}

TEST_F(MacroTest, BeepSelectsItsTone) {
  struct Case {
    const char* macro;
    int hertz;
  };
  // 7 and -1 give the same tone, so a number outside the set of tones is still mapped to one. An
  // operand that cannot be evaluated sounds a tone of its own instead of stopping the macro.
  const Case cases[] = {{"{BEEP}", 1040}, {"{BEEP 2}", 3350}, {"{BEEP 7}", 3600},
                        {"{BEEP -1}", 3600}, {"{BEEP X}", 520}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    start({label("H1", c.macro)}, {{"GO", "H1"}});
    run("GO");
    EXPECT_EQ(soundLog().lastHertz, c.hertz);
  }
}

}  // namespace
