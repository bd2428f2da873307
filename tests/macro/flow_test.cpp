// Flow-control commands: branches and dispatch, subroutine arguments,
// conditions, counted loops, the error trap, stopping and restarting,
// waiting, external routines, the halt boxes and the old /X forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macro_fixture.h"

namespace {

using namespace macrotest;

// Short macros run against a small sheet, and their effects are read back from cells, shown
// messages, beeps and halt boxes. A test lays out cells and range names with start(), runs a macro
// with run(), then compares value() and shown(). Text placed after the command under test, such as
// "no~", is a marker: it reaches a cell only if the macro went on past the command. The routine
// slots, the numeric hook and the clock report through globals of this file, so tests that count
// their calls zero the counter before the run. The last test works without a macro and evaluates
// compiled @APP formulas on the value stack.
TEST_F(MacroTest, BranchTakesAddressesNamesQuotedTextAndFormulas) {
  const char* branches[] = {"{BRANCH H5}", "{BRANCH \"H5\"}", "{BRANCH LOOP}", "{BRANCH +B5}",
                            "{BRANCH @IF(1,\"LOOP\",\"H1\")}", "{DISPATCH B5}", "{DISPATCH B6}"};
  // Seven spellings must land on H5. Some give the address or the name directly, +B5 and the @IF
  // formula yield the text LOOP, and {DISPATCH} reads its target from a cell, where B6 shows that
  // lower-case "h5" works too.
  for (const char* branch : branches) {
    SCOPED_TRACE(branch);
    start({label("H1", std::string(branch) + "no~"), label("H5", "yes~"), label("B5", "LOOP"),
           label("B6", "h5")},
          {{"GO", "H1"}, {"LOOP", "H5"}});
    run("GO");
    EXPECT_EQ(value("A1"), "'yes");
    // The streamed front() is evaluated only when the expectation fails, that is when the list has
    // an entry, so an empty list is not read here.
    EXPECT_TRUE(shown().empty()) << shown().front();
  }
}

TEST_F(MacroTest, DispatchWantsACellWithTheTextOfALocation) {
  struct Case {
    const char* target;
    int message;
  };
  const Case cases[] = {{"B1", kMsgMacroBadLocation},      // a number
                        {"B9", kMsgMacroBadLocation},      // no cell
                        {"B2", kMsgMacroBadCommand}};      // text that names nothing
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    start({label("H1", std::string("{DISPATCH ") + c.target + "}x~"), number("B1"), label("B2", "nowhere")},
          {{"GO", "H1"}});
    run("GO");
    EXPECT_EQ(value("A1"), "missing");
    // A fatal check, because the next line indexes the list and must not run when no message came.
    ASSERT_EQ(shown().size(), 1u);
    // rfind with position 0 is a starts-with test: the message has to begin with the right text,
    // and the cell and operand that follow it are left unchecked.
    EXPECT_EQ(shown()[0].rfind(c.message == kMsgMacroBadLocation ? kBadLocationText : kBadCommandText, 0), 0u)
        << shown()[0];
  }
}

TEST_F(MacroTest, DefineStoresTheCallsArgumentsByTheirTypes) {
  // Inside the macro's quoted argument a doubled quote stands for one, so C4 ends as say "hi". The
  // third argument is a formula over A1, which gives 10 once A1 holds 5, and FOURTH shows that a
  // target without a type takes text.
  start({label("H1", "{SUB 1,\"x\",A1*2,\"say \"\"hi\"\"\"}"), longCell(1, 1),
         label("H10", "{DEFINE FIRST:VALUE,SECOND:STRING,THIRD:v,FOURTH}")},
        {{"GO", "H1"}, {"SUB", "H10"}, {"FIRST", "C1"}, {"SECOND", "C2"}, {"THIRD", "C3"}, {"FOURTH", "C4"}});
  ASSERT_EQ(storeCellValue(1, 1, longEntry(5)), EntryResult::kStored);
  run("GO");
  EXPECT_TRUE(shown().empty()) << shown().front();
  // value() puts an apostrophe before a label and none before a number, so "1" and "10" also prove
  // that the VALUE and v targets were stored as numbers.
  EXPECT_EQ(value("C1"), "1");
  EXPECT_EQ(value("C2"), "'x");
  EXPECT_EQ(value("C3"), "10");
  EXPECT_EQ(value("C4"), "'say \"hi\"");
}

TEST_F(MacroTest, DefineFailsWhenTheListsDoNotPair) {
  struct Case {
    const char* call;
    const char* define;
    int message;
  };
  // The first three rows have unequal counts: 3 to 1, 1 to 2 and 0 to 1. In the last row the
  // counts agree, but "1+" cannot be evaluated, and this is reported as a bad location, not as a
  // bad command.
  const Case cases[] = {
      {"{SUB 1,2,3}", "{DEFINE C1}", kMsgMacroBadCommand},
      {"{SUB 1}", "{DEFINE C1,C2}", kMsgMacroBadCommand},
      {"{SUB}", "{DEFINE C1}", kMsgMacroBadCommand},
      {"{SUB 1}", "{DEFINE}", kMsgMacroBadCommand},
      {"{SUB 1}", "{DEFINE NOWHERE}", kMsgMacroBadLocation},
      {"{SUB 1+}", "{DEFINE C1:VALUE}", kMsgMacroBadLocation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + c.define);
    start({label("H1", c.call), label("H10", std::string(c.define) + "x~")}, {{"GO", "H1"}, {"SUB", "H10"}});
    run("GO");
    EXPECT_EQ(value("A1"), "missing");
    ASSERT_EQ(shown().size(), 1u);
    // Cuts the operands out of the command: "{DEFINE C1}" has 11 characters, so skipping the 8 of
    // "{DEFINE " and taking 11 - 9 = 2 leaves "C1". The message names H10, the cell of the
    // {DEFINE}, even where the fault is in the caller's argument.
    std::string expected = std::string(c.message == kMsgMacroBadLocation ? kBadLocationText : kBadCommandText) +
                           " H10: " + std::string(c.define).substr(8, std::string(c.define).size() - 9);
    // A bare "{DEFINE}" has no operands to quote, so the message shows the cell's text from the
    // brace on. Here the substr above starts exactly at the end of the string, which is allowed
    // and gives an empty result.
    if (std::string(c.define) == "{DEFINE}") expected = std::string(kBadCommandText) + " H10: {DEFINE}x~";
    EXPECT_EQ(shown()[0], expected);
  }
}

TEST_F(MacroTest, CallArgumentsAreEvaluatedWhenDefineRuns) {
  // A1 is still empty when {SUB A1} is read, and the subroutine types 5 into it before its
  // {DEFINE}. C1 can hold 5 only if the call keeps the argument's text and leaves the evaluation
  // to {DEFINE}.
  start({label("H1", "{SUB A1}"), label("H10", "5~{DEFINE C1:VALUE}")}, {{"GO", "H1"}, {"SUB", "H10"}});
  run("GO");
  EXPECT_EQ(value("C1"), "5");
}

TEST_F(MacroTest, IfIsTrueOnlyForNumbersOtherThanZero) {
  struct Case {
    const char* condition;
    bool taken;
  };
  // B1 holds 3 and B2 holds text. Text, @ERR, @NA, a broken formula, an unknown name and an empty
  // condition count as false, and none of them raises a message.
  const Case cases[] = {
      {"1", true},      {"-0.5", true},   {"2>1", true},        {"B1", true},   {"0", false},
      {"1>2", false},   {"\"abc\"", false}, {"@ERR", false},    {"@NA", false}, {"B2", false},
      {"1+", false},    {"NOWHERE", false}, {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    // A false condition skips the rest of H1 and goes on in H2, which types no. The {BRANCH H3}
    // keeps the true path out of H2, which would otherwise overwrite the yes in A1; H3 has no
    // cell, so the macro ends there.
    start({label("H1", std::string("{IF ") + c.condition + "}yes~{BRANCH H3}"), label("H2", "no~"),
           longCell(2, 1), label("B2", "text")},
          {{"GO", "H1"}});
    ASSERT_EQ(storeCellValue(2, 1, longEntry(3)), EntryResult::kStored);
    run("GO");
    EXPECT_EQ(value("A1"), c.taken ? "'yes" : "'no");
    EXPECT_TRUE(shown().empty()) << shown().front();
  }
}

TEST_F(MacroTest, ForRunsItsBodyWithTheCounterAndLeavesItPastTheStop) {
  struct Case {
    const char* loop;
    const char* entered;   // the cells of column A the body typed into, in order
    const char* counter;
  };
  // The counter is tested before a pass and stepped after it. With 1,2,0.5 the body runs at 1, 1.5
  // and 2, and the loop leaves 2.5. With 1,0,1 the body does not run, yet the counter cell still
  // receives the start value 1.
  const Case cases[] = {
      {"{FOR C1,1,3,1,BODY}", "xxx", "4"},
      {"{FOR C1,1,0,1,BODY}", "", "1"},
      {"{FOR C1,3,1,-1,BODY}", "xxx", "0"},
      {"{FOR C1,1,2,0.5,BODY}", "xxx", "2.5"},
      {"{FOR C1,5,5,0,BREAKER}", "x", "5"},   // a step of 0 runs until {FORBREAK}
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loop);
    start({label("H1", std::string(c.loop) + "end~"), label("H10", "x~{D}"), label("H20", "x~{D}{FORBREAK}")},
          {{"GO", "H1"}, {"BODY", "H10"}, {"BREAKER", "H20"}});
    run("GO");
    std::string entered;
    int row = 1;
    // Each pass types x and moves down, so the passes form a run of x cells from A1, closed by the
    // end that the macro types after the loop. Three passes give x in A1 to A3 and end in A4. The
    // limit of 10 rows bounds the search if no other text turns up.
    for (; row <= 10; ++row) {
      std::string v = value(("A" + std::to_string(row)).c_str());
      if (v != "'x") {
        EXPECT_EQ(v, "'end");
        break;
      }
      entered += 'x';
    }
    EXPECT_EQ(entered, c.entered);
    EXPECT_EQ(value("C1"), c.counter);
    EXPECT_TRUE(shown().empty()) << shown().front();
  }
}

TEST_F(MacroTest, TheBodySeesTheCounterAndLoopsNest) {
  // Three outer passes of two inner ones: each inner pass types the
  // outer and inner counters' product.
  start({label("H1", "{FOR C1,1,3,1,OUTER}"), label("H10", "{FOR C2,1,2,1,INNER}"),
         label("H20", "+C1*C2~{D}")},
        {{"GO", "H1"}, {"OUTER", "H10"}, {"INNER", "H20"}});
  run("GO");
  std::vector<std::string> typed;
  for (int row = 1; row <= 6; ++row) typed.push_back(value(("A" + std::to_string(row)).c_str()));
  // The products are 1*1, 1*2, 2*1, 2*2, 3*1 and 3*2. They are read after both loops have ended
  // with the counters at 4 and 3, so a cell recalculated by then would show 12: the cells must
  // keep the value of their own pass.
  EXPECT_EQ(typed, (std::vector<std::string>{"1", "2", "2", "4", "3", "6"}));
}

TEST_F(MacroTest, AnEleventhLoopBeepsAndIsSkipped) {
  // Each body opens the next loop one level deeper; the eleventh is
  // skipped with a beep and its body types nothing.
  std::vector<CellSpec> cells;
  // Column i of row 10 holds loop i, its counter is in the same column of row 20, and its body is
  // the cell to the right. A10 thus counts in A20 and opens B10, and K10 holds the eleventh loop.
  for (int i = 1; i <= 11; ++i) {
    std::string next = addressText(CellAddress{int16_t(i + 1), 10});
    cells.push_back(plainLabelCell(i, 10, "{FOR " + addressText(CellAddress{int16_t(i), 20}) + ",1,1,1," + next + "}"));
  }
  cells.push_back(plainLabelCell(12, 10, "deep~"));
  start(cells);
  // beeps() is a running total, so the test compares it with a reading taken just before the run.
  int before = beeps();
  run("A10");
  EXPECT_EQ(beeps(), before + 1);
  EXPECT_EQ(value("A1"), "missing");
  EXPECT_EQ(value("J20"), "2");   // the tenth loop ran and ended
  // The skipped loop does not even set its counter, unlike a loop whose start is already past its
  // stop.
  EXPECT_EQ(value("K20"), "missing");
}

TEST_F(MacroTest, ForbreakOutsideABodyBeeps) {
  start({label("H1", "{FOR C1,1,2,1,BODY}{FORBREAK}end~"), label("H10", "x~{D}")}, {{"GO", "H1"}, {"BODY", "H10"}});
  int before = beeps();
  run("GO");
  EXPECT_EQ(beeps(), before + 1);
  // The two passes fill A1 and A2, and end in A3 shows that the macro goes on after the beep.
  EXPECT_EQ(value("A3"), "'end");
}

TEST_F(MacroTest, ForChecksItsArguments) {
  struct Case {
    const char* loop;
    int message;
  };
  // One argument too few, one too many and a stop value that cannot be evaluated are bad commands.
  // A body name that does not exist and a counter that is a number instead of a cell are bad
  // locations.
  const Case cases[] = {{"{FOR C1,1,3,1}", kMsgMacroBadCommand},
                        {"{FOR C1,1,3,1,BODY,X}", kMsgMacroBadCommand},
                        {"{FOR C1,1,X,1,BODY}", kMsgMacroBadCommand},
                        {"{FOR C1,1,3,1,NOWHERE}", kMsgMacroBadLocation},
                        {"{FOR 7,1,3,1,BODY}", kMsgMacroBadLocation}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loop);
    start({label("H1", std::string(c.loop) + "end~"), label("H10", "x~")}, {{"GO", "H1"}, {"BODY", "H10"}});
    run("GO");
    EXPECT_EQ(value("A1"), "missing");
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].rfind(c.message == kMsgMacroBadLocation ? kBadLocationText : kBadCommandText, 0), 0u)
        << shown()[0];
  }
}

TEST_F(MacroTest, OnErrorTakesTheNextMessageOnceAndContinuesAtLevelOne) {
  // The handler runs at level 1: its end ends the macro, so the caller's
  // "after" never comes. The same error in the handler is shown.
  start({label("H1", "{SUB}after~"), label("H10", "{ONERROR TRAP,MSG}{CALL \"xyz\"}no~"),
         label("H20", "{D}trapped~{CALL \"xyz\"}no~")},
        {{"GO", "H1"}, {"SUB", "H10"}, {"TRAP", "H20"}, {"MSG", "J1"}});
  run("GO");
  // The caught message goes to the MSG cell as a label. The routine's name appears in upper case
  // and filled up with blanks to eight characters, which is why XYZ is followed by five.
  EXPECT_EQ(value("J1"), std::string("'") + kNoRoutineText + ": XYZ     ");
  EXPECT_EQ(value("A1"), "missing");
  EXPECT_EQ(value("A2"), "'trapped");
  // Two errors occur but one message is shown: the trap took the first, and was used up when the
  // handler made the same call.
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0], std::string(kNoRoutineText) + ": XYZ     ");
  EXPECT_FALSE(macroRunning());
}

TEST_F(MacroTest, ATrappedMessageInTheMiddleOfAnEntryCancelsTheEntry) {
  // The edit line that the macro's typing opened gets the break key and
  // gives up; the main loop then goes on at the trap.
  start({label("H1", "{ONERROR TRAP,MSG}ab{CALL \"xyz\"}no~"), label("H20", "t~")},
        {{"GO", "H1"}, {"TRAP", "H20"}, {"MSG", "J1"}});
  run("GO");
  // With t alone in A1 the half-typed ab is gone; had the entry stayed open, the handler's text
  // would have been added to it.
  EXPECT_EQ(value("A1"), "'t");
  EXPECT_EQ(value("J1"), std::string("'") + kNoRoutineText + ": XYZ     ");
}

TEST_F(MacroTest, OnErrorWithoutArgumentsClearsTheTrap) {
  // The trap is set and then cleared by the bare {ONERROR}. If it were still in force, the failing
  // call would lead to H20 and A1 would read trapped. The first command also shows that the
  // message cell may be left out.
  start({label("H1", "{ONERROR TRAP}{ONERROR}{CALL \"xyz\"}no~"), label("H20", "trapped~")},
        {{"GO", "H1"}, {"TRAP", "H20"}});
  run("GO");
  EXPECT_EQ(value("A1"), "missing");
  EXPECT_EQ(shown().size(), 1u);
}

TEST_F(MacroTest, AMessageOfTheEngineWithoutATrapStopsTheMacro) {
  start({label("H1", "{CALL \"bbbdummy\"}no~")}, {{"GO", "H1"}});
  run("GO");
  EXPECT_EQ(value("A1"), "missing");
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0], std::string(kNoRoutineText) + ": BBBDUMMY");
}

TEST_F(MacroTest, ReturnQuitAndRestartEndLevels) {
  struct Case {
    const char* name;
    const char* sub;
    std::vector<const char*> column;   // A1, A2, A3
  };
  // A2 tells the outcomes apart. The caller's b there means that control came back, nothing there
  // means that the levels ended, and c means that the subroutine went on after {RESTART} but had
  // no caller left to return to.
  const Case cases[] = {
      {"return goes back to the caller", "a~{D}{RETURN}no~", {"'a", "'b", "missing"}},
      {"quit ends every level", "a~{D}{QUIT}no~", {"'a", "missing", "missing"}},
      {"restart drops the caller", "a~{D}{RESTART}c~{D}", {"'a", "'c", "missing"}},
      {"/XR returns", "a~{D}/XRno~", {"'a", "'b", "missing"}},
      {"/XQ quits", "a~{D}/xqno~", {"'a", "missing", "missing"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start({label("H1", "{SUB}b~{D}"), label("H10", c.sub)}, {{"GO", "H1"}, {"SUB", "H10"}});
    run("GO");
    EXPECT_EQ(value("A1"), c.column[0]);
    EXPECT_EQ(value("A2"), c.column[1]);
    EXPECT_EQ(value("A3"), c.column[2]);
    EXPECT_FALSE(macroRunning());
  }
}

TEST_F(MacroTest, OldXCommandsTakeTheirOperandsThroughTheFetch) {
  // The cell below the macro types into A2, so that a skipped rest of
  // the cell shows.
  struct Case {
    const char* macro;
    const char* a1;
    const char* a2;
  };
  // An operand runs up to its ~. In the /XC row the subroutine types a without entering it, so the
  // caller's b~ completes the same entry as ab. The /XI row with 1>2 drops the rest of H1, and the
  // cell below types next into A2.
  const Case cases[] = {
      {"/XGEND~no~", "'end", "missing"},
      {"/xgen{ESC}END~no~", "'end", "missing"},   // Esc after some text starts the operand again
      {"/XG{ESC}first~", "'first", "'next"},      // Esc on an empty operand cancels the command
      {"/XCSUB~b~", "'ab", "'next"},
      {"/XI1>2~no~", "missing", "'next"},
      {"/XI2>1~yes~", "'yes", "'next"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    start({label("H1", c.macro), label("H2", "{D}next~"), label("H5", "end~"), label("H10", "a")},
          {{"GO", "H1"}, {"END", "H5"}, {"SUB", "H10"}});
    run("GO");
    EXPECT_EQ(value("A1"), c.a1);
    EXPECT_EQ(value("A2"), c.a2);
    EXPECT_TRUE(shown().empty()) << shown().front();
  }
}

TEST_F(MacroTest, XgWithoutALocationGoesToTheCellUnderThePointer) {
  // The first {GOTO} puts the pointer on H5, so the empty operand of /XG leads there. The macro
  // text in H5 then moves the pointer back to A1 before it types.
  start({label("H1", "{GOTO}H5~/XG~no~"), label("H5", "{GOTO}A1~yes~")}, {{"GO", "H1"}});
  run("GO");
  EXPECT_EQ(value("A1"), "'yes");
}

TEST_F(MacroTest, AnUnknownXLetterBeepsAndStops) {
  start({label("H1", "/XZno~")}, {{"GO", "H1"}});
  int before = beeps();
  run("GO");
  EXPECT_EQ(beeps(), before + 1);
  EXPECT_EQ(value("A1"), "missing");
  EXPECT_FALSE(macroRunning());
}

// ---- external routines ----------------------------------------------------------

int g_slotRequests = 0;
// The -1 means that no call has come yet, which 0 could not show because a call without arguments
// reports 0.
int g_slotArguments = -1;
double g_slotFirst = 0;
// Slots also receive requests other than a call, such as the one at start-up, and these must not
// be counted. The first argument may arrive as an integer or a real, kept in different fields of
// the stack entry, so the kind decides which one is read.
void countingSlot(int request, int) {
  if (request != kRoutineRequestCall) return;
  ++g_slotRequests;
  const RoutineCall& call = routineCall();
  g_slotArguments = call.argumentCount;
  const StackEntry& first = stackAt(call.firstArgument);
  g_slotFirst = first.kind == ValueKind::kInteger ? first.integer : first.real;
}

int g_hookNumber = 0;
void numericHook(int number) { g_hookNumber = number; }

TEST_F(MacroTest, CallReachesSlotsByNameAndTheHookByNumber) {
  // A quoted first argument loses its quotes, so the formula that joins
  // texts starts with a cell.
  start({label("H1", "{CALL B3,2*3,B1}{CALL B4&\"dummy\"}{CALL 7}done~"), label("B3", "aaadummy"),
         label("B4", "ccc"), number("B1")},
        {{"GO", "H1"}});
  g_slotRequests = 0;
  attachRoutine(1, countingSlot);
  attachRoutine(3, countingSlot);
  attachNumericCall(numericHook);
  run("GO");
  EXPECT_EQ(g_slotRequests, 2);
  EXPECT_EQ(g_slotArguments, 0);   // the second call had none
  EXPECT_EQ(g_hookNumber, 7);
  EXPECT_EQ(value("A1"), "'done");
  // The arguments of the calls have to be off the value stack again when the macro ends.
  EXPECT_EQ(valueStack.level, 0);
}

TEST_F(MacroTest, RoutinesFindTheirArgumentsOnTheStack) {
  start({label("H1", "{CALL \"aaadummy\",2*3,B1}")}, {{"GO", "H1"}});
  attachRoutine(1, countingSlot);
  run("GO");
  // The routine's name is not counted as an argument: 2*3 and B1 make two, and the first of them
  // arrives already evaluated as 6.
  EXPECT_EQ(g_slotArguments, 2);
  EXPECT_EQ(g_slotFirst, 6);
}

TEST_F(MacroTest, ThePlaceholderSlotsReportTheirNames) {
  start({label("H1", "{CALL A1}no~"), label("A1", "aaadummy")}, {{"GO", "H1"}});
  run("GO");
  ASSERT_EQ(shown().size(), 1u);
  EXPECT_EQ(shown()[0], std::string(kNoRoutineText) + ": AAADUMMY");
  EXPECT_FALSE(macroRunning());

  // At start-up every slot is called once with request 1, silently.
  apptest::shownMessages().clear();
  startRoutineSlots();
  EXPECT_TRUE(shown().empty());
}

TEST_F(MacroTest, CallChecksItsArguments) {
  // The last entry has a usable number in front, so a faulty later argument is enough to refuse
  // the call.
  const char* calls[] = {"{CALL}", "{CALL @ERR}", "{CALL @NA}", "{CALL 70000}", "{CALL 7,1+}"};
  for (const char* c : calls) {
    SCOPED_TRACE(c);
    start({label("H1", std::string(c) + "no~")}, {{"GO", "H1"}});
    run("GO");
    EXPECT_EQ(value("A1"), "missing");
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].rfind(kBadCommandText, 0), 0u) << shown()[0];
  }
}

// ---- waiting and halting ---------------------------------------------------------

// A clock that moves a second on each reading, from noon of 1 March 2000.
int g_clockReads = 0;
// Returns the present second and then advances, so the reading with count 75 is 12:01:15. The
// minutes are not carried into the hour, which limits the clock to 3600 readings.
DateTime steppingClock() {
  int s = g_clockReads++;
  return DateTime{2000, 3, 1, 12, s / 60, s % 60, 0};
}

TEST_F(MacroTest, WaitPollsTheClockUntilTheTimeComes) {
  // @DATE counts years from 1900, so 100 is the clock's year 2000.
  start({label("H1", "{WAIT @DATE(100,3,1)+@TIME(12,0,5)}done~")}, {{"GO", "H1"}});
  functionClock = steppingClock;
  g_clockReads = 0;
  run("GO");
  EXPECT_EQ(value("A1"), "'done");
  // The target 12:00:05 is first returned by the sixth reading, as the first one is 12:00:00. The
  // upper bound leaves room for two more readings.
  EXPECT_GE(g_clockReads, 6);
  EXPECT_LE(g_clockReads, 8);
}

// The same clock, with the Ctrl-Break interrupt coming in at its third
// reading.
DateTime breakingClock() {
  // The count is 2 just before the third reading. steppingClock() then moves it on, so the break
  // is raised once and not again on later polls.
  if (g_clockReads == 2) setBreakRequest(kBreakInterrupt);
  return steppingClock();
}

TEST_F(MacroTest, ABreakEndsAWaitUnlessBreaksAreOff) {
  struct Case {
    const char* macro;
    const char* a1;
  };
  // The first wait would last until midnight, 43200 readings away, so a count below 40 shows that
  // the break ended it. The second target is 30 seconds off and takes at least 31 readings, which
  // also stays below 40, and the macro must then type done although the break came.
  const Case cases[] = {{"{WAIT @DATE(100,3,2)}done~", "missing"},
                        {"{BREAKOFF}{WAIT @DATE(100,3,1)+@TIME(12,0,30)}done~", "'done"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    start({label("H1", c.macro)}, {{"GO", "H1"}});
    functionClock = breakingClock;
    g_clockReads = 0;
    run("GO");
    EXPECT_EQ(value("A1"), c.a1);
    EXPECT_LT(g_clockReads, 40);
  }
}

TEST_F(MacroTest, WaitWantsANumber) {
  start({label("H1", "{WAIT \"soon\"}no~")}, {{"GO", "H1"}});
  run("GO");
  EXPECT_EQ(value("A1"), "missing");
  ASSERT_EQ(shown().size(), 1u);
}

TEST_F(MacroTest, HaltBoxesShowTheirTextAsWritten) {
  struct Case {
    const char* macro;
    const char* text;
    int context;
    const char* a1;
  };
  // The operand is not evaluated: A1 and 1+1 appear as written, and quotes are removed but keep a
  // comma inside the text. {FATAL} with two operands falls back to its standard text. For
  // {NONFATAL} the second operand is the help context and adds the F1 hint.
  const Case cases[] = {
      {"{FATAL}no~", "Macro Execution Halted", 0, "missing"},
      {"{FATAL A1}no~", "A1", 0, "missing"},
      {"{FATAL \"Stop, now\"}no~", "Stop, now", 0, "missing"},
      {"{FATAL a,b}no~", "Macro Execution Halted", 0, "missing"},
      {"{NONFATAL \"Check input\",12}yes~", "Check input (Press [F1] for help)", 12, "'yes"},
      {"{NONFATAL 1+1}yes~", "1+1", 0, "'yes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    start({label("H1", c.macro)}, {{"GO", "H1"}});
    // Emptied for each case, so that the count below covers this macro's box alone.
    haltBoxes().clear();
    run("GO");
    ASSERT_EQ(haltBoxes().size(), 1u);
    EXPECT_EQ(haltBoxes()[0].text, c.text);
    EXPECT_EQ(haltBoxes()[0].context, c.context);
    EXPECT_EQ(value("A1"), c.a1);
  }
}

TEST_F(MacroTest, NonfatalChecksItsArguments) {
  // No operand, three operands, and a help context that is not a number: each is refused before a
  // box opens.
  const char* macros[] = {"{NONFATAL}no~", "{NONFATAL a,b,c}no~", "{NONFATAL a,b}no~"};
  for (const char* m : macros) {
    SCOPED_TRACE(m);
    start({label("H1", m)}, {{"GO", "H1"}});
    haltBoxes().clear();
    run("GO");
    EXPECT_TRUE(haltBoxes().empty());
    EXPECT_EQ(value("A1"), "missing");
    ASSERT_EQ(shown().size(), 1u);
  }
}

// A command whose family is not installed (here the menu commands, which
// come with the application's menus) fails as an unknown one.
TEST_F(MacroTest, ACommandWithoutItsFamilyFailsAsAnUnknownOne) {
  const char* macros[] = {"/XMA1~no~"};
  for (const char* m : macros) {
    SCOPED_TRACE(m);
    start({label("H1", m)}, {{"GO", "H1"}});
    run("GO");
    EXPECT_EQ(value("A1"), "missing");
    ASSERT_EQ(shown().size(), 1u);
    EXPECT_EQ(shown()[0].rfind(kBadCommandText, 0), 0u) << shown()[0];
  }
}

// A family fills only its own slots, and only under the code's keyword;
// a reset of the table leaves every slot as no family had filled it.
TEST_F(MacroTest, FamiliesFillTheirSlotsByKeywordAndAResetEmptiesThem) {
  const MacroCommandEntry refused[] = {
      {277, "BRANCH", nullptr},          // no handler
      {277, "GOTO", commandUnassigned},  // a name that is no keyword
      {277, "QUIT", commandUnassigned},  // another code's keyword
      {300, "BRANCH", commandUnassigned},  // outside both ranges
  };
  for (const MacroCommandEntry& e : refused) {
    SCOPED_TRACE(e.keyword);
    // The entries are offered one at a time, so each has to be refused for its own reason and not
    // because of a neighbour.
    EXPECT_FALSE(registerMacroCommands(std::span(&e, 1)));
  }
  EXPECT_NE(commandHandler(277), commandNotBuilt);   // the flow family's {BRANCH} stayed

  resetCommandTable();
  // After the reset the table gives three answers: a code that belongs to a family reports
  // commandNotBuilt, an unassigned code inside the ranges gets commandUnassigned, and a code
  // outside them has no handler at all.
  EXPECT_EQ(commandHandler(277), commandNotBuilt);
  EXPECT_EQ(commandHandler(260), commandUnassigned);
  EXPECT_EQ(commandHandler(300), nullptr);
  // Puts the families back; without it codes 277 and 256 would still answer commandNotBuilt.
  installMacroCommands();
  EXPECT_NE(commandHandler(277), commandNotBuilt);
  EXPECT_NE(commandHandler(256), commandNotBuilt);   // {WINDOWSOFF}: the screen family's
}

}  // namespace

namespace {

// Leaves its result on the value stack, where the formula picks it up as the value of @APP. The
// argument is read before the push.
void doublingSlot(int request, int) {
  if (request != kRoutineRequestCall) return;
  const StackEntry& first = stackAt(routineCall().firstArgument);
  pushReal(2.0 * (first.kind == ValueKind::kInteger ? first.integer : first.real));
}

}  // namespace

TEST_F(MacroTest, FormulasReachTheUserRoutinesThroughApp) {
  start({label("H1", "x")}, {});
  attachRoutine(2, doublingSlot);
  struct Case {
    const char* formula;
    ValueKind kind;
    double value;
    size_t messages;
  };
  // @APP takes the routine's name last, and the slot finds the 21 as its first argument and
  // returns 2 * 21 = 42. Both failures give an error value, but only the placeholder shows a
  // message; an unknown name stays silent.
  const Case cases[] = {
      {"@APP(21,\"bbbdummy\")", ValueKind::kReal, 42, 0},
      {"@APP(21,\"BBBdummy\")", ValueKind::kReal, 42, 0},   // the name in any case
      {"@APP(1,\"cccdummy\")", ValueKind::kErr, 0, 1},      // a placeholder leaves no value
      {"@APP(1,\"nosuch\")", ValueKind::kErr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    apptest::shownMessages().clear();
    std::vector<uint8_t> code;
    int failedAt = 0;
    ASSERT_TRUE(compileText(c.formula, &code, &failedAt));
    // The level is noted first because an expression must leave exactly one value above it. The
    // popValue() at the end of the pass takes that value off again for the next case.
    int level = valueStack.level;
    runExpression(code.data(), int(code.size()));
    ASSERT_EQ(valueStack.level, level + 1);
    EXPECT_EQ(stackTop().kind, c.kind);
    if (c.kind == ValueKind::kReal) {
      EXPECT_EQ(stackTop().real, c.value);
    }
    EXPECT_EQ(shown().size(), c.messages);
    popValue();
  }
}
