// The value rules, run as stand-alone expressions (real mode) and as
// formula units (either mode), with the results the rules define.
#include <cmath>
#include <string>

#include "formula_fixture.h"

namespace formulatest {
namespace {

// One row of a rule table: a postfix program in assembler text and the value it must leave. The
// kind of the expected value is part of the rule, so 8 / 2 is listed as the real 4 and 100 + 27 as
// the integer 127.
struct Case {
  const char* source;
  Val expected;
};

using Rules = FormulaTest;

// The check does not abort on a mismatch, so one run reports all the failing rows, each with its
// source. Cells that a row refers to must be set before the call.
void expectAll(std::initializer_list<Case> cases) {
  for (const Case& c : cases) EXPECT_EQ(FormulaTest::eval(c.source), c.expected) << c.source;
}

// A result takes the next wider kind only when it no longer fits. 100 + 27 stays an integer, 32767
// + 1 leaves the 16-bit range and becomes a long, and 65536 * 65536 = 4294967296 leaves the 32-bit
// range and becomes a real. Negating the lowest value of a kind widens it too, because the
// positive counterpart does not exist there.
TEST_F(Rules, IntegersOverflowIntoLongsAndLongsIntoReals) {
  expectAll({
      {"Int 32767 Int 1 Add", L(32768)},
      {"Int -32768 Int 1 Subtract", L(-32769)},
      {"Int 300 Int 300 Multiply", L(90000)},
      {"Int 100 Int 27 Add", I(127)},
      {"Int -32768 Negate", L(32768)},
      {"Long 2147483647 Int 1 Add", R(2147483648.0)},
      {"Long -2147483648 Negate", R(2147483648.0)},
      {"Long 65536 Long 65536 Multiply", R(4294967296.0)},
      {"Long 40000 Int 2 Subtract", L(39998)},
      {"Real 1.5 Int 2 Add", R(3.5)},
  });
}

// The quotient is real even when it comes out whole. Text counts as 0, so it is harmless as
// dividend (0 / 2) but a zero divisor on the right. Negative zero is a zero divisor as well.
TEST_F(Rules, DivisionIsRealInRealModeAndZeroDivisorsGiveErr) {
  expectAll({
      {"Int 7 Int 2 Divide", R(3.5)},
      {"Int 8 Int 2 Divide", R(4)},
      {"Int 1 Int 0 Divide", ERR()},
      {"Real 1 Real 0 Divide", ERR()},
      {"Real 1 Real -0.0 Divide", ERR()},
      {"Str 'abc' Int 2 Divide", R(0)},
      {"Int 2 Str 'abc' Divide", ERR()},
      {"Real 1e300 Real 1e-300 Divide", ERR()},   // overflow: this primitive's own ERR
  });
}

// In integer mode a cell is rounded as it is pushed, with halves going away from zero: 2.5 becomes
// 3, so A1 * 2 is 6 and not 5. Quotients are cut toward zero, -3.5 to -3. A4 would round up to
// 2147483648, one more than a long holds, and with no widening to real in this mode the result is
// ERR.
TEST_F(Rules, IntegerModeRoundsCellsAndTruncatesDivision) {
  setNumber("A1", 2.5);
  setNumber("A2", -2.5);
  setNumber("A3", 0.4999);
  setNumber("A4", 2147483647.6);
  // The mode belongs to the formula unit, so these rows go through unitResult; eval runs in real
  // mode only.
  struct ModeCase {
    const char* source;
    bool integerMode;
    Val expected;
  } cases[] = {
      {"Int 7 Int 2 Divide", true, L(3)},
      {"Int -7 Int 2 Divide", true, L(-3)},
      {"Int 7 Int 2 Divide", false, R(3.5)},
      {"Long 2147483647 Int 1 Add", true, ERR()},
      {"Long 2147483647 Int 1 Add", false, R(2147483648.0)},
      {"Cell A1", true, L(3)},
      {"Cell A2", true, L(-3)},
      {"Cell A3", true, L(0)},
      {"Cell A4", true, ERR()},
      {"Cell A1", false, R(2.5)},
      {"Real 2.5", true, R(2.5)},                  // constants stay reals
      {"Cell A1 Int 2 Multiply", true, L(6)},
      {"Int 2 CellMultiply A1", true, L(6)},       // the fused push reads as CELL does
      {"Int 2 CellMultiply A1", false, R(5)},
      {"Long -2147483648 Negate", true, ERR()},
      {"Int 2 Real 0.5 Power", true, L(1)},        // the library result is rounded
  };
  for (const ModeCase& c : cases)
    EXPECT_EQ(unitResult(c.source, c.integerMode), c.expected)
        << c.source << (c.integerMode ? " (integer mode)" : " (real mode)");
}

// ERR beats NA whichever side it is on, and both are looked at before the operands are used: NA /
// 0 is NA, not the ERR of a zero divisor. And and Or follow the same rule and do not stop at a
// deciding left operand, so 0 Or ERR is ERR.
TEST_F(Rules, ErrWinsOverNaInEitherOrder) {
  expectAll({
      {"Na Err Add", ERR()},
      {"Err Na Add", ERR()},
      {"Na Int 1 Add", NA()},
      {"Int 1 Na Add", NA()},
      {"Na Na Multiply", NA()},
      {"Err Int 0 Divide", ERR()},
      {"Na Int 0 Divide", NA()},
      {"Na Err Equal", ERR()},
      {"Na Str 'a' Less", NA()},
      {"Err Na Concat", ERR()},
      {"Na Err Concat", ERR()},
      {"Na Int 1 And", NA()},
      {"Int 0 Err Or", ERR()},
      {"Na Negate", NA()},
      {"Err Not", ERR()},
      {"Na Int 2 Power", NA()},
      {"Int 2 Err Power", ERR()},
  });
}

// Text is 0 in arithmetic and when compared with a number, so 'x' equals 0; two texts are compared
// as texts. The bracket row guards the case folding: '[' and '{' are 32 apart just like 'A' and
// 'a', so folding by that bit alone would make them equal. Concat converts nothing, and a number
// on either side gives ERR.
TEST_F(Rules, StringsCountAsZeroAndCompareWithoutCase) {
  expectAll({
      {"Int 5 Str 'abc' Add", I(5)},
      {"Str 'abc' Int 5 Subtract", I(-5)},
      {"Int 5 Str 'abc' Multiply", I(0)},
      {"Str 'abc' Negate", I(0)},
      {"Str 'abc' Str 'ABC' Equal", I(1)},
      {"Str 'ab' Str 'abc' Less", I(1)},
      {"Str 'abc' Str 'ab' Greater", I(1)},
      {"Str 'x' Int 0 Equal", I(1)},
      {"Str 'a' Str 'B' Less", I(1)},
      {"Str '[' Str '{' Less", I(1)},     // only a..z fold: '{' stays above '['
      {"Str 'ab' Str 'cd' Concat", S("abcd")},
      {"Str '' Str 'x' Concat", S("x")},
      {"Int 1 Str 'a' Concat", ERR()},
      {"Str 'a' Int 1 Concat", ERR()},
      {"Str 'a' Na Concat", NA()},
      {"Na Str 'a' Concat", NA()},
      {"Str 'x' Not", I(1)},
      {"Str 'a' StrConcat 'b' Str 'c' Concat", S("abc")},
  });
}

// The cut falls in the right operand here: 200 a's leave room for 40 of the 200 b's.
TEST_F(Rules, ConcatenationIsCutTo240Characters) {
  std::string a(200, 'a'), b(200, 'b');
  Val v = eval("Str '" + a + "' Str '" + b + "' Concat");
  EXPECT_EQ(v, S(a + std::string(40, 'b')));
  // The area behind the result is free again for the next string.
  EXPECT_EQ(eval("Str '" + a + "' Str '" + b + "' Concat Str 'z' Concat"),
            S(a + std::string(40, 'b')));
  // The form with a built-in constant gives 202 characters, below the limit, so nothing is lost.
  EXPECT_EQ(eval("Str '" + a + "' StrConcat 'xy'"), S(a + "xy"));
}

// An exponent of zero gives the integer 1 whatever the base, also for 0 and for a text exponent;
// the other powers are real, even 3 to the 1. A negative base with a fractional exponent is a
// domain error, so -8 to the 1/3 is ERR and not -2. The swapped forms take the later operand as
// base: 2 and 3 give 3 squared, 9.
TEST_F(Rules, PowerSpecialCases) {
  expectAll({
      {"Int 5 Int 0 Power", I(1)},
      {"Int 0 Int 0 Power", I(1)},
      {"Int 3 Int 1 Power", R(3)},
      {"Int 3 Int 2 Power", R(9)},
      {"Int -2 Int 3 Power", R(-8)},
      {"Int 3 Int 4 Power", R(81)},
      {"Int 2 Int 10 Power", R(1024)},
      {"Int 2 Real 0.5 Power", R(std::pow(2.0, 0.5))},
      {"Int 2 Int -1 Power", R(0.5)},
      {"Int 0 Int -1 Power", ERR()},           // division by zero in the library
      {"Int -8 Int 1 Int 3 Divide Power", ERR()},
      {"Real 1e200 Int 2 Power", ERR()},
      {"Int 7 Str 'x' Power", I(1)},
      {"Str 'x' Int 2 Power", R(0)},
      {"Int 2 Int 3 SwapPower", R(9)},
      {"Int 2 IntSwapPower 3", R(9)},
  });
}

// The failed Power leaves ERR as its result and execution continues behind it. The store into C1
// makes that visible, since B1 would be ERR either way.
TEST_F(Rules, ADomainErrorIsThatPrimitivesErrAndTheFormulaGoesOn) {
  setFormulaCell("B1");
  ASSERT_EQ(build({formula("B1", "Int -8 Real 0.3333 Power Int 7 StoreCell C1 Add")}).result,
            BuildResult::kBuilt);
  runRecalcProgram();
  EXPECT_EQ(cell("B1"), ERR());
  EXPECT_EQ(cell("C1"), L(7));   // the primitives after the fault ran
}

// Counterpart of the domain error above: 1e308 * 10 exceeds the largest double, and here the rest
// of the unit is dropped, so its store never happens. The next unit must still start normally.
TEST_F(Rules, AnOverflowWithoutResumePointAbandonsOnlyItsUnit) {
  setFormulaCell("B1");
  setFormulaCell("B2");
  ASSERT_EQ(build({formula("B1", "Real 1e308 Real 10 Multiply Int 7 StoreCell C1 Add"),
                   formula("B2", "Int 1 Int 2 Add")})
                .result,
            BuildResult::kBuilt);
  EXPECT_EQ(runRecalcProgram(), RunEnd::kProgramEnd);
  EXPECT_EQ(cell("B1"), ERR());
  EXPECT_EQ(cell("C1"), Missing());   // the rest of that formula did not run
  EXPECT_EQ(cell("B2"), L(3));
  // The same kind of overflow in a stand-alone expression must also come back as ERR.
  EXPECT_EQ(eval("Real 1e308 Real 1e308 Add"), ERR());
}

// Positive reals one step apart in the last place count as equal and therefore not as less; two
// steps apart they differ. Negative reals get no such tolerance. In the constant forms the stack
// value is the left side, so 3 IntGreater 4 asks whether 3 > 4.
TEST_F(Rules, ComparisonsOfNumbers) {
  expectAll({
      {"Int 2 Long 2 Equal", I(1)},
      {"Int 2 Real 2 Equal", I(1)},
      {"Real -0.0 Real 0 Equal", I(1)},
      {"Real 0x1.0000000000000p0 Real 0x1.0000000000001p0 Equal", I(1)},   // 1 apart in the low bits
      {"Real 0x1.0000000000000p0 Real 0x1.0000000000002p0 Equal", I(0)},
      {"Real 0x1.0000000000000p0 Real 0x1.0000000000001p0 Less", I(0)},
      {"Real -0x1.0000000000000p0 Real -0x1.0000000000001p0 Equal", I(0)},  // negatives exactly
      {"Long 70000 Int 3 Greater", I(1)},
      {"Int 3 Int 3 GreaterEqual", I(1)},
      {"Int 3 Int 4 NotEqual", I(1)},
      {"Int 3 Int 4 LessEqual", I(1)},
      {"Int 3 IntGreater 4", I(0)},
      {"Real 2 RealEqual 2", I(1)},
  });
}

// And and Or give 1 or 0, never the operand itself. Long 65536 has its low 16 bits clear, so the
// row fails if truth is read from those alone. TruthInteger turns even the special values into
// plain numbers, NA into 1 and ERR into 0, where And, Or and Not pass them on.
TEST_F(Rules, LogicWorksOnTruthValues) {
  expectAll({
      {"Int 2 Int 1 And", I(1)},
      {"Int 2 Int 0 And", I(0)},
      {"Int 0 Real 0.5 Or", I(1)},
      {"Real 0.5 Not", I(0)},
      {"Real 0 Not", I(1)},
      {"Real 1e-310 Not", I(1)},   // its upper bits are zero
      {"Long 65536 Not", I(0)},
      {"Int 1 IntOr 0", I(1)},
      {"Int 5 Truth", I(1)},
      {"Na TruthInteger", I(1)},
      {"Err TruthInteger", I(0)},
      {"Str 'a' TruthInteger", I(0)},
  });
}

// ToLong rounds halves away from zero while ToInteger cuts toward zero. The range is checked after
// rounding: 2147483647.5 becomes 2147483648 and is refused.
TEST_F(Rules, ConversionsOfTheTop) {
  expectAll({
      {"Real 2.5 ToLong", L(3)},
      {"Real -2.5 ToLong", L(-3)},
      {"Real 2147483648 ToLong", ERR()},
      {"Real 2147483647.5 ToLong", ERR()},
      {"Str 'a' ToLong", L(0)},
      {"Int 7 ToLong", L(7)},
      {"Int 7 ToReal", R(7)},
      {"Real 2.9 ToInteger", I(2)},
      {"Real -2.9 ToInteger", I(-2)},
      {"Long 40000 ToInteger", ERR()},
      {"Long -32768 ToInteger", I(-32768)},
      {"Str 'a' ToInteger", I(0)},
      {"Na ToInteger", NA()},
  });
}

// Cell pushes the content as it is, CellArith turns text into 0, and CellTruth gives 1 or 0 but
// lets NA through. A cell that was never placed reads as 0, like an empty one of real kind. In the
// fused forms the cell is the right operand; CellSwapSubtract reverses that, 70000 - 10 = 69990.
TEST_F(Rules, CellsPushByKindAndPushForm) {
  setLongCell("A1", 70000);
  setLabel("A2", "text");
  place("A3", CellHeader(kKindStyledLabel | kValueEmpty));
  place("A4", CellHeader(kKindReal | kValueEmpty));
  place("A5", CellHeader(kKindReal | kValueNa));
  place("A6", CellHeader(kKindReal | kValueErr));
  setNumber("A7", -0.5);
  expectAll({
      {"Cell A1", L(70000)},
      {"Cell A2", S("text")},
      {"Cell A3", S("")},
      {"Cell A4", I(0)},
      {"Cell A5", NA()},
      {"Cell A6", ERR()},
      {"Cell Z99", I(0)},
      {"Cell A32001", ERR()},      // a reference whose row was deleted
      {"DeletedCell A1", ERR()},
      {"CellArith A2", I(0)},
      {"CellArith A3", I(0)},
      {"CellArith A7", R(-0.5)},
      {"CellTruth A1", I(1)},
      {"CellTruth A2", I(0)},
      {"CellTruth A7", I(1)},
      {"CellTruth A5", NA()},
      {"Int 1 CellAdd A2", I(1)},
      {"Str 'TEXT' CellEqual A2", I(1)},
      {"Str 'con' CellConcat A2", S("context")},
      {"Int 10 CellSwapSubtract A1", L(69990)},
      {"CellNot A2", I(1)},
  });
}

TEST_F(Rules, EmptyPrimitivesDoNothing) {
  expectAll({
      {"Int 3 #25 #300 #502 CloseParen Plus", I(3)},
      {"Int 3 Spill", I(3)},
  });
}

// The rows cover functions with no, one and two arguments and one that closes an accumulator. The
// ERR is an ordinary value to the primitives behind it, as the Add shows.
TEST_F(Rules, UnregisteredFunctionsKeepTheStackShapeAndGiveErr) {
  expectAll({
      {"Int 4 @SQRT", ERR()},
      {"Int 1 Int 2 @MOD", ERR()},
      {"Int 1 Int 2 @MOD Int 1 Add", ERR()},
      {"@PI", ERR()},
      {"SumAccumulator SumCell A1 SumCell A2 @SUM", ERR()},
      {"Int 9 Int 2 SwapMod", ERR()},
  });
  // Replaces the top in place, so the one argument becomes the one result, and returns op unmoved
  // because it reads no operand bytes. A top that is not an integer is computed as the root of -1,
  // a NaN, which the checked setter must turn into ERR.
  PrimitiveHandler half = [](uint16_t, const uint8_t* op) -> const uint8_t* {
    setTopRealChecked(std::sqrt(stackTop().kind == ValueKind::kInteger ? stackTop().integer : -1.0));
    return op;
  };
  EXPECT_FALSE(registerPrimitiveHandler(kOpAdd, half));   // core primitives stay
  ASSERT_TRUE(registerPrimitiveHandler(kOpSqrt, half));
  EXPECT_EQ(eval("Int 16 @SQRT"), R(4));
  EXPECT_EQ(eval("Real 2.5 @SQRT"), ERR());
  // The handler table is shared by the tests of this binary, so the slot has to be put back or
  // later tests would find a working @SQRT.
  ASSERT_TRUE(registerPrimitiveHandler(kOpSqrt, missingFunction));
}

}  // namespace
}  // namespace formulatest
