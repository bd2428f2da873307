// Code from a damaged application file: whatever the bytes, the builder
// refuses the unit or the program runs it without harm to its neighbours.
#include <random>

#include "formula_fixture.h"

namespace formulatest {
namespace {

using DamagedCode = FormulaTest;

TEST_F(DamagedCode, RandomlyDamagedUnitsAreRefusedOrRunWithoutHarm) {
  setNumber("A1", 2);
  setLabel("A2", "text");
  setFormulaCell("B1");
  setFormulaCell("B2");
  const std::vector<std::vector<uint8_t>> seeds = {
      unitCode("B1", "Int 1 Choose 2 a b e a: Int 10 Jump e b: Str 'xy' Cell A2 Concat e:"),
      unitCode("B1", "Cell A1 JumpIfFalse e Real 2.5 CellPower A1 Jump x e: Long 9 x: Int 3 @IF"),
      unitCode("B1", "Range A1..B5 SumAccumulator SumRange @SUM RangeValue A1..A2 App 1 160"),
      unitCode("B1", "Str 'A1..B2' RangeFromText2 Int 0 AndThen x Cell A1 TruthInteger x: ToInteger"),
      singleReferenceUnit("B1", "A1"),
  };
  std::mt19937 random(20240601);
  int built = 0;
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> code = seeds[random() % seeds.size()];
    int damage = 1 + int(random() % 4);
    for (int k = 0; k < damage; ++k) code[random() % code.size()] = uint8_t(random());
    if (random() % 8 == 0) code.resize(random() % code.size());
    BuildReport report = build({{2, 1, code}, formula("B2", "Int 5")});
    if (report.result != BuildResult::kBuilt) {
      ASSERT_EQ(report.result, BuildResult::kDamagedUnit);
      continue;
    }
    ++built;
    setNumber("B2", 0, kFormulaMark);
    RunEnd end = runRecalcProgram();
    ASSERT_EQ(end, RunEnd::kProgramEnd) << "round " << round;
    ASSERT_EQ(cell("B2"), L(5)) << "round " << round;
    ASSERT_EQ(valueStack.level, 0) << "round " << round;
  }
  EXPECT_GT(built, 100);   // the check does not simply refuse everything
}

TEST_F(DamagedCode, TheStringAreaNeverOverflows) {
  // 35 strings of 240 characters want more than the 8196 bytes there are.
  std::string source, text = "'" + std::string(240, 's') + "'";
  for (int i = 0; i < 35; ++i) source += "Str " + text + " ";
  for (int i = 0; i < 34; ++i) source += "Concat ";
  EXPECT_EQ(eval(source), ERR());
  EXPECT_EQ(eval("Str " + text + " Str 'x' Concat"), S(std::string(240, 's')));
}

}  // namespace
}  // namespace formulatest
