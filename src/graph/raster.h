// The raster a graph is drawn into, and the drawing primitives: pixels,
// lines, rectangles, filled polygons, ellipse and pie outlines, the flood
// fill and text in the engine's 8 x 8 font, across or upwards.
//
// Owns nothing but the pixels it is given. Every primitive clips to the
// raster and is exact: integer steps only (the midpoint and Bresenham
// rules), so that the same graph gives the same pixels everywhere and a
// raster can be checked by its hash. Pixels hold logical colours 0..15
// (the 16 colour numbers of the EGA); the device maps them.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct Raster {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;   // row after row, one colour number each
};

struct Point {
  int x, y;
};

// The smallest rectangle that holds the points (all 0 for none).
struct Box {
  int minX = 0, minY = 0, maxX = 0, maxY = 0;
};
Box boundingBox(const std::vector<Point>& points);

Raster makeRaster(int width, int height, uint8_t background = 0);
uint8_t pixelAt(const Raster& r, int x, int y);   // 0 outside
void setPixel(Raster& r, int x, int y, uint8_t colour);
void drawLine(Raster& r, int x0, int y0, int x1, int y1, uint8_t colour);
// Inclusive corners in any order.
void drawRect(Raster& r, int x0, int y0, int x1, int y1, uint8_t colour);
void fillRect(Raster& r, int x0, int y0, int x1, int y1, uint8_t colour);
// The polygon's inside (pixel centres, even-odd rule) and its outline.
void fillPolygon(Raster& r, const std::vector<Point>& points, uint8_t colour);
// The ellipse of radii rx, ry around (cx, cy).
void drawEllipse(Raster& r, int cx, int cy, int rx, int ry, uint8_t colour);
// The part of that ellipse's outline that runs clockwise (on the screen,
// y down) from the direction of `from` to the direction of `to` (offsets
// from the centre), and the two radii to the ends.
void drawPieOutline(Raster& r, int cx, int cy, int rx, int ry, Point from, Point to, uint8_t colour);
// Whether the offset `p` lies in the clockwise sweep from `from` to `to`.
bool inClockwiseSweep(Point from, Point to, Point p);
// Fills the 4-connected region of the seed pixel's colour.
void floodFill(Raster& r, int x, int y, uint8_t colour);

// Text in the 8 x 8 font (CP437 bytes); (x, y) is the top left of the
// first character. Upwards the text runs from (x, y) to the top of the
// raster, each glyph turned a quarter to the left, (x, y) then being the
// bottom left of the first character.
void drawText(Raster& r, int x, int y, std::string_view text, uint8_t colour, bool upward = false);

// The raster made smaller, keeping its proportions, so that it fits in
// width x height (nearest pixels, the non-black one where several fall
// together); itself when it fits already.
Raster shrinkToFit(const Raster& r, int width, int height);

// The 64-bit FNV-1a hash of the size and the pixels.
uint64_t rasterHash(const Raster& r);
