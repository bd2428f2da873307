// The financial functions: the formulas with their zero-rate and domain
// cases, argument kinds, and the cash-flow functions over ranges with
// gaps, NA and ERR cells, and flows without a sign change.
#include <cmath>
#include <string>

#include "text_fixture.h"

namespace formulatest {
namespace {

using FinancialFunctions = TextFunctionTest;

// A real result within `tolerance`.
void expectNear(const std::string& source, double expected, double tolerance = 1e-9) {
  Val v = FormulaTest::eval(source);
  ASSERT_EQ(v.kind, Val::kReal) << source << " gave " << v;
  EXPECT_NEAR(v.number, expected, tolerance) << source;
}

TEST_F(FinancialFunctions, AnnuitiesAndTheirZeroRates) {
  expectNear("Int 1000 Real 0.01 Int 12 @PMT", 88.84878867834166);
  expectNear("Int 100 Real 0.01 Int 12 @PV", 1125.5077473484644);
  expectNear("Int 100 Real 0.01 Int 12 @FV", 1268.2503013196972);
  expectNear("Int 2000 Int 1000 Int 10 @RATE", std::pow(2.0, 0.1) - 1);
  expectNear("Int 100 Real 0.01 Real 1268.2503013196972 @TERM", 12, 1e-9);
  expectNear("Real 0.01 Int 2000 Int 1000 @CTERM", std::log(2.0) / std::log(1.01));
  expectCases({
      {"Int 1000 Int 0 Int 10 @PMT", R(100)},
      {"Int 100 Int 0 Int 10 @PV", ERR()},
      {"Int 100 Int 0 Int 10 @FV", ERR()},
      {"Int 1000 Int 0 Int 0 @PMT", ERR()},
      {"Int 1000 Int -1 Int 10 @PMT", ERR()},   // ln(0)
      {"Int 1000 Real 0.1 Int 0 @PMT", ERR()},  // e - 1 = 0
      {"Int 1000 Real 0.1 Long 100000 @PMT", R(100)},   // term * ln(1.1) above 700: principal * rate
      {"Int -1000 Int 1000 Int 10 @RATE", ERR()},
      {"Int 100 Real 0.1 Int -2000 @TERM", ERR()},     // log of a negative number
      {"Int 0 Int 2000 Int 1000 @CTERM", ERR()},       // ln(1) = 0 divides
  });
}

TEST_F(FinancialFunctions, Depreciation) {
  expectCases({
      {"Int 1000 Int 100 Int 5 @SLN", R(180)},
      {"Int 1000 Int 100 Int 0 @SLN", ERR()},
      {"Int 1000 Int 100 Int 5 Int 1 @SYD", R(300)},
      {"Int 1000 Int 100 Int 5 Int 5 @SYD", R(60)},
      {"Int 1000 Int 100 Int 5 Int 6 @SYD", ERR()},
      {"Int 1000 Int 100 Int 5 Int 0 @SYD", ERR()},
      {"Int 1000 Int 100 Real 0.5 Real 0.5 @SYD", ERR()},
      {"Int 1000 Int 100 Int 5 Int 1 @DDB", R(400)},
      {"Int 1000 Int 100 Int 5 Int 2 @DDB", R(240)},
      {"Int 1000 Int 100 Int 5 Int 3 @DDB", R(144)},
      {"Int 1000 Int 100 Int 5 Int 6 @DDB", ERR()},
      {"Int -1 Int 0 Int 5 Int 1 @DDB", ERR()},
      {"Int 1000 Int 100 Int 5 Int 0 @DDB", ERR()},
  });
  // Late periods: the charge is cut to what is left above the salvage,
  // then 0 once the book value has fallen to it.
  expectNear("Int 1000 Int 100 Int 5 Int 4 @DDB", 86.4);
  expectNear("Int 1000 Int 100 Int 5 Int 5 @DDB", 29.6);
  expectCases({{"Int 1000 Int 500 Int 5 Int 3 @DDB", R(0)}});
}

TEST_F(FinancialFunctions, ArgumentsAreRealsWithErrBeforeNa) {
  expectCases({
      {"Str 'x' Real 0.1 Int 10 @PMT", R(0)},
      {"@NA Real 0.1 Int 10 @PMT", NA()},
      {"@NA @ERR Int 10 @PMT", ERR()},
      {"Int 1 @NA Int 10 Int 1 @DDB", NA()},
      {"Int 1 Int 1 Int 10 @ERR @SYD", ERR()},
  });
  EXPECT_EQ(unitResult("Int 1000 Real 0.01 Int 12 @PMT", true), L(89));
  Val real = unitResult("Int 1000 Real 0.01 Int 12 @PMT", false);
  EXPECT_EQ(real.kind, Val::kReal);
  EXPECT_NEAR(real.number, 88.848788678341, 1e-9);
}

class CashFlows : public TextFunctionTest {
 public:
  void flows(const std::vector<std::pair<std::string, double>>& cells) {
    for (const auto& [name, value] : cells) setNumber(name, value);
  }
};

TEST_F(CashFlows, NpvDiscountsEveryPositionOfTheRange) {
  flows({{"A1", 100}, {"A2", 100}});
  expectNear("Real 0.1 Range A1..A2 @NPV", 100 / 1.1 + 100 / 1.21);
  // A blank position shifts the later value one period on.
  flows({{"B1", 100}, {"B3", 100}});
  expectNear("Real 0.1 Range B1..B3 @NPV", 100 / 1.1 + 100 / 1.331);
  setLabel("C2", "label");
  flows({{"C1", 100}, {"C3", 100}});
  expectNear("Real 0.1 Range C1..C3 @NPV", 100 / 1.1 + 100 / 1.331);
  // Column by column: D1, D2, then E1, E2.
  flows({{"D1", 1}, {"D2", 2}, {"E1", 3}, {"E2", 4}});
  expectNear("Int 0 Range D1..E2 @NPV", 10);
  expectNear("Int 1 Range D1..E2 @NPV", 1 / 2.0 + 2 / 4.0 + 3 / 8.0 + 4 / 16.0);
  expectCases({
      {"Int -1 Range A1..A2 @NPV", ERR()},
      {"@NA Range A1..A2 @NPV", NA()},
      {"@ERR Range A1..A2 @NPV", ERR()},
      {"Real 0.1 Range F1..F3 @NPV", R(0)},
      {"Real 1e300 Range A1..A3 @NPV", ERR()},   // 3 x 997 > 2048: the factors could overflow
  });
  EXPECT_EQ(unitResult("Real 0.1 Range A1..A2 @NPV", true), L(174));
}

TEST_F(CashFlows, NpvAndIrrPassNaAndErrCells) {
  flows({{"A1", -1000}, {"A3", 600}});
  place("A2", CellHeader(kKindReal | kValueNa));
  place("A4", CellHeader(kKindReal | kValueErr));
  expectCases({
      {"Real 0.1 Range A1..A3 @NPV", NA()},
      {"Real 0.1 Range A1..A4 @NPV", ERR()},
      {"Real 0.1 Range A1..A3 @IRR", NA()},
      {"Real 0.1 Range A1..A4 @IRR", ERR()},
      {"Real 0.1 Range A2..A3 @IRR", NA()},
      {"Real 0.1 Range A4..A4 @IRR", ERR()},
  });
}

TEST_F(CashFlows, IrrConvergesWhereTheFlowsChangeSign) {
  flows({{"A1", -1000}, {"A2", 600}, {"A3", 600}});
  double expected = 0.13066238629180732;
  expectNear("Real 0.1 Range A1..A3 @IRR", expected, 1e-6);
  expectNear("Real -5 Range A1..A3 @IRR", expected, 1e-6);   // a guess below -1 starts at 0
  expectNear("Real 0.9 Range A1..A3 @IRR", expected, 1e-6);
  // The signs are normalised: the mirrored flows have the same rate.
  flows({{"B1", 1000}, {"B2", -600}, {"B3", -600}});
  expectNear("Real 0.1 Range B1..B3 @IRR", expected, 1e-6);
  // Twenty periods of a loan paid back in equal parts.
  setNumber("C1", -10000);
  for (int row = 2; row <= 21; ++row) setNumber("C" + std::to_string(row), 1000);
  Val v = eval("Real 0.1 Range C1..C21 @IRR");
  ASSERT_EQ(v.kind, Val::kReal);
  EXPECT_NEAR(v.number, 0.07754689530010517, 1e-6);
}

TEST_F(CashFlows, IrrRefusesWhatItCannotSolve) {
  flows({{"A2", 600}, {"B1", -1000}, {"C1", 100}, {"C2", 100}});
  setLabel("D1", "x");
  setNumber("D2", 5);
  expectCases({
      {"Real 0.1 Range A1..A2 @IRR", ERR()},   // first flow missing: 0
      {"Real 0.1 Range D1..D2 @IRR", ERR()},   // a label first counts as 0
      {"Real 0.1 Range B1..B1 @IRR", ERR()},   // nothing after the first
      {"@NA Range B1..B1 @IRR", NA()},
  });
  // Without a sign change there is no root: the function ends (ERR or the
  // halving result -1) and never loops.
  Val v = eval("Real 0.1 Range C1..C2 @IRR");
  EXPECT_TRUE(v == ERR() || v == I(-1)) << v;
  evaluator.rangeRegister[1] = CellRange{0, 0, 0, 0};
  EXPECT_EQ(eval("Real 0.1 @IRR"), ERR());
  EXPECT_EQ(eval("Real 0.1 @NPV"), ERR());
}

TEST_F(CashFlows, RangesTooLargeForTheListOrTheDiscountFactorsGiveErr) {
  // 256 columns by 32000 rows cannot be counted in 16 bits.
  expectCases({{"Real 0.1 Range A1..IV32000 @NPV", ERR()}});
  // More flows than the string area holds: the list does not fit.
  setNumber("A1", -1);
  expectCases({{"Real 0.1 Range A1..A1100 @IRR", ERR()}});
}

}  // namespace
}  // namespace formulatest
