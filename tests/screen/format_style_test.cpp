// Label prefixes and the international settings' own rules.
#include <string>

#include "format_fixture.h"

namespace {

// Checks how a label's prefix character selects its alignment bits, and how the setters of the
// global international record keep its fields in step. The prefix test needs no shared state,
// while the IntlTest tests change that record both directly and through its setters, so their
// fixture restores the built-in values before and after. Codes out of range are refused and leave
// the record as it was, whereas texts that are too long are cut and still stored.
TEST(PrefixAlignment, PrefixCharacters) {
  struct Case {
    char c;
    int alignment;
    bool wasPrefix;
  } cases[] = {{'\'', 0x00, true}, {'"', 0x10, true}, {'^', 0x20, true}, {'\\', 0x30, true},
               {'|', 0x40, true},  {'a', 0x00, false}, {' ', 0x00, false}};
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so the function must write the flag in both
    // cases to pass.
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
  // Each string is in the order of got below: decimal character, argument separator, thousands
  // separator.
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
  // The two refused codes leave the last good one, 8, in force.
  EXPECT_EQ(international.punctuationCode, 8);
  // The match is made on the characters themselves; no code uses '#', so the answer is 0.
  international.thousandsChar = '#';
  EXPECT_EQ(matchingPunctuationCode(), 0);
}

TEST_F(IntlTest, CurrencyIsCutToFifteenCharacters) {
  EXPECT_TRUE(setCurrencyText("EUR "));
  EXPECT_EQ(currencyText(), "EUR ");
  // False reports the cut, but the first 15 characters are stored all the same.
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
  // Choosing the label display again keeps the text; a change to another display empties it.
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
  // The styles count from 1, and date styles 1 and 2 share the slash.
  EXPECT_EQ(std::string({intlDateSeparator(1), intlDateSeparator(2), intlDateSeparator(3),
                         intlDateSeparator(4)}),
            "//.-");
  EXPECT_EQ(std::string({intlTimeSeparator(1), intlTimeSeparator(2), intlTimeSeparator(3),
                         intlTimeSeparator(4)}),
            ":.,h");
}

}  // namespace
