// Recalculation as the rest of the engine drives it: automatic and manual
// mode, iteration, single cells, and the start after loading.
#include <string>

#include "recalc_fixture.h"

namespace formulatest {
namespace {

using Recalc = RecalcTest;

// In manual mode a change evaluates nothing; it only sets the pending mark and redraws the bottom
// line. The explicit recalculation then finds the noted A1, computes 5 + 1 = 6, clears the mark
// and redraws once more.
TEST_F(Recalc, ManualModeLeavesThePendingMarkUntilTheNextRecalculation) {
  setNumber("A1", 1);
  start({formula("B1", "Cell A1 IntAdd 1")});
  // The hook lambda captures nothing, so the counter must be static. It is reset because a static
  // would keep its count if the test ran again in the same process.
  static int redraws = 0;
  redraws = 0;
  recalcHooks.redrawBottomLine = [] { ++redraws; };

  setAutoRecalcByItem(1003);
  EXPECT_FALSE(autoRecalcOn());
  change("A1", 5);
  EXPECT_EQ(evaluatedBy(recalcAfterChange), 0);
  EXPECT_TRUE(recalcState.pending);
  EXPECT_EQ(cell("B1"), R(2));
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(recalculateCounting(), 1);
  EXPECT_FALSE(recalcState.pending);
  EXPECT_EQ(cell("B1"), R(6));
  EXPECT_EQ(redraws, 2);

  setAutoRecalcByItem(1002);
  EXPECT_EQ(layoutWord(kLayoutRecalcAutomatic), 1);
  change("A1", 7);
  EXPECT_EQ(evaluatedBy(recalcAfterChange), 1);
  EXPECT_FALSE(recalcState.pending);
  EXPECT_EQ(cell("B1"), R(8));
}

// The unit is evaluated in every pass, so the units evaluated equal the passes made. With the
// iteration switch off, a count of 5 still gives a single pass.
TEST_F(Recalc, IterationMakesTheStatedNumberOfPasses) {
  start({formula("B1", "App 0 160")});   // always recalculated: one unit per pass
  struct Case {
    bool iterationSwitch;
    int count;
    int passes;
  };
  const Case cases[] = {{true, 5, 5}, {true, 1, 1}, {false, 5, 1}, {true, 50, 50}};
  for (const Case& c : cases) {
    recalcState.iterationSwitch = c.iterationSwitch;
    ASSERT_TRUE(setIterationCount(c.count));
    uint64_t before = recalcStats.passes;
    EXPECT_EQ(recalculateCounting(), c.passes) << c.count;
    EXPECT_EQ(recalcStats.passes - before, uint64_t(c.passes));
  }
  // Counts from 1 to 50 are accepted. A refused one leaves the stored count as it was, here the 50
  // of the last case.
  EXPECT_FALSE(setIterationCount(0));
  EXPECT_FALSE(setIterationCount(51));
  EXPECT_EQ(recalcState.iterationCount, 50);
}

TEST_F(Recalc, ARecalculationShowsWaitAndRestoresTheMode) {
  static int mode = 0;
  mode = 4;
  // Entering wait mode hands back the previous mode, and the recalculation must pass that value on
  // to restoreMode: 4 becomes 1 during the run and 4 again after it.
  recalcHooks.enterWaitMode = [] {
    int previous = mode;
    mode = 1;
    return previous;
  };
  recalcHooks.restoreMode = [](int previous) { mode = previous; };
  static int seenDuringRun = -1;
  // The add-in runs in the middle of a unit, which makes it the place to see the mode during
  // evaluation. It has to push a value, since the unit stores what it finds on the stack.
  evaluatorHooks.callAddIn = [](int, int) {
    seenDuringRun = mode;
    pushInteger(1);
  };
  start({formula("B1", "App 0 160")});
  EXPECT_EQ(seenDuringRun, 1);
  EXPECT_EQ(mode, 4);
  // An error flag left over from earlier work must not outlast a recalculation.
  sharedErrorFlag = 3;
  recalculate();
  EXPECT_EQ(sharedErrorFlag, 0);
}

TEST_F(Recalc, OneCellIsRecalculatedAndItsDependentsFollowInTheNextScan) {
  setNumber("A1", 1);
  start({formula("B1", "Cell A1 IntAdd 1"), formula("B2", "Cell B1 IntMultiply 10"),
         formula("B3", "Cell A1 IntAdd 100")});
  ASSERT_TRUE(findCell(1, 1));
  ASSERT_TRUE(setReal(5));   // a macro wrote A1 without noting it
  uint64_t before = recalcStats.unitsEvaluated;
  // Only B1 is evaluated, giving 5 + 1 = 6, and it is noted as changed. B2 keeps 20 until the next
  // scan makes it 6 * 10 = 60. B3 stays at 1 + 100 = 101, because A1 itself was never noted.
  EXPECT_EQ(recalcCell(2, 1), RunEnd::kStopped);
  EXPECT_EQ(recalcStats.unitsEvaluated - before, 1u);
  EXPECT_EQ(cell("B1"), R(6));
  EXPECT_EQ(cell("B2"), R(20));
  EXPECT_EQ(changedCells.count, 1);
  EXPECT_FALSE(evaluator.stopAfterUnit);
  // B1 was noted: B2 follows, B3 (reading A1 only) does not.
  EXPECT_EQ(recalculateCounting(), 1);
  EXPECT_EQ(cell("B2"), R(60));
  EXPECT_EQ(cell("B3"), R(101));
  // A cell without a formula is left alone.
  EXPECT_EQ(recalcCell(1, 1), RunEnd::kBadCode);
  EXPECT_EQ(changedCells.count, 0);
}

TEST_F(Recalc, TheStartMakesTheFirstRecalculationFullAndAnEmptyListDoesNothing) {
  setNumber("A1", 2);
  setFormulaCell("B1");
  setFormulaCell("B2");
  FormulaList list;
  list.records = {formula("B1", "Cell A1 IntAdd 1"), formula("B2", "Int 9")};
  // Scan mode and the pending mark are set beforehand to show that the start resets both and does
  // not rely on a fresh state.
  evaluator.mode = RunMode::kScan;
  recalcState.pending = true;
  ASSERT_EQ(startRecalculation(list).result, BuildResult::kBuilt);
  EXPECT_EQ(evaluator.mode, RunMode::kFull);
  EXPECT_EQ(changedCells.count, kChangedEverything);
  EXPECT_FALSE(recalcState.pending);
  // The store calls this hook before its layout changes, so that handles in the program are given
  // up in time.
  EXPECT_EQ(storeHooks.unresolve, &formulaLayoutChanging);
  EXPECT_EQ(recalculateCounting(), 2);
  EXPECT_EQ(cell("B1"), R(3));
  EXPECT_EQ(cell("B2"), L(9));

  ASSERT_EQ(startRecalculation(FormulaList{}).result, BuildResult::kEmpty);
  EXPECT_EQ(recalculateCounting(), 0);
  EXPECT_FALSE(recalcState.pending);

  FormulaList damaged;
  // Three bytes are too short for a unit header, so the first record, index 0, is reported and no
  // program remains.
  damaged.records = {FormulaRecord{2, 1, {1, 2, 3}}};
  BuildReport report = startRecalculation(damaged);
  EXPECT_EQ(report.result, BuildResult::kDamagedUnit);
  EXPECT_EQ(report.record, 0);
  EXPECT_FALSE(recalcProgram.exists);
}

}  // namespace
}  // namespace formulatest
