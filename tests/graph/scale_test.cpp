// Axis scales: the automatic range, the rounding to whole steps and the
// captions, with the worked figures of the scale rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "graph/scale.h"

namespace {

struct ScaleCase {
  double smallest, largest;
  bool withZero;
  double lower, upper, step;
  const char* caption;
  double divisor;
};

TEST(ScaleTest, AutomaticScales) {
  const ScaleCase cases[] = {
      {0, 1234, true, 0, 1300, 100, "(Thousands)", 1000},
      {0, 700, true, 0, 800, 100, "", 1},
      {0, 250, true, 0, 260, 20, "", 1},
      {0, 2.5e10, true, 0, 2.6e10, 2e9, "(Times 10E9)", 1e9},
      {0, 5e6, true, 0, 6e6, 1e6, "(Millions)", 1e6},
      {-50, -10, true, -60, 0, 10, "", 1},        // an upper of 0 or less becomes 0
      {20, 40, false, 19, 41, 1, "", 1},          // no zero wanted: widened by 1 % only
      {5, 5, false, 4.95, 5.05, 0.01, "", 1},     // a single value still gets a range
      {0, 0, true, 0, 1, 0.1, "", 1},             // nothing but zeros: 0..1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.smallest << ".." << c.largest);
    AxisScale s = automaticScale(c.smallest, c.largest, c.withZero);
    EXPECT_NEAR(s.lower, c.lower, 1e-9 * std::max(1.0, std::fabs(c.upper)));
    EXPECT_NEAR(s.upper, c.upper, 1e-9 * std::max(1.0, std::fabs(c.upper)));
    EXPECT_NEAR(s.step, c.step, 1e-12 * std::max(1.0, c.step));
    EXPECT_EQ(s.caption, c.caption);
    EXPECT_EQ(s.divisor, c.divisor);
  }
}

TEST(ScaleTest, ExponentsAndSmallCaptions) {
  EXPECT_EQ(roundedScale(0, 2.5e10).exponent, 10);
  EXPECT_EQ(roundedScale(0, 0.00002).caption, "(Times 10E-5)");
  EXPECT_EQ(roundedScale(0, 5e9).caption, "(Times 10E9)");   // e = 9 shown as it is
  EXPECT_EQ(roundedScale(0, 999).caption, "(Thousands)");    // 1.17 x 999 reaches e = 3
}

TEST(ScaleTest, ManualLimitsThatMakeNoRange) {
  AxisScale equal = roundedScale(7, 7);   // an upper equal to the lower
  EXPECT_EQ(equal.lower, 7);
  EXPECT_EQ(equal.upper, 8);
  EXPECT_GE(equal.intervals, 1);
  AxisScale reversed = roundedScale(10, -10);
  EXPECT_GT(reversed.upper, reversed.lower);
  AxisScale nan = roundedScale(std::nan(""), std::nan(""));
  EXPECT_EQ(nan.lower, 0);
  EXPECT_EQ(nan.upper, 1);
  AxisScale huge = roundedScale(-1e308, 1e308);
  EXPECT_GE(huge.intervals, 1);
  EXPECT_LE(huge.intervals, 1000);
}

}  // namespace
