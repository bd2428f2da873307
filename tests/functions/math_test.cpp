// The numeric functions: library results to the last bit, the string and
// domain rules, the integer part, rounding, and the integer-mode results.
#include <cmath>
#include <numbers>

#include "function_fixture.h"

// The formula test assembler is compiled once, here.
#include "../formula/asm.cpp"

namespace functionstest {
namespace {

using formulatest::ERR;
using formulatest::I;
using formulatest::L;
using formulatest::NA;
using formulatest::R;

using MathFunctions = FunctionTest;

// The expected values are computed by the same library calls, so no decimal literal can add a
// rounding difference. @EXP of -1000 underflows to 0 and is a plain result, not an error.
TEST_F(MathFunctions, LibraryFunctionsGiveTheLibraryResult) {
  expectAll({
      {"Real 2 @SQRT", R(std::sqrt(2.0))},
      {"Int 2 @SQRT", R(std::sqrt(2.0))},
      {"Real 2 @LOG", R(std::log10(2.0))},
      {"Long 70000 @LN", R(std::log(70000.0))},
      {"Real 1.5 @EXP", R(std::exp(1.5))},
      {"Real 700 @EXP", R(std::exp(700.0))},
      {"Real -1000 @EXP", R(std::exp(-1000.0))},
      {"Real 0.7 @SIN", R(std::sin(0.7))},
      {"Real 0.7 @COS", R(std::cos(0.7))},
      {"Real 0.7 @TAN", R(std::tan(0.7))},
      {"Real 3.5 @ATAN", R(std::atan(3.5))},
      {"Real 0.3 @ASIN", R(std::asin(0.3))},
      {"Int -1 @ACOS", R(std::acos(-1.0))},
      // @ATAN2(x, y) is the angle of the point (x, y).
      {"Real 1 Real 2 @ATAN2", R(std::atan2(2.0, 1.0))},
      {"Real -1 Real -2 @ATAN2", R(std::atan2(-2.0, -1.0))},
      {"Real 5.5 Int 2 @MOD", R(std::fmod(5.5, 2.0))},
      {"@PI", R(std::numbers::pi)},
  });
}

// Where a string counts as 0 the result is the function's value there, hence 1 for @COS and @EXP
// and ERR for the logarithms. The kind matters too: most of these rows expect an integer, @ASIN
// and @MOD a real.
TEST_F(MathFunctions, StringArgumentsGiveEachFunctionsOwnResult) {
  expectAll({
      {"Str 'x' @ABS", I(0)},   {"Str 'x' @INT", I(0)},   {"Str 'x' @SQRT", I(0)},
      {"Str 'x' @SIN", I(0)},   {"Str 'x' @COS", I(1)},   {"Str 'x' @TAN", I(0)},
      {"Str 'x' @ATAN", I(0)},  {"Str 'x' @EXP", I(1)},   {"Str 'x' @LOG", ERR()},
      {"Str 'x' @LN", ERR()},
      // The real-argument functions count a string as 0.
      {"Str 'x' @ASIN", R(0)},  {"Str 'x' Int 2 @MOD", R(0)},
      {"Int 7 Str '2' @MOD", ERR()},   // 7 mod 0
  });
}

// The limits are tight: @EXP takes 700 in the test above but refuses 701, and @ROUND takes 15
// places but not 16. Scaling 1e300 by 1e15 leaves the range of a double. In the last row @ISERR
// turns the ERR into 1 and Add still runs, giving 6.
TEST_F(MathFunctions, DomainErrorsGiveErrAndTheFormulaGoesOn) {
  expectAll({
      {"Real -1 @SQRT", ERR()},
      {"Int 0 @LOG", ERR()},
      {"Real -0.5 @LN", ERR()},
      {"Int 701 @EXP", ERR()},
      {"Real 1.0000001 @ASIN", ERR()},
      {"Real -1.5 @ACOS", ERR()},
      {"Int 5 Int 0 @MOD", ERR()},
      {"Int 1 Int 16 @ROUND", ERR()},
      {"Int 1 Int -16 @ROUND", ERR()},
      {"Real 1 Real 15.5 @ROUND", ERR()},
      {"Real 1e300 Int 15 @ROUND", ERR()},   // overflows on the way
      {"Real -1 @SQRT @ISERR Int 5 Add", I(6)},
  });
}

// With one NA and one ERR argument the result is ERR in either order.
TEST_F(MathFunctions, NaAndErrArgumentsPassThroughErrFirst) {
  expectAll({
      {"@NA @SQRT", NA()},
      {"@ERR @ABS", ERR()},
      {"@NA @INT", NA()},
      {"@NA @LOG", NA()},
      {"@ERR @ASIN", ERR()},
      {"@NA Int 1 @ATAN2", NA()},
      {"Int 1 @NA @ROUND", NA()},
      {"@NA @ERR @MOD", ERR()},
      {"@ERR @NA @MOD", ERR()},
  });
}

// The result widens when the kind cannot hold it: 32768 is one more than a 16-bit integer takes
// and becomes a long, and 2147483648 is one more than a long takes and becomes a real.
TEST_F(MathFunctions, AbsKeepsIntegersIntegral) {
  expectAll({
      {"Int -5 @ABS", I(5)},
      {"Int 7 @ABS", I(7)},
      {"Int -32768 @ABS", L(32768)},
      {"Long -70000 @ABS", L(70000)},
      {"Long -2147483648 @ABS", R(2147483648.0)},
      {"Real -2.5 @ABS", R(2.5)},
  });
}

// The nudge moves the value one unit of its last mantissa bit away from zero. 2.9999999999999996
// is the double just below 3 and reaches it, while 2.9999999999999991 is two units below and stays
// at 2. 4503599627370497 is 2 to the 52nd plus 1, where one unit is a whole 1, so a nudge there
// would change the result. A result of zero comes back as an integer, not a real.
TEST_F(MathFunctions, IntTruncatesAfterANudgeOfOneUnit) {
  expectAll({
      {"Real -2.7 @INT", R(-2)},
      {"Real 2.9999999999999996 @INT", R(3)},
      {"Real -2.9999999999999996 @INT", R(-3)},
      // All mantissa bits set: the nudge would carry into the exponent.
      {"Real 3.9999999999999996 @INT", R(3)},
      {"Real 2.9999999999999991 @INT", R(2)},
      {"Real 0.4 @INT", I(0)},
      {"Real -0.999 @INT", I(0)},
      {"Real 4503599627370497 @INT", R(4503599627370497.0)},
      {"Real 1e300 @INT", R(1e300)},
      {"Int -3 @INT", I(-3)},
      {"Long 70000 @INT", L(70000)},
  });
}

// The rounding that the function prescribes, done here with the same
// decimal constants.
double rounded(double x, double plus, double scale, double unscale) {
  // The order of the steps and the multiplication by unscale, instead of a division by scale,
  // decide the last bit, and the results are compared exactly. For 2.5 at 0 places: 2.5 + 0.5 is
  // 3, truncated to 3.
  double r = std::trunc((std::fabs(x) + plus) * scale) * unscale;
  // Working on the absolute value and restoring the sign here sends -2.5 to -3, not to -2.
  return x < 0 ? -r : r;
}

// Negative places round to the left of the point: for -2, 1234 + 50 is 1284, which is cut to 12
// hundreds, while 1250 + 50 gives 13. Places of 2.9 are truncated to 2.
TEST_F(MathFunctions, RoundGoesHalfAwayFromZero) {
  expectAll({
      {"Real 2.5 Int 0 @ROUND", R(3)},
      {"Real -2.5 Int 0 @ROUND", R(-3)},
      {"Real -2.4 Int 0 @ROUND", R(-2)},
      {"Int 1234 Int -2 @ROUND", R(1200)},
      {"Long 1250 Int -2 @ROUND", R(1300)},
      {"Real 1.005 Int 2 @ROUND", R(rounded(1.005, 5 * 1e-3, 1e2, 1e-2))},
      {"Real -1234.5678 Real 2.9 @ROUND", R(rounded(-1234.5678, 5 * 1e-3, 1e2, 1e-2))},
      {"Real 0.123456789012345678 Int 15 @ROUND",
       R(rounded(0.123456789012345678, 5 * 1e-16, 1e15, 1e-15))},
      {"Real 123 Int -15 @ROUND", R(0)},
      {"Real -0.001 Int 0 @ROUND", R(0)},
  });
}

// The quotient is truncated toward zero: -7 is -2 times 3 with -1 left over. Integer arguments
// still give a real.
TEST_F(MathFunctions, ModHasTheSignOfTheDividend) {
  expectAll({
      {"Int -7 Int 3 @MOD", R(-1)},
      {"Int 7 Int -3 @MOD", R(1)},
      {"Real -7.5 Int 2 @MOD", R(-1.5)},
  });
}

// The first row computes -7 mod 3, the value on top being the dividend. SwapAtan2 takes y before
// x.
TEST_F(MathFunctions, SwappedFormsTakeTheirArgumentsTheOtherWayRound) {
  expectAll({
      {"Int 3 Int -7 SwapMod", R(-1)},
      {"Int 0 Real 2.5 SwapRound", R(3)},
      {"Real 2 Real 1 SwapAtan2", R(std::atan2(2.0, 1.0))},
  });
}

// Rounding goes half away from zero and comes after the function, so @INT has already cut -2.5 to
// -2 when its result becomes a long. An ERR stays ERR.
TEST_F(MathFunctions, IntegerModeUnitsRoundRealResultsToLongs) {
  expectAllInIntegerMode({
      {"@PI", L(3)},
      {"Real 2 @SQRT", L(1)},
      {"Real 6.25 @SQRT", L(3)},   // 2.5 rounds away from zero
      {"Real -2.5 @ABS", L(3)},
      {"Real -2.5 @INT", L(-2)},
      {"Real 30 @EXP", ERR()},     // beyond a long
      {"Real 2.5 Int 0 @ROUND", L(3)},
      {"Int -7 Int 3 @MOD", L(-1)},
      {"Real -1 @SQRT", ERR()},
  });
}

TEST_F(MathFunctions, RandFollowsTheSeededGenerator) {
  seedRandom(45296.37);
  double first = eval("@RAND").number;
  double second = eval("@RAND").number;
  seedRandom(45296.37);
  EXPECT_EQ(eval("@RAND"), R(first));
  EXPECT_EQ(eval("@RAND"), R(second));

  seedRandom(45296.37);
  // Draws directly from the generator to show that @RAND uses exactly one draw per call.
  int value = nextRandom();
  seedRandom(45296.37);
  // Multiplies by the reciprocal because a division by 32767 could differ in the last bit, and R
  // compares exactly.
  EXPECT_EQ(eval("@RAND"), R(value * (1.0 / 32767)));

  seedRandom(1);
  // The upper bound is inclusive. The ASSERT forms end the test at the first bad draw.
  for (int i = 0; i < 2000; ++i) {
    Val v = eval("@RAND");
    ASSERT_EQ(v.kind, Val::kReal);
    ASSERT_GE(v.number, 0.0);
    ASSERT_LE(v.number, 1.0);
  }
  // A value from 0 to 1 can only round to one of these two longs.
  Val inIntegerMode = unitResult("@RAND", true);
  EXPECT_TRUE(inIntegerMode == L(0) || inIntegerMode == L(1)) << inIntegerMode;
}

}  // namespace
}  // namespace functionstest
