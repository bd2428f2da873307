// Date and time formats around the epoch and at the ends of the serial
// range, in every international layout.
#include <string>

#include "format_fixture.h"

namespace {

// Feeds serial numbers through the date and time kinds and compares the padded text, or the
// asterisks that replace it when the value is out of range or the column too narrow. The whole
// part of a serial is the day and the fraction is the time of day. dateKind() turns a kind number
// into style words, while the layout comes from the global international settings at display time,
// so a test sets those before each call.
constexpr int32_t k1Jan1990 = 32874;
constexpr int32_t k1Jan2001 = 36892;
constexpr int32_t k4Mar2001 = 36954;
constexpr int32_t k29Feb2000 = 36585;
constexpr int32_t kLastSerial = 73050;   // 31 December 2099

// Kinds count from 1, so kind 1 is kFormatFirstDateTime itself and kind 7 lies 6 codes above it.
StyleWords dateKind(int kind) {
  StyleWords w;
  EXPECT_TRUE(setFormat(&w, kFormatFirstDateTime + kind - 1, 0));
  return w;
}

// Serial 60 shows as 29 February 1900, a day the real calendar lacks, so 1 March is 61 and the
// year ends at 366. Years from 2000 on take four digits, and one trailing blank is required:
// "01-Jan-90" has 9 characters and fails in 9 columns.
TEST_F(FormatTest, DatesAroundTheEpochAndAtTheEnds) {
  struct Case {
    // Dates round to the nearest day before the range check: 0.5 becomes day 1, -0.4 becomes day
    // 0, and 73050.5 becomes 73051, one past the last day.
    double serial;
    int kind;
    int width;
    const char* expected;
  } cases[] = {
      {k1Jan1990, 1, 10, "01-Jan-90 "},
      {k1Jan1990, 1, 9, "*********"},
      {k1Jan2001, 1, 12, "01-Jan-2001 "},
      {0, 1, 10, "00-Jan-00 "},
      {1, 1, 10, "01-Jan-00 "},
      {60, 1, 10, "29-Feb-00 "},
      {61, 1, 10, "01-Mar-00 "},
      {366, 1, 10, "31-Dec-00 "},
      {367, 1, 10, "01-Jan-01 "},
      {k29Feb2000, 1, 12, "29-Feb-2000 "},
      {kLastSerial, 1, 12, "31-Dec-2099 "},
      {kLastSerial + 0.4, 1, 12, "31-Dec-2099 "},
      {kLastSerial + 0.5, 1, 12, "************"},
      {kLastSerial + 1, 1, 12, "************"},
      {-0.4, 1, 10, "00-Jan-00 "},
      {-1, 1, 10, "**********"},
      {1e300, 1, 10, "**********"},
      {0.5, 1, 10, "01-Jan-00 "},
      {k1Jan1990, 2, 7, "01-Jan "},
      {k1Jan1990, 3, 7, "Jan-90 "},
      {k1Jan2001, 3, 9, "Jan-2001 "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(realShown(c.serial, dateKind(c.kind), c.width), c.expected)
        << c.serial << " kind " << c.kind;
}

TEST_F(FormatTest, InternationalDates) {
  struct Case {
    int dateIntl;
    int kind;
    const char* expected;
  } cases[] = {
      {1, 4, "03/04/2001 "}, {2, 4, "04/03/2001 "}, {3, 4, "04.03.2001 "}, {4, 4, "2001-03-04 "},
      {1, 5, "     03/04 "}, {2, 5, "     04/03 "}, {3, 5, "     04.03 "}, {4, 5, "     03-04 "},
  };
  for (const Case& c : cases) {
    international.dateIntl = c.dateIntl;
    EXPECT_EQ(realShown(k4Mar2001, dateKind(c.kind), 11), c.expected)
        << c.dateIntl << " kind " << c.kind;
  }
  // The loop ends with layout 4, so layout 1 has to be set again. The year is cut to two digits
  // for 1990 but not for 2099.
  international.dateIntl = 1;
  EXPECT_EQ(realShown(k1Jan1990, dateKind(4), 10), " 01/01/90 ");
  EXPECT_EQ(realShown(kLastSerial, dateKind(4), 12), " 12/31/2099 ");
}

TEST_F(FormatTest, Times) {
  // 47109 seconds of the day, which is 13:05:09.
  const double t130509 = (13 * 3600 + 5 * 60 + 9) / 86400.0;
  struct Case {
    // Times round to the nearest second: 59 minutes and 59.6 seconds is 3599.6, which becomes 3600
    // and shows as 01:00:00. Whole days are dropped, but a negative value gives asterisks and does
    // not wrap to the evening before.
    double value;
    int kind;
    // Selects the separators of the 24-hour kinds 8 and 9. Layout 4 adds a closing letter, so
    // 13h05m09s needs 10 columns with its blank.
    int timeIntl;
    int width;
    const char* expected;
  } cases[] = {
      {0.5, 7, 1, 10, " 12:00 PM "},
      {1.0 / 48, 7, 1, 10, " 12:30 AM "},
      {0, 7, 1, 10, " 12:00 AM "},
      {0.75, 6, 1, 12, "06:00:00 PM "},
      {t130509, 6, 1, 12, "01:05:09 PM "},
      {t130509, 6, 1, 11, "***********"},
      {t130509, 8, 1, 10, " 13:05:09 "},
      {t130509, 8, 2, 10, " 13.05.09 "},
      {t130509, 8, 3, 10, " 13,05,09 "},
      {t130509, 8, 4, 10, "13h05m09s "},
      {t130509, 9, 1, 7, " 13:05 "},
      {t130509, 9, 2, 7, " 13.05 "},
      {t130509, 9, 4, 7, "13h05m "},
      {t130509 + k1Jan1990, 8, 1, 10, " 13:05:09 "},
      // Within half a second of midnight the clock shows the next day's start.
      {1 - 0.4 / 86400, 8, 1, 10, " 00:00:00 "},
      {(59 * 60 + 59.6) / 86400, 8, 1, 10, " 01:00:00 "},
      {-0.25, 8, 1, 10, "**********"},
      {t130509, 8, 4, 9, "*********"},
  };
  for (const Case& c : cases) {
    international.timeIntl = c.timeIntl;
    EXPECT_EQ(realShown(c.value, dateKind(c.kind), c.width), c.expected)
        << c.value << " kind " << c.kind << " intl " << c.timeIntl;
  }
}

// The words are written by hand to set the date bit with the numbers 0 and 12, neither of which is
// a kind. Ten columns would be enough for a date, so the asterisks come from the kind and not from
// the width.
TEST_F(FormatTest, DateBitWithoutAKindShowsAsterisks) {
  EXPECT_EQ(realShown(k1Jan1990, {0, 0, kNumDateTime}, 10), "**********");
  EXPECT_EQ(realShown(k1Jan1990, {0, 0, kNumDateTime | 12}, 10), "**********");
}

}  // namespace
