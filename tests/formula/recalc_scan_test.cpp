// Selective recalculation: after a few changes only the units that read a
// changed cell (directly, through a range, through a unit evaluated
// earlier in the pass) and the always-recalculated ones are evaluated.
#include <string>

#include "recalc_fixture.h"

namespace formulatest {
namespace {

using Scan = RecalcTest;

// Inputs A1..A5; B1..B8 read them in different ways.
class ScanProgram : public RecalcTest {
 public:
  void SetUp() override {
    RecalcTest::SetUp();
    for (int i = 1; i <= 5; ++i) setNumber("A" + std::to_string(i), i);
    start({
        formula("B1", "Cell A1 IntAdd 1"),
        formula("B2", "Cell B1 IntMultiply 2"),        // reads B1: a chain
        formula("B3", "Cell A2 IntAdd 0"),
        formula("B4", "Range A3..A5 Int 7"),            // a range
        {5, 1, singleReferenceUnit("E1", "B2")},        // E1 = +B2
        formula("B6", "Int 5"),
        formula("B7", "Cell C9 IntAdd 1"),              // C9 does not exist yet
        formula("B8", "App 0 160"),                     // always recalculated
    });
  }
};

TEST_F(ScanProgram, OnlyTheDependentUnitsAreEvaluated) {
  EXPECT_EQ(cell("B2"), R(4));
  EXPECT_EQ(cell("E1"), R(4));
  struct Case {
    const char* changed;
    double value;
    int evaluated;       // the always-recalculated B8 included
    const char* cellName;
    Val result;
  };
  const Case cases[] = {
      {"A1", 10, 4, "E1", R(22)},   // B1, B2, E1 in program order
      {"A2", 20, 2, "B3", R(20)},
      {"A4", 40, 2, "B4", L(7)},    // inside B4's range
      {"A5", 50, 2, "B4", L(7)},    // the range's last row
  };
  for (const Case& c : cases) {
    change(c.changed, c.value);
    EXPECT_EQ(recalculateCounting(), c.evaluated) << c.changed;
    EXPECT_EQ(cell(c.cellName), c.result) << c.changed;
    EXPECT_EQ(changedCells.count, 0);
  }
  // Nothing changed: the always-recalculated unit alone.
  EXPECT_EQ(recalculateCounting(), 1);
  // The units that were not reached keep their values.
  setNumber("Z1", 0);   // a layout change: the program is unresolved meanwhile
  ASSERT_TRUE(findCell(1, 3));
  ASSERT_TRUE(setReal(99));   // A3 changed but not noted
  EXPECT_EQ(recalculateCounting(), 1);
  EXPECT_EQ(cell("B3"), R(20));
}

TEST_F(ScanProgram, ACellCreatedLaterIsFoundByItsHandle) {
  setNumber("C9", 3);   // creating it unresolves; the next pass resolves C9
  noteChangedCell(3, 9);
  EXPECT_EQ(recalculateCounting(), 2);
  EXPECT_EQ(cell("B7"), R(4));
  EXPECT_TRUE(recalcProgram.resolved);
}

TEST_F(ScanProgram, ThirtyOneChangesScanAndThirtyTwoEvaluateEverything) {
  for (int row = 1; row <= 31; ++row) noteChangedCell(26, row);   // Z1..Z31: read by nobody
  EXPECT_EQ(changedCells.count, 31);
  EXPECT_EQ(recalculateCounting(), 1);
  for (int row = 1; row <= 32; ++row) noteChangedCell(26, row);
  EXPECT_EQ(changedCells.count, kChangedEverything);
  EXPECT_EQ(recalculateCounting(), 8);
  // The same cell twice is one change; tables of the store are no change.
  noteChangedCell(26, 1);
  noteChangedCell(26, 1);
  noteChangedCell(300, 1);
  EXPECT_EQ(changedCells.count, 1);
}

TEST_F(Scan, AChainLongerThanTheListsTurnsTheScanIntoAFullRun) {
  setNumber("A1", 1);
  setNumber("D1", 5);
  std::vector<FormulaRecord> records;
  records.push_back(formula("B1", "Cell A1 IntAdd 1"));
  for (int row = 2; row <= 40; ++row)
    records.push_back(formula("B" + std::to_string(row), "Cell B" + std::to_string(row - 1) + " IntAdd 1"));
  records.push_back(formula("C1", "Cell D1 IntAdd 0"));   // independent of the chain
  start(records);
  ASSERT_TRUE(findCell(4, 1));
  ASSERT_TRUE(setReal(6));   // D1 changed, not noted: only a full run sees it
  change("A1", 100);
  EXPECT_EQ(recalculateCounting(), 41);
  EXPECT_EQ(cell("B40"), R(140));
  EXPECT_EQ(cell("C1"), R(6));
}

TEST_F(Scan, FromTheSwitchOverCellEveryUnitIsEvaluated) {
  setNumber("A1", 1);
  setNumber("A2", 2);
  start({formula("B1", "Cell A1 IntAdd 0"), formula("B2", "Cell A2 IntAdd 0"),
         formula("B3", "Int 3"), formula("B4", "Cell A2 IntAdd 0")},
        cellNamed("B3"));
  EXPECT_EQ(recalculateCounting(), 2);   // nothing changed: B3 and B4
  change("A1", 10);
  EXPECT_EQ(recalculateCounting(), 3);
  EXPECT_EQ(cell("B1"), R(10));
}

TEST_F(Scan, TheScanFollowsTheProgramAcrossBlocks) {
  std::string filler(5000, 'f');
  std::vector<FormulaRecord> records;
  for (int i = 1; i <= 10; ++i) {
    std::string n = std::to_string(i);
    setNumber("A" + n, i);
    records.push_back(formula("B" + n, "Str '" + filler + "' Cell A" + n + " Add"));
  }
  // Behind B10 in the last block: one reads B1 of the first block, one a
  // range over A5 of the second.
  records.push_back(formula("C1", "Cell B1 IntAdd 1000"));
  records.push_back(formula("C2", "Range A5..A5 Int 7"));
  start(records);
  ASSERT_EQ(recalcProgram.blocks.size(), 4u);
  EXPECT_EQ(cell("B9"), R(9));
  struct Case {
    std::vector<const char*> changed;
    int evaluated;
  };
  const Case cases[] = {
      {{"A9", "A10"}, 2},
      {{"A1"}, 2},          // B1, then C1 through B1's handle
      {{"A5"}, 2},          // B5 and the range of C2
      {{"A2", "A3"}, 2},
  };
  for (const Case& c : cases) {
    for (const char* name : c.changed) change(name, 100 + (name[1] - '0'));
    EXPECT_EQ(recalculateCounting(), c.evaluated) << c.changed[0];
    for (const char* name : c.changed)
      EXPECT_EQ(cell(std::string("B") + (name + 1)), R(100 + (name[1] - '0'))) << name;
  }
  EXPECT_EQ(cell("C1"), R(1101));
  EXPECT_EQ(cell("C2"), L(7));
  // A new cell rewrites the program; what the scan knows of it follows.
  setNumber("A11", 11);
  change("A1", 7);
  EXPECT_EQ(recalculateCounting(), 2);
  EXPECT_EQ(cell("C1"), R(1007));
}

TEST_F(Scan, JumpsAreNotTakenSoEveryBranchIsExamined) {
  setNumber("A1", 0);
  setNumber("A2", 7);
  // @IF(A1, 1, A2) compiled with a jump over the branch that reads A2.
  start({formula("B1", "Cell A1 JumpIfFalse else Int 1 Jump end else: Cell A2 end:")});
  EXPECT_EQ(cell("B1"), R(7));
  change("A2", 8);
  EXPECT_EQ(recalculateCounting(), 1);
  EXPECT_EQ(cell("B1"), R(8));
}

TEST_F(Scan, AnInterruptedRecalculationLeavesAFullOneDue) {
  setNumber("A1", 1);
  start({formula("B1", "Cell A1 IntAdd 1")});
  change("A1", 2);
  evaluatorHooks.interruptRequested = [] { return true; };
  EXPECT_EQ(recalculateCounting(), 0);
  EXPECT_EQ(changedCells.count, kChangedEverything);
  evaluatorHooks.interruptRequested = nullptr;
  EXPECT_EQ(recalculateCounting(), 1);
  EXPECT_EQ(cell("B1"), R(3));
}

}  // namespace
}  // namespace formulatest
