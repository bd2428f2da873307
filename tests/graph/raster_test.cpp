// The drawing primitives, pixel by pixel on small rasters shown as text
// ("#" set, "." clear), and the font.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/font.h"
#include "graph/raster.h"

namespace {

std::vector<std::string> rows(const Raster& r) {
  std::vector<std::string> out;
  for (int y = 0; y < r.height; ++y) {
    std::string line;
    for (int x = 0; x < r.width; ++x) line += pixelAt(r, x, y) ? '#' : '.';
    out.push_back(line);
  }
  return out;
}

using Rows = std::vector<std::string>;

TEST(RasterTest, LinesAreExactAndClipped) {
  Raster r = makeRaster(6, 4);
  drawLine(r, 0, 0, 5, 2, 15);
  EXPECT_EQ(rows(r), (Rows{"##....", "..##..", "....##", "......"}));
  Raster c = makeRaster(4, 3);
  drawLine(c, -3, 1, 10, 1, 1);   // partly outside
  drawLine(c, 100000, 0, 200000, 0, 1);   // far outside: nothing
  EXPECT_EQ(rows(c), (Rows{"....", "####", "...."}));
}

TEST(RasterTest, RectanglesOutlinedAndFilled) {
  Raster r = makeRaster(5, 4);
  drawRect(r, 3, 2, 0, 0, 1);
  fillRect(r, 4, 3, 4, 3, 2);
  fillRect(r, 10, 10, 20, 20, 2);   // outside
  EXPECT_EQ(rows(r), (Rows{"####.", "#..#.", "####.", "....#"}));
}

TEST(RasterTest, PolygonFillsItsInside) {
  Raster r = makeRaster(7, 5);
  fillPolygon(r, {{0, 0}, {6, 0}, {3, 4}}, 3);
  // The outline's steps follow each edge's own direction.
  EXPECT_EQ(rows(r), (Rows{"#######", ".#####.", ".####..", "..###..", "...#..."}));
}

TEST(RasterTest, EllipseAndPieOutline) {
  Raster e = makeRaster(9, 5);
  drawEllipse(e, 4, 2, 4, 2, 1);
  EXPECT_EQ(rows(e), (Rows{"..#####..", ".#.....#.", "#.......#", ".#.....#.", "..#####.."}));
  // A quarter from the top clockwise to the right.
  Raster p = makeRaster(9, 9);
  drawPieOutline(p, 4, 4, 4, 4, Point{0, -4}, Point{4, 0}, 1);
  EXPECT_EQ(rows(p), (Rows{"....##...", "....#.##.", "....#..#.", "....#...#", "....#####", ".........",
                           ".........", ".........", "........."}));
}

TEST(RasterTest, ClockwiseSweeps) {
  Point up{0, -10}, right{10, 0}, down{0, 10}, left{-10, 0};
  EXPECT_TRUE(inClockwiseSweep(up, right, {5, -5}));
  EXPECT_FALSE(inClockwiseSweep(up, right, {-5, 5}));
  EXPECT_TRUE(inClockwiseSweep(right, up, {-5, 5}));   // three quarters
  EXPECT_FALSE(inClockwiseSweep(right, up, {5, -5}));
  EXPECT_TRUE(inClockwiseSweep(up, down, {5, 0}));      // half
  EXPECT_FALSE(inClockwiseSweep(up, down, {-5, 0}));
  EXPECT_TRUE(inClockwiseSweep(left, left, {5, 3}));    // whole
}

TEST(RasterTest, FloodFillStopsAtOtherColours) {
  Raster r = makeRaster(6, 4);
  drawRect(r, 0, 0, 4, 3, 1);
  floodFill(r, 2, 1, 2);
  EXPECT_EQ(pixelAt(r, 1, 1), 2);
  EXPECT_EQ(pixelAt(r, 3, 2), 2);
  EXPECT_EQ(pixelAt(r, 5, 0), 0);   // outside the box
  EXPECT_EQ(pixelAt(r, 0, 0), 1);
  floodFill(r, 99, 99, 3);          // outside: nothing
}

TEST(RasterTest, TextAcrossAndUpwards) {
  Raster r = makeRaster(16, 8);
  drawText(r, 0, 0, "T!", 15);
  EXPECT_EQ(rows(r)[0], "######....##....");
  EXPECT_EQ(rows(r)[7], "................");
  // Upwards: the glyph's top row becomes its left column, read bottom up.
  Raster u = makeRaster(8, 8);
  drawText(u, 0, 7, "T", 15, true);
  Rows up = rows(u);
  std::string left;
  for (int y = 7; y >= 0; --y) left += up[size_t(y)][0];
  EXPECT_EQ(left, "######..");
}

TEST(FontTest, PrintableGlyphsAreDrawnAndDistinct) {
  // Every printable ASCII character but the space has pixels, and no two
  // share a glyph.
  for (int c = 33; c < 127; ++c) {
    const Glyph& g = fontGlyph(uint8_t(c));
    int set = 0;
    for (uint8_t row : g) set += __builtin_popcount(row);
    EXPECT_GT(set, 0) << char(c);
    for (int d = 33; d < c; ++d) EXPECT_NE(fontGlyph(uint8_t(d)), g) << char(c) << " " << char(d);
  }
  EXPECT_EQ(fontGlyph(0xC4)[3], 0xFF);   // a horizontal box line across the cell
  EXPECT_EQ(fontGlyph(0xDB)[0], 0xFF);
  EXPECT_NE(fontGlyph(0x82), fontGlyph('e'));   // e acute is no plain e
}

TEST(RasterTest, ShrinkingKeepsProportionsAndThinLines) {
  Raster r = makeRaster(8, 4);
  drawLine(r, 0, 1, 7, 1, 9);   // one row that falls between the kept ones
  Raster half = shrinkToFit(r, 4, 4);
  EXPECT_EQ(half.width, 4);
  EXPECT_EQ(half.height, 2);
  EXPECT_EQ(rows(half), (Rows{"####", "...."}));
  EXPECT_EQ(pixelAt(half, 0, 0), 9);
  EXPECT_EQ(shrinkToFit(r, 100, 100).width, 8);   // fits already
}

TEST(RasterTest, HashFollowsSizeAndPixels) {
  Raster a = makeRaster(4, 4), b = makeRaster(4, 4), c = makeRaster(2, 8);
  EXPECT_EQ(rasterHash(a), rasterHash(b));
  EXPECT_NE(rasterHash(a), rasterHash(c));
  setPixel(b, 3, 3, 1);
  EXPECT_NE(rasterHash(a), rasterHash(b));
}

}  // namespace
