// The international notation of the source: the settings words it
// writes, and formulas and typed numbers read and written in the
// application's punctuation.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "compiler/decompile.h"
#include "compiler/dump.h"
#include "compiler/output.h"
#include "store/intl.h"
#include "store/settings.h"
#include "talyxc_fixture.h"

namespace {

using talyxctest::cellAt;
using talyxctest::compileText;
using talyxctest::formulaAt;
using talyxctest::problems;

// The [international] table is followed from the source into settings words, from there into the
// engine's notation, and on to formulas and typed numbers written in that notation. The engine
// keeps its notation in the global "international", which the compiler changes and puts back.
// Tests that load an application's settings into it must do the same, or later tests would read
// formulas with the wrong punctuation.
struct WordCase {
  const char* field;   // in [international]
  int offset;          // the settings word it sets
  int16_t word;
};

class InternationalFields : public ::testing::TestWithParam<WordCase> {};

TEST_P(InternationalFields, SetTheirWordAndGrowTheBlockOnlySoFar) {
  const WordCase& c = GetParam();
  auto compiled = compileText(std::string("[international]\n") + c.field + "\n");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  const ApplicationSettings& s = compiled.description.settings;
  EXPECT_EQ(settingsWord(s, c.offset), c.word);
  // The block must end right behind the two bytes of the word that was set, so a field with a
  // higher offset gives a longer block.
  EXPECT_EQ(settingsLength(s), c.offset + 2);
}

// The two-way fields store 1 or 2, so an explicit false or "sign" is a value of its own and not a
// zero word.
INSTANTIATE_TEST_SUITE_P(
    Talyxc, InternationalFields,
    ::testing::Values(WordCase{"punctuation = 4", kSetPunctuation, 4},
                      WordCase{"currency_before = true", kSetCurrencyPrefix, 1},
                      WordCase{"currency_before = false", kSetCurrencyPrefix, 2},
                      WordCase{"negative = \"parentheses\"", kSetNegativeParens, 1},
                      WordCase{"negative = \"sign\"", kSetNegativeParens, 2},
                      WordCase{"date = \"d.m.y\"", kSetDateIntl, 3}, WordCase{"date = \"y-m-d\"", kSetDateIntl, 4},
                      WordCase{"time = \"h\"", kSetTimeIntl, 4}, WordCase{"time = \".\"", kSetTimeIntl, 2},
                      WordCase{"zeros = \"blank\"", kSetZeroDisplay, 2},
                      WordCase{"zeros = \"label\"", kSetZeroDisplay, 3}));

TEST(TalyxcInternational, TheEngineReadsTheFieldsAsWritten) {
  auto compiled = compileText(
      "[international]\npunctuation = 2\ncurrency = \"£\"\ncurrency_before = false\nnegative = \"sign\"\n"
      "date = \"d/m/y\"\ntime = \",\"\nzeros = \"label\"\n[worksheet]\nzero_label = \"nil\"\n");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  // The settings are loaded, copied and replaced by the saved ones before anything is checked, so
  // a failed check cannot leave the changed notation behind.
  InternationalSettings before = international;
  internationalFromSettings(compiled.description.settings);
  InternationalSettings read = international;
  international = before;
  EXPECT_EQ(read.punctuationCode, 2);
  // The decimal character is not a field of its own; it follows from punctuation code 2.
  EXPECT_EQ(read.decimalChar, ',');
  EXPECT_EQ(std::string(read.currency), "\x9C");   // the pound sign's place in the code page
  EXPECT_FALSE(read.currencyPrefix);
  EXPECT_FALSE(read.negativeParens);
  EXPECT_EQ(read.dateIntl, 2);
  EXPECT_EQ(read.timeIntl, 3);
  EXPECT_EQ(read.zeroDisplay, kZerosLabel);
}

// Other tables do not lengthen the block; only the fields of the notation are stored behind its
// usual end.
TEST(TalyxcInternational, WithoutTheTableTheBlockKeepsItsLength) {
  auto compiled = compileText("[settings]\nquit_confirmation = true\n");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  EXPECT_EQ(settingsLength(compiled.description.settings), kSettingsBlockBytes);
}

// The same formula in the notation of each punctuation code: it compiles
// to the code the built-in notation gives, and decompiles to its own text.
struct NotationCase {
  int punctuation;
  const char* formula;   // in B2, as the source writes it
  const char* same;      // the same formula in the built-in notation
  const char* number;    // a typed number in B3
  double value;
};

class FormulaNotation : public ::testing::TestWithParam<NotationCase> {};

TEST_P(FormulaNotation, ReadsAndWritesTheApplicationsPunctuation) {
  const NotationCase& c = GetParam();
  // B1 is an input with a value, so it takes the first place among the initial values and the
  // number in B3 the second; B2 is a formula and takes none.
  auto cells = [](const char* formula, const char* number) {
    return std::string("[cells]\nB1 = { value = 2, input = true }\nB2 = \"") + formula + "\"\nB3 = \"" + number +
           "\"\n";
  };
  auto local = compileText("[international]\npunctuation = " + std::to_string(c.punctuation) + "\n" +
                           cells(c.formula, c.number));
  ASSERT_TRUE(local.ok) << problems(local.errors);
  // The number is a plain 0 here because the case's own may be written in punctuation that the
  // built-in notation does not read. Only the code of B2 is compared.
  auto builtIn = compileText(cells(c.same, "0"));
  ASSERT_TRUE(builtIn.ok) << problems(builtIn.errors);
  EXPECT_EQ(formulaAt(local.description, "B2")->code, formulaAt(builtIn.description, "B2")->code);
  ASSERT_EQ(local.description.initialValues.size(), 2u);
  // An exact comparison is sound because 1234.5 has an exact binary form.
  EXPECT_EQ(local.description.initialValues[1].value.real, c.value);
  // The compiler puts the engine's notation back when it is done.
  EXPECT_EQ(international.decimalChar, '.');
  EXPECT_EQ(international.argumentSeparator, ',');

  InternationalSettings before = international;
  internationalFromSettings(local.description.settings);
  std::string text, problem;
  bool integer = false;
  bool decompiled = decompileUnit(formulaAt(local.description, "B2")->code, {}, &text, &integer, &problem);
  // Restored before the assertion, which would leave the test on failure and skip anything after
  // it.
  international = before;
  ASSERT_TRUE(decompiled) << problem;
  EXPECT_EQ("+" + text, c.formula);
}

// Code 4 has a decimal comma and semicolons between arguments, code 3 a decimal point with
// semicolons. Under code 2 the point separates arguments, so 1,5.2 is read as 1.5 and 2. Code 1 is
// the same as the built-in notation.
INSTANTIATE_TEST_SUITE_P(Talyxc, FormulaNotation,
                         ::testing::Values(NotationCase{4, "+@ROUND(B1*1,5;2)", "+@ROUND(B1*1.5,2)", "1.234,5", 1234.5},
                                           NotationCase{2, "+@ROUND(B1*1,5.2)", "+@ROUND(B1*1.5,2)", "1.234,5", 1234.5},
                                           NotationCase{3, "+@ROUND(B1*1.5;2)", "+@ROUND(B1*1.5,2)", "1,234.5", 1234.5},
                                           NotationCase{1, "+@ROUND(B1*1.5,2)", "+@ROUND(B1*1.5,2)", "1,234.5",
                                                        1234.5}));

class IntlDump : public talyxctest::FileTest {};

TEST_F(IntlDump, WritesTheFieldsAndTheFormulasInTheirNotation) {
  const char* source =
      "[international]\npunctuation = 4\ncurrency = \"DM\"\ncurrency_before = false\ntime = \"h\"\n"
      "[cells]\nB1 = { value = 2, input = true }\nB2 = \"+@ROUND(B1*1,5;2)\"\nB3 = '@IF(B1>0,5;\"ja\";B1)'\n";
  std::string text;
  // The dump has to state the punctuation as well, since its formulas are written in it and could
  // not be compiled again without it.
  roundTrip(source, &text);
  EXPECT_NE(text.find("[international]\npunctuation = 4\ncurrency = \"DM\"\ncurrency_before = false\ntime = \"h\"\n"),
            std::string::npos)
      << text;
  // The plus sign of the source is not kept, because the formula already starts with a function.
  EXPECT_NE(text.find("B2 = \"@ROUND(B1*1,5;2)\""), std::string::npos) << text;
  EXPECT_EQ(text.find("raw"), std::string::npos) << "the named fields say it all\n" << text;
  // Compiling twice and dumping in between must leave the engine's own notation in place.
  EXPECT_EQ(international.decimalChar, '.');
}

}  // namespace
