// What the drawing files share: the data read from the cells, the layout
// of one graph being drawn, and the step helpers.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "graph/draw.h"
#include "graph/scale.h"

// ---- data.cpp ---------------------------------------------------------------

struct SeriesData {
  bool set = false;
  std::vector<double> values;    // one per point; 0 where missing
  std::vector<bool> present;
};

struct GraphData {
  int points = 0;                // N
  SeriesData series[kGraphSeries];
};

// The most points a range gives: more than the frame has pixels would
// draw nothing more.
constexpr int kMaxGraphPoints = 8192;

// A range with its corners ordered and cut to the sheet; false when it is
// not set or lies wholly outside the sheet.
bool sheetRange(const CellRange& range, CellRange* out);
int rangeCellCount(const CellRange& range);
// Point k (from 0) of a range, column by column; false beyond its end.
bool rangePoint(const CellRange& range, int k, CellAddress* at);
// The value of point k; false when it is missing (beyond the range, no
// cell, empty, ERR or NA); a label counts as 0.
bool pointValue(const CellRange& range, int k, double* value);
// The text of point k's cell: a label's text, or a value as its cell shows
// it in a field of `field`, without the blanks around it.
std::string pointText(const CellRange& range, int k, int field);
// A title or legend: a text that begins with a backslash names the cell
// whose contents are drawn (a value in a field of 12).
std::string resolvedText(const std::string& text);
GraphData readGraphData(const GraphRecord& record);

// ---- draw.cpp ---------------------------------------------------------------

struct Layout {
  int left = 0, top = 0, right = 0, bottom = 0;   // the plot rectangle
  int margin = 20;                                // inner margin
  int textRows = 0, textColumns = 0;
  int legendRows = 0;
};

struct DrawContext {
  const GraphRecord& record;
  GraphDevice device;
  GraphPicture* picture;
  GraphData data;
  bool horizontal = false;
  bool threeD = false;
  bool stacked = false;
  int type = kGraphLine;
  bool seriesTakesPart[kGraphSeries] = {};
  bool seriesAsBars[kGraphSeries] = {};    // mixed graphs: A..C
  AxisScale valueScale, xScale;
  Layout plot;
  // Category positions along the category axis (x, or y when horizontal),
  // one per point; for bars the slot's middle.
  std::vector<int> categoryAt;

  uint8_t colour(uint8_t logical) const { return deviceColour(device, logical); }
  // A device point from a position along the category axis and one along
  // the value axis.
  Point at(int category, int valuePixel) const {
    return horizontal ? Point{valuePixel, category} : Point{category, valuePixel};
  }
  // The pixel of a value along the value axis, clipped to the plot.
  int valuePixel(double v) const;
  int zeroPixel() const { return valuePixel(0.0); }

  void line(Point a, Point b, uint8_t logical);
  void fillRect(Point a, Point b, uint8_t logical);
  void polygon(std::vector<Point> points, uint8_t logical);
  void text(int x, int y, const std::string& text, uint8_t logical, TextRole role = TextRole::kLabel,
            bool upward = false);
  // Text centred on x with its top at y.
  void centredText(int x, int y, const std::string& text, uint8_t logical);
  // Parallel lines spaced `spacing` pixels apart, along direction (dx, dy),
  // inside the polygon; `keep(i)` says which of them are drawn.
  void hatch(const std::vector<Point>& shape, int dx, int dy, int spacing, uint8_t logical,
             const std::function<bool(long)>& keep);
};

// Tick label k of a scale in its axis format (field of 11, without the
// blanks around it; empty for a hidden format).
std::string tickLabel(const AxisScale& scale, const GraphFormat& format, int k);

// The parts of `line` from p to q (any length) that lie inside the polygon.
std::vector<std::pair<Point, Point>> clipLineToPolygon(Point p, Point q, const std::vector<Point>& shape);

// ---- draw_series.cpp --------------------------------------------------------

void drawLineSeries(DrawContext& c, bool onlyLineGroup);
void drawBarSeries(DrawContext& c);
void drawXYSeries(DrawContext& c);
// Whether the pie's slice values have a total above 0.
bool pieHasSlices(const DrawContext& c);
void drawPie(DrawContext& c);
void drawHighLow(DrawContext& c);
void drawSymbol(DrawContext& c, int series, Point at);
void drawDataLabels(DrawContext& c, int series, const std::vector<Point>& at, const std::vector<bool>& shown);
// The hatch of bar series s (monochrome) inside a rectangle.
void hatchBar(DrawContext& c, int series, Point a, Point b);
