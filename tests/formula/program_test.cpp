// The recalculation program: building it from a formula list, running it
// against the store, storing results, and resolving references.
#include <string>

#include "formula_fixture.h"
#include "formula/internal.h"

namespace formulatest {
namespace {

using Program = FormulaTest;

// The unit of a formula cell as the program now holds it.
std::vector<uint8_t> unitBytes(std::string_view cellName) {
  // The copy shows the unit in its present form, with handles while the program is resolved and
  // with addresses otherwise.
  CellAddress a = cellNamed(cellName);
  UnitLocation at;
  if (!findUnitLocation(a.column, a.row, &at)) return {};
  const uint8_t* memory = bufferAddressReadOnly(at.block);
  return std::vector<uint8_t>(memory + at.offset, memory + at.offset + at.length);
}

// Each unit reads what the one before stored: B1 = 4 * 2 = 8, B2 = 8 + 1 = 9, and C1 takes over B2
// through a single reference unit, which holds no expression.
TEST_F(Program, UnitsComputeTheirCellsInListOrder) {
  setNumber("A1", 4);
  setFormulaCell("B1");
  setFormulaCell("B2");
  setFormulaCell("B3");
  ASSERT_EQ(build({formula("B1", "Cell A1 Int 2 Multiply"), formula("B2", "Cell B1 IntAdd 1"),
                   {3, 1, singleReferenceUnit("C1", "B2")}})
                .result,
            BuildResult::kBuilt);
  // The build accepts a unit whose cell does not exist yet. C1 has to be there by the time of the
  // run, since a unit without its cell is skipped.
  setFormulaCell("C1");
  EXPECT_EQ(runRecalcProgram(), RunEnd::kProgramEnd);
  EXPECT_EQ(cell("B1"), R(8));
  EXPECT_EQ(cell("B2"), R(9));
  EXPECT_EQ(cell("C1"), R(9));
  EXPECT_EQ(valueStack.level, 0);
  // The result kinds replace what the cells held, marks stay.
  ASSERT_TRUE(findCell(2, 1));
  EXPECT_TRUE(store.currentHeader & kFormulaMark);
}

// The cells start with long and short labels and numbers, so that results replace a text by a
// number, a number by a text and one text by another. The store check then shows that the replaced
// texts left the store consistent.
TEST_F(Program, ResultsAreStoredByKindAndReleaseOldTexts) {
  std::string longText(100, 'x');
  setLabel("B1", longText);
  setLabel("B2", "short");
  setNumber("B3", 1);
  setNumber("B4", 1);
  setNumber("B5", 1);
  setLabel("B6", longText);
  ASSERT_EQ(build({formula("B1", "Real 2.5"), formula("B2", "Str 'now text'"),
                   formula("B3", "Str '" + longText + "'"), formula("B4", "Na"),
                   formula("B5", "Int 1 Int 2"),   // two values left: ERR
                   formula("B6", "Long 70000")})
                .result,
            BuildResult::kBuilt);
  runRecalcProgram();
  EXPECT_EQ(cell("B1"), R(2.5));
  EXPECT_EQ(cell("B2"), S("now text"));
  EXPECT_EQ(cell("B3"), S(longText));
  EXPECT_EQ(cell("B4"), NA());
  EXPECT_EQ(cell("B5"), ERR());
  EXPECT_EQ(cell("B6"), L(70000));
  std::string problem;
  EXPECT_TRUE(storeCheck(&problem)) << problem;
  // Running again over the same cells releases and reuses the texts.
  runRecalcProgram();
  EXPECT_EQ(cell("B3"), S(longText));
  EXPECT_TRUE(storeCheck(&problem)) << problem;
}

// StoreCell serves as the witness: Z1 and Z3 would exist if the units of the missing B1 or the
// detached B3 had been evaluated. B2 between them shows that the run goes on after a skipped unit.
TEST_F(Program, MissingAndDetachedTargetsAreSkippedUnevaluated) {
  setFormulaCell("B2");
  place("B3", CellHeader(kKindReal | kFormulaMark | kFormulaDetached));
  setFormulaCell("B4");
  ASSERT_EQ(build({formula("B1", "Int 1 StoreCell Z1"), formula("B2", "Int 2"),
                   formula("B3", "Int 3 StoreCell Z3"), formula("B4", "")})
                .result,
            BuildResult::kBuilt);
  EXPECT_EQ(runRecalcProgram(), RunEnd::kProgramEnd);
  EXPECT_EQ(cell("B1"), Missing());
  EXPECT_EQ(cell("Z1"), Missing());
  EXPECT_EQ(cell("B2"), L(2));
  EXPECT_EQ(cell("B3"), R(0));
  EXPECT_EQ(cell("Z3"), Missing());
  EXPECT_EQ(cell("B4"), Blank());   // an empty expression stores nothing
}

TEST_F(Program, AProgramSpansSeveralBlocksAndEveryUnitRunsOnce) {
  // Units of about 5000 bytes: three to a block.
  std::string filler(5000, 'f');
  std::vector<FormulaRecord> records;
  for (int i = 1; i <= 10; ++i) {
    std::string name = "B" + std::to_string(i);
    setFormulaCell(name);
    // The text counts as 0 in Add, so the filler only lengthens the unit and the result is i.
    records.push_back(formula(name, "Str '" + filler + "' Int " + std::to_string(i) + " Add"));
  }
  ASSERT_EQ(build(records).result, BuildResult::kBuilt);
  // Ten units at three to a block fill three blocks and leave one unit for a fourth.
  EXPECT_EQ(recalcProgram.blocks.size(), 4u);
  EXPECT_EQ(runRecalcProgram(), RunEnd::kProgramEnd);
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(cell("B" + std::to_string(i)), L(i)) << i;

  // The walk follows the links from block to block, so it meets all ten unit headers, one link
  // between each pair of neighbouring blocks, and the program end as the last code.
  ProgramWalk walk;
  programWalkStart(walk, recalcProgram.start.block, recalcProgram.start.offset, false);
  CodeStep step;
  int units = 0, links = 0, last = -1;
  while (programWalkNext(walk, &step)) {
    units += isUnitHeader(step.code);
    links += step.code == kOpBlockLink;
    last = step.code;
  }
  EXPECT_FALSE(walk.failed);
  EXPECT_EQ(units, 10);
  EXPECT_EQ(links, 3);
  EXPECT_EQ(last, kOpProgramEnd);
  // Without a switch-over cell in the build, the switch-over position is the end of the program.
  EXPECT_EQ(recalcProgram.switchOver.block, recalcProgram.end.block);
  EXPECT_EQ(recalcProgram.switchOver.offset, recalcProgram.end.offset);
}

TEST_F(Program, OneCellsUnitRunsAloneAndTheSwitchOverCellIsFound) {
  for (const char* name : {"B1", "B2", "B3"}) setFormulaCell(name);
  ASSERT_EQ(build({formula("B1", "Int 1"), formula("B2", "Int 2"), formula("B3", "Int 3")},
                  cellNamed("B2"))
                .result,
            BuildResult::kBuilt);
  // Column 2, row 2 is B2. The run stops after this one unit and must clear stopAfterUnit again,
  // or the next full run would end early as well.
  EXPECT_EQ(runFormulaCell(2, 2), RunEnd::kStopped);
  EXPECT_EQ(cell("B1"), Blank());
  EXPECT_EQ(cell("B2"), L(2));
  EXPECT_EQ(cell("B3"), Blank());
  EXPECT_FALSE(evaluator.stopAfterUnit);
  EXPECT_EQ(runFormulaCell(2, 3), RunEnd::kProgramEnd);   // the last unit ends with the program
  EXPECT_EQ(cell("B3"), L(3));
  EXPECT_EQ(runFormulaCell(4, 4), RunEnd::kBadCode);      // no code record

  UnitLocation at;
  ASSERT_TRUE(findUnitLocation(2, 2, &at));
  EXPECT_EQ(recalcProgram.switchOver.block, at.block);
  EXPECT_EQ(recalcProgram.switchOver.offset, at.offset);
  // 11 bytes are the header of 7, the code Int of 2 and its operand word of 2.
  EXPECT_EQ(at.length, 11);
}

TEST_F(Program, AnInterruptEndsTheRunAtAUnitHeader) {
  setFormulaCell("B1");
  ASSERT_EQ(build({formula("B1", "Int 1")}).result, BuildResult::kBuilt);
  // The request is already there at the first unit header, so the run ends before B1 is evaluated
  // and the cell stays blank.
  evaluatorHooks.interruptRequested = [] { return true; };
  EXPECT_EQ(runRecalcProgram(), RunEnd::kInterrupted);
  EXPECT_EQ(cell("B1"), Blank());
}

// Each damaged unit follows a good one for B1. The build must report index 1, counted from 0, and
// must not keep the good unit as a program of its own.
TEST_F(Program, DamagedUnitsAreRefusedAndLeaveNoProgram) {
  setFormulaCell("B1");
  struct Case {
    std::vector<uint8_t> code;
    CodeCheck problem;
  } cases[] = {
      {unitCode("B1", "#600"), CodeCheck::kUnknownCode},
      {unitCode("B1", "Int 1 BlockLink 2"), CodeCheck::kMisplaced},
      {unitCode("B1", "Jump x x:"), CodeCheck::kOk},   // placeholder, made damaged below
      {{0x01, 0x01, 0x01, 0x01, 0x00, 0x20, 0x00}, CodeCheck::kOverrun},   // 32 bytes promised
      {{0x05, 0x00}, CodeCheck::kBadHeader},
  };
  // The jump code follows the 7 header bytes and takes bytes 7 and 8, so byte 9 is the low byte of
  // its distance. 0x40 is 64, far beyond the end of an 11-byte unit.
  cases[2].code[9] = 0x40;   // the jump now leaves the unit
  cases[2].problem = CodeCheck::kBadJump;
  for (const Case& c : cases) {
    BuildReport report = build({formula("B1", "Int 1"), {2, 1, c.code}});
    EXPECT_EQ(report.result, BuildResult::kDamagedUnit);
    EXPECT_EQ(report.record, 1);
    EXPECT_EQ(report.problem, c.problem);
    EXPECT_FALSE(recalcProgram.exists);
    // Running without a program is no error: it reports the program end at once and evaluates
    // nothing.
    EXPECT_EQ(runRecalcProgram(), RunEnd::kProgramEnd);
  }
  EXPECT_EQ(cell("B1"), Blank());
  EXPECT_EQ(build({}).result, BuildResult::kEmpty);
  // The code itself is valid here; column 0 is what makes the record a damaged one.
  EXPECT_EQ(build({{0, 1, unitCode("B1", "Int 1")}}).result, BuildResult::kDamagedUnit);
}

TEST_F(Program, ResolvingNamesExistingCellsByHandleAndUnresolvingRestoresTheCode) {
  setNumber("A1", 3);
  setNumber("A2", 4);
  // The label record starts in A5 and covers A6 too, so A6 has no record of its own that a handle
  // could name.
  ASSERT_TRUE(createCells(1, 5, 1, 5, kKindPlainLabel));
  ASSERT_TRUE(findCell(1, 5));
  ASSERT_TRUE(setCellText("run", 3));   // a label run over rows 5..7
  setFormulaCell("B1");
  setFormulaCell("B2");
  std::string expression =
      "Cell A1 CellAdd A2 Int 1 CellSwapSubtract A1 Add CellArith A2 Add CellTruth A1 Add "
      "Cell A6 Add Cell A9 Add";
  std::vector<uint8_t> plain = unitCode("B1", expression);
  std::vector<uint8_t> single = singleReferenceUnit("B2", "A2");
  // The plain bytes are kept so that the unresolved program can be compared with them later. The
  // build itself leaves the program resolved.
  ASSERT_EQ(build({{2, 1, plain}, {2, 2, single}}).result, BuildResult::kBuilt);
  ASSERT_TRUE(recalcProgram.resolved);

  std::vector<int> codes;
  std::vector<uint8_t> resolved = unitBytes("B1");
  CodeWalk walk;
  codeWalkStart(walk, resolved.data(), int(resolved.size()));
  CodeStep step;
  while (codeWalkNext(walk, &step)) codes.push_back(step.code);
  EXPECT_EQ(codes, (std::vector<int>{kOpResolvedRealUnit, kOpResolvedCell, kOpResolvedAdd, kOpInt,
                                     kOpResolvedSwapSubtract, kOpAdd, kOpResolvedCellArith, kOpAdd,
                                     kOpResolvedCellTruth, kOpAdd, kOpCell, kOpAdd, kOpCell,
                                     kOpAdd}));   // a label run and a missing cell stay plain
  // A single reference unit has no codes to exchange, so a flag in the header word at offset 5
  // marks it as resolved.
  EXPECT_TRUE(readWord(unitBytes("B2").data() + 5) & kUnitSingleResolved);

  runRecalcProgram();
  // The terms are A1 + A2 = 7, A1 - 1 = 2, A2 = 4 and the truth of A1 = 1, together 14; A6 and A9
  // add 0.
  EXPECT_EQ(cell("B1"), R(14));
  EXPECT_EQ(cell("B2"), R(4));
  // Overwriting the result makes the second run prove itself: the 14 expected below cannot be left
  // over from the first. The formula mark has to be given again with the new value.
  setNumber("B1", 0, kFormulaMark);

  unresolveProgram();
  EXPECT_FALSE(recalcProgram.resolved);
  // Byte equality shows that each handle was turned back into exactly the address it came from.
  EXPECT_EQ(unitBytes("B1"), plain);
  EXPECT_EQ(unitBytes("B2"), single);
  // Unlike runRecalcProgram, this runs the code as it stands, so the plain form has to give the
  // same 14 as the resolved one.
  runProgram(recalcProgram.start.block, recalcProgram.start.offset);   // without resolving
  EXPECT_EQ(cell("B1"), R(14));
}

// B5 is read through a handle that depends on the place of its record. The program must return to
// addresses before the record moves, since afterwards the old handle would no longer lead to B5.
// The next run resolves again and still reads 7.
TEST_F(Program, ALayoutChangeOfTheStoreUnresolvesBeforeHandlesGoStale) {
  setNumber("B5", 7);
  setFormulaCell("C1");
  ASSERT_EQ(build({formula("C1", "Cell B5")}).result, BuildResult::kBuilt);
  ASSERT_TRUE(recalcProgram.resolved);
  setNumber("B2", 99);   // a record in front of B5 moves it one slot on
  EXPECT_FALSE(recalcProgram.resolved);
  runRecalcProgram();
  EXPECT_EQ(cell("C1"), R(7));
  EXPECT_TRUE(recalcProgram.resolved);
}

// StoreCell leaves its value on the stack: 5 goes to C2, and 5 + 1 = 6 is the result for C3. The
// place of C3 known when the unit was opened is out of date by then, so the result has to go to
// the record's new place.
TEST_F(Program, AUnitThatCreatesACellStillStoresIntoItsOwn) {
  setNumber("A1", 5);
  setFormulaCell("C3");
  ASSERT_EQ(build({formula("C3", "Cell A1 StoreCell C2 Int 1 Add")}).result, BuildResult::kBuilt);
  runRecalcProgram();   // creating C2 moves C3's record while its unit is open
  EXPECT_EQ(cell("C2"), R(5));
  EXPECT_EQ(cell("C3"), R(6));
}

}  // namespace
}  // namespace formulatest
