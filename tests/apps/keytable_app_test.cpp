// Key tables and drill-down in a running application: {SETKEY} binds
// "{F6}{F5}" and "~" to their macros while other keys behave as before;
// {DRILLDOWN} marks the cells of its ranges and {DRILL} runs the macro of
// the smallest range under the pointer. {FORM} holds the macro while the
// user fills its input range, with its key table and allowed or
// forbidden keys, until Enter, Esc or {FORMBREAK}.
#include <gtest/gtest.h>

#include <string>

#include "apps/engine_files.h"

namespace {

using enginetest::dumpedCell;

// Compiles `source` in `dir` and runs it headless with the keys typed.
enginetest::EngineResult compileAndRun(const std::string& dir, const std::string& source, const std::string& keys) {
  EXPECT_TRUE(enginetest::compileApp(dir, source));
  return enginetest::runHeadless(dir, keys, "", "APP.OVR");
}

// The macros beside the keys are a row apart: a macro reads on down its
// column until a blank cell.
const char* kSource = R"([worksheet]
used_area = "J40"

[names]
KEYS = "A30..B32"
DT = "A20..B24"

[cells]
A30 = "{F6}{F5}"
B30 = "{LET C1,6}"
A32 = "~"
B32 = "{LET C2,1}"
A20 = "A1..D10"
B20 = "{LET C3,1}"
A22 = "B2..B3"
B22 = "{LET C3,2}"
A24 = "F15"
B24 = "{GOTO}D9~{DRILL}{LET C4,C3+1}"
B2 = 5
D9 = 4

[[macros]]
name = "\\0"
at = "H1"
lines = ["{SETKEY KEYS}{DRILLDOWN DT}{GOTO}START~{DRILL}"]
)";

class KeyTables : public enginetest::TempDirTest {
 protected:
  enginetest::EngineResult run(const std::string& start, const std::string& keys) {
    std::string source = kSource;
    source.replace(source.find("START"), 5, start);
    return compileAndRun(dir_, source, keys);
  }
};

TEST_F(KeyTables, KeysRunTheirMacrosAndOtherKeysBehaveNormally) {
  struct Case {
    const char* keys;
    const char* c1;
    const char* c2;
    const char* why;
  } cases[] = {
      {"{F6}", "long\t6", "(none)", "F6 runs the first row's macro"},
      {"{F5}", "long\t6", "(none)", "so does F5, in the same label"},
      {"~", "(none)", "long\t1", "Enter is written ~"},
      {"{RIGHT}", "(none)", "(none)", "other keys run nothing"},
  };
  for (const Case& c : cases) {
    auto r = run("B2", c.keys);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dumpedCell(r.cells, "C1"), c.c1) << c.why;
    EXPECT_EQ(dumpedCell(r.cells, "C2"), c.c2) << c.why;
  }
  // {RIGHT} moved the pointer: the key went on to READY mode.
  EXPECT_EQ(run("B2", "{RIGHT}").screen.substr(0, 3), "C2:");
}

TEST_F(KeyTables, DrillRunsTheMacroOfTheSmallestRangeUnderThePointer) {
  struct Case {
    const char* start;
    const char* c3;
    const char* c4;
    const char* why;
  } cases[] = {
      {"B2", "long\t2", "(none)", "B2 lies in A1..D10 and B2..B3: the smaller wins"},
      {"D9", "long\t1", "(none)", "D9 lies only in A1..D10"},
      {"F16", "(none)", "(none)", "outside every range nothing runs"},
      {"F15", "long\t1", "long\t2", "a drill macro drills again; it goes on when the inner one ends"},
  };
  for (const Case& c : cases) {
    auto r = run(c.start, "");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(dumpedCell(r.cells, "C3"), c.c3) << c.why;
    EXPECT_EQ(dumpedCell(r.cells, "C4"), c.c4) << c.why;
  }
}

const char* kFormSource = R"([worksheet]
used_area = "J40"

[[styles]]
name = "default"

[[styles]]
name = "in"
input = true

[names]
IN = "A1..A3"
BAD = "E1"
OK = "E2"
CALLS = "A30..B31"

[cells]
A1 = { value = 0, style = "in" }
A2 = { value = 0, style = "in" }
A3 = { value = 0, style = "in" }
E1 = { label = "7" }
E2 = { label = "5~" }
A30 = "{F6}"
B30 = "{FORMBREAK}"
A31 = "{F7}"
B31 = "{LET C6,C6+1}{FORM IN,CALLS}{LET C7,C7+1}"

[[macros]]
name = "\\0"
at = "H1"
lines = ["FORMLINE{LET C5,1}"]
)";

class Forms : public enginetest::TempDirTest {
 protected:
  enginetest::EngineResult run(const std::string& formLine, const std::string& keys) {
    std::string source = kFormSource;
    source.replace(source.find("FORMLINE"), 8, formLine);
    return compileAndRun(dir_, source, keys);
  }
};

TEST_F(Forms, TheMacroWaitsUntilEnterEscOrFormbreak) {
  struct Case {
    const char* form;
    const char* keys;
    const char* a1;
    const char* c5;   // set by the macro after the {FORM}
    const char* why;
  } cases[] = {
      {"{FORM IN,CALLS,,BAD}", "", "long\t0", "(none)", "the macro waits while the user has the form"},
      {"{FORM IN,CALLS,,BAD}", "{ESC}", "long\t0", "long\t1", "Esc ends the form, the macro goes on"},
      {"{FORM IN,CALLS,,BAD}", "{F6}", "long\t0", "long\t1", "the form's key table runs {FORMBREAK}"},
      {"{FORM IN,CALLS,,BAD}", "75~", "long\t5", "(none)", "7 is forbidden; Enter completes the entry only"},
      {"{FORM IN,CALLS,,BAD}", "5~~", "long\t5", "long\t1", "Enter with no entry edited ends the form"},
      {"{FORM IN,,OK}", "795~~", "long\t5", "long\t1", "only the allowed keys 5 and Enter pass"},
  };
  for (const Case& c : cases) {
    auto r = run(c.form, c.keys);
    ASSERT_EQ(r.exitCode, 0) << c.why << r.err;
    EXPECT_EQ(dumpedCell(r.cells, "A1"), c.a1) << c.why;
    EXPECT_EQ(dumpedCell(r.cells, "C5"), c.c5) << c.why << "\n" << r.screen;
  }
  // Refused forms stop the macro with message 278 (the keys run out while
  // it waits).
  const char* refused[] = {"{FORM IN,CALLS,OK,BAD}", "{FORMBREAK}", "{FORM NOWHERE}", "{FORM IN,NOWHERE}"};
  for (const char* form : refused) {
    auto r = run(form, "");
    EXPECT_EQ(r.exitCode, 1) << form;
    EXPECT_NE(r.err.find("Invalid macro command H1: "), std::string::npos) << form << r.err;
    EXPECT_EQ(dumpedCell(r.cells, "C5"), "(none)") << form;
  }
  // A call table that is no range is ignored when more arguments follow.
  EXPECT_EQ(dumpedCell(run("{FORM IN,NOWHERE,,BAD}", "{ESC}").cells, "C5"), "long\t1");
  // F7 opens a form inside the form: eight levels in all are allowed, a
  // ninth stops the macro with message 278. {F6} closes the innermost.
  struct Nested {
    const char* keys;
    int exitCode;
    const char* c6;   // forms opened by F7
    const char* c7;   // inner forms that ended
    const char* why;
  } nested[] = {
      {"{F7}{F7}{F7}{F7}{F7}{F7}{F7}", 0, "long\t7", "(none)", "seven inner forms: eight levels"},
      {"{F7}{F7}{F7}{F7}{F7}{F7}{F7}{F7}", 1, "long\t8", "(none)", "a ninth level is refused"},
      {"{F7}{F7}{F6}", 0, "long\t2", "long\t1", "{FORMBREAK} ends the innermost form only"},
      {"{F7}{F6}{F6}", 0, "long\t1", "long\t1", "and then the outer one: the macro goes on"},
  };
  for (const Nested& n : nested) {
    auto r = run("{FORM IN,CALLS}", n.keys);
    EXPECT_EQ(r.exitCode, n.exitCode) << n.why << r.err;
    EXPECT_EQ(dumpedCell(r.cells, "C6"), n.c6) << n.why;
    EXPECT_EQ(dumpedCell(r.cells, "C7"), n.c7) << n.why;
    if (n.exitCode == 1) {
      EXPECT_NE(r.err.find("Invalid macro command"), std::string::npos) << r.err;
    }
  }
  EXPECT_EQ(dumpedCell(run("{FORM IN,CALLS}", "{F7}{F6}{F6}").cells, "C5"), "long\t1");
  // An input range with no unprotected cell: a move shows the message, a
  // key typed changes nothing, and Enter still ends the form.
  auto stuck = run("{FORM E1..E2}", "{DOWN}");
  EXPECT_NE(stuck.err.find("No unprotected cell in the input range"), std::string::npos) << stuck.err;
  auto typed = run("{FORM E1..E2}", "5~");
  EXPECT_EQ(dumpedCell(typed.cells, "E1"), "label\t'7");
  EXPECT_EQ(dumpedCell(typed.cells, "C5"), "long\t1");
  // The pointer starts on the input range's first cell and Down moves inside it.
  EXPECT_EQ(run("{FORM IN}", "{DOWN}").screen.substr(0, 3), "A2:");
}

}  // namespace
