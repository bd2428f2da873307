// The named formats that the format commands and the compiler apply to
// the style words.
#include <gtest/gtest.h>

#include "store/stylewords.h"

namespace {

// Applies one format code at a time to a set of three style words and compares all three with the
// expected bits. A kind such as fixed or percent clears the old kind before it writes its own
// bits, while a modifier such as trim zeros keeps the kind and changes single bits. Each case
// brings its own starting words, so the cases do not depend on each other.
TEST(SetFormat, NamedFormatsSetTheirWords) {
  struct Case {
    const char* what;
    StyleWords before;
    int code;
    int decimals;
    // The low four bits of numberWord hold the decimals: fixed 2 is 0x0020 + 2 = 0x0022, and 40 is
    // limited to 15, giving 0x002F. The sign forms replace one another: CR/DR clears 0x8000 and
    // the 0x0800 of styleWord, then sets 0x1000.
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
  // Setting a kind normally ends the 0x0200 mark. With true as the last argument the mark stays,
  // and only the number bits change.
  StyleWords w{0, 0x0200, 0};
  ASSERT_TRUE(setFormat(&w, kFormatFixed, 2, true));
  EXPECT_EQ(w.styleWord, 0x0200);
  EXPECT_EQ(w.numberWord, 0x0022);
  StyleWords before = w;
  EXPECT_FALSE(setFormat(&w, 4999, 2));
  EXPECT_FALSE(setFormat(&w, 5026, 2));
  EXPECT_EQ(w.numberWord, before.numberWord);
}

}  // namespace
