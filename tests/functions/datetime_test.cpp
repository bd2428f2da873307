// Date and time serials: the 1900 leap day, the range ends, half-second
// rounding of the time parts, and reading dates and times typed as text in
// each international order.
#include <string>

#include "text_fixture.h"

namespace formulatest {
namespace {

using DateTimeFunctions = TextFunctionTest;

TEST_F(DateTimeFunctions, DateCountsFrom1900With1900ALeapYear) {
  // Arguments are year since 1900, month and day. Year 0 has 366 days, so year 1 starts at 367.
  // For 29 February of year 4: 366 + 3 * 365 = 1461 days before that year, plus 31 + 29, is 1521.
  // Days and months out of range are refused and not carried over into the next month or year, and
  // NA gives ERR here, not NA.
  expectCases({
      {"Int 0 Int 1 Int 1 @DATE", L(1)},
      {"Int 0 Int 2 Int 28 @DATE", L(59)},
      {"Int 0 Int 2 Int 29 @DATE", L(60)},
      {"Int 0 Int 3 Int 1 @DATE", L(61)},
      {"Int 0 Int 12 Int 31 @DATE", L(366)},
      {"Int 1 Int 1 Int 1 @DATE", L(367)},
      {"Int 100 Int 1 Int 1 @DATE", L(36526)},
      {"Int 199 Int 12 Int 31 @DATE", L(73050)},
      {"Real 95.9 Real 12.2 Real 25.7 @DATE", L(35058)},   // truncated
      {"Int 200 Int 1 Int 1 @DATE", ERR()},
      {"Int -1 Int 1 Int 1 @DATE", ERR()},
      {"Int 1 Int 2 Int 29 @DATE", ERR()},
      {"Int 4 Int 2 Int 29 @DATE", L(1521)},
      {"Int 0 Int 13 Int 1 @DATE", ERR()},
      {"Int 0 Int 4 Int 31 @DATE", ERR()},
      {"Int 0 Int 1 Int 0 @DATE", ERR()},
      {"Str '95' Int 1 Int 1 @DATE", ERR()},
      {"@NA Int 1 Int 1 @DATE", ERR()},
      {"Long 70000 Int 1 Int 1 @DATE", ERR()},
  });
}

TEST_F(DateTimeFunctions, DayMonthAndYearOfASerial) {
  struct Split {
    const char* serial;
    int day, month, year;
  };
  // Serial 0 is the day before 1 January 1900 and splits into day 0 of month 1. A fraction is the
  // time of day and is dropped, so 60.9 is still 29 February.
  const Split splits[] = {
      {"Int 0", 0, 1, 0},      {"Int 1", 1, 1, 0},        {"Int 59", 28, 2, 0},
      {"Int 60", 29, 2, 0},    {"Int 61", 1, 3, 0},       {"Int 366", 31, 12, 0},
      {"Int 367", 1, 1, 1},    {"Int 1521", 29, 2, 4},    {"Long 36526", 1, 1, 100},
      {"Long 73050", 31, 12, 199}, {"Real 60.9", 29, 2, 0}, {"Real 35058.75", 25, 12, 95},
  };
  for (const Split& s : splits) {
    EXPECT_EQ(eval(std::string(s.serial) + " @DAY"), I(s.day)) << s.serial;
    EXPECT_EQ(eval(std::string(s.serial) + " @MONTH"), I(s.month)) << s.serial;
    EXPECT_EQ(eval(std::string(s.serial) + " @YEAR"), I(s.year)) << s.serial;
  }
  // 73051 is one past 31 December 2099, the last date @DATE can make. As with @DATE, an NA
  // argument comes out as ERR.
  expectCases({
      {"Long 73051 @YEAR", ERR()},
      {"Int -1 @DAY", ERR()},
      {"Real 1e12 @MONTH", ERR()},
      {"Str 'x' @DAY", I(0)},   // a string counts as serial 0
      {"@NA @DAY", ERR()},
      {"@ERR @DAY", ERR()},
  });
}

TEST_F(DateTimeFunctions, EverySerialSplitsBackIntoTheDateThatMadeIt) {
  // The loop starts at 1 because serial 0 splits into day 0, a day that @DATE refuses.
  for (int32_t serial = 1; serial <= kLastDateSerial; ++serial) {
    int y, m, d;
    ASSERT_TRUE(splitDateSerial(serial, &y, &m, &d));
    // No serial in the loop is -1, so a call that returned true without setting the result would
    // fail the comparison.
    int32_t again = -1;
    ASSERT_TRUE(dateSerial(y, m, d, &again)) << serial;
    ASSERT_EQ(again, serial);
  }
}

TEST_F(DateTimeFunctions, TimeAndItsParts) {
  // The time parts use the fraction above the next lower whole number: -0.25 lies 0.75 above -1
  // and so gives hour 18, the same as 0.75. Whole numbers are midnight, and a string counts as 0.
  expectCases({
      {"Int 23 Int 59 Int 59 @TIME", R(86399.0 / 86400)},
      {"Int 12 Int 0 Int 0 @TIME", R(0.5)},
      {"Int 0 Int 0 Int 0 @TIME", R(0)},
      {"Int 24 Int 0 Int 0 @TIME", ERR()},
      {"Int 0 Int 60 Int 0 @TIME", ERR()},
      {"Int 0 Int 0 Int -1 @TIME", ERR()},
      {"Str '1' Int 0 Int 0 @TIME", ERR()},

      {"Real 0.75 @HOUR", I(18)},
      {"Real 0.5 Real 0.000694444444444444 Add @MINUTE", I(1)},
      {"Real 1.99 @HOUR", I(23)},
      {"Real 35058.75 @HOUR", I(18)},
      {"Real -0.25 @HOUR", I(18)},
      {"Int 1 @HOUR", I(0)},
      {"Long 5 @MINUTE", I(0)},
      {"Str 'x' @SECOND", I(0)},
      {"@NA @HOUR", ERR()},
      {"@ERR @SECOND", ERR()},
  });
  // 0.4 seconds before a full minute counts as that minute, second 0.
  double t = (10 * 60 + 59.6) / 86400.0;
  // Seventeen significant digits are enough to carry a double through text unchanged, so rounding
  // in the printing cannot move the time across the half second.
  char text[64];
  std::snprintf(text, sizeof text, "Real %.17g", t);
  // The time is 659.6 seconds after midnight. Half a second more is 660.1, which is minute 11,
  // second 0; cutting off without it would give minute 10, second 59.
  EXPECT_EQ(eval(std::string(text) + " @MINUTE"), I(11));
  EXPECT_EQ(eval(std::string(text) + " @SECOND"), I(0));
  EXPECT_EQ(eval(std::string(text) + " @HOUR"), I(0));
  std::snprintf(text, sizeof text, "Real %.17g", (13 * 3600 + 7 * 60 + 42) / 86400.0);
  EXPECT_EQ(eval(std::string(text) + " @HOUR"), I(13));
  EXPECT_EQ(eval(std::string(text) + " @MINUTE"), I(7));
  EXPECT_EQ(eval(std::string(text) + " @SECOND"), I(42));
}

TEST_F(DateTimeFunctions, TimeInAnIntegerModeUnitIsTheTruncatedQuotient) {
  // Both values lie above one half (0.99999 and 0.75), so rounding to the nearest long would give
  // 1. Expecting 0 tells truncation from rounding.
  EXPECT_EQ(unitResult("Int 23 Int 59 Int 59 @TIME", true), L(0));
  EXPECT_EQ(unitResult("Str '18:00' @TIMEVALUE", true), L(0));
}

TEST_F(DateTimeFunctions, NowIsTodaysSerialPlusTheTimeOfDay) {
  // 22 March 2023 is serial 45007 (the other engines' count for it, too).
  EXPECT_EQ(eval("@NOW"), R(45007 + (14 * 3600 + 30 * 60 + 15) / 86400.0));
  // The year 2100 is year 200 in serial terms, one past the last that @DATE accepts. The clock is
  // replaced only after the first check, which relies on the fixture's date and time.
  functionClock = [] { return DateTime{2100, 1, 1, 0, 0, 0, 0}; };
  EXPECT_EQ(eval("@NOW"), ERR());
}

TEST_F(DateTimeFunctions, DateValueInEachDateOrder) {
  // A date typed without a year takes the year from the clock, which is why '25-Dec' means 2023. A
  // month and year without a day mean the first of the month, 24 days before Christmas. The year
  // 00 is 1900, so its 29 February exists as serial 60.
  int32_t christmas95 = 35058, christmas05 = 38711, christmas23 = 45285;
  // Forms with a month name read the same in every order.
  for (int order = 1; order <= 4; ++order) {
    international.dateIntl = order;
    expectCases({
        {"Str '25-DEC-95' @DATEVALUE", L(christmas95)},
        {"Str '25-dec-95' @DATEVALUE", L(christmas95)},
        {"Str '25-Dec' @DATEVALUE", L(christmas23)},
        {"Str 'Dec-95' @DATEVALUE", L(christmas95 - 24)},
        {"Str '25-Dec-2005' @DATEVALUE", L(christmas05)},
        {"Str '25-Dex-95' @DATEVALUE", ERR()},
        {"Str '30-Feb-95' @DATEVALUE", ERR()},
        {"Str '29-Feb-00' @DATEVALUE", L(60)},
    });
  }
  // Order 1 is month, day, year with slashes. Spaces around the numbers are accepted, but not
  // other separators or trailing text. The year 1995 has to be typed as 95, while 2005 is taken
  // with four digits.
  international.dateIntl = 1;
  expectCases({
      {"Str '12/25/95' @DATEVALUE", L(christmas95)},
      {"Str '12/25' @DATEVALUE", L(christmas23)},
      {"Str ' 12/ 25/ 95 ' @DATEVALUE", L(christmas95)},
      {"Str '12/25/1995' @DATEVALUE", ERR()},
      {"Str '12/25/2005' @DATEVALUE", L(christmas05)},
      {"Str '25/12/95' @DATEVALUE", ERR()},
      {"Str '12.25.95' @DATEVALUE", ERR()},
      {"Str '12/25/95x' @DATEVALUE", ERR()},
      {"Str 'tomorrow' @DATEVALUE", ERR()},
      {"Str '' @DATEVALUE", ERR()},
      {"Str '12/25/200' @DATEVALUE", ERR()},
      {"Str '99999999999999999999/1/1' @DATEVALUE", ERR()},
      {"Int 5 @DATEVALUE", ERR()},
      {"@NA @DATEVALUE", ERR()},
  });
  // Order 2 puts the day first, so the text that was valid in order 1 now names month 25 and
  // fails.
  international.dateIntl = 2;
  EXPECT_EQ(eval("Str '25/12/95' @DATEVALUE"), L(christmas95));
  EXPECT_EQ(eval("Str '25/12' @DATEVALUE"), L(christmas23));
  EXPECT_EQ(eval("Str '12/25/95' @DATEVALUE"), ERR());
  international.dateIntl = 3;
  EXPECT_EQ(eval("Str '25.12.95' @DATEVALUE"), L(christmas95));
  EXPECT_EQ(eval("Str '25/12/95' @DATEVALUE"), ERR());
  // Order 4 puts the year first. Unlike orders 1 and 2, it does not accept two numbers alone as
  // month and day.
  international.dateIntl = 4;
  EXPECT_EQ(eval("Str '95-12-25' @DATEVALUE"), L(christmas95));
  EXPECT_EQ(eval("Str '2005-12-25' @DATEVALUE"), L(christmas05));
  EXPECT_EQ(eval("Str '12-25' @DATEVALUE"), ERR());
}

TEST_F(DateTimeFunctions, TimeValueWithClockHalvesAndSeparators) {
  // With AM or PM the hour 12 stands for 0 or 12, so '12:30 AM' is 30 minutes after midnight, and
  // 13 is refused. Without them the hours run from 0 to 23. At least hours and minutes are needed.
  expectCases({
      {"Str '12:30 AM' @TIMEVALUE", R(30 * 60 / 86400.0)},
      {"Str '1:15 PM' @TIMEVALUE", R((13 * 3600 + 15 * 60) / 86400.0)},
      {"Str '12:00 pm' @TIMEVALUE", R(0.5)},
      {"Str '11:59:59PM' @TIMEVALUE", R(86399 / 86400.0)},
      {"Str '13:15' @TIMEVALUE", R((13 * 3600 + 15 * 60) / 86400.0)},
      {"Str '6:07:08' @TIMEVALUE", R((6 * 3600 + 7 * 60 + 8) / 86400.0)},
      {"Str '13:00 PM' @TIMEVALUE", ERR()},
      {"Str '24:00' @TIMEVALUE", ERR()},
      {"Str '10:60' @TIMEVALUE", ERR()},
      {"Str '10' @TIMEVALUE", ERR()},
      {"Str '10.30' @TIMEVALUE", ERR()},
      {"Str 'noon' @TIMEVALUE", ERR()},
      {"Int 1 @TIMEVALUE", ERR()},
  });
  // timeIntl selects the separator for 24-hour times: a point for 2, a comma for 3 and the letter
  // h for 4. The same '10.30' was ERR under the setting used above.
  international.timeIntl = 2;
  EXPECT_EQ(eval("Str '10.30' @TIMEVALUE"), R(10.5 / 24));
  EXPECT_EQ(eval("Str '10:30 AM' @TIMEVALUE"), R(10.5 / 24)) << "AM and PM fix the separator";
  international.timeIntl = 3;
  EXPECT_EQ(eval("Str '10,30,36' @TIMEVALUE"), R((10 * 3600 + 30 * 60 + 36) / 86400.0));
  international.timeIntl = 4;
  EXPECT_EQ(eval("Str '10h30' @TIMEVALUE"), R(10.5 / 24));
}

TEST_F(DateTimeFunctions, TextAtTheLengthLimitIsNoDateAndNoCrash) {
  // One number of 240 digits without a separator: neither reader may accept it, however far it
  // exceeds an integer.
  std::string longText(240, '1');
  EXPECT_EQ(eval("Str " + asmString(longText) + " @DATEVALUE"), ERR());
  EXPECT_EQ(eval("Str " + asmString(longText) + " @TIMEVALUE"), ERR());
  // The opposite extreme, separators with no digit between them.
  std::string tooLong(1000, '/');
  EXPECT_EQ(eval("Str " + asmString(tooLong) + " @DATEVALUE"), ERR());
}

}  // namespace
}  // namespace formulatest
