// The named formats that the format commands apply, label prefixes and the
// international settings' own rules.
#include <string>

#include "format_fixture.h"

namespace {

TEST(SetFormat, NamedFormatsSetTheirWords) {
  struct Case {
    const char* what;
    StyleWords before;
    int code;
    int decimals;
    StyleWords expected;
  } cases[] = {
      {"fixed 2", {}, kFormatFixed, 2, {0, 0, 0x0022}},
      {"fixed 0 is a whole number", {}, kFormatFixed, 0, {0, 0, 0x0080}},
      {"scientific 3", {}, kFormatScientific, 3, {0, 0, 0x0043}},
      {"currency 2", {}, kFormatCurrency, 2, {0, 0, 0x8232}},
      {"comma 0", {}, kFormatComma, 0, {0, 0, 0x8090}},
      {"general", {}, kFormatGeneral, 5, {0, 0x0100, 0x0100}},
      {"bar", {}, kFormatBar, 0, {0, 0x1000, 0}},
      {"percent 1", {}, kFormatPercent, 1, {0, 0, 0x0421}},
      {"first date kind", {}, kFormatFirstDateTime, 4, {0, 0, 0x0801}},
      {"last time kind", {}, kFormatLastDateTime, 0, {0, 0, 0x0809}},
      {"hidden", {}, kFormatHidden, 0, {0x0080, 0, 0}},
      {"yes/no", {}, kFormatYesNo, 0, {0, 0x2000, 0}},
      {"decimals are limited", {}, kFormatFixed, 40, {0, 0, 0x002F}},
      {"a kind clears the old kind", {0x0180, 0x3B80, 0xFFFF}, kFormatFixed, 1, {0x0100, 0x0800, 0x0021}},
      {"a kind ends the use-default mark", {0, 0x0200, 0}, kFormatGeneral, 0, {0, 0x0100, 0x0100}},
      {"plus sign", {0, 0, 0x9022}, kFormatPlusSign, 0, {0, 0x0800, 0x0022}},
      {"sign only", {0, 0x0800, 0x9022}, kFormatSignOnly, 0, {0, 0, 0x0022}},
      {"parentheses", {0, 0x0800, 0x1022}, kFormatParentheses, 0, {0, 0, 0x8022}},
      {"CR/DR", {0, 0x0800, 0x8022}, kFormatCreditDebit, 0, {0, 0, 0x1022}},
      {"always point", {0, 0, 0x0080}, kFormatAlwaysPoint, 0, {0, 0, 0x00A0}},
      {"trim zeros", {0, 0, 0x0022}, kFormatTrimZeros, 0, {0, 0, 0x0122}},
      {"blank zero", {0, 0, 0x0022}, kFormatBlankZero, 0, {0, 0, 0x4022}},
      {"reset", {0x0190, 0x1900, 0x0022}, kFormatReset, 0, {0x0110, 0x0200, 0}},
  };
  for (const Case& c : cases) {
    StyleWords w = c.before;
    ASSERT_TRUE(setFormat(&w, c.code, c.decimals)) << c.what;
    EXPECT_EQ(w.attrWord, c.expected.attrWord) << c.what;
    EXPECT_EQ(w.styleWord, c.expected.styleWord) << c.what;
    EXPECT_EQ(w.numberWord, c.expected.numberWord) << c.what;
  }
}

TEST(SetFormat, WindowDefaultKeepsItsMarkAndBadCodesChangeNothing) {
  StyleWords w{0, 0x0200, 0};
  ASSERT_TRUE(setFormat(&w, kFormatFixed, 2, true));
  EXPECT_EQ(w.styleWord, 0x0200);
  EXPECT_EQ(w.numberWord, 0x0022);
  StyleWords before = w;
  EXPECT_FALSE(setFormat(&w, 4999, 2));
  EXPECT_FALSE(setFormat(&w, 5026, 2));
  EXPECT_EQ(w.numberWord, before.numberWord);
}

TEST(PrefixAlignment, PrefixCharacters) {
  struct Case {
    char c;
    int alignment;
    bool wasPrefix;
  } cases[] = {{'\'', 0x00, true}, {'"', 0x10, true}, {'^', 0x20, true}, {'\\', 0x30, true},
               {'|', 0x40, true},  {'a', 0x00, false}, {' ', 0x00, false}};
  for (const Case& c : cases) {
    bool wasPrefix = !c.wasPrefix;
    EXPECT_EQ(prefixAlignment(c.c, &wasPrefix), c.alignment) << c.c;
    EXPECT_EQ(wasPrefix, c.wasPrefix) << c.c;
  }
}

class IntlTest : public ::testing::Test {
 protected:
  void SetUp() override { resetInternationalSettings(); }
  void TearDown() override { resetInternationalSettings(); }
};

TEST_F(IntlTest, BuiltInValues) {
  EXPECT_EQ(international.decimalChar, '.');
  EXPECT_EQ(international.thousandsChar, ',');
  EXPECT_EQ(international.argumentSeparator, ',');
  EXPECT_EQ(currencyText(), "$");
  EXPECT_FALSE(international.currencyPrefix);
  EXPECT_FALSE(international.negativeParens);
  EXPECT_EQ(international.zeroDisplay, kZerosShown);
  EXPECT_TRUE(international.zeroLabel.empty());
  EXPECT_EQ(matchingPunctuationCode(), 1);
}

TEST_F(IntlTest, PunctuationCodesRewriteThreeCharacters) {
  const char* expected[] = {".,,", ",..", ".;,", ",;.", "., ", ",. ", ".; ", ",; "};
  for (int code = 1; code <= 8; ++code) {
    ASSERT_TRUE(applyPunctuationCode(code));
    std::string got{international.decimalChar, international.argumentSeparator,
                    international.thousandsChar};
    EXPECT_EQ(got, expected[code - 1]) << code;
    EXPECT_EQ(international.punctuationCode, code);
    EXPECT_EQ(matchingPunctuationCode(), code);
  }
  EXPECT_FALSE(applyPunctuationCode(0));
  EXPECT_FALSE(applyPunctuationCode(9));
  EXPECT_EQ(international.punctuationCode, 8);
  international.thousandsChar = '#';
  EXPECT_EQ(matchingPunctuationCode(), 0);
}

TEST_F(IntlTest, CurrencyIsCutToFifteenCharacters) {
  EXPECT_TRUE(setCurrencyText("EUR "));
  EXPECT_EQ(currencyText(), "EUR ");
  EXPECT_FALSE(setCurrencyText("a currency name far too long"));
  EXPECT_EQ(currencyText(), "a currency name");
  EXPECT_TRUE(setCurrencyText("DM"));
  EXPECT_EQ(currencyText(), "DM");
  // The rest of the field is cleared, so a save writes no old characters.
  for (int k = 2; k < kCurrencyFieldBytes; ++k) EXPECT_EQ(international.currency[k], 0) << k;
  EXPECT_TRUE(setCurrencyText(""));
  EXPECT_EQ(currencyText(), "");
}

TEST_F(IntlTest, ZeroDisplayOtherThanTheLabelEmptiesIt) {
  ASSERT_TRUE(setZeroDisplay(kZerosLabel));
  setZeroLabel("^none");
  ASSERT_TRUE(setZeroDisplay(kZerosLabel));
  EXPECT_EQ(international.zeroLabel, "^none");
  ASSERT_TRUE(setZeroDisplay(kZerosBlank));
  EXPECT_TRUE(international.zeroLabel.empty());
  EXPECT_FALSE(setZeroDisplay(3));
  EXPECT_EQ(international.zeroDisplay, kZerosBlank);
  setZeroLabel(std::string(300, 'z'));
  EXPECT_EQ(international.zeroLabel.size(), size_t(kZeroLabelMaxChars));
}

TEST_F(IntlTest, Separators) {
  EXPECT_EQ(std::string({intlDateSeparator(1), intlDateSeparator(2), intlDateSeparator(3),
                         intlDateSeparator(4)}),
            "//.-");
  EXPECT_EQ(std::string({intlTimeSeparator(1), intlTimeSeparator(2), intlTimeSeparator(3),
                         intlTimeSeparator(4)}),
            ":.,h");
}

}  // namespace
