// The formula compiler: operands, operators and their levels, function
// calls, separators, failures with their positions, and the way the code
// reaches the run-time code buffer.
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "parser_fixture.h"

namespace formulatest {
namespace {

struct ValueCase {
  const char* text;
  Val expected;
};

struct CodeCase {
  const char* text;
  const char* code;   // assembler text, 508 added
};

struct FailureCase {
  const char* text;
  int position;   // the error flag: 1 + characters consumed
};

class Formulas : public ParserTest {
 protected:
  void SetUp() override {
    ParserTest::SetUp();
    // Cell numbers are stored as reals while small constants compile to integers, so the expected
    // kind shows where an operand came from: -A2*3 is R(-6), 2*-3 is I(-6).
    setNumber("A1", 1);
    setNumber("A2", 2);
    setNumber("A3", 3);
    setLabel("B1", "ab");
    setLabel("B2", "c");
    setLabel("B3", "ABC");
  }
  static void expectValues(std::initializer_list<ValueCase> cases) {
    for (const ValueCase& c : cases) EXPECT_EQ(value(c.text), c.expected) << c.text;
  }
  static void expectCode(std::initializer_list<CodeCase> cases) {
    for (const CodeCase& c : cases) EXPECT_EQ(compiled(c.text), expected(c.code)) << c.text;
  }
  // The helper failure also checks that the output code was emptied and that sharedErrorFlag holds
  // the same position.
  static void expectFailures(std::initializer_list<FailureCase> cases) {
    for (const FailureCase& c : cases) EXPECT_EQ(failure(c.text), c.position) << c.text;
  }
};

// The prefix minus binds tighter than the power, so -2^2 is (-2)^2 = 4. Powers group from the
// left: 2^3^2 is 8^2 = 64, not 2^9 = 512.
TEST_F(Formulas, OperatorsBindByLevelAndGroupFromTheLeft) {
  expectValues({
      {"-2^2", R(4)},
      {"2^3^2", R(64)},
      {"1-2*3-4", I(-9)},
      {"(1+2)*3", I(9)},
      {"2*(3+4)", I(14)},
      {"7/2", R(3.5)},
      {"-A2*3", R(-6)},
      {"1+2=3#AND#2<3", I(1)},
      {"#NOT#1=2", I(1)},     // "#NOT#" binds less than "="
      {"B1&B2=B3", I(1)},     // joins first, then compares
      {"1#or#0", I(1)},
      {"1#AND#0", I(0)},
      {"+5", I(5)},
      {"+-5", I(-5)},
      {"2-+3", I(-1)},
  });
}

// A prefix operator may follow an operator that binds tighter than it does; it then takes its
// operand first. In 1=#NOT#0 the negation gives 1 before the comparison runs, although #NOT# is
// otherwise weaker than the equals sign.
TEST_F(Formulas, APrefixBehindATighterOperatorAppliesToWhatFollows) {
  expectValues({
      {"--3", I(3)},
      {"1--2", I(3)},
      {"2*-3", I(-6)},
      {"2^-1", R(0.5)},
      {"1=#NOT#0", I(1)},
      {"#NOT##NOT#5", I(1)},
      {"2&-3", ERR()},   // compiles; joining numbers gives ERR
  });
  expectCode({{"2&-3", "Int 2 Int 3 Negate Concat"}});
}

// Running the larger right side first saves stack: 10-(2+3) holds at most two values instead of
// three. Subtract, divide and power then need a Swap form; comparisons turn round instead, so
// 1<(A1+1) becomes (A1+1)>1. Equal and multiply keep their instruction because the order of their
// operands does not matter.
TEST_F(Formulas, TheHungrierRightOperandRunsFirstThroughTheSwappedForm) {
  expectCode({
      {"10-(2+3)", "Int 2 Int 3 Add Int 10 SwapSubtract"},
      {"8/(1+1)", "Int 1 Int 1 Add Int 8 SwapDivide"},
      {"2^(1+1)", "Spill Int 1 Int 1 Add Int 2 SwapPower"},
      {"1<(A1+1)", "Cell A1 Int 1 Add Int 1 Greater"},
      {"1>(A1+1)", "Cell A1 Int 1 Add Int 1 Less"},
      {"1<=(A1+1)", "Cell A1 Int 1 Add Int 1 GreaterEqual"},
      {"1>=(A1+1)", "Cell A1 Int 1 Add Int 1 LessEqual"},
      {"1=(A1+1)", "Cell A1 Int 1 Add Int 1 Equal"},
      {"1*(A1+1)", "Cell A1 Int 1 Add Int 1 Multiply"},
      {"B1&(B2&B3)", "Cell B1 Cell B2 Cell B3 Concat Concat"},   // never swapped
      {"(1+2)-3", "Int 1 Int 2 Add Int 3 Subtract"},
      {"2^3", "Spill Int 2 Int 3 Power"},
  });
  // The numbers are chosen so that a forgotten swap shows: 10-(2+3) would give -5 and 2^(1+2)
  // would give 3^2 = 9. The case 2<=(1+1) checks that equality survives when the comparison is
  // turned round.
  expectValues({
      {"10-(2+3)", I(5)},
      {"8/(1+1)", R(4)},
      {"2^(1+2)", R(8)},
      {"1<(1+1)", I(1)},
      {"3<(1+1)", I(0)},
      {"3>=(1+1)", I(1)},
      {"1>=(1+1)", I(0)},
      {"2<=(1+1)", I(1)},
      {"3<=(1+1)", I(0)},
      {"3>(1+1)", I(1)},
  });
}

TEST_F(Formulas, OperandsNumbersStringsAndReferences) {
  // The range covers the single cell A3, which holds 3. The name is found whatever the case of its
  // letters.
  ASSERT_GT(addRangeName("total", CellRange{1, 3, 1, 3}), 0);
  // In 2E+2*2 the plus belongs to the number token, so the product is 200 * 2. A3..A2 gives 3
  // because the corners are not sorted: the cell written first supplies the value.
  expectValues({
      {"", I(0)},
      {"12", I(12)},
      {"40000", L(40000)},
      {"1.5", R(1.5)},
      {"1E-2", R(0.01)},
      {"2E+2*2", L(400)},
      {"50%", R(0.5)},
      {"1 ", I(1)},   // a number token may end in spaces
      {"\"a\"\"b\"", S("a\"b")},
      {"\"\"", S("")},
      {"\"ab\"&\"cd\"", S("abcd")},
      {"A2", R(2)},
      {"a2", R(2)},
      {"$A$2", R(2)},
      {"A2..A3", R(2)},   // a range as a value is its top-left cell
      {"A3..A2", R(3)},
      {"TOTAL", R(3)},
      {"Total*2", R(6)},
      {"@PI", R(M_PI)},
      {"@TRUE+@TRUE", I(2)},
  });
  // The assembler doubles single quotes inside its strings where formula text doubles double
  // quotes, so each quoting style is checked against the other. Empty text compiles to zero here,
  // though compileFormula refuses it.
  expectCode({
      {"", "Int 0"},
      {"A1..B2", "Cell A1"},
      {"1.5", "Real 1.5"},
      {"40000", "Long 40000"},
      {"\"it\"\"s\"", "Str 'it\"s'"}, {"\"it's\"", "Str 'it''s'"},
  });
}

TEST_F(Formulas, FunctionsTakeTheirArgumentsInOrder) {
  expectValues({
      {"@ABS(-3)", I(3)},
      {"@abs(-3)", I(3)},
      {"@MOD(7,3)", R(1)},
      {"@ROUND(2.567,2)", R(2.57)},
      {"@MID(\"hello\",1,3)", S("ell")},
      {"@IF(A1,@TRUE,@FALSE)", I(1)},
      {"@IF(A1-1,\"yes\",\"no\")", S("no")},
      {"@SQRT(@ABS(-16))+1", R(5)},
      {"@SIN(0)", R(0)},
      {"@ISNUMBER(A1)", I(1)},
      {"@VALUE(\"1,234\")", I(1234)},   // number entry serves @VALUE too
  });
  // All three arguments of @IF are computed before the function picks one; only @CHOOSE jumps past
  // branches. Where a function wants a plain value, a range shrinks to its first cell, so
  // @ABS(A1..B2) loads A1.
  expectCode({
      {"@SIN(1)", "Spill Int 1 @SIN"},
      {"@IF(A1,1,2)", "Spill Cell A1 Spill Int 1 Spill Int 2 @IF"},
      {"@ABS(A1..B2)", "Cell A1 @ABS"},
      {"@MID(B1,1,2)", "Cell B1 Int 1 Int 2 @MID"},
      {"@NA", "@NA"},
  });
}

// The index counts from 0, and one outside the branches gives ERR. Because the other branches are
// jumped over, the 1/0 in @CHOOSE(1,1/0,2) does no harm and the result is 2.
TEST_F(Formulas, ChooseRunsOnlyTheChosenBranch) {
  expectValues({
      {"@CHOOSE(0,10,20,30)", I(10)},
      {"@CHOOSE(1,10,20,30)", I(20)},
      {"@CHOOSE(2,10,20,30)", I(30)},
      {"@CHOOSE(3,10,20,30)", ERR()},
      {"@CHOOSE(-1,10,20)", ERR()},
      {"@CHOOSE(1,\"a\",\"bb\")", S("bb")},
      {"@CHOOSE(1,@CHOOSE(0,5,6),7+8)", I(15)},
      {"@CHOOSE(0,@CHOOSE(1,5,6),7)", I(6)},
      {"@CHOOSE(@NA,1,2)", NA()},
      {"@CHOOSE(0,1/0,2)", ERR()},
      {"@CHOOSE(1,1/0,2)", I(2)},
      {"1+@CHOOSE(1,10,20)*2", I(41)},
      {"@CHOOSE(0,A2..A3)", R(2)},
  });
  // Choose is followed by the number of branches, one target for each and the common end. Each
  // branch but the last jumps to the end; the last simply runs into it, so a single branch has no
  // jump at all.
  expectCode({
      {"@CHOOSE(A1,1,\"ab\",B1)",
       "Cell A1 Choose 3 one two three end  one: Int 1 Jump end  two: Str 'ab' Jump end  "
       "three: Cell B1  end:"},
      {"@CHOOSE(A1,B2..C3)", "Cell A1 Choose 1 one end  one: Cell B2  end:"},
  });
}

TEST_F(Formulas, AggregatesTakeRangesThroughRegisterOneAndValuesFromTheStack) {
  // C1 adds a cell outside the range, so @SUM(A1..A3,10,C1) is 6 + 10 + 10 = 26.
  setNumber("C1", 10);
  expectValues({
      {"@sum(a1..a3)", R(6)},
      {"@SUM(A1..A3,10,C1)", R(26)},
      {"@SUM(A3)", R(3)},
      {"@AVG(1,2,3,4)", R(2.5)},
      {"@COUNT(A1..A3,B1)", L(4)},
      {"@MIN(A1..A3,0)", R(0)},
      {"@MAX(A1..A3,-5)", R(3)},
      {"@SUM(@@(\"A1..A2\"))", R(3)},
      {"@SUM((A1..A3))", R(6)},
      {"@SUM(A1..A3)+@SUM(1,2)", R(9)},
  });
  // The accumulator is set up first and every argument is folded in as soon as it is computed, so
  // long argument lists do not pile up on the stack. A bare A1 is treated as the range A1..A1, but
  // -A1 is an expression and goes through the value instruction.
  expectCode({
      {"@SUM(A1)", "SumAccumulator Range A1..A1 SumRange @SUM"},
      {"@SUM(A1..A3,5)", "SumAccumulator Range A1..A3 SumRange Int 5 SumValue @SUM"},
      {"@AVG(A1..A3)", "SumAccumulator Range A1..A3 SumRange @AVG"},
      {"@COUNT(A1..B2,1)", "SumAccumulator Range A1..B2 CountRange Int 1 CountValue @COUNT"},
      {"@MAX(A1..A2,1)", "MaxAccumulator Range A1..A2 MaxRange Int 1 MaxValue @MAX"},
      {"@MIN(A1..A2,1)", "MinAccumulator Range A1..A2 MinRange Int 1 MinValue @MIN"},
      {"@STD(A1..A2,1)", "SumAccumulator Range A1..A2 VarRange Int 1 VarValue @STD"},
      {"@VAR(1)", "SumAccumulator Int 1 VarValue @VAR"},
      {"@SUM(@@(B1))", "SumAccumulator Cell B1 RangeFromText SumRange @SUM"},
      {"@SUM(-A1)", "SumAccumulator Cell A1 Negate SumValue @SUM"},
  });
}

TEST_F(Formulas, RangeArgumentsLoadTheirRegisters) {
  setNumber("C1", 100);
  setNumber("C2", 110);
  // The expected value of @NPV discounts each cell once more than the one before: 100 / 1.1 + 110
  // / 1.21. The comparison is exact, so this arithmetic must round as the function's does.
  expectValues({
      {"@NPV(0.1,C1..C2)", R(100 / 1.1 + 110 / 1.21)},
      {"@N(A2)", R(2)},
      {"@S(B1..B2)", S("ab")},
  });
  // Plain arguments are computed first and the range registers loaded last, whatever the written
  // order: @VLOOKUP(A1,B1..C5,2) pushes A1 and 2 before it loads B1..C5. The @D functions use
  // registers two and three, the others here register one.
  expectCode({
      {"@VLOOKUP(A1,B1..C5,2)", "Cell A1 Int 2 Range B1..C5 @VLOOKUP"},
      {"@HLOOKUP(1,B1..C5,A1)", "Int 1 Cell A1 Range B1..C5 @HLOOKUP"},
      {"@NPV(0.1,A1..A5)", "Real 0.1 Range A1..A5 @NPV"},
      {"@IRR(A1,A1..A5)", "Cell A1 Range A1..A5 @IRR"},
      {"@CELL(\"width\",B2)", "Str 'width' Range B2..B2 @CELL"},
      {"@DSUM(A1..C9,2,E1..E2)", "Int 2 Range2 A1..C9 Range3 E1..E2 @DSUM"},
      {"@DSTD(A1..C9,A1,E1..E2)", "Cell A1 Range2 A1..C9 Range3 E1..E2 @DSTD"},
      {"@INDEX(A1..C9,1,2)", "Int 1 Int 2 Range A1..C9 @INDEX"},
      {"@COLS(A1..C5)", "Range A1..C5 @COLS"},
      {"@ROWS(A1)", "Range A1..A1 @ROWS"},
      {"@S(A1..B2)", "Range A1..B2 @S"},
      {"@N(A1)", "Range A1..A1 @N"},
      {"@@(\"B2\")", "Str 'B2' @@"},
      {"@COLS(@@(A1))", "Cell A1 RangeFromText @COLS"},
      {"@DSUM(@@(A1),1,@@(A2))", "Int 1 Cell A1 RangeFromText2 Cell A2 RangeFromText3 @DSUM"},
      {"@@(A1)+1", "Cell A1 @@ Int 1 Add"},
  });
  // A value in a range's place is noticed only when the closing parenthesis has been read.
  // @INDEX("A1",1,1) has 16 characters and reports 17, although its first argument is the wrong
  // one.
  expectFailures({
      {"@COLS(5)", 9},
      {"@COLS(A1+1)", 12},
      {"@VLOOKUP(1,2,3)", 16},
      {"@DSUM(A1..B2,1,2)", 18},
      {"@INDEX(\"A1\",1,1)", 17},
      {"@NPV(0.1,@SUM(A1))", 19},
  });
}

TEST_F(Formulas, ApplicationCallsAndAddInFunctions) {
  // Two add-in names as the application's list declares them.
  uint8_t records[2 * kAddInRecordBytes] = {};
  // A record is the function's number in one byte followed by its name, including the @. The array
  // starts zeroed, so the bytes behind each name are zero.
  records[0] = 160;
  std::memcpy(records + 1, "@SPREAD", 7);
  records[kAddInRecordBytes] = 157;
  std::memcpy(records + kAddInRecordBytes + 1, "@NOW2", 5);
  loadAddIns(records, 2);
  // App carries the argument count and the function number. For @APP the closing name string is
  // pushed but not counted, hence App 4 after five values. @APP receives ranges whole as
  // RangeValue, whereas a declared add-in gets only the first cell, as @spread(A1..A1,2) shows.
  expectCode({
      {"@APP(1,A1..B2,@@(C1),D1,\"AAADUMMY\")",
       "Int 1 RangeValue A1..B2 Cell C1 RangeValueFromText Cell D1 Str 'AAADUMMY' App 4 114"},
      {"@APP(\"BBBDUMMY\")", "Str 'BBBDUMMY' App 0 114"},
      {"@Spread(A1)", "Cell A1 App 1 160"},
      {"@spread(A1..A1,2)", "Cell A1 Int 2 App 2 160"},
      {"@SPREAD()", "App 0 160"},
      {"@now2()+1", "App 0 157 Int 1 Add"},
  });
  // A static counter can be used inside the lambda without a capture, so the lambda still converts
  // to a plain function pointer.
  static int calls = 0;
  ASSERT_EQ(registerAddInFunction("@SPREAD", [](int reason, int number) {
              ++calls;
              EXPECT_EQ(reason, kAddInReasonCall);
              EXPECT_EQ(number, 160);
              pushInteger(42);
            }),
            160);
  EXPECT_EQ(value("@Spread(A1)"), I(42));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(value("@NOW2()"), NA());   // declared, but no routine attached
  // An add-in call needs its parentheses even without arguments, so @SPREAD alone fails after its
  // seven characters. A longer name such as @SPREADS does not match by its beginning, and @APP
  // needs at least the name string.
  expectFailures({
      {"@SPREAD", 8},
      {"@SPREADS(1)", 9},
      {"@APP()", 7},
  });
}

TEST_F(Formulas, TheRecordAreaReadsCellsRelativeToTheRecord) {
  evaluator.rangeRegister[2] = CellRange{1, 1, 3, 5};   // A1..C5 with its field names
  // Cells belong to the record area in rows 2 to 5 of columns A to C, and row 2 counts in any
  // column, so D2 is relative but D3 is not. A range must lie wholly within A1..C5, field names
  // included: A1..A2 qualifies, A2..D5 does not.
  expectCode({
      {"B3", "RecordCell B3"},
      {"D2", "RecordCell D2"},   // the first record row, any column
      {"D3", "Cell D3"},
      {"C5+A6", "RecordCell C5 Cell A6 Add"},
      {"@SUM(A2..C5)", "SumAccumulator RecordRange A2..C5 SumRange @SUM"},
      {"@SUM(D2)", "SumAccumulator Range D2..D2 SumRange @SUM"},
      {"@SUM(A2..D5)", "SumAccumulator Range A2..D5 SumRange @SUM"},
      {"@DCOUNT(A1..A2,0,B1..B2)", "Int 0 RecordRange2 A1..A2 RecordRange3 B1..B2 @DCOUNT"},
  });
  evaluator.rangeRegister[2] = CellRange{0, 1, 3, 5};   // invalid: no record area
  expectCode({{"B3", "Cell B3"}, {"@SUM(A2..C5)", "SumAccumulator Range A2..C5 SumRange @SUM"}});
}

TEST_F(Formulas, TheArgumentSeparatorFollowsThePunctuation) {
  // At 1.25 the rounding cases depend on both arguments being separated correctly: one decimal
  // place gives 1.3.
  setNumber("C1", 1.25);
  ASSERT_GT(addRangeName("ALL", CellRange{1, 1, 1, 3}), 0);
  expectValues({{"@MOD(7,3)", R(1)}, {"@MOD(7;3)", R(1)}});
  ASSERT_TRUE(applyPunctuationCode(3));   // ";"
  expectValues({{"@MOD(7;3)", R(1)}, {"@ROUND(1.25;1)", R(1.3)}});
  expectFailures({{"@MOD(7,3)", 9}});
  ASSERT_TRUE(applyPunctuationCode(2));   // "." with the decimal ","
  // With code 2 the comma is the decimal sign and the full stop separates arguments, so 1,25.1 is
  // the pair 1.25 and 1. The name ALL stands for A1..A3 and gives 1 + 2 + 3 = 6 without needing
  // the two full stops.
  expectValues({
      {"@MOD(7.3)", R(1)},
      {"@ROUND(C1.1)", R(1.3)},
      {"@ROUND(1,25.1)", R(1.3)},
      {"@SUM(ALL)", R(6)},   // a name still names a range
  });
  // A full stop ends the reference: the range cannot be written.
  expectFailures({{"@SUM(A1..A3)", 10}, {"A1..A3", 4}});
}

TEST_F(Formulas, FailuresGiveThePositionWhereTheyWereFound) {
  // An offending character counts as consumed, the end of the text does not: 1+*2 fails at the
  // star after three characters and gives 4, while 1+ runs out after two and gives 3. A bad
  // reference is consumed whole first, so A1+IW1 gives 7.
  expectFailures({
      {"@PI()", 4},
      {"@ABS 1", 7},
      {"@ABS+1", 5},
      {"@FOO(1)", 5},
      {"@", 2},
      {"1+", 3},
      {"*2", 2},
      {"1+*2", 4},
      {"(1+2", 5},
      {"1+2)", 5},
      {")", 2},
      {"1,2", 3},
      {"(1,2)", 4},
      {"@ABS(1,2)", 8},
      {"@MOD(1)", 8},
      {"@IF(1,2)", 9},
      {"@ABS()", 7},
      {"(1+)", 5},
      {"@SUM(1,)", 9},
      {"@SUM(,1)", 7},
      {"@CHOOSE(1)", 11},
      {"\"abc", 5},
      {"\"a\"\"", 5},
      {"A1+ZZZ9", 8},
      {"A1+IW1", 7},
      {"#XOR#1", 2},
      {"1 2", 4},
      {"1 + 2", 6},   // the blank starts a reference token
      {"(1)(2)", 7},
      {"\"a\"A1", 6},
      {"1E-", 4},
  });
}

TEST_F(Formulas, ABadReferenceReportsErrorTenUnlessSilent) {
  // The store error is cleared before each compile so that the check sees only what that call
  // reported. A1+NOWHERE has ten characters, hence the flag 11. Both variants return 0 and take
  // the text off the stack; only the store error differs.
  clearStoreError();
  pushString("A1+NOWHERE");
  runtimeCode.compileStart = runtimeCode.fill = 0;
  EXPECT_EQ(compileFormula(), 0);
  EXPECT_EQ(lastStoreError(), kErrBadAddress);
  EXPECT_EQ(sharedErrorFlag, 11);
  clearStoreError();
  pushString("A1+NOWHERE");
  EXPECT_EQ(compileFormulaSilently(), 0);
  EXPECT_EQ(lastStoreError(), 0);
  EXPECT_EQ(valueStack.level, 0);
}

TEST_F(Formulas, LimitsAreRefusedCleanly) {
  std::string nested;
  for (int i = 0; i < kMaxParserOperators; ++i) nested += '(';
  nested += '1';
  nested += std::string(kMaxParserOperators, ')');
  EXPECT_EQ(value(nested), I(1));
  // One parenthesis above the limit is refused as soon as it is read: kMaxParserOperators + 1
  // characters are consumed, and the flag is one more. Prefix minus signs count against the same
  // limit.
  EXPECT_EQ(failure("(" + nested + ")"), kMaxParserOperators + 2);
  EXPECT_EQ(failure(std::string(kMaxParserOperators + 1, '-') + "1"), kMaxParserOperators + 2);

  // Each level leaves one operand open.
  std::string operands;
  // The loop starts at 1 because the last "1&(" comes with the text below. If the limit were 3,
  // three left operands would be waiting when the fourth is read, after 3 * 3 + 1 = 10 characters,
  // giving position 11.
  for (int i = 1; i < kMaxParserOperands; ++i) operands += "1&(";
  EXPECT_EQ(failure(operands + "1&(1))"), 2 + 3 * kMaxParserOperands);

  // 240 bytes of code, 508 included, is the most.
  std::string text(234, 'x');
  // The 234 characters leave 6 bytes for the string's own coding and the closing 508. One
  // character more is refused, and only after the whole text has been read, so the position is its
  // length plus one.
  EXPECT_EQ(value("\"" + text + "\""), S(text));
  std::string longer = "\"" + text + "x\"";
  EXPECT_EQ(failure(longer), int(longer.size()) + 1);
  std::string sum = "1";
  for (int i = 0; i < 80; ++i) sum += "+1";
  // The sum has 161 characters and too much code. With the stray parenthesis the flag is 163, the
  // position just behind it; without it the size is reported at the end as 162.
  EXPECT_EQ(failure(sum + ")"), int(sum.size()) + 2);   // an error before the end comes first
  EXPECT_EQ(failure(sum), int(sum.size()) + 1);
}

// ---------------------------------------------------------------------------
// Through the value stack and the run-time code buffer

using CompileOnTheStack = ParserTest;

TEST_F(CompileOnTheStack, CodeGoesToTheCompileStartAndTheTextIsRemoved) {
  // Starting at 10 instead of 0 shows that the code goes to compileStart. The returned length
  // includes the closing 508, and fill moves forward by just that length.
  runtimeCode.compileStart = runtimeCode.fill = 10;
  pushString("A1+1");
  int length = compileFormula();
  std::vector<uint8_t> code = expected("Cell A1 Int 1 Add");
  ASSERT_EQ(length, int(code.size()));
  EXPECT_EQ(std::vector<uint8_t>(runtimeCode.bytes + 10, runtimeCode.bytes + 10 + length), code);
  EXPECT_EQ(runtimeCode.fill, 10 + length);
  EXPECT_EQ(valueStack.level, 0);
  EXPECT_EQ(sharedErrorFlag, 0);
}

TEST_F(CompileOnTheStack, AFailureWritesNothing) {
  runtimeCode.compileStart = runtimeCode.fill = 10;
  // The 0xEE pattern would show any byte written during the failed compile. The integer 7 lies
  // under the text, so a level of 1 afterwards means that the text alone was removed.
  std::memset(runtimeCode.bytes, 0xEE, 64);
  pushInteger(7);
  pushString("1+(2");
  EXPECT_EQ(compileFormula(), 0);
  EXPECT_EQ(sharedErrorFlag, 5);
  EXPECT_EQ(valueStack.level, 1);
  EXPECT_EQ(runtimeCode.fill, 10);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(runtimeCode.bytes[i], 0xEE) << i;

  // Code that would run past the buffer's end.
  runtimeCode.compileStart = runtimeCode.fill = kRuntimeCodeBytes - 4;
  pushString("1+2");
  EXPECT_EQ(compileFormula(), 0);
  // The position is behind the complete text because the room in the buffer is checked once
  // parsing has succeeded.
  EXPECT_EQ(sharedErrorFlag, 4);
  EXPECT_EQ(runtimeCode.fill, kRuntimeCodeBytes - 4);

  // An empty text is no formula either.
  pushString("");
  EXPECT_EQ(compileFormula(), 0);
  EXPECT_NE(sharedErrorFlag, 0);
  EXPECT_EQ(runtimeCode.fill, kRuntimeCodeBytes - 4);

  // Anything but a string is no formula.
  pushInteger(3);
  // The integer 3 is taken off the stack although it is refused, which leaves only the 7 pushed at
  // the start.
  EXPECT_EQ(compileFormula(), 0);
  EXPECT_EQ(valueStack.level, 1);
}

TEST_F(CompileOnTheStack, CompileTextLeavesTheBufferAndTheStackAlone) {
  // compileStart and fill get different values, so a compile that reset either one, or set one
  // from the other, would be noticed.
  runtimeCode.compileStart = 3;
  runtimeCode.fill = 7;
  std::memset(runtimeCode.bytes, 0xEE, 64);
  pushString("keep");
  std::vector<uint8_t> code;
  int position = -1;
  ASSERT_TRUE(compileText("@SUM(A1..A2)", &code, &position));
  EXPECT_EQ(code, expected("SumAccumulator Range A1..A2 SumRange @SUM"));
  EXPECT_EQ(runtimeCode.compileStart, 3);
  EXPECT_EQ(runtimeCode.fill, 7);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(runtimeCode.bytes[i], 0xEE) << i;
  EXPECT_EQ(valueStack.level, 1);
  EXPECT_EQ(topText(), "keep");
}

// The order of the two readings shows in (5): as a number entry it is -5, as a formula it would be
// 5. For the same reason 1,234 is a number here and not an argument separator out of place.
TEST_F(CompileOnTheStack, EvaluateTextReadsNumbersFirstThenFormulas) {
  setNumber("A1", 4);
  struct {
    const char* text;
    bool ok;
    Val expected;
  } cases[] = {
      {"12", true, I(12)},
      {"  1,234 ", true, I(1234)},
      {"(5)", true, I(-5)},
      {"1+2", true, I(3)},
      {"A1*2", true, R(8)},
      {"@SUM(A1..A2,1)", true, R(5)},
      {"@CHOOSE(1,\"a\",\"b\")", true, S("b")},
      {"1+", false, S("1+")},   // neither: the text stays
  };
  for (const auto& c : cases) {
    pushString(c.text);
    EXPECT_EQ(evaluateText(), c.ok) << c.text;
    EXPECT_EQ(valueStack.level, 1) << c.text;
    EXPECT_EQ(valOf(stackTop()), c.expected) << c.text;
    // The compiled code is released after the run, so fill is back at 0 whether the text was a
    // number, a formula or neither.
    EXPECT_EQ(runtimeCode.fill, 0) << c.text;
    clearValueStack();
  }
  pushString("@ABS(1");
  EXPECT_FALSE(evaluateText());
  EXPECT_EQ(sharedErrorFlag, 7);
  clearValueStack();
}

TEST_F(CompileOnTheStack, EvaluationsNestThroughAnAddIn) {
  uint8_t record[kAddInRecordBytes] = {};
  record[0] = 156;
  std::memcpy(record + 1, "@INNER", 6);
  loadAddIns(record, 1);
  // The add-in evaluates a second formula while the outer one is still running from the same
  // buffer. The inner code must leave the outer code intact: 3 * 10 comes back as 30, and the
  // pending +1 makes 31.
  ASSERT_EQ(registerAddInFunction("@INNER", [](int, int) {
              pushString("@SUM(1,2)*10");
              // A failed evaluation leaves its text on the stack, so the top is turned into ERR
              // and the call still hands back one value.
              if (!evaluateText()) setTopErr();
            }),
            156);
  pushString("@INNER(5)+1");
  EXPECT_TRUE(evaluateText());
  EXPECT_EQ(valOf(stackTop()), L(31));
  EXPECT_EQ(runtimeCode.fill, 0);
  clearValueStack();
}

// Seeds for the parser's fuzz target, written when TALYX_FUZZ_CORPUS names
// the fuzz smoke run's corpus directory. The target reads its first byte
// as settings (bits 0-2 the punctuation code - 1, bit 3 a record area,
// bit 4 run the code, bits 5-7 the compile start), the rest as the text.
TEST(ParserFuzzSeeds, FuzzSeedsAreWrittenOnRequest) {
  const char* root = std::getenv("TALYX_FUZZ_CORPUS");
  if (root == nullptr || *root == '\0') GTEST_SKIP() << "TALYX_FUZZ_CORPUS is not set";
  std::string dir = std::string(root) + "/parser_fuzz";
  std::filesystem::create_directories(dir);
  // Most seeds use 0x10, which runs the code under punctuation code 1. 0x18 adds the record area,
  // 0x11 selects code 2 so that 1,25 is a decimal number, and 0xE0 sets the compile start bits to
  // 7 without running anything.
  const std::pair<uint8_t, const char*> seeds[] = {
      {0x10, "1-2*3-4"},
      {0x10, "-2^2+2^3^2"},
      {0x10, "@SUM(A1..A3,10,TOTAL)/@COUNT(A1..A3)"},
      {0x18, "@DSUM(A1..C5,1,D1..D2)+B3+@SUM(A2..C5)"},
      {0x10, "@CHOOSE(1,\"a\"\"b\",@IF(A1,@TRUE,@FALSE),7)"},
      {0x10, "@APP(1,A1..B2,@@(B1),\"AAADUMMY\")+@Spread(A1)&@last()"},
      {0x11, "@ROUND(1,25.A1)"},
      {0x10, "#NOT#A1=2#AND#1<>2#OR#3>=4"},
      {0x10, "1.5E+3*50%-$A$1"},
      {0x00, "1 1/2"},
      {0x00, "(1,234.50)"},
      {0xE0, "@VLOOKUP(A1,A1..B3,1)&@MID(\"text\",1,2)"},
  };
  int n = 0;
  for (const auto& [settings, text] : seeds) {
    // Files are numbered from parser-0 to parser-11, so a second run overwrites them instead of
    // adding more. The text follows the settings byte without a terminator or line end.
    std::ofstream out(dir + "/parser-" + std::to_string(n++), std::ios::binary);
    out.put(static_cast<char>(settings));
    out << text;
  }
}

}  // namespace
}  // namespace formulatest
