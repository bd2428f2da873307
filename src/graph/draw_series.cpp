// The series of each graph type: lines, areas and symbols, bars, XY
// points, pie slices, high-low-close-open marks, and data labels.
#include <algorithm>
#include <cmath>

#include "graph/draw_internal.h"
#include "screen/format.h"

namespace {

// Turns the values of each graph type into device lines, filled shapes and text through the
// DrawContext helpers. Line and XY graphs differ only in how they find their pixel positions, and
// both end in the same line and area routine. The line and high-low routines read the category
// positions held in the context, so these must be set first, while the bar routine computes and
// stores them itself. Pies ignore those positions and read their cells straight from the record.
// Data labels come after the marks they belong to, so that they stay readable on top.
constexpr double kPi = 3.14159265358979323846;

// The value a series adds at point k: stacked series stand on the sum of
// those before them.
struct Stack {
  // Bars keep a sum for each sign, so that negative values grow down from zero while positive ones
  // grow up. Stacked lines use only the first sum, whatever the sign.
  std::vector<double> positive, negative;
  explicit Stack(int points) : positive(size_t(points), 0.0), negative(size_t(points), 0.0) {}
};

}  // namespace

void drawSymbol(DrawContext& c, int series, Point p) {
  // The series number picks both shape and colour, so it must be a valid index into the colour
  // table. Each shape reaches 3 pixels from the point on every side.
  uint8_t colour = kSeriesColour[series];
  int x = p.x, y = p.y;
  switch (series) {
    case 0:   // square outline
      c.line({x - 3, y - 3}, {x + 3, y - 3}, colour);
      c.line({x + 3, y - 3}, {x + 3, y + 3}, colour);
      c.line({x + 3, y + 3}, {x - 3, y + 3}, colour);
      c.line({x - 3, y + 3}, {x - 3, y - 3}, colour);
      break;
    case 1:   // plus sign
      c.line({x - 3, y}, {x + 3, y}, colour);
      c.line({x, y - 3}, {x, y + 3}, colour);
      break;
    case 2:   // diamond
      c.line({x, y - 3}, {x + 3, y}, colour);
      c.line({x + 3, y}, {x, y + 3}, colour);
      c.line({x, y + 3}, {x - 3, y}, colour);
      c.line({x - 3, y}, {x, y - 3}, colour);
      break;
    case 3:   // triangle pointing up
      c.line({x, y - 3}, {x + 3, y + 3}, colour);
      c.line({x + 3, y + 3}, {x - 3, y + 3}, colour);
      c.line({x - 3, y + 3}, {x, y - 3}, colour);
      break;
    case 4:   // diagonal cross
      c.line({x - 3, y - 3}, {x + 3, y + 3}, colour);
      c.line({x - 3, y + 3}, {x + 3, y - 3}, colour);
      break;
    default:  // triangle pointing down
      c.line({x - 3, y - 3}, {x + 3, y - 3}, colour);
      c.line({x + 3, y - 3}, {x, y + 3}, colour);
      c.line({x, y + 3}, {x - 3, y - 3}, colour);
      break;
  }
}

void drawDataLabels(DrawContext& c, int series, const std::vector<Point>& at, const std::vector<bool>& shown) {
  // The index k names both the point in `at` and the label cell in the range, and `shown` must be
  // at least as long as `at`.
  const CellRange& range = c.record.dataLabels[size_t(series)];
  int placement = c.record.placements[size_t(series)];
  // Without a label range, or with a placement outside the known codes, the series gets no labels.
  if (rangeCellCount(range) == 0 || placement < kPlaceCentre || placement > kPlaceAbove) return;
  for (size_t k = 0; k < at.size(); ++k) {
    if (!shown[k]) continue;
    std::string t = pointText(range, int(k), 13);
    if (t.empty()) continue;
    // Glyphs are 8 pixels wide, so "12.5" takes 32 pixels and a centred label starts 16 pixels
    // left of its point. The 8-pixel height gives the 4 pixels taken off y for vertical centring.
    int n = int(t.size()) * 8;
    Point p = at[k];
    switch (placement) {
      case kPlaceCentre: c.text(p.x - n / 2, p.y - 4, t, kFrameColour); break;
      case kPlaceRight: c.text(p.x + 6, p.y - 4, t, kFrameColour); break;
      case kPlaceBelow: c.text(p.x - n / 2, p.y + 6, t, kFrameColour); break;
      case kPlaceLeft: c.text(p.x - 6 - n, p.y - 4, t, kFrameColour); break;
      default: c.text(p.x - n / 2, p.y - 13, t, kFrameColour); break;
    }
  }
}

void hatchBar(DrawContext& c, int series, Point a, Point b) {
  // Both corners are inclusive pixels, with a at the top left and b at the bottom right. The extra
  // pixel on b makes the shape cover the last column and row.
  std::vector<Point> box{{a.x, a.y}, {b.x + 1, a.y}, {b.x + 1, b.y + 1}, {a.x, b.y + 1}};
  uint8_t colour = kSeriesColour[series];
  auto all = [](long) { return true; };
  // Series that share a pattern, such as 0 and 3, are told apart by density: 5 pixels between
  // lines against 10.
  int spacing = series == 0 || series == 1 || series == 2 ? 5 : 10;
  // A and D crossed, B and E one diagonal, C and F the other.
  if (series == 0 || series == 3 || series == 1 || series == 4) c.hatch(box, 1, 1, spacing, colour, all);
  if (series == 0 || series == 3 || series == 2 || series == 5) c.hatch(box, 1, -1, spacing, colour, all);
}

// ---------------------------------------------------------------------------
// Lines and areas

namespace {

// The lines of the line-like series (all but bars): areas first, banded on
// each other from the zero level, then lines and symbols.
void drawLines(DrawContext& c, const std::vector<int>& xs, const std::vector<std::vector<double>>& valuesOf,
               const std::vector<std::vector<bool>>& presentOf, bool stackLines) {
  const GraphRecord& r = c.record;
  int points = int(xs.size());
  // The running sum of the areas at each point. basePixel holds the same edge in pixels and starts
  // on the zero level.
  std::vector<double> areaBase(size_t(points), 0.0);
  std::vector<int> basePixel(size_t(points), c.zeroPixel());
  for (int s = 0; s < kGraphSeries; ++s) {
    if (!c.seriesTakesPart[s] || c.seriesAsBars[s] || !seriesIsArea(r, s)) continue;
    std::vector<Point> band;
    std::vector<int> top(static_cast<size_t>(points));
    for (int k = 0; k < points; ++k) {
      // A missing value adds 0, so the band shrinks to no height there instead of breaking. With
      // 3, 4 below and 2, missing on top, the upper band's top edge lies at 5, 4.
      double v = areaBase[size_t(k)] + (presentOf[size_t(s)][size_t(k)] ? valuesOf[size_t(s)][size_t(k)] : 0);
      areaBase[size_t(k)] = v;
      top[size_t(k)] = c.valuePixel(v);
    }
    // The outline runs forward along the top edge and then backward along the lower one, which
    // keeps the polygon from crossing itself.
    for (int k = 0; k < points; ++k) band.push_back(c.at(xs[size_t(k)], top[size_t(k)]));
    for (int k = points - 1; k >= 0; --k) band.push_back(c.at(xs[size_t(k)], basePixel[size_t(k)]));
    // A single point gives only two corners, so the first is repeated to make a third.
    if (points == 1) band.push_back(band.front());
    if (c.device.colour) {
      c.polygon(band, kSeriesColour[s]);
    } else {
      // Monochrome: vertical lines of the series' own spacing.
      int spacing = 2 + s;
      // Filling with colour 0 first wipes whatever lies under the band, so that its hatch does not
      // mix with lines drawn before. A copy is passed because the hatch still needs the band.
      c.polygon(std::vector<Point>(band), 0);
      // The hatch runs along the value axis, upright normally and across in horizontal graphs. Its
      // spacing grows from 2 pixels for series 0 to 7 for series 5.
      c.hatch(band, c.horizontal ? 1 : 0, c.horizontal ? 0 : 1, spacing, kSeriesColour[s], [](long) { return true; });
      for (int k = 0; k + 1 < points; ++k)
        c.line(c.at(xs[size_t(k)], top[size_t(k)]), c.at(xs[size_t(k + 1)], top[size_t(k + 1)]), kSeriesColour[s]);
    }
    // The next area starts from exactly these pixels, so rounding cannot leave a gap between two
    // bands.
    basePixel = top;
  }
  // Lines stack among themselves from zero and do not stand on the areas drawn above.
  Stack stack(points);
  for (int s = 0; s < kGraphSeries; ++s) {
    if (!c.seriesTakesPart[s] || c.seriesAsBars[s] || seriesIsArea(r, s)) continue;
    std::vector<Point> at(static_cast<size_t>(points));
    const auto& present = presentOf[size_t(s)];
    for (int k = 0; k < points; ++k) {
      double v = valuesOf[size_t(s)][size_t(k)];
      // A missing point leaves the sum alone. Negative values lower it: 5 followed by -2 draws the
      // second line at 3.
      if (stackLines && present[size_t(k)]) {
        v += stack.positive[size_t(k)];
        stack.positive[size_t(k)] = v;
      }
      // Positions are filled in for missing points too, which keeps `at` in step with `present`;
      // everything that draws from it checks `present` first.
      at[size_t(k)] = c.at(xs[size_t(k)], c.valuePixel(v));
    }
    int style = r.styles[size_t(s)];
    if (style & kStyleLines) {
      // A segment needs both of its ends, so a missing value leaves a break in the line and is not
      // bridged.
      for (int k = 0; k + 1 < points; ++k)
        if (present[size_t(k)] && present[size_t(k + 1)]) c.line(at[size_t(k)], at[size_t(k + 1)], kSeriesColour[s]);
    }
    // Symbols follow the lines so that they lie on top. The two style bits are independent, and
    // with neither set the series can still show its data labels.
    if (style & kStyleSymbols) {
      for (int k = 0; k < points; ++k)
        if (present[size_t(k)]) drawSymbol(c, s, at[size_t(k)]);
    }
    drawDataLabels(c, s, at, present);
  }
}

}  // namespace

void drawLineSeries(DrawContext& c, bool) {
  // The number of points is taken from the length of categoryAt, so the values and presence flags
  // of each series that takes part must be at least that long.
  std::vector<std::vector<double>> values;
  std::vector<std::vector<bool>> present;
  for (int s = 0; s < kGraphSeries; ++s) {
    values.push_back(c.data.series[s].values);
    present.push_back(c.data.series[s].present);
  }
  drawLines(c, c.categoryAt, values, present, (c.record.options1 & kOptStackSeries) != 0);
}

// The X axis runs along the bottom, or down the left edge (lowest value at
// the top) in horizontal orientation, where the value axis runs across.
void drawXYSeries(DrawContext& c) {
  const GraphRecord& r = c.record;
  // A reference, because the plot's right edge may be moved below and later drawing has to see the
  // new one.
  Layout& L = c.plot;
  int first = c.horizontal ? L.top : L.left;
  int length = (c.horizontal ? L.bottom - L.top : L.right - L.left) - 2 * L.margin;
  // With few intervals the axis is cut to a whole number of pixels per interval, so that ticks are
  // evenly spaced. For 500 pixels and 7 intervals each gets 71, the length becomes 497 and the
  // right edge moves in to match.
  if (c.xScale.intervals < 16 && c.xScale.intervals > 0 && !c.horizontal) {
    int per = std::max(length / c.xScale.intervals, 1);
    length = per * c.xScale.intervals;
    L.right = L.left + 2 * L.margin + length;
  }
  double span = c.xScale.upper - c.xScale.lower;
  auto xPixel = [&](double x) {
    // Values outside the scale are pinned to its nearer end, and a scale without span puts every
    // point at its start.
    double t = span > 0 ? std::clamp((x - c.xScale.lower) / span, 0.0, 1.0) : 0;
    return first + L.margin + int(std::lround(t * length));
  };
  int depth = c.threeD ? 8 : 0;
  for (int i = 0; i <= c.xScale.intervals; ++i) {
    // Multiplying before dividing spreads the leftover pixels over the axis. With a length of 100
    // and 16 intervals the first four ticks lie at 6, 12, 18 and 25.
    int p = first + L.margin + int((long(i) * length) / c.xScale.intervals);
    double v = c.xScale.lower + i * c.xScale.step;
    std::string t = tickLabel(c.xScale, r.xFormat, i);
    // Repeated fractional steps may miss zero by a rounding error, as -0.3 + 3 * 0.1 does, hence
    // the tolerance relative to the step. A zero at either end of the axis gets no extra line.
    bool zero = std::fabs(v) < c.xScale.step * 1e-9 && i > 0 && i < c.xScale.intervals &&
                !(r.options2 & kOptNoVerticalZero);
    if (!c.horizontal) {
      c.line(Point{p, L.bottom}, Point{p, L.bottom - 3}, kFrameColour);
      if ((r.options3 & kOptGridCategory) || zero) c.line(Point{p, L.top}, Point{p, L.bottom}, kFrameColour);
      c.centredText(p, L.bottom + 11 + depth, t, kFrameColour);
    } else {
      c.line(Point{L.left, p}, Point{L.left + 3, p}, kFrameColour);
      if ((r.options3 & kOptGridCategory) || zero) c.line(Point{L.left, p}, Point{L.right, p}, kFrameColour);
      // The label is set to end 6 pixels left of the plot, and 8 pixels further out when the graph
      // has depth.
      c.text(L.left - 6 - depth - int(t.size()) * 8, p - 4, t, kFrameColour);
    }
  }
  // One point per X cell with a value, in range order.
  int n = rangeCellCount(r.xRange);
  std::vector<int> xs;
  std::vector<std::vector<double>> values(kGraphSeries);
  std::vector<std::vector<bool>> present(kGraphSeries);
  for (int k = 0; k < n; ++k) {
    double x;
    // A point without a usable X is dropped from all series at once, so the arrays stay equally
    // long. Its neighbours become adjacent and may be joined, whereas a missing Y value breaks the
    // line.
    if (!pointValue(r.xRange, k, &x) || !std::isfinite(x)) continue;
    xs.push_back(xPixel(x));
    for (int s = 0; s < kGraphSeries; ++s) {
      // The X range can be longer than the series data, so the index is checked before the arrays
      // are read.
      bool has = k < c.data.points && c.data.series[s].present[size_t(k)];
      values[size_t(s)].push_back(has ? c.data.series[s].values[size_t(k)] : 0);
      present[size_t(s)].push_back(has);
    }
  }
  drawLines(c, xs, values, present, (r.options1 & kOptStackSeries) != 0);
}

// ---------------------------------------------------------------------------
// Bars

void drawBarSeries(DrawContext& c) {
  const GraphRecord& r = c.record;
  Layout& L = c.plot;
  // At least 1, because the slot width is a division by N even when there are no points.
  int N = std::max(c.data.points, 1);
  std::vector<int> bars;
  for (int s = 0; s < kGraphSeries; ++s)
    if (c.seriesTakesPart[s] && c.seriesAsBars[s]) bars.push_back(s);
  // The number of bars side by side in one slot; stacked series share a single place.
  int s = c.stacked ? 1 : std::max<int>(int(bars.size()), 1);
  // Widths are reckoned in units of 1/q pixel, so that many narrow slots do not all lose their
  // fractions. Up to 23 points use whole pixels, 100 points use fifths, and tenths are the finest.
  int q = std::min(N / 24 + 1, 10);
  int first = c.horizontal ? L.top : L.left;
  int last = c.horizontal ? L.bottom : L.right;
  long units = long(last - first - 2 * L.margin + 1) * q;
  long d = units / N;
  int k = s == 1 ? 3 : s;
  // The gap is about one bar wide for two or more bars, and a quarter of the slot for one. In a
  // slot of 40 units one bar gets 30 with a gap of 10, and three bars get 10 each with a gap of
  // 10.
  long barWidth = (d - d / (k + 1)) / s;
  long gap = d - barWidth * s;
  if (s == 1 && barWidth < q && gap > 2 * q - barWidth) {
    barWidth = q;
    gap = d - barWidth;
  }
  // Bars narrower than 16 units are drawn flat. The flag is changed in the shared context, so code
  // that reads it after this call sees the graph as flat too.
  if (barWidth < 16) c.threeD = false;
  // What the rounded-down slot width leaves over is shared out along the axis. For 500 units and
  // 12 points d is 41 and the slack 8, so slot 6 starts at 246 + 4 = 250, exactly halfway.
  long slack = units - d * N;
  c.categoryAt.assign(size_t(c.data.points), 0);
  int zero = c.zeroPixel();
  Stack stack(c.data.points);
  for (int point = 0; point < c.data.points; ++point) {
    long slotStart = long(point) * d + (long(point) * slack) / N;
    // Half the gap goes before the group, which centres it in its slot. With slots of 40 units and
    // one bar of 30, slot 2 starts at 80, its bar at 85 and its middle is 100.
    long groupStart = slotStart + (gap + slack / N) / 2;
    c.categoryAt[size_t(point)] = first + L.margin + int((slotStart + (d + slack / N) / 2) / q);
    for (size_t j = 0; j < bars.size(); ++j) {
      int series = bars[j];
      if (!c.data.series[series].present[size_t(point)]) continue;
      double v = c.data.series[series].values[size_t(point)];
      double base = 0;
      long start = groupStart + (c.stacked ? 0 : long(j) * barWidth);
      if (c.stacked) {
        // The reference makes the addition update the stored sum. Values 5, -2 and 3 give bars
        // from 0 to 5, from 0 to -2 and from 5 to 8.
        double& sum = v >= 0 ? stack.positive[size_t(point)] : stack.negative[size_t(point)];
        base = sum;
        sum += v;
        v = sum;
      }
      int a0 = first + L.margin + int(start / q);
      // The end pixel is inclusive, so 1 is taken off to keep neighbouring bars apart. A bar is
      // never narrower than one pixel.
      int a1 = std::max(a0, first + L.margin + int((start + barWidth) / q) - 1);
      int basePixel = c.stacked ? c.valuePixel(base) : zero;
      int valuePixel = c.valuePixel(v);
      // A value of exactly 0 draws nothing, while a small value that rounds to the base pixel
      // still shows as a thin line.
      if (basePixel == valuePixel && v == base) continue;
      Point p0 = c.at(a0, basePixel), p1 = c.at(a1, valuePixel);
      uint8_t colour = kSeriesColour[series];
      if (c.device.colour) {
        c.fillRect(p0, p1, colour);
      } else {
        // The value may lie on either side of the base, and the hatch needs the top left corner
        // first, so the corners are put in order.
        hatchBar(c, series, Point{std::min(p0.x, p1.x), std::min(p0.y, p1.y)},
                 Point{std::max(p0.x, p1.x), std::max(p0.y, p1.y)});
      }
      // The outline, and with the three-dimensional look the top and side
      // faces going back 8 pixels.
      Point q0 = c.at(a0, valuePixel), q1 = c.at(a1, basePixel);
      // p0 and p1 are opposite corners and q0 and q1 the other two, so these four lines close the
      // rectangle.
      c.line(p0, q0, colour);
      c.line(q0, p1, colour);
      c.line(p1, q1, colour);
      c.line(q1, p0, colour);
      if (c.threeD) {
        Point back{8, -8};
        if (!c.horizontal) {
          // Pixel y grows downward, so the smaller y is the upper edge. For a negative bar that
          // edge is its base, not its value.
          Point topLeft{a0, std::min(valuePixel, basePixel)}, topRight{a1, std::min(valuePixel, basePixel)};
          Point bottomRight{a1, std::max(valuePixel, basePixel)};
          std::vector<Point> top{topLeft, {topLeft.x + back.x, topLeft.y + back.y},
                                 {topRight.x + back.x, topRight.y + back.y}, topRight};
          std::vector<Point> side{topRight, {topRight.x + back.x, topRight.y + back.y},
                                  {bottomRight.x + back.x, bottomRight.y + back.y}, bottomRight};
          // In monochrome the faces are filled with colour 0 to hide what lies behind them. Both
          // fills come before the edges, which would otherwise be painted over.
          c.polygon(top, c.device.colour ? colour : 0);
          c.polygon(side, c.device.colour ? colour : 0);
          for (const auto& face : {top, side})
            for (size_t i = 0; i < face.size(); ++i) c.line(face[i], face[(i + 1) % face.size()], c.device.colour ? kFrameColour : colour);
        } else {
          // Here the bar runs across, so its upper edge is a0 and its side face sits at the end
          // with the larger x.
          int right = std::max(valuePixel, basePixel), left = std::min(valuePixel, basePixel);
          std::vector<Point> top{{left, a0}, {left + 8, a0 - 8}, {right + 8, a0 - 8}, {right, a0}};
          std::vector<Point> side{{right, a0}, {right + 8, a0 - 8}, {right + 8, a1 - 8}, {right, a1}};
          c.polygon(top, c.device.colour ? colour : 0);
          c.polygon(side, c.device.colour ? colour : 0);
          for (const auto& face : {top, side})
            for (size_t i = 0; i < face.size(); ++i) c.line(face[i], face[(i + 1) % face.size()], c.device.colour ? kFrameColour : colour);
        }
      }
    }
  }
  // Data labels of the bar series at the bars' ends.
  for (size_t j = 0; j < bars.size(); ++j) {
    // Labels wait until all bars are drawn, so that a later bar cannot cover the label of an
    // earlier one.
    int series = bars[j];
    std::vector<Point> at(static_cast<size_t>(c.data.points));
    for (int point = 0; point < c.data.points; ++point)
      at[size_t(point)] = c.at(c.categoryAt[size_t(point)], c.valuePixel(c.data.series[series].values[size_t(point)]));
    drawDataLabels(c, series, at, c.data.series[series].present);
  }
  (void)r;
}

// ---------------------------------------------------------------------------
// High-low-close-open

void drawHighLow(DrawContext& c) {
  int points = c.data.points;
  std::vector<Point> at[4];
  // All four arrays get full length even for series that are not drawn, so that one index serves
  // them all.
  for (int s = 0; s < 4; ++s) at[s].assign(size_t(points), Point{});
  for (int k = 0; k < points; ++k) {
    int x = c.categoryAt[size_t(k)];
    for (int s = 0; s < 4; ++s) at[s][size_t(k)] = c.at(x, c.valuePixel(c.data.series[s].values[size_t(k)]));
    const auto& high = c.data.series[0];
    const auto& low = c.data.series[1];
    // The high-low line needs both of its ends; the other two marks are drawn independently of it.
    if (c.seriesTakesPart[0] && c.seriesTakesPart[1] && high.present[size_t(k)] && low.present[size_t(k)])
      c.line(at[0][size_t(k)], at[1][size_t(k)], kSeriesColour[0]);
    if (c.seriesTakesPart[2] && c.data.series[2].present[size_t(k)]) {
      Point p = at[2][size_t(k)];
      // The third series is an 8-pixel tick toward higher category positions and the fourth one
      // toward lower positions, so both can be read at the same value.
      c.line(p, c.horizontal ? Point{p.x, p.y + 8} : Point{p.x + 8, p.y}, kSeriesColour[2]);
    }
    if (c.seriesTakesPart[3] && c.data.series[3].present[size_t(k)]) {
      Point p = at[3][size_t(k)];
      c.line(p, c.horizontal ? Point{p.x, p.y - 8} : Point{p.x - 8, p.y}, kSeriesColour[3]);
    }
  }
  for (int s = 0; s < 4; ++s)
    if (c.seriesTakesPart[s]) drawDataLabels(c, s, at[s], c.data.series[s].present);
}

// ---------------------------------------------------------------------------
// Pies

namespace {

// Which of the hatch lines of fill code 1..7 are drawn.
bool pieLineDrawn(int code, long i) {
  long m4 = ((i % 4) + 4) % 4, m2 = ((i % 2) + 2) % 2, m3 = ((i % 3) + 3) % 3;
  switch (code) {
    case 1: return true;
    case 2: return m2 == 0;
    case 3: return m4 != 3;
    case 4: return m4 == 0;
    // Two lines of every four are drawn, which gives pairs with a gap between them.
    case 5: return m4 < 2;
    case 6: return m4 != 1;
    case 7: return m3 == 0;
    default: return false;
  }
}

}  // namespace

namespace {

// The slice values: missing and negative ones count as 0.
std::vector<double> sliceValues(const DrawContext& c, double* total) {
  // The slice count is the size of the first range, so index k also fits the fill codes and labels
  // that are read cell by cell.
  const CellRange& values = c.record.data[0];
  int n = rangeCellCount(values);
  std::vector<double> v(size_t(n), 0.0);
  *total = 0;
  for (int k = 0; k < n; ++k) {
    double x;
    // Only finite values enter the sum, but adding very large ones can still overflow, so callers
    // test the total as well.
    if (pointValue(values, k, &x) && std::isfinite(x) && x > 0) v[size_t(k)] = x;
    *total += v[size_t(k)];
  }
  return v;
}

}  // namespace

bool pieHasSlices(const DrawContext& c) {
  double total;
  sliceValues(c, &total);
  // This is the same condition under which drawPie draws anything, so the two must be changed
  // together.
  return total > 0 && std::isfinite(total);
}

void drawPie(DrawContext& c) {
  const GraphRecord& r = c.record;
  double total;
  std::vector<double> v = sliceValues(c, &total);
  int n = int(v.size());
  if (!(total > 0) || !std::isfinite(total)) return;
  bool four = c.device.mode == GraphMode::kCga4;
  int W = c.device.maxX, H = c.device.maxY;
  int cx = W / 2, cy = H / 2;
  int rx = four ? 60 : 120;
  // The vertical radius is corrected for a 4:3 screen so that the pie looks round. On 640 by 350
  // pixels, 120 across gives 87 down; on 320 by 200, 60 gives 50.
  int ry = int(rx * double(H + 1) / double(W + 1) * 4.0 / 3.0);
  int explode = four ? 10 : 20;
  bool codes = rangeCellCount(r.data[1]) > 0;
  double start = 0;   // the fraction of the circle used so far
  auto direction = [&](double fraction, int radiusX, int radiusY) {
    double angle = fraction * 2 * kPi;   // from the top, clockwise
    // The result is an offset from the centre. The cosine is negated because y grows downward, so
    // a fraction of 0.25 gives (radiusX, 0), the rightmost point.
    return Point{int(std::lround(std::sin(angle) * radiusX)), int(-std::lround(std::cos(angle) * radiusY))};
  };
  for (int k = 0; k < n; ++k) {
    if (v[size_t(k)] <= 0) continue;
    double share = v[size_t(k)] / total;
    double end = start + share;
    double middle = (start + end) / 2;
    double codeValue = 0;
    int code = 0;
    // A code that is missing, negative or 1000000 and above counts as 0; the limits also keep the
    // conversion to int in range.
    if (codes && pointValue(r.data[1], k, &codeValue) && std::isfinite(codeValue) && codeValue >= 0 &&
        codeValue < 1e6)
      code = int(codeValue);
    int ox = cx, oy = cy;
    // Adding 100 to a fill code moves the slice outward along its middle: 103 is fill 3, moved
    // out. The vertical shift is scaled like the radius, so the slice appears to move equally far
    // in every direction.
    if (code >= 100) {
      double angle = middle * 2 * kPi;
      ox += int(std::lround(std::sin(angle) * explode));
      oy -= int(std::lround(std::cos(angle) * explode * double(ry) / rx));
      code %= 100;
    }
    // Fill 8 stands for an empty slice, and codes 0, 8 and 16 all lead to it.
    int fill = code % 8 == 0 ? 8 : code % 8;
    Point from = direction(start, rx, ry), to = direction(end, rx, ry);
    // The slice as a polygon: the centre and points along the rim.
    std::vector<Point> shape{{ox, oy}};
    // About 2 degrees per step, so a quarter slice has 45. The minimum of 2 keeps a thin slice
    // from being reduced to its two radii.
    int steps = std::max(2, int(share * 180));
    for (int i = 0; i <= steps; ++i) {
      Point p = direction(start + share * i / steps, rx, ry);
      shape.push_back(Point{ox + p.x, oy + p.y});
    }
    if (fill != 8) {
      // Fill 1 takes the frame colour and fills 2 to 7 take series colours 0 to 5. In monochrome
      // the fills differ by which hatch lines are left out instead.
      uint8_t colour = !c.device.colour ? kFrameColour : fill == 1 ? kFrameColour : kSeriesColour[fill - 2];
      bool everyLine = c.device.colour;
      auto keep = [&](long i) { return everyLine || pieLineDrawn(fill, i); };
      // One set of lines runs parallel to each of the slice's two radii.
      c.hatch(shape, from.x, from.y, 5, colour, keep);
      c.hatch(shape, to.x, to.y, 5, colour, keep);
    }
    DrawStep arc;
    arc.kind = StepKind::kArc;
    arc.colour = c.colour(kSeriesColour[0]);
    arc.a = Point{ox, oy};
    arc.b = Point{rx, ry};
    // A slice that is the whole pie starts and ends at the top; equal ends are what the picture
    // file's writer takes as a full turn.
    arc.from = share >= 1 ? Point{0, -ry} : from;
    arc.to = share >= 1 ? Point{0, -ry} : to;
    c.picture->steps.push_back(arc);
    // The label 20 pixels beyond the rim on the middle, ending there on
    // the left half.
    std::string label = pointText(r.xRange, k, 12);
    char pct[kDisplayTextMax];
    int len = formatForGraph(share * 100, false, 0, 1, 11, pct);
    // A negative length is treated as an empty text.
    std::string p(pct, size_t(std::max(len, 0)));
    size_t firstChar = p.find_first_not_of(' ');
    p = firstChar == std::string::npos ? "" : p.substr(firstChar, p.find_last_not_of(' ') - firstChar + 1);
    // A slice labelled East whose share is shown as 25 reads "East (25%)", and without a label
    // "(25%)".
    label += (label.empty() ? "(" : " (") + p + "%)";
    Point at = direction(middle, rx + 20, ry + 20);
    int x = ox + at.x, y = oy + at.y - 4;
    // The text is moved left by its full width so that it ends at the anchor and does not run over
    // the pie.
    if (middle > 0.5) x -= int(label.size()) * 8;
    // Kept inside the frame where it would run off an edge.
    x = std::clamp(x, 0, std::max(0, c.device.maxX + 1 - int(label.size()) * 8));
    // The upper limit above is kept from going below 0, because std::clamp needs its bounds in
    // order. A label wider than the frame starts at its left edge.
    c.text(x, y, label, kFrameColour);
    start = end;
  }
}
