// Axis scales.
#include "graph/scale.h"

#include <cmath>

// Widens a data range slightly, rounds it outwards to whole steps and picks the unit of its
// labels. automaticScale ends in roundedScale, which can also be called directly and therefore
// repairs bad limits itself. Values 0 to 100 become 0 to 101, then 0 to 110 in 11 steps of 10.
AxisScale automaticScale(double smallest, double largest, bool withZero) {
  double lower = smallest, upper = largest;
  // Dividing moves a negative upper limit upwards: -101 becomes -100.
  upper = upper >= 0 ? upper * 1.01 : upper / 1.01;
  lower = lower > 0 ? lower / 1.01 : lower * 1.01;
  if (withZero) {
    if (lower > 0) lower = 0;
    if (upper <= 0) upper = 0;
  }
  if (!(upper > lower)) upper = lower + 1;
  return roundedScale(lower, upper);
}

AxisScale roundedScale(double lower, double upper) {
  if (!std::isfinite(lower)) lower = 0;
  if (!std::isfinite(upper)) upper = lower + 1;
  if (!(upper > lower)) upper = lower + 1;
  AxisScale s;
  double m = std::max(std::fabs(lower), std::fabs(upper));
  int e = m == 0 ? 0 : int(std::floor(std::log10(1.17 * m)));
  s.exponent = e;
  if (e >= -4 && e <= 2) {
    s.divisor = 1;
  } else if (e >= 3 && e <= 5) {
    s.caption = "(Thousands)";
    s.divisor = 1000;
  } else if (e >= 6 && e <= 8) {
    s.caption = "(Millions)";
    s.divisor = 1000000;
  } else {
    int shown = e > 9 ? (e / 3) * 3 : e;
    s.caption = "(Times 10E" + std::to_string(shown) + ")";
    s.divisor = std::pow(10.0, shown);
  }
  double difference = upper - lower;
  double L = difference > 0 ? std::log10(difference) : 0;
  double whole = std::floor(L), f = L - whole;
  // The fraction of the logarithm picks the step: a range of 45 has whole 1 and f 0.65, so the
  // step is 10 x 0.5 = 5.
  double factor = f < 0.333333333 ? 0.1 : f < 0.5 ? 0.2 : f < 0.6666666 ? 0.5 : 1;
  s.step = std::pow(10.0, whole) * factor;
  s.upper = std::ceil(upper / s.step) * s.step;
  s.lower = std::floor(lower / s.step) * s.step;
  // A range so wide for a double that a step vanishes still gets ticks.
  double count = std::round((s.upper - s.lower) / s.step);
  if (!(count >= 1)) count = 1;
  if (count > 1000) count = 1000;
  s.intervals = int(count);
  return s;
}
