// The date and time functions and the serial arithmetic behind them.
//
// Every fourth year from 1900 is a leap year, 1900 included: from 1 March
// 1900 on the serials count the calendar's days, and 29 February 1900,
// which the calendar does not have, is serial 60.
#include "functions/datetime.h"

#include <cmath>

#include "functions/callframe.h"
#include "functions/functions.h"
#include "store/intl.h"

DateTime (*functionClock)() = nullptr;

DateTime currentDateTime() { return functionClock != nullptr ? functionClock() : clockNow(); }

namespace {

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr char kMonthNames[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

int monthLength(int year, int month) {
  return month == 2 && year % 4 == 0 ? 29 : kMonthDays[month - 1];
}

}  // namespace

bool dateSerial(int year, int month, int day, int32_t* serial) {
  if (year < 0 || year > kLastDateYear || month < 1 || month > 12 || day < 1 ||
      day > monthLength(year, month))
    return false;
  int offset = year % 4 != 0 ? (year % 4) * 365 + 1 : (month > 2 ? 1 : 0);
  for (int m = 1; m < month; ++m) offset += kMonthDays[m - 1];
  *serial = (year / 4) * 1461 + day + offset;
  return true;
}

bool splitDateSerial(int32_t serial, int* year, int* month, int* day) {
  if (serial < 0 || serial > kLastDateSerial) return false;
  int s = int(serial);
  int y = (s + (-s - 1095) / 1461 - 1) / 365;
  int rest = s - 365 * y - (y + 3) / 4;
  int m = 1;
  while (m < 12 && rest > monthLength(y, m)) rest -= monthLength(y, m++);
  *year = y;
  *month = m;
  *day = rest;
  return true;
}

// ---------------------------------------------------------------------------
// Reading dates and times typed as text

namespace {

// A cursor over text already in capitals.
struct Reader {
  std::string_view text;
  size_t at = 0;

  void skipSpaces() {
    while (at < text.size() && text[at] == ' ') ++at;
  }
  // Optional spaces, then a run of digits; large values saturate so that
  // the range checks reject them.
  bool number(int* value) {
    skipSpaces();
    size_t start = at;
    long n = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      if (n < 1000000) n = n * 10 + (text[at] - '0');
      ++at;
    }
    *value = int(n);
    return at > start;
  }
  bool literal(char c) {
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  // Optional spaces, then three letters naming a month (1..12).
  bool monthName(int* month) {
    skipSpaces();
    if (at + 3 > text.size()) return false;
    std::string_view three = text.substr(at, 3);
    for (int m = 0; m < 12; ++m) {
      if (three == std::string_view(kMonthNames + 3 * m, 3)) {
        *month = m + 1;
        at += 3;
        return true;
      }
    }
    return false;
  }
  // Only spaces remain.
  bool atEnd() {
    skipSpaces();
    return at == text.size();
  }
};

// A year as written: 2000..2099 stand for 100..199; anything else is taken
// as it is (so 1995 fails the range check).
int writtenYear(int year) { return year >= 2000 && year <= 2099 ? year - 1900 : year; }

// Upper case into a bounded copy; false when the text is too long to be a
// date or a time.
bool capitals(std::string_view text, char* out, size_t size, std::string_view* result) {
  if (text.size() >= size) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    out[i] = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
  }
  *result = std::string_view(out, text.size());
  return true;
}

// day-Mon-year, day-Mon, Mon-year.
bool readNamedMonth(std::string_view text, int currentYear, int* y, int* m, int* d) {
  Reader r{text};
  int first;
  if (r.number(&first)) {
    if (!r.literal('-') || !r.monthName(m)) return false;
    *d = first;
    *y = currentYear;
    if (r.atEnd()) return true;
    int year;
    if (!r.literal('-') || !r.number(&year) || !r.atEnd()) return false;
    *y = writtenYear(year);
    return true;
  }
  Reader s{text};
  int year;
  if (!s.monthName(m) || !s.literal('-') || !s.number(&year) || !s.atEnd()) return false;
  *d = 1;
  *y = writtenYear(year);
  return true;
}

// Two or three numbers joined by `separator`; the third may be missing.
bool readNumbers(std::string_view text, char separator, int* a, int* b, int* c, bool* third) {
  Reader r{text};
  if (!r.number(a) || !r.literal(separator) || !r.number(b)) return false;
  *third = false;
  if (r.atEnd()) return true;
  if (!r.literal(separator) || !r.number(c) || !r.atEnd()) return false;
  *third = true;
  return true;
}

}  // namespace

bool readDateText(std::string_view text, int dateIntl, int currentYear, int32_t* serial) {
  char buffer[kMaxStringLength + 1];
  std::string_view upper;
  if (!capitals(text, buffer, sizeof buffer, &upper)) return false;
  int y = 0, m = 0, d = 0;
  if (readNamedMonth(upper, currentYear, &y, &m, &d)) return dateSerial(y, m, d, serial);

  int a, b, c = 0;
  bool third;
  switch (dateIntl) {
    case 1:
      if (!readNumbers(upper, '/', &a, &b, &c, &third)) return false;
      m = a;
      d = b;
      break;
    case 2:
    case 3:
      if (!readNumbers(upper, dateIntl == 2 ? '/' : '.', &a, &b, &c, &third)) return false;
      d = a;
      m = b;
      break;
    case 4:
      // Year first: the year cannot be left out.
      if (!readNumbers(upper, '-', &a, &b, &c, &third) || !third) return false;
      return dateSerial(writtenYear(a), b, c, serial);
    default: return false;
  }
  y = third ? writtenYear(c) : currentYear;
  return dateSerial(y, m, d, serial);
}

bool readTimeText(std::string_view text, int timeIntl, int* hour, int* minute, int* second) {
  char buffer[kMaxStringLength + 1];
  std::string_view upper;
  if (!capitals(text, buffer, sizeof buffer, &upper)) return false;
  while (!upper.empty() && upper.back() == ' ') upper.remove_suffix(1);
  int clock12 = 0;   // 1 AM, 2 PM
  if (upper.size() >= 2 && upper.substr(upper.size() - 2) == "AM") clock12 = 1;
  if (upper.size() >= 2 && upper.substr(upper.size() - 2) == "PM") clock12 = 2;
  if (clock12 != 0) upper.remove_suffix(2);
  // Settings 1 to 3 name a punctuation character, any other "h" (in
  // capitals, as the text is by now).
  char separator = clock12 != 0                    ? ':'
                   : timeIntl >= 1 && timeIntl <= 3 ? intlTimeSeparator(timeIntl)
                                                    : 'H';
  int h, m, s = 0;
  bool third;
  if (!readNumbers(upper, separator, &h, &m, &s, &third)) return false;
  if (clock12 == 1 && h == 12) h = 0;
  if (clock12 == 2 && h != 12) h += 12;
  if (h > 23 || m > 59 || s > 59) return false;
  *hour = h;
  *minute = m;
  *second = s;
  return true;
}

namespace {

// ---------------------------------------------------------------------------
// Handlers

// The time h:m:s as "@TIME" gives it: seconds / 86400 by the "/" operator,
// a real in a real-mode unit and the truncated long 0 in an integer one.
void resultTime(const CallFrame& f, int hour, int minute, int second) {
  int32_t seconds = (hour * 60 + minute) * 60 + second;
  if (evaluator.integerMode)
    resultLong(f, seconds / 86400);
  else
    resultReal(f, double(seconds) / 86400.0);
}

const uint8_t* date(uint16_t, const uint8_t* op) {
  CallFrame f = callFrame(3);
  int y, m, d;
  int32_t serial;
  if (!integerArgument(f.arg(0), &y) || !integerArgument(f.arg(1), &m) ||
      !integerArgument(f.arg(2), &d) || !dateSerial(y, m, d, &serial))
    resultErr(f);
  else
    resultLong(f, serial);
  return op;
}

const uint8_t* now(uint16_t, const uint8_t* op) {
  DateTime t = currentDateTime();
  int32_t serial;
  if (!dateSerial(t.year - 1900, t.month, t.day, &serial)) {
    pushErr();
    return op;
  }
  pushReal(serial + (t.hour * 3600 + t.minute * 60 + t.second) / 86400.0);
  return op;
}

// "@DAY", "@MONTH", "@YEAR".
const uint8_t* datePart(uint16_t code, const uint8_t* op) {
  CallFrame f = callFrame(1);
  StackEntry s = f.arg(0);
  if (s.kind == ValueKind::kReal) s.real = truncateAsInt(s.real);
  makeLongForIntegerMode(s);
  int y, m, d;
  if (s.kind != ValueKind::kLong || !splitDateSerial(s.longValue, &y, &m, &d)) {
    resultErr(f);
    return op;
  }
  resultInteger(f, code == kOpDay ? d : code == kOpMonth ? m : y);
  return op;
}

const uint8_t* timeOf(uint16_t, const uint8_t* op) {
  CallFrame f = callFrame(3);
  int h, m, s;
  if (!integerArgument(f.arg(0), &h) || !integerArgument(f.arg(1), &m) ||
      !integerArgument(f.arg(2), &s) || h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59)
    resultErr(f);
  else
    resultTime(f, h, m, s);
  return op;
}

// "@HOUR", "@MINUTE", "@SECOND", rounded to the nearest second.
const uint8_t* timePart(uint16_t code, const uint8_t* op) {
  CallFrame f = callFrame(1);
  const StackEntry& t = f.arg(0);
  switch (t.kind) {
    case ValueKind::kInteger:
    case ValueKind::kLong:
    case ValueKind::kString: resultInteger(f, 0); return op;
    case ValueKind::kReal: break;
    case ValueKind::kErr: return op;
    default: resultErr(f); return op;
  }
  double x = t.real;
  if (!std::isfinite(x) || std::fabs(x) > 1e12) {
    resultErr(f);
    return op;
  }
  constexpr double kHalfSecond = 1.0 / 172800.0;
  double part;
  if (code == kOpHour) {
    part = std::floor((x - std::floor(x) + kHalfSecond) * 24);
  } else {
    double u = (x + kHalfSecond) * (code == kOpMinute ? 24 : 1440);
    part = std::floor((u - std::floor(u)) * 60);
  }
  resultInteger(f, int(part));
  return op;
}

const uint8_t* dateValue(uint16_t, const uint8_t* op) {
  CallFrame f = callFrame(1);
  const StackEntry& s = f.arg(0);
  int32_t serial;
  if (s.kind != ValueKind::kString ||
      !readDateText(entryText(s), international.dateIntl, currentDateTime().year - 1900, &serial))
    resultErr(f);
  else
    resultLong(f, serial);
  return op;
}

const uint8_t* timeValue(uint16_t, const uint8_t* op) {
  CallFrame f = callFrame(1);
  const StackEntry& s = f.arg(0);
  int h, m, sec;
  if (s.kind != ValueKind::kString || !readTimeText(entryText(s), international.timeIntl, &h, &m, &sec))
    resultErr(f);
  else
    resultTime(f, h, m, sec);
  return op;
}

}  // namespace

void registerDateTimeFunctions() {
  registerPrimitiveHandler(kOpDate, date);
  registerPrimitiveHandler(kOpNow, now);
  registerPrimitiveHandler(kOpDay, datePart);
  registerPrimitiveHandler(kOpMonth, datePart);
  registerPrimitiveHandler(kOpYear, datePart);
  registerPrimitiveHandler(kOpTime, timeOf);
  registerPrimitiveHandler(kOpHour, timePart);
  registerPrimitiveHandler(kOpMinute, timePart);
  registerPrimitiveHandler(kOpSecond, timePart);
  registerPrimitiveHandler(kOpDateValue, dateValue);
  registerPrimitiveHandler(kOpTimeValue, timeValue);
}
