// Devices, colours, layout, axes, titles and legends, and the renderer.
#include "graph/draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graph/draw_internal.h"
#include "screen/format.h"
#include "store/stylewords.h"

// ---------------------------------------------------------------------------
// Devices and colours

namespace {

// maxX and maxY are the largest coordinates, so a frame is one pixel wider and taller than they
// say. Hercules and kCga2 drop the colour argument and kCga4 forces it on, which lets deviceColour
// rely on the flag in the returned device.
GraphDevice deviceOf(GraphMode mode, bool colour) {
  switch (mode) {
    case GraphMode::kPicture: return {mode, 639, 349, colour};
    case GraphMode::kHercules: return {mode, 719, 347, false};
    case GraphMode::kVga: return {mode, 639, 479, colour};
    case GraphMode::kEga: return {mode, 639, 349, colour};
    case GraphMode::kCga4: return {mode, 319, 199, true};
    case GraphMode::kCga2: return {mode, 639, 199, false};
  }
  return {};
}

// Indexed by a four-bit colour number, with red in the top byte, then green, then blue. deviceRgb
// masks the index with 15 to stay inside the table.
constexpr uint32_t kEgaRgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                  0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

}  // namespace

// Hercules is tested first because the check for a colour adapter below would otherwise reject it.
// VGA wins when both isVga and isEga are set. On a false return *out is left untouched.
bool screenGraphDevice(const GraphDisplayClass& display, bool colourGraph, bool colourScreen, GraphDevice* out) {
  // The graph, the adapter and the screen setting must agree before series get colours. On the CGA
  // branch the result also picks the mode: true gives 319 by 199 as largest coordinates with four
  // colours, false gives 639 by 199 with two.
  bool colour = colourGraph && display.isColour && colourScreen;
  if (display.isHercules) {
    *out = deviceOf(GraphMode::kHercules, false);
  } else if (!display.isColour) {
    return false;
  } else if (display.isVga) {
    *out = deviceOf(GraphMode::kVga, colour);
  } else if (display.isEga) {
    *out = deviceOf(GraphMode::kEga, colour);
  } else {
    *out = deviceOf(colour ? GraphMode::kCga4 : GraphMode::kCga2, colour);
  }
  return true;
}

GraphDevice pictureGraphDevice(bool colourGraph) { return deviceOf(GraphMode::kPicture, colourGraph); }

// The four-colour mode makes series share colours. With kSeriesColour, series A, D and F (14, 12,
// 10) come out as 2, B and E (13, 11) as 1, and C (9) as 3, the same as the frame.
uint8_t deviceColour(const GraphDevice& device, uint8_t logical) {
  // The background stays 0 in every mode, so a polygon in logical colour 0 blanks what lies under
  // it, as drawLegendKey needs before it hatches.
  if (logical == 0) return 0;
  if (!device.colour) return device.mode == GraphMode::kCga4 ? 3 : 15;
  if (device.mode != GraphMode::kCga4) return logical;
  switch (logical) {
    case 15:
    case 9: return 3;
    case 13:
    case 11: return 1;
    default: return 2;
  }
}

uint32_t deviceRgb(const GraphDevice& device, uint8_t colour) {
  if (device.mode == GraphMode::kCga4) {
    constexpr uint32_t kPalette1[4] = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
    return kPalette1[colour & 3];
  }
  return kEgaRgb[colour & 15];
}

// ---------------------------------------------------------------------------
// Steps

int DrawContext::valuePixel(double v) const {
  // Maps a value to a pixel along the value axis, across or up. With a scale of 0 to 50 and a plot
  // from row 40 to row 240, the value 20 gives t = 0.4 and row 240 - 80 = 160.
  double span = valueScale.upper - valueScale.lower;
  // An empty scale would divide by zero, so every value then lands on the lower end of the axis.
  double t = span > 0 ? (v - valueScale.lower) / span : 0;
  // Manual limits can be narrower than the data. Values beyond them are pinned to the edge of the
  // plot instead of running outside it.
  t = std::clamp(t, 0.0, 1.0);
  if (horizontal) return plot.left + int(std::lround(t * (plot.right - plot.left)));
  return plot.bottom - int(std::lround(t * (plot.bottom - plot.top)));
}

void DrawContext::line(Point a, Point b, uint8_t logical) {
  DrawStep s;
  s.kind = StepKind::kLine;
  // The colour is mapped here, once, when the step is recorded. Callers pass logical colours, and
  // the renderer uses the stored number as it stands.
  s.colour = colour(logical);
  s.a = a;
  s.b = b;
  picture->steps.push_back(std::move(s));
}

void DrawContext::fillRect(Point a, Point b, uint8_t logical) {
  DrawStep s;
  s.kind = StepKind::kFillRect;
  s.colour = colour(logical);
  // Callers may give any two opposite corners. The step stores the top left in a and the bottom
  // right in b.
  s.a = Point{std::min(a.x, b.x), std::min(a.y, b.y)};
  s.b = Point{std::max(a.x, b.x), std::max(a.y, b.y)};
  picture->steps.push_back(std::move(s));
}

void DrawContext::polygon(std::vector<Point> points, uint8_t logical) {
  DrawStep s;
  s.kind = StepKind::kPolygon;
  s.colour = colour(logical);
  s.points = std::move(points);
  picture->steps.push_back(std::move(s));
}

void DrawContext::text(int x, int y, const std::string& t, uint8_t logical, TextRole role, bool upward) {
  // Empty labels and titles leave no step, so callers need not test for them.
  if (t.empty()) return;
  DrawStep s;
  s.kind = StepKind::kText;
  s.colour = colour(logical);
  s.a = Point{x, y};
  s.text = t;
  s.upward = upward;
  s.role = role;
  picture->steps.push_back(std::move(s));
}

void DrawContext::centredText(int x, int y, const std::string& t, uint8_t logical) {
  // Characters are 8 pixels wide, so half the width is 4 per character: five characters centred on
  // x = 100 start at 80.
  text(x - int(t.size()) * 4, y, t, logical);
}

// Line numbers count from the frame's origin, not from the shape, so shapes hatched with the same
// direction and spacing share one set of lines and their patterns meet at common borders. keep
// receives that number and can drop lines to form a pattern.
void DrawContext::hatch(const std::vector<Point>& shape, int dx, int dy, int spacing, uint8_t logical,
                        const std::function<bool(long)>& keep) {
  if (shape.size() < 3 || (dx == 0 && dy == 0) || spacing <= 0) return;
  Box box = boundingBox(shape);
  int minX = box.minX, maxX = box.maxX, minY = box.minY, maxY = box.maxY;
  // Lines n.x = c for the normal n = (-dy, dx), c in steps of `spacing`
  // (measured along the normal, so lengths scale by |n|).
  double length = std::sqrt(double(dx) * dx + double(dy) * dy);
  // The normal has length 1, so spacing is a true pixel distance between lines, whatever the size
  // of (dx, dy).
  double nx = -dy / length, ny = dx / length;
  double cMin = 1e300, cMax = -1e300;
  for (const Point& p : shape) {
    double c = nx * p.x + ny * p.y;
    cMin = std::min(cMin, c);
    cMax = std::max(cMax, c);
  }
  // Box width plus height is at least the box's diagonal, so a line running this far both ways
  // from the middle ends outside the shape. Shorter ends could stop inside it and leave a crossing
  // without its partner in clipLineToPolygon.
  int reach = (maxX - minX) + (maxY - minY) + 2;
  double ux = dx / length, uy = dy / length;
  double along = ux * (minX + maxX) / 2.0 + uy * (minY + maxY) / 2.0;   // the shape's middle along the lines
  // Rounding inwards keeps just the lines that touch the shape: with cMin 10.5, cMax 31 and
  // spacing 8, first is 2 and last is 3, giving lines at 16 and 24.
  long first = long(std::ceil(cMin / spacing)), last = long(std::floor(cMax / spacing));
  for (long i = first; i <= last; ++i) {
    if (!keep(i)) continue;
    double c = double(i) * spacing;
    double cx = nx * c + ux * along, cy = ny * c + uy * along;   // a point of the line near the shape
    Point p{int(std::lround(cx - ux * reach)), int(std::lround(cy - uy * reach))};
    Point q{int(std::lround(cx + ux * reach)), int(std::lround(cy + uy * reach))};
    // A concave shape can cut one hatch line into several pieces, and each piece becomes its own
    // step.
    for (auto [a, b] : clipLineToPolygon(p, q, shape)) line(a, b, logical);
  }
}

// Returns the parts of the segment p to q that lie inside the shape. Every crossing with an edge
// is kept as t, its position from 0 at p to 1 at q; u is the position along the edge.
std::vector<std::pair<Point, Point>> clipLineToPolygon(Point p, Point q, const std::vector<Point>& shape) {
  std::vector<std::pair<Point, Point>> out;
  std::vector<double> ts;
  double dx = q.x - p.x, dy = q.y - p.y;
  size_t n = shape.size();
  for (size_t i = 0; i < n; ++i) {
    // The modulo joins the last corner to the first, so callers do not repeat the first point.
    Point a = shape[i], b = shape[(i + 1) % n];
    double ex = b.x - a.x, ey = b.y - a.y;
    double den = dx * ey - dy * ex;
    // The segment and the edge are parallel, or one of them has no length. There is no single
    // crossing, and the division below would fail.
    if (den == 0) continue;
    double t = ((a.x - p.x) * ey - (a.y - p.y) * ex) / den;
    double u = ((a.x - p.x) * dy - (a.y - p.y) * dx) / den;
    // Half-open on the edge so that a vertex counts once.
    if (u >= 0 && u < 1 && t >= 0 && t <= 1) ts.push_back(t);
  }
  std::sort(ts.begin(), ts.end());
  // Sorted crossings alternate between entering and leaving, so they are taken in pairs: 0.2, 0.5,
  // 0.6, 0.9 gives the pieces 0.2 to 0.5 and 0.6 to 0.9. A last crossing without a partner is
  // dropped.
  for (size_t i = 0; i + 1 < ts.size(); i += 2) {
    Point a{int(std::lround(p.x + dx * ts[i])), int(std::lround(p.y + dy * ts[i]))};
    Point b{int(std::lround(p.x + dx * ts[i + 1])), int(std::lround(p.y + dy * ts[i + 1]))};
    out.emplace_back(a, b);
  }
  return out;
}

// ---------------------------------------------------------------------------
// The graph

namespace {

// The room layOut reserves for a value label, in characters. A format with 2 decimals gets 2 + 7 =
// 9, which is 72 pixels; the cap is 15. A format whose three words are all zero counts as general.
int valueLabelChars(const GraphFormat& f) {
  if (f.numberWord & kNumDateTime) return 11;
  if ((f.attrWord | f.styleWord | f.numberWord) == 0 || (f.styleWord & kStyleGeneral)) return 9;
  return std::min(15, (f.numberWord & kNumDecimalsMask) + 7);
}

std::string trimmedText(const char* text, int length) {
  // A negative length is taken as 0, so it gives an empty string instead of a huge size.
  std::string s(text, size_t(std::max(length, 0)));
  size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string tickLabel(const AxisScale& scale, const GraphFormat& f, int k) {
  // An empty label drops the text step, while drawValueAxis still draws the tick mark.
  if (f.attrWord & kAttrHidden) return {};
  // Multiplying by k, rather than adding the step repeatedly, keeps rounding errors from building
  // up along the axis. With lower 0, step 500 and divisor 1000, tick 3 is 1500 and is shown as
  // 1.5.
  double v = scale.lower + k * scale.step;
  if (!(f.numberWord & kNumDateTime)) v /= scale.divisor;
  if (std::fabs(v) < scale.step * 1e-9 / scale.divisor) v = 0;   // no "-0" from rounding
  char out[kDisplayTextMax];
  int n = formatForGraph(v, false, f.styleWord, f.numberWord, 11, out);
  return trimmedText(out, n);
}

namespace {

bool showCaption(int captionSwitch, const GraphFormat& f, const AxisScale& s) {
  // Dates and times get no caption, in keeping with tickLabel, which does not divide their values.
  return captionSwitch == 1 && !(f.numberWord & kNumDateTime) && !s.caption.empty();
}

std::string cut(const std::string& s, int columns) {
  return s.size() > size_t(std::max(columns, 0)) ? s.substr(0, size_t(std::max(columns, 0))) : s;
}

// Which series take part, and whether bars or lines draw them.
void chooseSeries(DrawContext& c) {
  const GraphRecord& r = c.record;
  for (int s = 0; s < kGraphSeries; ++s) {
    const SeriesData& d = c.data.series[s];
    // A series without a range keeps both flags false, so the loops that test seriesTakesPart pass
    // over it.
    if (!d.set) continue;
    // Data labels count as drawing: a series with style 0 still takes part in a line graph when it
    // has label cells and a visible placement.
    bool labelled = rangeCellCount(r.dataLabels[size_t(s)]) > 0 && r.placements[size_t(s)] != kPlaceNone;
    bool drawnAsLine = r.styles[size_t(s)] != 0 || labelled;
    switch (c.type) {
      case kGraphBar:
      case kGraphStacked: c.seriesTakesPart[s] = true; c.seriesAsBars[s] = true; break;
      case kGraphHighLow: c.seriesTakesPart[s] = s < 4; break;
      case kGraphMixed:
        c.seriesAsBars[s] = s < 3;
        c.seriesTakesPart[s] = s < 3 || drawnAsLine;
        break;
      case kGraphPie: c.seriesTakesPart[s] = s == 0; break;
      default: c.seriesTakesPart[s] = drawnAsLine; break;
    }
  }
  // A mixed graph with just one kind of series becomes a plain bar or line graph. This changes
  // c.type, so later code must test c.type and not the record's type. With neither kind it ends as
  // a line graph, and anyPoint then finds nothing.
  if (c.type == kGraphMixed) {
    bool bars = false, lines = false;
    for (int s = 0; s < kGraphSeries; ++s) {
      if (!c.seriesTakesPart[s]) continue;
      (c.seriesAsBars[s] ? bars : lines) = true;
    }
    if (!lines) c.type = kGraphBar;
    if (!bars) {
      c.type = kGraphLine;
      for (bool& b : c.seriesAsBars) b = false;
    }
  }
}

struct LegendEntry {
  int series;
  std::string text;
};

std::vector<LegendEntry> legendEntries(const DrawContext& c) {
  std::vector<LegendEntry> out;
  if (c.type == kGraphPie) return out;
  for (int s = 0; s < kGraphSeries; ++s) {
    if (!c.seriesTakesPart[s]) continue;
    std::string t = resolvedText(c.record.legends[size_t(s)]);
    if (t.empty()) continue;
    // A text of 20 characters stays whole; a longer one is cut to 19.
    if (t.size() > 20) t.resize(19);
    out.push_back({s, t});
  }
  return out;
}

// Entries that go into the first legend row.
size_t firstLegendRow(const std::vector<LegendEntry>& entries, int columns) {
  int used = 0;
  size_t n = 0;
  for (const auto& e : entries) {
    int need = int(e.text.size()) + 2;
    // The test on n lets the first entry in even when it is wider than the row, so 0 comes back
    // just for an empty list. With 80 columns and texts of 18, each needs 20, so four fit and the
    // fifth starts the second row.
    if (n > 0 && used + need > columns) break;
    used += need;
    ++n;
  }
  return n;
}

// The value scale of the series that take part.
void findValueScale(DrawContext& c) {
  const GraphRecord& r = c.record;
  // Manual limits replace the data's own range completely, so the points are not read here.
  if (r.manualBits & kManualValue) {
    c.valueScale = roundedScale(r.valueLower, r.valueUpper);
    return;
  }
  double lo = 0, hi = 0;
  bool any = false;
  auto take = [&](double v) {
    if (!any) lo = hi = v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    any = true;
  };
  bool stackedBars = c.stacked;
  for (int k = 0; k < c.data.points; ++k) {
    // Stacked bars grow away from zero on both sides, while stacked lines and areas add up signed
    // values. Values 3, -2, 4 reach 7 and -2 as bars, but 3, 1 and 5 as a running sum. Totals
    // start afresh at each point.
    double positive = 0, negative = 0, running = 0;
    for (int s = 0; s < kGraphSeries; ++s) {
      // Missing points add nothing to a stack, so the next series rests on the total below them.
      if (!c.seriesTakesPart[s] || !c.data.series[s].present[size_t(k)]) continue;
      double v = c.data.series[s].values[size_t(k)];
      if (stackedBars && c.seriesAsBars[s]) {
        (v >= 0 ? positive : negative) += v;
        take(v >= 0 ? positive : negative);
      } else if (stackedBars || (seriesIsArea(r, s) && c.type != kGraphXY && !c.seriesAsBars[s])) {
        running += v;
        take(running);
      } else {
        take(v);
      }
    }
  }
  bool withZero = c.type == kGraphBar || c.type == kGraphStacked || c.type == kGraphMixed || c.stacked;
  c.valueScale = automaticScale(lo, hi, withZero);
}

void findXScale(DrawContext& c) {
  const GraphRecord& r = c.record;
  if (r.manualBits & kManualX) {
    c.xScale = roundedScale(r.xLower, r.xUpper);
    return;
  }
  int n = rangeCellCount(r.xRange);
  double lo = 0, hi = 0;
  bool any = false;
  for (int k = 0; k < n; ++k) {
    double v;
    // An infinite or undefined value would spoil the limits for the whole axis, so it is left out.
    // If no cell is usable, both limits stay 0.
    if (!pointValue(r.xRange, k, &v) || !std::isfinite(v)) continue;
    if (!any) lo = hi = v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
    any = true;
  }
  c.xScale = automaticScale(lo, hi, false);
}

// The first pixel row of the legends, which stand on the last text rows.
int legendTop(const Layout& L) { return (L.textRows - L.legendRows) * 8; }

// The widest label along the category axis: the X scale's tick labels in
// XY graphs, else the category labels shown.
int widestCategoryLabel(const DrawContext& c) {
  int widest = 0;
  if (c.type == kGraphXY) {
    // This reads c.xScale, so findXScale must run before layOut in XY graphs.
    for (int i = 0; i <= c.xScale.intervals; ++i)
      widest = std::max(widest, int(tickLabel(c.xScale, c.record.xFormat, i).size()));
    return widest;
  }
  // A factor of 0 counts as 1; without this the loop below would never advance. The step and the
  // limit of 12 characters match drawCategoryLabels, so the room measured fits the labels drawn.
  int skip = std::max<int>(c.record.skipFactor, 1);
  for (int k = 0; k < c.data.points; k += skip) widest = std::max(widest, int(pointText(c.record.xRange, k, 12).size()));
  return widest;
}

// Sets the plot rectangle by taking room off the frame for scales, titles, depth and legends. It
// needs the value scale for its interval count. On VGA with a general left scale, no depth and one
// legend row, left is 16 + 72 + 24 = 112 and bottom is 479 - 8 - 40 = 431.
void layOut(DrawContext& c, int legendRows) {
  const GraphRecord& r = c.record;
  Layout& L = c.plot;
  int W = c.device.maxX, H = c.device.maxY;
  L.textRows = H / 8;
  L.textColumns = W / 8;
  L.legendRows = legendRows;
  L.margin = (r.options2 & kOptNoMargin) ? 0 : 20;
  int w = valueLabelChars(r.valueFormat) * 8;
  if (!c.horizontal) {
    L.top = 24;
    L.left = 16;
    L.right = W;
    L.bottom = H;
    if (r.options3 & kOptScaleLeft) {
      // The extra 24 stays in w, so the right scale takes 72 + 24 + 3 = 99 pixels when both scales
      // are on and 75 when it stands alone.
      w += 24;
      L.left += w;
    }
    if (r.options3 & kOptScaleRight) L.right -= w + 3;
    if (c.threeD) {
      L.left += 8;
      L.bottom -= 8;
    }
    L.bottom -= 8 * legendRows + 40;
  } else {
    // Horizontal orientation keeps screen coordinates: the value axis runs
    // across, its scale under the plot (option word 3 bit 3) and above it
    // (bit 4), and the categories run down with their labels at the left.
    // Text rows 1 to 3 hold the titles and rows 4 and 5 the value-axis
    // title and its caption, so the plot starts below row 5; the scale on
    // top takes its room from the top, where its labels stand. The left
    // edge leaves text column 1 to the X-axis title written upwards and
    // the widest category label beside it. The right edge keeps a strip
    // one column wider than the legend rows are many; the bottom keeps a
    // band 8 pixels per character of the widest category label plus 16,
    // and always leaves the scale labels clear of the legend rows, which
    // stand centred on the last text rows as in vertical graphs.
    int depth = c.threeD ? 8 : 0;
    int widest = widestCategoryLabel(c);
    L.top = 40;
    L.left = 32;
    L.right = W;
    L.bottom = H;
    if (r.options3 & kOptScaleLeft) L.left += 32;
    if (r.options3 & kOptScaleRight) L.top += 16;
    L.left += depth;
    L.bottom -= depth;
    // The labels end 6 pixels plus the depth left of the plot. With 12 characters and no depth
    // this needs 16 + 96 + 6 = 118, more than the fixed edge of 32 or 64.
    L.left = std::max(L.left, 16 + 8 * widest + 6 + depth);
    L.right -= 8 * (legendRows + 1);
    L.bottom -= 8 * widest + 16;
    int scaleBelow = (r.options3 & kOptScaleLeft) ? 6 + 8 + 2 : 2;
    L.bottom = std::min(L.bottom, legendTop(L) - depth - scaleBelow);
  }
  // On small frames the deductions can exceed the space. These minimums keep the rectangle from
  // turning inside out.
  L.right = std::max(L.right, L.left + 2 * L.margin + 1);
  L.bottom = std::max(L.bottom, L.top + 1);
  // A whole number of pixels per value interval.
  int intervals = std::max(c.valueScale.intervals, 1);
  if (!c.horizontal) {
    int height = L.bottom - L.top;
    int per = std::max(height / intervals, 1);
    // The bottom stays and the top moves. With rows 24 to 431 and 6 intervals, per is 407 / 6 =
    // 67, the height becomes 402 and top becomes 29. In horizontal graphs the left edge stays and
    // the right one moves.
    L.top = L.bottom - per * intervals;
  } else {
    int width = L.right - L.left;
    int per = std::max(width / intervals, 1);
    L.right = L.left + per * intervals;
  }
}

void drawFrame(DrawContext& c) {
  const Layout& L = c.plot;
  uint8_t o = c.record.options1;
  Point tl{L.left, L.top}, tr{L.right, L.top}, bl{L.left, L.bottom}, br{L.right, L.bottom};
  if (!(o & kOptNoLeftEdge)) c.line(tl, bl, kFrameColour);
  if (!(o & kOptNoRightEdge)) c.line(tr, br, kFrameColour);
  if (!(o & kOptNoTopEdge)) c.line(tl, tr, kFrameColour);
  if (!(o & kOptNoBottomEdge)) c.line(bl, br, kFrameColour);
  // The front edges depend on the left edge's option alone; switching off another edge does not
  // remove them.
  if (c.threeD && !(o & kOptNoLeftEdge)) {
    // The wall's front edge, 8 pixels to the left and 8 lower, joined to
    // the back at both ends.
    c.line(Point{L.left - 8, L.top + 8}, Point{L.left - 8, L.bottom + 8}, kFrameColour);
    c.line(Point{L.left - 8, L.top + 8}, tl, kFrameColour);
    c.line(Point{L.left - 8, L.bottom + 8}, bl, kFrameColour);
    c.line(Point{L.left - 8, L.bottom + 8}, Point{L.right - 8, L.bottom + 8}, kFrameColour);
    c.line(Point{L.right - 8, L.bottom + 8}, br, kFrameColour);
  }
}

void drawValueAxis(DrawContext& c) {
  const GraphRecord& r = c.record;
  const Layout& L = c.plot;
  for (int i = 0; i <= c.valueScale.intervals; ++i) {
    double v = c.valueScale.lower + i * c.valueScale.step;
    // layOut made the length a multiple of the interval count, so this integer division gives
    // evenly spaced ticks. The loop includes both ends, one tick more than there are intervals.
    int p = c.horizontal ? L.left + i * (L.right - L.left) / c.valueScale.intervals
                         : L.bottom - i * (L.bottom - L.top) / c.valueScale.intervals;
    std::string label = tickLabel(c.valueScale, r.valueFormat, i);
    int n = int(label.size());
    if (!c.horizontal) {
      if (r.options3 & kOptScaleLeft) {
        c.line(Point{L.left - 3, p}, Point{L.left, p}, kFrameColour);
        // Right-aligned: n characters of 8 pixels end 5 pixels left of the plot, or 13 with depth.
        // Going up 4 rows centres the 8-pixel text on its tick.
        c.text(L.left - 5 - n * 8 - (c.threeD ? 8 : 0), p - 4, label, kFrameColour);
      }
      if (r.options3 & kOptScaleRight) {
        c.line(Point{L.right, p}, Point{L.right + 3, p}, kFrameColour);
        c.text(L.right + 6, p - 4, label, kFrameColour);
      }
      if ((r.options3 & kOptGridAcross) && i > 0 && i < c.valueScale.intervals)
        c.line(Point{L.left, p}, Point{L.right, p}, kFrameColour);
    } else {
      if (r.options3 & kOptScaleLeft) {
        c.line(Point{p, L.bottom}, Point{p, L.bottom + 3}, kFrameColour);
        c.centredText(p, L.bottom + 6 + (c.threeD ? 8 : 0), label, kFrameColour);
      }
      if (r.options3 & kOptScaleRight) {
        c.line(Point{p, L.top - 3}, Point{p, L.top}, kFrameColour);
        c.centredText(p, L.top - 12, label, kFrameColour);
      }
      if ((r.options3 & kOptGridAcross) && i > 0 && i < c.valueScale.intervals)
        c.line(Point{p, L.top}, Point{p, L.bottom}, kFrameColour);
    }
    // The sum can miss zero by rounding: -0.3 + 3 * 0.1 gives about 5.6e-17. The tolerance follows
    // the step, so it suits large and small scales alike.
    bool isZero = std::fabs(v) < c.valueScale.step * 1e-9;
    if (isZero && i > 0 && i < c.valueScale.intervals && !(r.options2 & kOptNoHorizontalZero)) {
      if (c.horizontal) c.line(Point{p, L.top}, Point{p, L.bottom}, kFrameColour);
      else c.line(Point{L.left, p}, Point{L.right, p}, kFrameColour);
    }
  }
}

// Category positions along the category axis for line-like graphs: even
// spacing from the first to the last, pulled to whole pixels when few.
void placeLinePoints(DrawContext& c) {
  Layout& L = c.plot;
  int n = std::max(c.data.points, 1);
  int first = c.horizontal ? L.top : L.left;
  // A reference, because vertical graphs move the plot's right edge here. The frame and axes must
  // therefore be drawn after this call.
  int& last = c.horizontal ? L.bottom : L.right;
  int span = last - first - 2 * L.margin;
  if (n == 1) {
    if (!c.horizontal) last = first + 2 * L.margin;
    span = 0;
  } else if (n < 16 && !c.horizontal) {
    // With left 112, right 639, a margin of 20 and 12 points, the span is 487, the spacing 487 /
    // 11 = 44 and the new right edge 112 + 40 + 484 = 636. From 16 points on, the edge stays and
    // the gaps may differ by a pixel.
    int spacing = std::max(span / (n - 1), 1);
    span = spacing * (n - 1);
    last = first + 2 * L.margin + span;
  }
  c.categoryAt.assign(size_t(c.data.points), 0);
  for (int k = 0; k < c.data.points; ++k) {
    int along = n == 1 ? 0 : int((long(k) * span) / (n - 1));
    c.categoryAt[size_t(k)] = first + L.margin + along;
  }
}

void drawCategoryLabels(DrawContext& c) {
  const GraphRecord& r = c.record;
  const Layout& L = c.plot;
  int skip = std::max<int>(r.skipFactor, 1);
  std::vector<int> shown;
  for (int k = 0; k < c.data.points; k += skip) shown.push_back(k);
  // Do two neighbours overlap? Then they alternate between two rows.
  bool overlap = false;
  std::vector<std::string> texts;
  for (int k : shown) texts.push_back(pointText(r.xRange, k, 12));
  for (size_t i = 1; i < shown.size() && !c.horizontal; ++i) {
    int gap = c.categoryAt[size_t(shown[i])] - c.categoryAt[size_t(shown[i - 1])];
    // Compares the gap with half of both widths plus 4 pixels, doubled to stay in integers. Two
    // labels of 8 characters need 16 * 8 + 8 = 136, so a gap below 68 is too tight. One tight pair
    // makes the whole row alternate.
    if (gap * 2 < int(texts[i].size() + texts[i - 1].size()) * 8 + 8) overlap = true;
  }
  int depth = c.threeD ? 8 : 0;
  for (size_t i = 0; i < shown.size(); ++i) {
    int p = c.categoryAt[size_t(shown[i])];
    if (!c.horizontal) {
      int tickTop = (r.options3 & kOptGridCategory) ? L.top : L.bottom - 3;
      c.line(Point{p, tickTop}, Point{p, L.bottom}, kFrameColour);
      // Rows alternate by position among the labels shown, not by point number; with a skip factor
      // of 2 the point numbers would all be even.
      int y = L.bottom + 11 + depth + ((overlap && i % 2 == 1) ? 8 : 0);
      c.centredText(p, y, texts[i], kFrameColour);
    } else {
      int tickEnd = (r.options3 & kOptGridCategory) ? L.right : L.left + 3;
      c.line(Point{L.left, p}, Point{tickEnd, p}, kFrameColour);
      c.text(L.left - 6 - depth - int(texts[i].size()) * 8, p - 4, texts[i], kFrameColour);
    }
  }
}

void drawTitles(DrawContext& c) {
  const GraphRecord& r = c.record;
  const Layout& L = c.plot;
  int W = c.device.maxX;
  auto centred = [&](const std::string& raw, int y, TextRole role) {
    std::string t = cut(resolvedText(raw), L.textColumns);
    // Centred on the frame, not on the plot: W + 1 is the width, so 10 characters on 640 pixels
    // start at 280.
    c.text((W + 1 - int(t.size()) * 8) / 2, y, t, kFrameColour, role);
  };
  centred(r.firstTitle, 0, TextRole::kFirstTitle);
  centred(r.secondTitle, c.device.mode == GraphMode::kPicture ? 16 : 8, TextRole::kSecondTitle);
  // For a pie, drawGraphPicture fills in just textColumns and skips layOut, so the plot's edges
  // and rows must not be used before this return.
  if (c.type == kGraphPie) return;
  int legendY = legendTop(L);
  std::string xTitle = cut(resolvedText(r.xTitle), L.textColumns);
  std::string valueTitle = resolvedText(r.valueTitle);
  bool caption = showCaption(r.valueCaption, r.valueFormat, c.valueScale) && (r.options3 & kOptScaleLeft);
  if (!c.horizontal) {
    c.text((W + 1 - int(xTitle.size()) * 8) / 2, legendY - 8, xTitle, kFrameColour);
    int middle = (L.top + L.bottom) / 2;
    valueTitle = cut(valueTitle, L.textRows);
    // Upward text is placed by its bottom end, so half its length is added to the middle. It runs
    // along the height, which is why the cut above counts text rows.
    c.text(0, middle + int(valueTitle.size()) * 4, valueTitle, kFrameColour, TextRole::kValueTitle, true);
    if (caption)
      c.text(8, middle + int(c.valueScale.caption.size()) * 4, c.valueScale.caption, kFrameColour, TextRole::kValueCaption,
             true);
    if (c.type == kGraphXY && showCaption(r.xCaption, r.xFormat, c.xScale))
      c.text((W + 1 - int(c.xScale.caption.size()) * 8) / 2, legendY - 16, c.xScale.caption, kFrameColour);
  } else {
    // Across the top, on text rows 4 and 5; the X title upwards at the left.
    valueTitle = cut(valueTitle, L.textColumns);
    c.text((W + 1 - int(valueTitle.size()) * 8) / 2, 24, valueTitle, kFrameColour, TextRole::kValueTitle);
    if (caption)
      c.text((W + 1 - int(c.valueScale.caption.size()) * 8) / 2, 32, c.valueScale.caption, kFrameColour,
             TextRole::kValueCaption);
    int middle = (L.top + L.bottom) / 2;
    // Cut again from the full text, since the copy made above was limited by columns and this one
    // runs upwards.
    xTitle = cut(resolvedText(r.xTitle), L.textRows);
    c.text(0, middle + int(xTitle.size()) * 4, xTitle, kFrameColour, TextRole::kLabel, true);
  }
}

void drawLegendKey(DrawContext& c, int s, int x, int y) {
  // Area series get a box like bars, since they too are shown as filled surfaces.
  bool bars = c.seriesAsBars[s] || ((c.type == kGraphLine || c.type == kGraphXY || c.type == kGraphMixed) &&
                                    seriesIsArea(c.record, s));
  if (bars) {
    Point a{x, y}, b{x + 9, y + 6};
    if (c.device.colour) {
      c.fillRect(a, b, kSeriesColour[s]);
    } else {
      std::vector<Point> box{a, {b.x, a.y}, b, {a.x, b.y}};
      // Without colour the box is blanked first and then hatched through hatchBar, so series are
      // told apart by pattern. The outline follows last and covers the ends of the hatch lines.
      c.polygon(box, 0);
      hatchBar(c, s, a, b);
    }
    c.line(a, Point{b.x, a.y}, kSeriesColour[s]);
    c.line(Point{b.x, a.y}, b, kSeriesColour[s]);
    c.line(b, Point{a.x, b.y}, kSeriesColour[s]);
    c.line(Point{a.x, b.y}, a, kSeriesColour[s]);
  } else if (c.record.styles[size_t(s)] & kStyleSymbols) {
    drawSymbol(c, s, Point{x + 4, y + 3});
  } else {
    c.line(Point{x, y + 3}, Point{x + 9, y + 3}, kSeriesColour[s]);
  }
}

void drawLegends(DrawContext& c, const std::vector<LegendEntry>& entries) {
  if (entries.empty()) return;
  const Layout& L = c.plot;
  // Must split the entries exactly as drawGraphPicture did when it counted the legend rows for
  // layOut; both use maxX / 8 columns.
  size_t firstRow = firstLegendRow(entries, L.textColumns);
  auto rowWidth = [&](size_t from, size_t to) {
    int w = 0;
    // The 16-pixel gap is left out after the last entry so the row centres properly. Two texts of
    // 5 characters take 51 + 16 + 51 = 118 pixels and start at (640 - 118) / 2 = 261.
    for (size_t i = from; i < to; ++i) w += 11 + int(entries[i].text.size()) * 8 + (i + 1 < to ? 16 : 0);
    return w;
  };
  for (int row = 0; row < 2; ++row) {
    // Whatever did not fit the first row goes into the second, however wide that becomes.
    size_t from = row == 0 ? 0 : firstRow, to = row == 0 ? firstRow : entries.size();
    if (from >= to) continue;
    int x = (c.device.maxX + 1 - rowWidth(from, to)) / 2;
    int y = legendTop(L) + row * 8;
    for (size_t i = from; i < to; ++i) {
      drawLegendKey(c, entries[i].series, x, y);
      c.text(x + 11, y, entries[i].text, kFrameColour);
      x += 11 + int(entries[i].text.size()) * 8 + 16;
    }
  }
}

bool anyPoint(const DrawContext& c) {
  for (int s = 0; s < kGraphSeries; ++s) {
    if (!c.seriesTakesPart[s]) continue;
    for (bool p : c.data.series[s].present)
      if (p) return true;
  }
  return false;
}

}  // namespace

DrawResult drawGraphPicture(const GraphRecord& record, const GraphDevice& device, GraphPicture* out) {
  out->device = device;
  // Clearing first lets a picture be reused. After kNoData or kPieTotalZero it holds the device
  // and no steps.
  out->steps.clear();
  // The values are matched by position, so a change to the order of DrawContext's members must be
  // repeated here.
  DrawContext c{record, device, out, readGraphData(record), {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
  c.type = record.type >= kGraphLine && record.type <= kGraphMixed ? int(record.type) : int(kGraphLine);
  c.horizontal = (record.options1 & kOptHorizontal) && c.type != kGraphPie;
  c.threeD = (record.options1 & kOpt3D) && c.type != kGraphPie;
  c.stacked = c.type == kGraphStacked || (record.options1 & kOptStackSeries);
  // Runs before any decision on the graph type below, because it may turn a mixed graph into a bar
  // or line graph.
  chooseSeries(c);
  if (!anyPoint(c)) return DrawResult::kNoData;
  // Titles come first: a picture file sets its large text size for the
  // first title before any other text.
  if (c.type == kGraphPie) {
    if (!pieHasSlices(c)) return DrawResult::kPieTotalZero;
    c.plot.textColumns = device.maxX / 8;
    drawTitles(c);
    drawPie(c);
    return DrawResult::kDrawn;
  }
  if (c.type == kGraphXY) findXScale(c);
  // The order matters from here: the scales decide the label widths and interval count that layOut
  // needs, and layOut sets the rectangle used by the titles, series and axes.
  findValueScale(c);
  std::vector<LegendEntry> entries = legendEntries(c);
  int columns = device.maxX / 8;
  int legendRows = entries.empty() ? 0 : (firstLegendRow(entries, columns) == entries.size() ? 1 : 2);
  layOut(c, legendRows);
  drawTitles(c);

  bool bars = c.type == kGraphBar || c.type == kGraphStacked || c.type == kGraphMixed;
  if (bars) drawBarSeries(c);   // places the categories, turns the look flat when bars are thin
  else if (c.type != kGraphXY) placeLinePoints(c);
  if (c.type == kGraphXY) drawXYSeries(c);
  // Drawn after the calls above, which may still change the plot or the 3D look. Later steps paint
  // over earlier ones, so the frame lies on top of bars and XY series, while line and high-low
  // series lie on top of the frame.
  drawFrame(c);
  drawValueAxis(c);
  if (c.type != kGraphXY) drawCategoryLabels(c);
  if (c.type == kGraphLine || c.type == kGraphMixed) drawLineSeries(c, c.type == kGraphMixed);
  if (c.type == kGraphHighLow) drawHighLow(c);
  drawLegends(c, entries);
  return DrawResult::kDrawn;
}

Raster renderPicture(const GraphPicture& picture) {
  // The device holds the largest coordinates, so the raster needs one more in each direction.
  // Steps are then painted in list order.
  Raster r = makeRaster(picture.device.maxX + 1, picture.device.maxY + 1);
  for (const DrawStep& s : picture.steps) {
    switch (s.kind) {
      case StepKind::kLine: drawLine(r, s.a.x, s.a.y, s.b.x, s.b.y, s.colour); break;
      case StepKind::kFillRect: fillRect(r, s.a.x, s.a.y, s.b.x, s.b.y, s.colour); break;
      case StepKind::kPolygon: fillPolygon(r, s.points, s.colour); break;
      case StepKind::kArc: drawPieOutline(r, s.a.x, s.a.y, s.b.x, s.b.y, s.from, s.to, s.colour); break;
      case StepKind::kText: drawText(r, s.a.x, s.a.y, s.text, s.colour, s.upward); break;
    }
  }
  return r;
}
