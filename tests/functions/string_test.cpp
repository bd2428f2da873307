// The string functions: positions from 0, the limits, argument kinds,
// and the case rules that touch only ASCII letters.
#include <string>

#include "text_fixture.h"

namespace formulatest {
namespace {

using StringFunctions = TextFunctionTest;

// A start at the end of the text gives an empty string, and a count past the end is cut. @MID
// refuses the long 40000 as a start and turns an NA text into ERR, while @LEFT accepts a count of
// 100000 and passes NA on. Negative zero is not a negative count.
TEST_F(StringFunctions, MidLeftAndRightCountFromZero) {
  expectCases({
      {"Str 'abcdef' Int 2 Int 3 @MID", S("cde")},
      {"Str 'abc' Int 3 Int 1 @MID", S("")},
      {"Str 'abc' Int 1 Int 0 @MID", S("")},
      {"Str 'abc' Int 1 Int 99 @MID", S("bc")},
      {"Str 'abc' Real 1.9 Real 1.9 @MID", S("b")},   // truncated
      {"Str 'abc' Int -1 Int 1 @MID", ERR()},
      {"Str 'abc' Int 0 Int -1 @MID", ERR()},
      {"Str 'abc' Str 'x' Int 1 @MID", ERR()},
      {"Str 'abc' Long 40000 Int 1 @MID", ERR()},
      {"Int 5 Int 0 Int 1 @MID", ERR()},
      {"@NA Int 0 Int 1 @MID", ERR()},
      {"@ERR Int 0 Int 1 @MID", ERR()},

      {"Str 'abc' Long 100000 @LEFT", S("abc")},
      {"Str 'abc' Int 2 @RIGHT", S("bc")},
      {"Str 'abc' Int 0 @RIGHT", S("")},
      {"Str 'abc' Int -1 @LEFT", ERR()},
      {"Str 'abc' Real -0.0 @LEFT", S("")},
      {"Str 'abc' Real 1.9999999999999998 @LEFT", S("a")},   // the nudge would carry: plain truncation
      {"Str 'abc' Real 2.9999999999999996 @LEFT", S("abc")},   // truncated as @INT does
      {"Str 'abc' @NA @LEFT", NA()},
      {"@ERR @NA @LEFT", NA()},   // the count decides first
      {"@NA Int 1 @LEFT", NA()},
      {"Int 7 Int 1 @RIGHT", ERR()},
      {"Str 'abc' Str '1' @LEFT", ERR()},
  });
}

// @REPLACE appends when the start lies past the end. It refuses a result over 240 characters (240
// - 1 + 2 is 241), whereas @REPEAT cuts its result at 240. @FIND accepts starts up to the text
// length less the search length: for 'bc' in 'abc' that is 3 - 2 = 1, so 2 fails. An empty search
// is found at the start itself, up to the text's end.
TEST_F(StringFunctions, ReplaceFindAndRepeat) {
  std::string a240(240, 'a');
  std::string abTimes120;
  // 120 times two characters is exactly the 240 at which @REPEAT stops.
  for (int i = 0; i < 120; ++i) abTimes120 += "ab";
  expectCases({
      {"Str 'abcdef' Int 2 Int 2 Str 'XYZ' @REPLACE", S("abXYZef")},
      {"Str 'abc' Int 10 Int 0 Str 'd' @REPLACE", S("abcd")},
      {"Str 'abc' Int 1 Int 50 Str '' @REPLACE", S("a")},
      {"Str 'abc' Int 0 Int 0 Str '>' @REPLACE", S(">abc")},
      {"Str 'abc' Int -1 Int 0 Str 'd' @REPLACE", ERR()},
      {"Str 'abc' Int 0 Int 0 Int 4 @REPLACE", ERR()},
      {"@NA Int 0 Int 0 Str 'd' @REPLACE", ERR()},
      {"Str " + asmString(a240) + " Int 0 Int 1 Str 'bc' @REPLACE", ERR()},   // 241 characters
      {"Str " + asmString(a240) + " Int 0 Int 1 Str 'b' @REPLACE", S("b" + a240.substr(1))},

      {"Str 'b' Str 'abcb' Int 2 @FIND", I(3)},
      {"Str 'b' Str 'abcb' Int 0 @FIND", I(1)},
      {"Str 'B' Str 'abc' Int 0 @FIND", ERR()},
      {"Str '' Str 'abc' Int 1 @FIND", I(1)},
      {"Str '' Str 'abc' Int 3 @FIND", I(3)},
      {"Str '' Str 'abc' Int 4 @FIND", ERR()},
      {"Str 'a' Str '' Int 0 @FIND", ERR()},
      {"Str 'bc' Str 'abc' Int 2 @FIND", ERR()},   // past length - length(search)
      {"Str 'a' Str 'abc' Int -1 @FIND", ERR()},
      {"@NA Str 'abc' Int 0 @FIND", ERR()},

      {"Str 'ab' Int 3 @REPEAT", S("ababab")},
      {"Str 'ab' Int 200 @REPEAT", S(abTimes120)},
      {"Str 'ab' Int 32767 @REPEAT", S(abTimes120)},   // the product overflows 16 bits
      {"Str 'ab' Int 0 @REPEAT", S("")},
      {"Str '' Int 9 @REPEAT", S("")},
      {"Str 'ab' Int -1 @REPEAT", ERR()},
      {"Int 1 Int 2 @REPEAT", ERR()},
  });
}

TEST_F(StringFunctions, RepeatMustEndBelowByte7700OfTheStringArea) {
  // 32 strings of 240 below the call put its result at byte 7680.
  auto repeatAbove = [](int strings, int count) {
    // The byte positions add up only from an empty stack: 32 strings of 240 fill bytes 0 to 7679.
    valueStack.level = 0;
    for (int i = 0; i < strings; ++i) pushString(std::string(240, 'f'));
    pushString("ab");
    pushInteger(count);
    // The handler is called directly, since the stack was filled by hand and not by a formula.
    primitiveHandlers[kOpRepeat](kOpRepeat, nullptr);
    Val v = valOf(stackTop());
    // The text and the count are replaced by one result, on success and on ERR alike.
    EXPECT_EQ(valueStack.level, strings + 1);
    // Leaves the stack empty again. The value was copied out beforehand, because the top is no
    // longer valid after this.
    valueStack.level = 0;
    return v;
  };
  // 7680 + 20 ends exactly at 7700, which is still allowed.
  EXPECT_EQ(repeatAbove(32, 10), S("abababababababababab"));
  EXPECT_EQ(repeatAbove(32, 11), ERR()) << "7680 + 22 is past 7700";
  EXPECT_EQ(repeatAbove(31, 120).text.size(), 240u) << "7440 + 240 fits";
}

// @PROPER capitalises a letter after anything that is not a letter, so the digit in '2nd' and the
// apostrophe both start a new word; it also lowers the rest. The doubled quote in the source
// stands for one apostrophe. NA as the text gives ERR here and is not passed on.
TEST_F(StringFunctions, CaseChangesTouchOnlyAsciiLetters) {
  expectCases({
      {"Str 'mary ANN 2nd' @PROPER", S("Mary Ann 2Nd")},
      {"Str 'o''neil mcx-ray' @PROPER", S("O'Neil Mcx-Ray")},
      {"Str 'Hello, World 1' @UPPER", S("HELLO, WORLD 1")},
      {"Str 'Hello, World 1' @LOWER", S("hello, world 1")},
      {"Str '\x81\x9a\xe9' @UPPER", S("\x81\x9a\xe9")},   // code page 437 accented letters stay
      {"Str '\x81\x9a\xe9' @LOWER", S("\x81\x9a\xe9")},
      {"Str 'a\x82' @PROPER", S("A\x82")},
      {"Int 1 @UPPER", ERR()},
      {"@NA @LOWER", ERR()},
  });
}

// @TRIM also shrinks inner runs of spaces to one, and a tab at the edge shields nothing but
// itself. @CLEAN drops the control characters 0x01 and 0x1f but keeps 0x7f. @CHAR takes 1 to 255
// after truncation, and @CODE returns bytes above 127 as positive numbers. @CHAR turns NA into
// ERR, while @CODE passes it on.
TEST_F(StringFunctions, TrimCleanExactCharAndCode) {
  expectCases({
      {"Str '  a   b  ' @TRIM", S("a b")},
      {"Str '   ' @TRIM", S("")},
      {"Str '\ta  b\t' @TRIM", S("\ta b\t")},   // only the space is trimmed
      {"Str 'a\x01\x1f b\x7f' @CLEAN", S("a b\x7f")},
      {"Str 'a' Str 'A' @EXACT", I(0)},
      {"Str 'ab' Str 'ab' @EXACT", I(1)},
      {"Str '' Str '' @EXACT", I(1)},
      {"Str 'a' Int 0 @EXACT", ERR()},
      {"Int 65 @CHAR", S("A")},
      {"Int 255 @CHAR", S("\xff")},
      {"Real 66.9 @CHAR", S("B")},
      {"Int 0 @CHAR", ERR()},
      {"Int 256 @CHAR", ERR()},
      {"Int -1 @CHAR", ERR()},
      {"@NA @CHAR", ERR()},
      {"Str 'Ab' @CODE", I(65)},
      {"Str '\xe9' @CODE", I(0xe9)},
      {"Str '' @CODE", ERR()},
      {"Int 5 @CODE", ERR()},
      {"@NA @CODE", NA()},
      {"@ERR @CODE", ERR()},
  });
}

// @VALUE picks the kind from the number: 12 fits an integer, 70000 needs a long and 2.5 a real.
// @STRING rounds half away from zero, so 0.125 becomes 0.13, counts a string as 0 and takes 0 to
// 15 places. 1e40 would need 41 digits and comes out as 40 asterisks.
TEST_F(StringFunctions, LengthValueAndString) {
  std::string a240(240, 'a');
  expectCases({
      {"Str 'abc' @LENGTH", I(3)},
      {"Str '' @LENGTH", I(0)},
      {"Str " + asmString(a240) + " @LENGTH", I(240)},
      {"Int 5 @LENGTH", ERR()},
      {"@NA @LENGTH", NA()},
      {"@ERR @LENGTH", ERR()},

      {"Str ' 12 ' @VALUE", I(12)},
      {"Str '2.5' @VALUE", R(2.5)},
      {"Str '70000' @VALUE", L(70000)},
      {"Str '' @VALUE", I(0)},
      {"Str '12abc' @VALUE", ERR()},
      {"Real 1.5 @VALUE", R(1.5)},
      {"@NA @VALUE", NA()},

      {"Real 1234.5678 Int 2 @STRING", S("1234.57")},
      {"Real 2.5 Int 0 @STRING", S("3")},
      {"Real -2.5 Int 0 @STRING", S("-3")},
      {"Real 0.125 Int 2 @STRING", S("0.13")},
      {"Real 0.001 Int 1 @STRING", S("0.0")},
      {"Int 42 Int 3 @STRING", S("42.000")},
      {"Long -70000 Int 0 @STRING", S("-70000")},
      {"Str 'x' Int 1 @STRING", S("0.0")},
      {"Real 1e20 Int 0 @STRING", S("100000000000000000000")},
      {"Real 1e40 Int 0 @STRING", S(std::string(40, '*'))},
      {"Real 1 Int 15 @STRING", S("1.000000000000000")},
      {"Real 1 Int 16 @STRING", ERR()},
      {"Real 1 Int -1 @STRING", ERR()},
      {"Real 1 @NA @STRING", NA()},
      {"@ERR Int 1 @STRING", ERR()},
  });
}

TEST_F(StringFunctions, StringWritesTheInternationalDecimalCharacter) {
  // One setting serves both directions: @STRING writes this character and @VALUE reads it back.
  international.decimalChar = ',';
  EXPECT_EQ(eval("Real 3.25 Int 2 @STRING"), S("3,25"));
  EXPECT_EQ(eval("Str '3,25' @VALUE"), R(3.25));
}

TEST_F(StringFunctions, ValueUsesNumberEntryWhenTheParserIsThere) {
  // The hook ignores the text and replaces the top of the stack, so 777 can only have come from
  // it.
  parserHooks.readNumberEntry = [] { setTopLong(777); };
  EXPECT_EQ(eval("Str 'anything' @VALUE"), L(777));
  parserHooks.readNumberEntry = [] { setTopReal(2.5); };
  EXPECT_EQ(unitResult("Str '2.5' @VALUE", true), L(3)) << "integer mode rounds as 509";
}

// Only the first cell of a range counts. @S gives an empty string for a number or a missing cell,
// @N gives 0 for a label or a missing cell, and both pass on an NA held in the cell.
TEST_F(StringFunctions, SAndNReadTheTopLeftCellOfTheRange) {
  setLabel("A1", "text");
  setNumber("A2", 2.5);
  place("A3", CellHeader(kKindReal | kValueNa));
  place("A4", CellHeader(kKindReal | kValueErr));
  expectCases({
      {"Range A1..B2 @S", S("text")},
      {"Range A2..A2 @S", S("")},
      {"Range C9..C9 @S", S("")},
      {"Range A3..A3 @S", NA()},
      {"Range A4..A4 @S", ERR()},
      {"Range A1..A1 @N", I(0)},
      {"Range A2..B2 @N", R(2.5)},
      {"Range C9..C9 @N", I(0)},
      {"Range A3..A3 @N", NA()},
  });
  EXPECT_EQ(unitResult("Range A2..A2 @N", true), L(3));
  // The 0 for a label is stored as a long as well.
  EXPECT_EQ(unitResult("Range A1..A1 @N", true), L(0));
  // Columns count from 1, so column 0 names no cell. The register is set by hand because the two
  // formulas below carry no Range instruction that would fill it.
  evaluator.rangeRegister[1] = CellRange{0, 1, 0, 1};
  EXPECT_EQ(eval("@S"), ERR());
  EXPECT_EQ(eval("@N"), ERR());
}

// Each result must take the place of its first argument exactly, or Concat would join the wrong
// strings or find bytes that were overwritten.
TEST_F(StringFunctions, ResultsSitWhereTheFirstArgumentWasAndOuterValuesSurvive) {
  // A string below the call and one computed above it stay intact.
  EXPECT_EQ(eval("Str 'keep' Str 'abcdef' Int 1 Int 2 @MID Concat"), S("keepbc"));
  // The '>' is pushed after @REPLACE has finished, so this also checks that a later string does
  // not damage the result.
  EXPECT_EQ(eval("Str '<' Str 'ab' Int 1 Int 0 Str 'XYZ' @REPLACE Concat Str '>' Concat"),
            S("<aXYZb>"));
  EXPECT_EQ(eval("Str 'x' Str 'abc' Int 2 @RIGHT Concat"), S("xbc"));
}

}  // namespace
}  // namespace formulatest
