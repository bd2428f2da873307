// Number entry: typed text read as a number in the international notation.
#include <gtest/gtest.h>

#include <string>

#include "formula/parser.h"
#include "formula_fixture.h"
#include "store/intl.h"

namespace formulatest {
namespace {

// readNumberText reports a refusal by returning false, without a value. ERR stands for it so that
// one table can hold numbers and refusals, and it is also what readNumberEntry leaves on the stack
// for refused text.
const Val kNoNumber = ERR();

Val numberOf(std::string_view text) {
  StackEntry e{};
  if (!readNumberText(text, &e)) return kNoNumber;
  return valOf(e);
}

struct Case {
  const char* text;
  Val expected;
};

// Only the international settings are reset, on both sides of a test, because some tests change
// punctuation or currency. No virtual memory or store is started, so cells are not available here.
class NumberEntry : public ::testing::Test {
 protected:
  void SetUp() override { resetInternationalSettings(); }
  void TearDown() override { resetInternationalSettings(); }
  static void expectAll(std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(numberOf(c.text), c.expected) << "'" << c.text << "'";
  }
};

// Integers reach 32759 in either direction, longs go up to 2147483646, and anything larger is a
// real. The value decides, not the spelling: 5.00 has no fraction left and stays an integer,
// 40000.0 a long.
TEST_F(NumberEntry, SmallWholeNumbersStayIntegersAndLargerOnesBecomeLongsOrReals) {
  expectAll({
      {"", I(0)},
      {"0", I(0)},
      {"00012", I(12)},
      {"32759", I(32759)},
      {"-32759", I(-32759)},
      {"32760", L(32760)},
      {"-40000", L(-40000)},
      {"2147483646", L(2147483646)},
      {"2147483647", R(2147483647.0)},
      {"123456789012345678901234567890", R(1.2345678901234568e29)},
      {"5.00", I(5)},
      {"5.", I(5)},
      {"40000.0", L(40000)},
      {"5.50", R(5.5)},
      {".5", R(0.5)},
      {"0.1", R(0.1)},
      {"123.456", R(123.456)},
      {"-0.3", R(-0.3)},
  });
}

// An exponent makes a whole result a long even when it is small, as with 15. A long also stays
// long through the percent sign: 32800 is past the integer limit, so 32800% is L(328), while 500%
// is I(5).
TEST_F(NumberEntry, ExponentsAndPercentSigns) {
  expectAll({
      {"1.5E1", L(15)},
      {"1.5e1", L(15)},
      {"1D2", L(100)},
      {"1E+5", L(100000)},
      {"1E-2", R(0.01)},
      {"2.5E-3", R(0.0025)},
      {"1E100", R(1e100)},
      {"1E999", kNoNumber},    // beyond a double
      {"1E1000", kNoNumber},   // a fourth exponent digit
      {"1E", kNoNumber},
      {"1E+", kNoNumber},
      {".E5", kNoNumber},      // no digit before the exponent
      {"500%", I(5)},
      {"0%", I(0)},
      {"5%", R(0.05)},
      {"50%", R(0.5)},
      {"32800%", L(328)},
      {"1.5%", R(0.015)},
      {"1E2%", L(1)},
      {"%", kNoNumber},
      {"5%%", kNoNumber},
  });
}

// Parentheses negate what they enclose, so (-3) is 3. Of two signs only minus followed by plus is
// accepted, and a sign, point or currency mark without digits counts as zero.
TEST_F(NumberEntry, SignsParenthesesCurrencyAndWhiteSpace) {
  expectAll({
      {"-", I(0)},
      {"+", I(0)},
      {".", I(0)},
      {"$", I(0)},
      {"-+5", I(-5)},
      {"+-5", kNoNumber},
      {"--5", kNoNumber},
      {"(12)", I(-12)},
      {"(1.5)", R(-1.5)},
      {"(40000)", L(-40000)},
      {"(-3)", I(3)},
      {"()", I(0)},
      {"(12", kNoNumber},
      {"12)", kNoNumber},
      {"$5", I(5)},
      {"5$", I(5)},
      {"$(5)", I(-5)},
      {"(5)$", I(-5)},
      {"  7 \t\r\n", I(7)},
      {"\v\f7", I(7)},
      {"12abc", kNoNumber},
      {"abc", kNoNumber},
      {"1-2", kNoNumber},
      {"1.2.3", kNoNumber},
  });
}

// A fraction gives a real even when it divides evenly, as 4/2 does. The sign belongs to the whole
// part alone: -1 1/2 is -1 + 0.5 = -0.5. In parentheses the complete value is negated.
TEST_F(NumberEntry, MixedAndPlainFractionsAreReals) {
  expectAll({
      {"1 1/2", R(1.5)},
      {"1   1/2", R(1.5)},
      {"-1 1/2", R(-0.5)},   // the whole part keeps its own sign
      {"3/4", R(0.75)},
      {"4/2", R(2)},
      {"1/-4", R(-0.25)},
      {"(3/4)", R(-0.75)},
      {"1/0", kNoNumber},
      {"1 1/0", kNoNumber},
      {"1 1 /2", kNoNumber},
      {"1 1/2x", kNoNumber},
      {"1 1", kNoNumber},
      {"1/2/3", kNoNumber},
      {"/2", kNoNumber},
      {"1/", kNoNumber},
      {"- 1/2", kNoNumber},
  });
}

// Every group after the first needs exactly three digits, and a separator needs digits on both
// sides.
TEST_F(NumberEntry, ThousandsCharactersStandBetweenGroupsOfThree) {
  expectAll({
      {"1,234", I(1234)},
      {"12,345,678", L(12345678)},
      {"1,234.5", R(1234.5)},
      {"1234,567", L(1234567)},   // the first group may be longer
      {"1,23", kNoNumber},
      {"1,2345", kNoNumber},
      {"1,234,56", kNoNumber},
      {"1,", kNoNumber},
      {",123", kNoNumber},
      {"1,,234", kNoNumber},
  });
}

// Each punctuation code replaces the one before. Under code 2 the full stop groups thousands, so
// 1.23 fails for its two-digit group. Under code 5 a blank may lead to a group of three or to a
// fraction, and 1 23 is neither.
TEST_F(NumberEntry, TheSettingsShapeTheNotation) {
  ASSERT_TRUE(applyPunctuationCode(2));   // decimal ",", thousands "."
  expectAll({
      {"1.234,5", R(1234.5)},
      {"1,5", R(1.5)},
      {"1.23", kNoNumber},
      {"5,00", I(5)},
  });
  ASSERT_TRUE(applyPunctuationCode(5));   // thousands blank
  expectAll({
      {"1 234", I(1234)},
      {"12 345 678", L(12345678)},
      {"1 1/2", R(1.5)},
      {"1 23", kNoNumber},
  });
  resetInternationalSettings();
  ASSERT_TRUE(setCurrencyText("DM"));
  expectAll({
      {"5DM", I(5)},
      {"DM5", I(5)},
      {"DM(5)", I(-5)},
      {"DM", I(0)},
      {"$5", kNoNumber},
  });
}

// The entry is replaced in place, so the level stays the same whether or not the text is a number.
// A value that is not a string becomes ERR too, even the integer 5. The stack is cleared by hand
// because this fixture does not reset the engine.
TEST_F(NumberEntry, TheStackTopBecomesItsNumberOrErr) {
  clearValueStack();
  pushString("1,234");
  readNumberEntry();
  EXPECT_EQ(valueStack.level, 1);
  EXPECT_EQ(valOf(stackTop()), I(1234));
  pushString("12x");
  readNumberEntry();
  EXPECT_EQ(valueStack.level, 2);
  EXPECT_EQ(valOf(stackTop()), ERR());
  pushInteger(5);
  readNumberEntry();
  EXPECT_EQ(valOf(stackTop()), ERR());
  clearValueStack();
}

}  // namespace
}  // namespace formulatest
