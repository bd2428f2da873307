// Date and time serials: the conversions behind "@DATE", "@DAY" and the
// other date and time functions, shared with the display formats and data
// parsing, which write and read the same serials.
//
// A date serial counts days: 1 is 1 January 1900, and every year whose
// number minus 1900 is divisible by 4 is a leap year, 1900 included, so 60
// is 29 February 1900. Valid serials run from 0 (day 0 of January 1900) to
// 73050 (31 December 2099). A time is the fraction of a day. Years are
// given as the year minus 1900 (0..199).
//
// The handlers take the date order and the time separator from the
// international settings (store/intl.h). Owns the clock hook that "@NOW"
// and the current-year forms of "@DATEVALUE" read. Touches nothing else.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/clock.h"

constexpr int32_t kLastDateSerial = 73050;
constexpr int kLastDateYear = 199;

// The serial of year (0..199), month, day; false outside the calendar.
bool dateSerial(int year, int month, int day, int32_t* serial);
// Year (0..199), month (1..12) and day (0..31) of a serial 0..73050; false
// outside that range. Serial 0 gives day 0 of January 1900.
bool splitDateSerial(int32_t serial, int* year, int* month, int* day);

// The text of "@DATEVALUE" in date order `dateIntl` (1..4); `currentYear`
// (year minus 1900) fills forms without a year. False for text that is no
// date, or a date outside the calendar.
bool readDateText(std::string_view text, int dateIntl, int currentYear, int32_t* serial);
// The text of "@TIMEVALUE" with time separator setting `timeIntl`: the
// hour, minute and second it names (checked as "@TIME" checks them).
bool readTimeText(std::string_view text, int timeIntl, int* hour, int* minute, int* second);

// The date and time "@NOW" reads; tests set a fixed one. Null means the
// platform clock.
extern DateTime (*functionClock)();
DateTime currentDateTime();
