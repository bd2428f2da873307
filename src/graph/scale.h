// Axis scales: the automatic range of a value or X axis, its rounding to
// a whole number of steps, and the caption and divisor of its labels.
//
// Pure arithmetic; owns nothing.
#pragma once

#include <string>

struct AxisScale {
  double lower = 0, upper = 1, step = 0.1;
  int intervals = 10;        // (upper - lower) / step, rounded
  int exponent = 0;          // e: floor(log10(1.17 x the larger magnitude))
  double divisor = 1;        // tick labels are divided by it
  std::string caption;       // "(Thousands)", "(Millions)", "(Times 10E9)" or empty
};

// The automatic range of values from `smallest` to `largest`: widened by
// 1 %, brought to include 0 when `withZero`, an upper not above the lower
// made lower + 1. Then rounded as roundedScale does.
AxisScale automaticScale(double smallest, double largest, bool withZero);
// A range as given (manual limits, or the automatic one above) rounded
// outwards to whole steps, with its caption and divisor. Limits that are
// no numbers, or an upper not above the lower, become 0..1 and
// lower..lower + 1.
AxisScale roundedScale(double lower, double upper);
