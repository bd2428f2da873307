// Helpers shared by the display format files (format.cpp,
// format_number.cpp, format_date.cpp); other modules use format.h.
#pragma once

#include <cstdint>

#include "screen/format.h"

void fillStars(char* out, int n);
void fillBlanks(char* out, int n);
// The magnitude raised by one unit in the last place (one added to the low
// 48 bits of the pattern; left alone when those are all ones), so that a
// value stored just below a decimal half still rounds up.
double nudgedMagnitude(double value);

// The date, time, bar and yes/no forms of a value for a column `width`
// wide: `field` positions and `trailing` blanks (the bar excepted). Gives
// the length written, always width.
int specialForm(double value, uint16_t styleWord, uint16_t numberWord, int width, int field,
                int trailing, char* out);

// Year (1900 counted as a leap year, so that serial 60 is 29 February
// 1900), month 1..12 and day of a day serial 0..73050; false outside.
// Serial 0 is day 0 of January 1900.
bool splitDaySerial(int32_t serial, int* year, int* month, int* day);
