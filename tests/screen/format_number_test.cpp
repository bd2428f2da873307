// Value cells under every number format: the layout engine's fit, its
// rounding, the general-format retries and the overflow to asterisks.
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "format_fixture.h"
#include "screen/format_internal.h"

namespace {

// Checks the text that number formatting gives, from whole cells down to raw digits. Table cases
// apply their format codes in order to fresh StyleWords, realShown writes those words into style
// entry kStyle, and the cell's display text is compared at a given width. Later tests call
// rawNumberText, layoutNumber, formatValue and formatForGraph directly, so a failure can be placed
// at the digits, the layout or the cell. Separators and the currency text come from the one global
// international record: FormatTest resets it around each of its tests, and the plain tests that
// turn numbers into text reset it first.
struct NumberCase {
  const char* what;
  double value;
  // Later codes work on the words the earlier ones left. {kFormatFixed, 1} followed by
  // {kFormatPlusSign, 0} shows 5 as +5.0, so the second code changes the sign form and its 0 does
  // not replace the one decimal.
  std::vector<std::pair<int, int>> codes;   // named formats applied in order
  // The whole column, including the trailing column that holds a blank, a percent sign or a
  // closing parenthesis.
  int width;
  const char* expected;
};

// Overflow fills the full width with asterisks, the trailing column included. -1234.50 has 8
// characters, so it fits width 9 beside the blank, while width 8 leaves 7 columns for it and gives
// eight asterisks.
const NumberCase kNumberCases[] = {
    // Fixed: right-aligned in width - 1 with the trailing blank.
    {"fixed 2", 1234.5, {{kFormatFixed, 2}}, 9, " 1234.50 "},
    {"fixed 2 negative", -1234.5, {{kFormatFixed, 2}}, 9, "-1234.50 "},
    {"fixed 2 one too wide", -1234.5, {{kFormatFixed, 2}}, 8, "********"},
    {"fixed 2 rounds half up", 0.005, {{kFormatFixed, 2}}, 9, "    0.01 "},
    {"fixed 2 nudged over the half", 2.675, {{kFormatFixed, 2}}, 9, "    2.68 "},
    {"fixed 2 rounds into a new digit", 9.996, {{kFormatFixed, 2}}, 9, "   10.00 "},
    {"fixed 2 zero", 0, {{kFormatFixed, 2}}, 9, "    0.00 "},
    {"fixed 0 whole number halves away", 2.5, {{kFormatFixed, 0}}, 9, "       3 "},
    {"fixed 0 negative half", -2.5, {{kFormatFixed, 0}}, 9, "      -3 "},
    {"fixed 0 beyond 32 bits", 3e9, {{kFormatFixed, 0}}, 12, " 3000000000 "},
    {"fixed 2 huge", 1e100, {{kFormatFixed, 2}}, 9, "*********"},
    {"fixed 2 tiny", 1e-100, {{kFormatFixed, 2}}, 9, "*********"},
    {"fixed 0 beyond 32 bits, exponent raw", 1e20, {{kFormatFixed, 0}}, 23, " 100000000000000000000 "},
    // Scientific.
    {"scientific 2", 12345, {{kFormatScientific, 2}}, 9, "1.23E+04 "},
    {"scientific 2 carries into the exponent", 9.999, {{kFormatScientific, 2}}, 9, "1.00E+01 "},
    {"scientific 1 negative exponent", -0.00012345, {{kFormatScientific, 1}}, 10, " -1.2E-04 "},
    {"scientific 0", 5, {{kFormatScientific, 0}}, 9, "   5E+00 "},
    {"scientific huge", 1e100, {{kFormatScientific, 2}}, 12, "************"},
    {"scientific too narrow", 12345, {{kFormatScientific, 2}}, 8, "********"},
    // Currency with the built-in suffix symbol; parentheses are off.
    {"currency 0", 5, {{kFormatCurrency, 0}}, 9, "      5$ "},
    {"currency 2", 1234.5, {{kFormatCurrency, 2}}, 12, "  1,234.50$ "},
    {"currency 2 negative with a sign", -1234.5, {{kFormatCurrency, 2}}, 12, " -1,234.50$ "},
    // Comma.
    {"comma 0", 1234567, {{kFormatComma, 0}}, 12, "  1,234,567 "},
    {"comma 2", 1234.5, {{kFormatComma, 2}}, 11, "  1,234.50 "},
    {"comma 2 negative without parentheses", -1234.5, {{kFormatComma, 2}}, 10, "-1,234.50 "},
    {"comma 2 short group", 123.4, {{kFormatComma, 2}}, 9, "  123.40 "},
    // General: the engine picks decimals and notation.
    {"general small", 0.000001234, {{kFormatGeneral, 0}}, 12, "0.000001234 "},
    {"general large", 123456789012345678.0, {{kFormatGeneral, 0}}, 12, " 1.2346E+17 "},
    {"general large narrower", 123456789012345678.0, {{kFormatGeneral, 0}}, 9, " 1.2E+17 "},
    {"general large too narrow", 123456789012345678.0, {{kFormatGeneral, 0}}, 8, "********"},
    {"general 1E+15 trims the added zeros", 1e15, {{kFormatGeneral, 0}}, 12, "      1E+15 "},
    {"general retry cuts, never rounds", 123456.789, {{kFormatGeneral, 0}}, 9, "123456.7 "},
    {"general one third", 1.0 / 3, {{kFormatGeneral, 0}}, 9, "0.333333 "},
    {"general two thirds cut on retry", 2.0 / 3, {{kFormatGeneral, 0}}, 12, "0.666666666 "},
    {"general retry keeps zeros", 1e-7, {{kFormatGeneral, 0}}, 6, "0.000 "},
    {"general below 1E-9 goes scientific", 1e-10, {{kFormatGeneral, 0}}, 9, "   1E-10 "},
    {"general eleven digits", 12345678901.0, {{kFormatGeneral, 0}}, 12, "12345678901 "},
    {"general zero", 0, {{kFormatGeneral, 0}}, 9, "       0 "},
    {"general negative", -1.5, {{kFormatGeneral, 0}}, 9, "    -1.5 "},
    {"general width 2", 5, {{kFormatGeneral, 0}}, 2, "5 "},
    {"general width 2 overflows", 12, {{kFormatGeneral, 0}}, 2, "**"},
    {"general huge", 1e100, {{kFormatGeneral, 0}}, 12, "************"},
    {"general tiny", -1e-100, {{kFormatGeneral, 0}}, 12, "************"},
    {"width 1 shows one star", 5, {{kFormatGeneral, 0}}, 1, "*"},
    // Percent: the "%" takes the trailing column.
    {"percent 1", 0.125, {{kFormatPercent, 1}}, 9, "    12.5%"},
    {"percent 0 negative", -0.5, {{kFormatPercent, 0}}, 6, "  -50%"},
    {"percent too wide", 12.345, {{kFormatPercent, 2}}, 7, "*******"},
    // Sign forms.
    {"plus sign", 5, {{kFormatFixed, 1}, {kFormatPlusSign, 0}}, 9, "    +5.0 "},
    {"plus sign negative", -5, {{kFormatFixed, 1}, {kFormatPlusSign, 0}}, 9, "    -5.0 "},
    {"plus sign zero", 0, {{kFormatFixed, 1}, {kFormatPlusSign, 0}}, 9, "    +0.0 "},
    {"credit", -5, {{kFormatFixed, 0}, {kFormatCreditDebit, 0}}, 9, "     5CR "},
    {"debit", 5, {{kFormatFixed, 0}, {kFormatCreditDebit, 0}}, 9, "     5DR "},
    {"debit zero", 0, {{kFormatFixed, 0}, {kFormatCreditDebit, 0}}, 9, "     0DR "},
    {"always point", 5, {{kFormatFixed, 0}, {kFormatAlwaysPoint, 0}}, 9, "      5. "},
    {"trim zeros", 1.5, {{kFormatFixed, 3}, {kFormatTrimZeros, 0}}, 9, "     1.5 "},
    {"trim zeros to the point", 2, {{kFormatFixed, 3}, {kFormatTrimZeros, 0}}, 9, "      2. "},
    {"blank zero", 0, {{kFormatFixed, 2}, {kFormatBlankZero, 0}}, 9, "         "},
    {"blank zero, negative zero", -0.0, {{kFormatFixed, 2}, {kFormatBlankZero, 0}}, 9, "         "},
    {"blank zero leaves others", 1, {{kFormatFixed, 2}, {kFormatBlankZero, 0}}, 9, "    1.00 "},
    // Bars and yes/no.
    {"bar", 3.7, {{kFormatBar, 0}}, 9, "+++      "},
    {"bar negative", -2, {{kFormatBar, 0}}, 9, "--       "},
    {"bar zero", 0, {{kFormatBar, 0}}, 9, ".        "},
    {"bar full width", 9, {{kFormatBar, 0}}, 9, "+++++++++"},
    {"bar too long", 20, {{kFormatBar, 0}}, 9, "*********"},
    {"bar huge", 1e300, {{kFormatBar, 0}}, 9, "*********"},
    {"no", 0, {{kFormatYesNo, 0}}, 9, "       N "},
    {"yes", 0.001, {{kFormatYesNo, 0}}, 9, "       Y "},
};

TEST_F(FormatTest, NumberFormatsOfRealCells) {
  for (const NumberCase& c : kNumberCases) {
    // Fresh words for each case, otherwise a sign form or zero rule from the case before would
    // carry over.
    StyleWords w;
    // A refused code ends the whole test here, because the words would no longer be the ones the
    // expected text was written for.
    for (auto [code, decimals] : c.codes) ASSERT_TRUE(setFormat(&w, code, decimals)) << c.what;
    EXPECT_EQ(realShown(c.value, w, c.width), c.expected) << c.what;
  }
}

// Checks only the length, over 20 widths, 8 codes and 10 values, 1600 texts in all. Whether a
// value fits, is cut or overflows to asterisks, the text must fill its column exactly, so that the
// next column starts in the right place.
TEST_F(FormatTest, ValueTextHasTheColumnWidthExactly) {
  // Values that fit easily are mixed with a long fraction, a negative tiny value and exponents of
  // three digits, which reach the overflow path.
  const double values[] = {0, 1, -1, 0.5, 1.0 / 3, 1e15, -1e-7, 123456789.125, 1e100, -1e-300};
  const int codes[] = {kFormatFixed, kFormatScientific, kFormatCurrency, kFormatComma,
                       kFormatGeneral, kFormatPercent, kFormatFirstDateTime, kFormatLastDateTime};
  for (int width = 1; width <= 20; ++width)
    for (int code : codes)
      for (double v : values) {
        // The same 2 decimals go to every code, the general and date formats included, and
        // formats() checks that each one accepts them.
        std::string text = realShown(v, formats({{code, 2}}), width);
        EXPECT_EQ(int(text.size()), width) << code << " " << v << " [" << text << "]";
      }
}

TEST_F(FormatTest, IntegerCellsUseTheirOwnDigits) {
  setEntry(kStyle, formats({{kFormatFixed, 2}}));
  CellRecord r = longCell(42);
  EXPECT_EQ(shown(&r, 9), "   42.00 ");
  setEntry(kStyle, formats({{kFormatGeneral, 0}}));
  // The lowest int32 has no positive counterpart in 32 bits, so code that negates it before taking
  // the digits would overflow. Its 11 characters and the trailing blank just fill width 12; width
  // 11 leaves 10 columns, which -2.147E+09 fills exactly.
  r = longCell(std::numeric_limits<int32_t>::min());
  EXPECT_EQ(shown(&r, 12), "-2147483648 ");
  // One column short of its digits, general turns to scientific.
  EXPECT_EQ(shown(&r, 11), "-2.147E+09 ");
}

TEST_F(FormatTest, NegativeParenthesesTakeTheTrailingColumn) {
  // Set directly in the global record; the fixture's TearDown puts it back.
  international.negativeParens = true;
  // The closing parenthesis sits where a positive number has its blank, so the digits of both line
  // up at width 11. "(1,234.50)" needs 10 columns and overflows at 9, while sign-only brings back
  // the minus and the blank, which fit in 10.
  const NumberCase cases[] = {
      {"comma positive", 1234.5, {{kFormatComma, 2}}, 11, "  1,234.50 "},
      {"comma negative", -1234.5, {{kFormatComma, 2}}, 11, " (1,234.50)"},
      {"comma negative too narrow", -1234.5, {{kFormatComma, 2}}, 9, "*********"},
      {"sign only drops them", -1234.5, {{kFormatComma, 2}, {kFormatSignOnly, 0}}, 10, "-1,234.50 "},
      {"fixed with parentheses", -5, {{kFormatFixed, 0}, {kFormatParentheses, 0}}, 5, "  (5)"},
  };
  for (const NumberCase& c : cases) {
    StyleWords w;
    for (auto [code, decimals] : c.codes) ASSERT_TRUE(setFormat(&w, code, decimals));
    EXPECT_EQ(realShown(c.value, w, c.width), c.expected) << c.what;
  }
}

TEST_F(FormatTest, CurrencyTextAndSide) {
  international.negativeParens = true;
  international.currencyPrefix = true;
  // The symbol goes inside the parentheses, next to the digits: "($1,234.50)" has 11 characters
  // and leaves one blank in width 12.
  EXPECT_EQ(realShown(1234.5, formats({{kFormatCurrency, 2}}), 12), "  $1,234.50 ");
  EXPECT_EQ(realShown(-1234.5, formats({{kFormatCurrency, 2}}), 12), " ($1,234.50)");
  international.currencyPrefix = false;
  EXPECT_TRUE(setCurrencyText("DM"));
  EXPECT_EQ(realShown(-5, formats({{kFormatCurrency, 0}}), 9), "    (5DM)");
  // The currency text counts as part of the number and cannot use the trailing column: 5DM and its
  // blank need 4 columns, so width 3 overflows.
  EXPECT_EQ(realShown(5, formats({{kFormatCurrency, 0}}), 4), "5DM ");
  EXPECT_EQ(realShown(5, formats({{kFormatCurrency, 0}}), 3), "***");
}

TEST_F(FormatTest, PunctuationCodesShapeNumbers) {
  struct Case {
    int code;
    const char* expected;
  } cases[] = {
      {1, " 1,234,567.89 "}, {2, " 1.234.567,89 "}, {5, " 1 234 567.89 "}, {8, " 1 234 567,89 "},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(applyPunctuationCode(c.code));
    // The value rounds to 1234567.89, which with two group separators has 12 characters. Width 14
    // then leaves one blank on each side under all four codes.
    EXPECT_EQ(realShown(1234567.891, formats({{kFormatComma, 2}}), 14), c.expected) << c.code;
  }
  ASSERT_TRUE(applyPunctuationCode(2));
  EXPECT_EQ(realShown(1.0 / 3, formats({{kFormatGeneral, 0}}), 9), "0,333333 ");
  // A zero bar is drawn with the decimal character, so it follows the punctuation code as well: a
  // comma here, a point under the built-in settings.
  EXPECT_EQ(realShown(0, formats({{kFormatBar, 0}}), 3), ",  ");
}

TEST(RawNumberText, DigitsPointAndExponent) {
  // No fixture surrounds this test, so it restores the separators itself and depends on no test
  // before it.
  resetInternationalSettings();
  struct Case {
    double value;
    const char* expected;
  } cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1e20, "1.E+20"},
      {0.05, "0.05"},
      {-1234.5, "-1234.5"},
      {1.0 / 3, "0.333333333333333"},
      {99999999999999.0, "99999999999999"},
      {1e14, "1.E+14"},
      {123456789012345678.0, "1.23456789012346E+17"},
      {1e-9, "0.000000001"},
      {1e-10, "1.E-10"},
      {2.5e-12, "2.5E-12"},
      {1e99, "1.E+99"},
      {1e100, "1.E+100"},
  };
  for (const Case& c : cases) {
    char out[kRawNumberTextMax];
    // The length comes back as the result, and the text is built from it without relying on a
    // terminator.
    int n = rawNumberText(c.value, out);
    EXPECT_EQ(std::string(out, size_t(n)), c.expected) << c.value;
  }
  char out[kRawNumberTextMax];
  int n = integerText(std::numeric_limits<int32_t>::min(), out);
  EXPECT_EQ(std::string(out, size_t(n)), "-2147483648");
  n = integerText(0, out);
  EXPECT_EQ(std::string(out, size_t(n)), "0");
}

// The result has field plus trailing characters, and failures fill all of them with asterisks. Raw
// text may use E, e or D before the exponent; letters and empty text are failures, not zero.
// 9.99E+99 at one decimal rounds up to 1.0E+100, which would fit the field of 9, so its asterisks
// come from the three-digit exponent. The 65 digits fail in a field of 70, so their number is
// limited apart from the width.
TEST(LayoutNumber, ReadsAnyRawTextAndNeverOverruns) {
  resetInternationalSettings();
  struct Case {
    const char* raw;
    uint16_t styleWord, numberWord;
    int field, trailing;
    const char* expected;
  } cases[] = {
      {"1.5E+3", 0, 1 | kNumAlwaysPoint, 8, 0, "  1500.0"},
      {"12D2", 0, kNumWholeNumber, 6, 1, "  1200 "},
      {"-25e-1", 0, 1 | kNumAlwaysPoint, 6, 1, "  -2.5 "},
      {"abc", 0, 2, 6, 1, "*******"},
      {"", kStyleGeneral, kNumTrimZeros, 6, 1, "*******"},
      {"1E100", kStyleGeneral, kNumTrimZeros, 8, 1, "*********"},
      {"999.99", 0, kNumScientific | 1, 8, 0, " 1.0E+03"},
      {"9.99E+99", 0, kNumScientific | 1, 9, 0, "*********"},
      {"5", 0, 0, 0, 1, "*"},
      {"12345678901234567890123456789012345678901234567890123456789012345", 0, 0, 70, 0,
       "**********************************************************************"},
  };
  for (const Case& c : cases) {
    char out[128];
    // Fills the buffer with a marker, so that a write beyond the returned length can be seen.
    std::memset(out, '#', sizeof out);
    int n = layoutNumber(c.raw, c.styleWord, c.numberWord, c.field, c.trailing, out);
    EXPECT_EQ(std::string(out, size_t(n)), c.expected) << c.raw;
    // The character after the text must be untouched: layoutNumber may write neither padding nor a
    // terminator there.
    EXPECT_EQ(out[n], '#') << c.raw;
  }
}

TEST(FormatValue, ControlPanelAndGraphForms) {
  resetInternationalSettings();
  char out[64];
  // Unlike a cell, this form keeps no trailing blank: the number runs to the last of the 12
  // columns, and one third gets ten decimals instead of nine.
  int n = formatValue(1234.5, kStyleGeneral, kNumTrimZeros, 12, out);
  EXPECT_EQ(std::string(out, size_t(n)), "      1234.5");
  n = formatValue(1.0 / 3, kStyleGeneral, kNumTrimZeros, 12, out);
  EXPECT_EQ(std::string(out, size_t(n)), "0.3333333333");
  // The percent sign is counted in the width: "25.0%" takes 5 of the 8 columns.
  n = formatValue(0.25, 0, kNumPercent | 1 | kNumAlwaysPoint, 8, out);
  EXPECT_EQ(std::string(out, size_t(n)), "   25.0%");

  // Graph labels ignore the zero display and take integers as they are.
  setZeroDisplay(kZerosBlank);
  // Graph text does keep the trailing blank, and the zero stays visible although zeros are set to
  // blank.
  n = formatForGraph(0, false, kStyleGeneral, kNumTrimZeros, 5, out);
  EXPECT_EQ(std::string(out, size_t(n)), "   0 ");
  n = formatForGraph(5, true, 0, 2 | kNumAlwaysPoint, 8, out);
  EXPECT_EQ(std::string(out, size_t(n)), "   5.00 ");
  // Serial day 32874 falls in January 1990, so the date path is reached from here too.
  n = formatForGraph(32874, false, 0, kNumDateTime | 3, 8, out);
  EXPECT_EQ(std::string(out, size_t(n)), " Jan-90 ");
}

// The nudge raises the magnitude by one unit in the last place, so that a
// value stored just below a decimal half still rounds up.
TEST(Nudge, OneUnitInTheLastPlace) {
  EXPECT_EQ(nudgedMagnitude(1.0), std::nextafter(1.0, 2.0));
  // A negative value moves away from zero, as its magnitude grows.
  EXPECT_EQ(nudgedMagnitude(-1.0), std::nextafter(-1.0, -2.0));
  // Zero must stay exactly zero; one unit more would make it a tiny nonzero number.
  EXPECT_EQ(nudgedMagnitude(0.0), 0.0);
  // Low 48 bits all ones: left as it is rather than carried into the exponent.
  uint64_t bits = 0x3FEFFFFFFFFFFFFFull;
  double v;
  // Copying the bytes gives the double this exact bit pattern without a numeric conversion.
  std::memcpy(&v, &bits, sizeof v);
  EXPECT_EQ(nudgedMagnitude(v), v);
  // The last bit is clear, so adding one fills the low 48 bits without a carry. This is the
  // highest pattern of those bits that is still nudged.
  bits = 0x3FEF000000000000ull | 0x0000FFFFFFFFFFFEull;
  std::memcpy(&v, &bits, sizeof v);
  EXPECT_EQ(nudgedMagnitude(v), std::nextafter(v, 2.0));
}

TEST(LayoutNumber, FieldsWiderThanAnyColumn) {
  resetInternationalSettings();
  // Larger than either result, so the marker at index 901 can show an overrun.
  std::vector<char> out(1000, '#');
  // The 900 columns could hold all 21 digits, yet the general format keeps the exponent: the
  // notation depends on the size of the value and not only on the room.
  int n = layoutNumber("1.E+20", kStyleGeneral, kNumTrimZeros, 900, 1, out.data());
  ASSERT_EQ(n, 901);
  EXPECT_EQ(std::string(out.data() + 895, 6), "1E+20 ") << "scientific, right-aligned";
  EXPECT_EQ(out[901], '#');
  // No trailing column here, so E-50 ends in the very last of the 600 characters.
  n = formatValue(-1e-50, kStyleGeneral, 0, 600, out.data());
  ASSERT_EQ(n, 600);
  EXPECT_EQ(std::string(out.data() + 596, 4), "E-50");
}

}  // namespace
