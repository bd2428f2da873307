// The forms that are not number layouts: yes/no, bars, dates and times.
// Each builds its text first and places it last, so that one rule decides
// between the text and asterisks.
#include <cmath>
#include <cstring>

#include "screen/format_internal.h"
#include "store/intl.h"

namespace {

constexpr int32_t kLastDaySerial = 73050;   // 31 December 2099
constexpr int kDaysInFourYears = 4 * 365 + 1;
constexpr char kMonthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
// Half a second as a fraction of a day, 0.5 / 86400.
constexpr double kHalfSecond = 1.0 / 172800;

// The values are those held in the decimals bits of the number word, and specialForm tells dates
// (1 to 5) from times (6 to 9) by range, so the order matters.
enum DateTimeKind : int {
  kDayMonthYear = 1,
  kDayMonth = 2,
  kMonthYear = 3,
  kIntlDate = 4,
  kIntlShortDate = 5,
  kClockSeconds = 6,
  kClockMinutes = 7,
  kIntlTime = 8,
  kIntlShortTime = 9,
};

// The add methods do not check for room. The longest texts built here, such as "31-Dec-2099" and
// "12:59:59 PM", take 11 characters; a new form must stay within the 32.
struct Text {
  char c[32];
  int n = 0;
  void add(char ch) { c[n++] = ch; }
  void add(const char* s, int count) {
    std::memcpy(c + n, s, size_t(count));
    n += count;
  }
  void two(int v) {
    if (v < 0 || v > 99) {
      add("??", 2);
    } else {
      add(char('0' + v / 10));
      add(char('0' + v % 10));
    }
  }
  void month(int m) { add(kMonthNames + 3 * (m - 1), 3); }
  // Years of the 1900s show two digits and others four: 1999 gives "99", 2024 gives "2024".
  void year(int y) {   // y is the full year
    if (y < 1900 || y > 1999) two(y / 100);
    two(y % 100);
  }
};

// The caller passes field + trailing equal to width. With width 9, field 8 and one trailing blank,
// "31-Dec-99" has nine characters and becomes asterisks; width 10 shows it.
int placed(const Text& text, int width, int field, int trailing, char* out) {
  if (text.n > field) {
    fillStars(out, width);
    return width;
  }
  fillBlanks(out, field - text.n);
  std::memcpy(out + field - text.n, text.c, size_t(text.n));
  fillBlanks(out + field, trailing);
  return width;
}

int stars(int width, char* out) {
  fillStars(out, width);
  return width;
}

bool dateText(double value, int kind, Text* text) {
  if (!std::isfinite(value)) return false;
  double day = std::round(value);   // halves away from zero
  // The range is checked on the double, before the cast to a 32-bit integer.
  if (day < 0 || day > kLastDaySerial) return false;
  int year, month, dayOfMonth;
  if (!splitDaySerial(int32_t(day), &year, &month, &dayOfMonth)) return false;
  // splitDaySerial counts years from 1900, while Text::year wants the full year.
  year += 1900;
  int order = international.dateIntl;
  char sep = intlDateSeparator(order);
  switch (kind) {
    case kDayMonthYear:
      text->two(dayOfMonth), text->add('-'), text->month(month), text->add('-'), text->year(year);
      break;
    case kDayMonth:
      text->two(dayOfMonth), text->add('-'), text->month(month);
      break;
    case kMonthYear:
      text->month(month), text->add('-'), text->year(year);
      break;
    case kIntlDate:
      if (order == 4) {
        text->year(year), text->add(sep), text->two(month), text->add(sep), text->two(dayOfMonth);
      } else if (order == 1) {
        text->two(month), text->add(sep), text->two(dayOfMonth), text->add(sep), text->year(year);
      } else {
        text->two(dayOfMonth), text->add(sep), text->two(month), text->add(sep), text->year(year);
      }
      break;
    default:   // kIntlShortDate
      // Without the year, the month-first and year-first orders come to the same month and day
      // text.
      if (order == 1 || order == 4) {
        text->two(month), text->add(sep), text->two(dayOfMonth);
      } else {
        text->two(dayOfMonth), text->add(sep), text->two(month);
      }
      break;
  }
  return true;
}

bool timeText(double value, int kind, Text* text) {
  if (!std::isfinite(value) || value < 0) return false;
  double fraction = value - std::floor(value);
  // Half a second is added before cutting down, which rounds to the nearest second and carries
  // into minutes and hours. For 0.999999 the sum passes 1, the hour comes out as 24, and the
  // remainder turns it into 0, so the clock shows 12:00:00 AM.
  int hour = int(std::floor((fraction + kHalfSecond) * 24)) % 24;
  double u = (value + kHalfSecond) * 24;
  // The fraction of the current hour times 60 gives the minute; the second comes from the fraction
  // of the minute in the same way.
  int minute = int(std::floor((u - std::floor(u)) * 60));
  u = (value + kHalfSecond) * 1440;
  int second = int(std::floor((u - std::floor(u)) * 60));
  bool seconds = kind == kClockSeconds || kind == kIntlTime;
  if (kind == kClockSeconds || kind == kClockMinutes) {
    bool pm = hour >= 12;
    // Hour 0 shows as 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
    int shown = hour > 12 ? hour - 12 : (hour == 0 ? 12 : hour);
    text->two(shown), text->add(':'), text->two(minute);
    if (seconds) text->add(':'), text->two(second);
    text->add(pm ? " PM" : " AM", 3);
    return true;
  }
  char sep = intlTimeSeparator(international.timeIntl);
  // The letter form puts h, m and s after the numbers in place of separators: 14h05m09s, or 14h05m
  // when short.
  bool letters = international.timeIntl == 4;
  text->two(hour), text->add(letters ? 'h' : sep), text->two(minute);
  if (seconds) {
    if (!letters) text->add(sep);
    else text->add('m');
    text->two(second);
    if (letters) text->add('s');
  } else if (letters) {
    text->add('m');
  }
  return true;
}

int barForm(double value, int width, char* out) {
  // This bound also keeps the cast to int in range. The bar may use the last column: in width 9,
  // 9.9 draws nine signs and 10 gives asterisks.
  if (!std::isfinite(value) || std::fabs(value) >= width + 1.0) return stars(width, out);
  int n = int(std::trunc(value));
  int count = n < 0 ? -n : n;
  if (count > width) return stars(width, out);
  // Anything between -1 and 1 has no whole sign to draw and shows the decimal character instead.
  if (n == 0) {
    out[0] = international.decimalChar;
    count = 1;
  } else {
    std::memset(out, n > 0 ? '+' : '-', size_t(count));
  }
  fillBlanks(out + count, width - count);
  return width;
}

}  // namespace

bool splitDaySerial(int32_t serial, int* year, int* month, int* day) {
  if (serial < 0 || serial > kLastDaySerial) return false;
  // Serial 0 has no calendar day; it comes back as day 0 of January 1900 and prints as
  // "00-Jan-00".
  if (serial == 0) {
    *year = 0, *month = 1, *day = 0;
    return true;
  }
  int n = serial - 1;   // days since 1 January 1900
  // Whole four-year blocks come off first. Year 0 of a block has 366 days, so serial 367 leaves n
  // = 366, which becomes 0 in year 1: 1 January 1901.
  int y = n / kDaysInFourYears * 4;
  n %= kDaysInFourYears;
  // The first year of every four is the leap year.
  if (n >= 366) {
    n -= 366;
    y += 1 + n / 365;
    n %= 365;
  }
  static constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int m = 0;
  for (; m < 12; ++m) {
    // The year offset can be tested directly because 1900 is divisible by 4. By this rule 1900 is
    // a leap year, so serial 60 is 29 February 1900.
    int days = kMonthDays[m] + (m == 1 && y % 4 == 0 ? 1 : 0);
    if (n < days) break;
    n -= days;
  }
  *year = y, *month = m + 1, *day = n + 1;
  return true;
}

int specialForm(double value, uint16_t styleWord, uint16_t numberWord, int width, int field,
                int trailing, char* out) {
  Text text;
  // Yes/no wins over the bar, and both over dates, when several bits are set.
  if (styleWord & kStyleYesNo) {
    text.add(value == 0 ? 'N' : 'Y');
    return placed(text, width, field, trailing, out);
  }
  if (styleWord & kStyleBar) return barForm(value, width, out);
  // Under the date and time flag the decimals bits choose the form. A kind outside 1 to 9 leaves
  // ok false and gives asterisks, as does a value that the form refuses.
  int kind = numberWord & kNumDecimalsMask;
  bool ok = false;
  if (kind >= kDayMonthYear && kind <= kIntlShortDate) ok = dateText(value, kind, &text);
  else if (kind >= kClockSeconds && kind <= kIntlShortTime) ok = timeText(value, kind, &text);
  if (!ok) return stars(width, out);
  return placed(text, width, field, trailing, out);
}
