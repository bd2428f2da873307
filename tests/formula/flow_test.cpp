// Control primitives: choices, conditions, calls out of the evaluator,
// the store into a cell, and code that would break the stack or loop.
#include <string>

#include "formula_fixture.h"

namespace formulatest {
namespace {

using Flow = FormulaTest;

// Each branch leaves its value and marks the cell it ran in.
constexpr const char* kChoice =
    " Choose 2 a b e  a: Int 10 StoreCell Z1 Jump e  b: Int 20 StoreCell Z2  e:";

// The index counts from 0 and must be an integer or a long: Real 1 gives ERR although it is whole,
// and text is not taken as 0. An index outside 0..1 gives ERR, and NA stays NA. The value alone
// cannot show that a branch was skipped, hence the marks in Z1 and Z2.
TEST_F(Flow, ChooseRunsOnlyTheChosenBranch) {
  struct Case {
    const char* index;
    Val expected;
    bool first, second;
  } cases[] = {
      {"Int 0", I(10), true, false},
      {"Long 1", I(20), false, true},
      {"Int -1", ERR(), false, false},
      {"Int 2", ERR(), false, false},
      {"Str 'a'", ERR(), false, false},
      {"Real 1", ERR(), false, false},
      {"Na", NA(), false, false},
      {"Err", ERR(), false, false},
  };
  for (const Case& c : cases) {
    // Clears Z1 and Z2 (column 26), or the mark of an earlier row would pass for one of this run.
    deleteCells(26, 1, 26, 2);
    EXPECT_EQ(eval(std::string(c.index) + kChoice), c.expected) << c.index;
    EXPECT_EQ(cell("Z1") == Missing(), !c.first) << c.index;
    EXPECT_EQ(cell("Z2") == Missing(), !c.second) << c.index;
  }
}

// StoreCell leaves its value on the stack, so the 1 or 2 serves both as the mark and as the
// result. The jump to x keeps the first branch from running into the second.
constexpr const char* kCondition =
    " JumpIfFalse e  Int 1 StoreCell Z1 Jump x  e: Int 2 StoreCell Z2  x:";

// Text counts as false even when it is not empty, so 'yes' takes the second branch. With NA or ERR
// both branches are passed over and the condition itself is the result.
TEST_F(Flow, JumpIfFalseOnNaOrErrRunsNeitherBranch) {
  struct Case {
    const char* condition;
    Val expected;
    bool then, otherwise;
  } cases[] = {
      {"Int 1", I(1), true, false},
      {"Real 0.25", I(1), true, false},
      {"Int 0", I(2), false, true},
      {"Str 'yes'", I(2), false, true},
      {"Err", ERR(), false, false},
      {"Na", NA(), false, false},
  };
  for (const Case& c : cases) {
    deleteCells(26, 1, 26, 2);
    EXPECT_EQ(eval(std::string(c.condition) + kCondition), c.expected) << c.condition;
    EXPECT_EQ(cell("Z1") == Missing(), !c.then) << c.condition;
    EXPECT_EQ(cell("Z2") == Missing(), !c.otherwise) << c.condition;
  }
}

// When the left side decides, its truth value stays as the result and the code up to x is skipped;
// otherwise it is dropped and the right side gives the result. The left side is read as
// TruthInteger reads it, so ERR counts as false and NA as true.
TEST_F(Flow, ShortCircuitsKeepTheDecidingTruthValue) {
  struct Case {
    const char* source;
    Val expected;
  } cases[] = {
      {"Int 0 AndThen x Int 5 StoreCell Z1 TruthInteger x:", I(0)},
      {"Int 3 AndThen x Int 0 TruthInteger x:", I(0)},
      {"Int 3 AndThen x Int 7 TruthInteger x:", I(1)},
      {"Err AndThen x Int 7 TruthInteger x:", I(0)},
      {"Int 4 OrElse x Int 5 StoreCell Z1 TruthInteger x:", I(1)},
      {"Na OrElse x Int 0 TruthInteger x:", I(1)},
      {"Int 0 OrElse x Int 0 TruthInteger x:", I(0)},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.source), c.expected) << c.source;
  // Needed for the OrElse row, where running the skipped 5 would also have given 1.
  EXPECT_EQ(cell("Z1"), Missing());
}

// Both alternatives are already on the stack when @IF selects, unlike with JumpIfFalse. The Concat
// rows check that the chosen text can still be extended, whether it was pushed before or after the
// rejected one.
TEST_F(Flow, IfSelectsByTheConditionsTruth) {
  struct Case {
    const char* source;
    Val expected;
  } cases[] = {
      {"Int 1 Int 10 Int 20 @IF", I(10)},
      {"Real 0 Int 10 Int 20 @IF", I(20)},
      {"Str 'x' Int 10 Int 20 @IF", I(20)},
      {"Na Int 10 Int 20 @IF", NA()},
      {"Err Int 10 Int 20 @IF", ERR()},
      {"Int 1 Str 'yes' Str 'no' @IF Str '!' Concat", S("yes!")},
      {"Int 0 Str 'yes' Str 'no' @IF Str '!' Concat", S("no!")},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.source), c.expected) << c.source;
}

// The hook lambdas capture nothing and report through these variables. The count starts at -1,
// which no call can pass, so a call with 0 arguments would be noticed.
int calledSlot = 0, calledCount = -1, addInSelector = 0;

// App takes an argument count and a selector. With 114 the name of the routine lies on top of the
// arguments and is not counted, as in the call with count 0.
TEST_F(Flow, AppCallsUserRoutinesAndAddInsThroughHooks) {
  // No add-in machinery linked: NA replaces the arguments.
  EXPECT_EQ(eval("Int 1 Int 2 App 2 160"), NA());
  EXPECT_EQ(eval("Str 'aaadummy' App 0 114"), ERR());   // no routine hook

  // Packs both parameters into the result: slot 2 with 1 argument gives 2 * 100 + 1 = 201.
  evaluatorHooks.callUserRoutine = [](int slot, int count) {
    calledSlot = slot;
    calledCount = count;
    pushInteger(slot * 100 + count);
  };
  EXPECT_EQ(eval("Int 5 Str 'bbbDummy' App 1 114"), I(201));
  EXPECT_EQ(calledSlot, 2);
  EXPECT_EQ(calledCount, 1);
  // Reset so that the check below proves that neither the refused name nor a number in place of a
  // name reached the hook.
  calledSlot = 0;
  EXPECT_EQ(eval("Int 5 Str 'KKKDUMMY' App 1 114"), ERR());
  EXPECT_EQ(eval("Int 5 Int 7 App 1 114"), ERR());
  EXPECT_EQ(calledSlot, 0);

  evaluatorHooks.callAddIn = [](int selector, int) {
    addInSelector = selector;
    pushString("done");
  };
  EXPECT_EQ(eval("Int 1 Int 2 App 2 160 Str '!' Concat"), S("done!"));
  EXPECT_EQ(addInSelector, 160);
  evaluatorHooks.callAddIn = [](int, int) {
    pushInteger(1);
    pushInteger(2);
  };
  EXPECT_EQ(eval("Int 1 App 1 170"), ERR());   // two values left behind
}

// The 5 stays on the stack after the store, so the sum is 6, while the cell holds it as a long. On
// an empty stack the cell gets ERR and nothing is pushed, which leaves the following 1 as the only
// value. B7 then changes from number to label and back, and storeCheck looks for damage to the
// cell store.
TEST_F(Flow, StoreCellCreatesTheCellAndKeepsTheValue) {
  EXPECT_EQ(eval("Int 5 StoreCell B7 Int 1 Add"), I(6));
  EXPECT_EQ(cell("B7"), L(5));
  EXPECT_EQ(eval("StoreCell B8 Int 1"), I(1));
  EXPECT_EQ(cell("B8"), ERR());   // nothing on the stack
  EXPECT_EQ(eval("Str 'label' StoreCell B7"), S("label"));
  EXPECT_EQ(cell("B7"), S("label"));
  EXPECT_EQ(eval("Real 1.25 StoreCell B7"), R(1.25));
  EXPECT_EQ(cell("B7"), R(1.25));
  std::string problem;
  EXPECT_TRUE(storeCheck(&problem)) << problem;
}

// Covers 60 pushes that nothing consumes, primitives with fewer operands than they take, a count
// of 3 arguments where there are none, and a jump back to itself that has to be stopped.
TEST_F(Flow, DamagedCodeCannotBreakTheStackOrLoopForever) {
  std::string many;
  for (int i = 0; i < 60; ++i) many += "Int 1 ";
  EXPECT_EQ(eval(many), ERR());
  EXPECT_EQ(eval("Add"), ERR());
  EXPECT_EQ(eval("Int 1 @IF"), ERR());
  EXPECT_EQ(eval("App 3 160"), ERR());
  EXPECT_EQ(eval("Int 1 x: JumpBack x"), ERR());

  // Inside a program only the damaged unit is lost.
  setFormulaCell("B1");
  setFormulaCell("B2");
  setFormulaCell("B3");
  ASSERT_EQ(build({formula("B1", "Int 1 Multiply"), formula("B2", "Int 7 x: JumpBack x"),
                   formula("B3", "Int 3")})
                .result,
            BuildResult::kBuilt);
  EXPECT_EQ(runRecalcProgram(), RunEnd::kProgramEnd);
  EXPECT_EQ(cell("B1"), ERR());
  EXPECT_EQ(cell("B2"), ERR());
  EXPECT_EQ(cell("B3"), L(3));
  // B2 was abandoned with its 7 already pushed; such leftovers must not remain for whatever runs
  // next.
  EXPECT_EQ(valueStack.level, 0);
}

// Refused code still leaves exactly one value, so a caller can take the result without asking
// first whether the code ran.
TEST_F(Flow, RefusedStandAloneCodeGivesErr) {
  std::vector<uint8_t> code = assemble("Int 1 Jump x x: Int 2");   // no end
  runExpression(code.data(), int(code.size()));
  EXPECT_EQ(valueStack.level, 1);
  EXPECT_EQ(valOf(stackTop()), ERR());
}

}  // namespace
}  // namespace formulatest
