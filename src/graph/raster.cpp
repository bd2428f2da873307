// The drawing primitives.
#include "graph/raster.h"

#include <algorithm>
#include <cstdlib>

#include "graph/font.h"

Box boundingBox(const std::vector<Point>& points) {
  Box b;
  if (points.empty()) return b;
  b = Box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const Point& p : points) {
    b.minX = std::min(b.minX, p.x);
    b.minY = std::min(b.minY, p.y);
    b.maxX = std::max(b.maxX, p.x);
    b.maxY = std::max(b.maxY, p.y);
  }
  return b;
}

Raster makeRaster(int width, int height, uint8_t background) {
  Raster r;
  r.width = std::max(width, 0);
  r.height = std::max(height, 0);
  r.pixels.assign(size_t(r.width) * size_t(r.height), background);
  return r;
}

uint8_t pixelAt(const Raster& r, int x, int y) {
  if (x < 0 || y < 0 || x >= r.width || y >= r.height) return 0;
  return r.pixels[size_t(y) * size_t(r.width) + size_t(x)];
}

void setPixel(Raster& r, int x, int y, uint8_t colour) {
  if (x < 0 || y < 0 || x >= r.width || y >= r.height) return;
  r.pixels[size_t(y) * size_t(r.width) + size_t(x)] = colour;
}

void drawLine(Raster& r, int x0, int y0, int x1, int y1, uint8_t colour) {
  // Far outside points would only make the walk long: bring both ends
  // into a band around the raster first (exactly, along the line).
  const long limit = 1L << 15;
  if (std::labs(x0) > limit || std::labs(x1) > limit || std::labs(y0) > limit || std::labs(y1) > limit) return;
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    setPixel(r, x0, y0, colour);
    if (x0 == x1 && y0 == y1) return;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void drawRect(Raster& r, int x0, int y0, int x1, int y1, uint8_t colour) {
  drawLine(r, x0, y0, x1, y0, colour);
  drawLine(r, x1, y0, x1, y1, colour);
  drawLine(r, x1, y1, x0, y1, colour);
  drawLine(r, x0, y1, x0, y0, colour);
}

void fillRect(Raster& r, int x0, int y0, int x1, int y1, uint8_t colour) {
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, r.width - 1);
  y1 = std::min(y1, r.height - 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) r.pixels[size_t(y) * size_t(r.width) + size_t(x)] = colour;
}

void fillPolygon(Raster& r, const std::vector<Point>& points, uint8_t colour) {
  if (points.empty()) return;
  Box box = boundingBox(points);
  int top = std::max(box.minY, 0);
  int bottom = std::min(box.maxY, r.height - 1);
  std::vector<long> crossings;   // x of each crossing, times 2 (exact halves)
  size_t n = points.size();
  for (int y = top; y <= bottom; ++y) {
    crossings.clear();
    // The scan line runs through the pixel centres at y; an edge counts
    // from its upper end, not its lower one, so that a vertex is counted
    // once.
    for (size_t i = 0; i < n; ++i) {
      Point a = points[i], b = points[(i + 1) % n];
      if (a.y == b.y) continue;
      if (a.y > b.y) std::swap(a, b);
      if (y < a.y || y >= b.y) continue;
      // x = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y), rounded to the
      // nearest pixel centre by integer division.
      long num = long(y - a.y) * long(b.x - a.x);
      long den = long(b.y - a.y);
      long twice = 2L * a.x + (2 * num) / den;
      crossings.push_back(twice);
    }
    std::sort(crossings.begin(), crossings.end());
    for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
      long from = (crossings[i] + 1) / 2, to = crossings[i + 1] / 2;
      for (long x = std::max(from, 0L); x <= to && x < r.width; ++x)
        r.pixels[size_t(y) * size_t(r.width) + size_t(x)] = colour;
    }
  }
  for (size_t i = 0; i < n; ++i)
    drawLine(r, points[i].x, points[i].y, points[(i + 1) % n].x, points[(i + 1) % n].y, colour);
}

namespace {

// The midpoint walk over one quadrant of the ellipse; `plot` gets every
// offset (x, y) with x, y >= 0 and mirrors it itself.
template <typename Plot>
void ellipseQuadrant(int rx, int ry, Plot plot) {
  if (rx <= 0 || ry <= 0) {
    for (int x = 0; x <= std::max(rx, 0); ++x) plot(x, 0);
    for (int y = 0; y <= std::max(ry, 0); ++y) plot(0, y);
    return;
  }
  long long a2 = (long long)rx * rx, b2 = (long long)ry * ry;
  long long x = 0, y = ry;
  long long px = 0, py = 2 * a2 * y;
  // Region 1: the slope is above -1.
  long long p = b2 - a2 * ry + a2 / 4;
  while (px < py) {
    plot(int(x), int(y));
    ++x;
    px += 2 * b2;
    if (p < 0) {
      p += b2 + px;
    } else {
      --y;
      py -= 2 * a2;
      p += b2 + px - py;
    }
  }
  // Region 2.
  p = b2 * (2 * x + 1) * (2 * x + 1) / 4 + a2 * (y - 1) * (y - 1) - a2 * b2;
  while (y >= 0) {
    plot(int(x), int(y));
    --y;
    py -= 2 * a2;
    if (p > 0) {
      p += a2 - py;
    } else {
      ++x;
      px += 2 * b2;
      p += a2 - py + px;
    }
  }
}

long long cross(Point a, Point b) { return (long long)a.x * b.y - (long long)a.y * b.x; }

}  // namespace

void drawEllipse(Raster& r, int cx, int cy, int rx, int ry, uint8_t colour) {
  ellipseQuadrant(rx, ry, [&](int x, int y) {
    setPixel(r, cx + x, cy + y, colour);
    setPixel(r, cx - x, cy + y, colour);
    setPixel(r, cx + x, cy - y, colour);
    setPixel(r, cx - x, cy - y, colour);
  });
}

// With y growing downwards a clockwise turn on the screen is a positive
// cross product.
bool inClockwiseSweep(Point from, Point to, Point p) {
  long long span = cross(from, to);
  long long dot = (long long)from.x * to.x + (long long)from.y * to.y;
  bool afterFrom = cross(from, p) >= 0;
  bool beforeTo = cross(p, to) >= 0;
  if (span > 0) return afterFrom && beforeTo;   // less than half a turn
  if (span < 0) return afterFrom || beforeTo;   // more than half a turn
  if (dot > 0) return true;                     // the same direction: the whole turn
  return afterFrom;                             // exactly half a turn
}

void drawPieOutline(Raster& r, int cx, int cy, int rx, int ry, Point from, Point to, uint8_t colour) {
  auto plot = [&](int x, int y) {
    if (inClockwiseSweep(from, to, Point{x, y})) setPixel(r, cx + x, cy + y, colour);
  };
  ellipseQuadrant(rx, ry, [&](int x, int y) {
    plot(x, y);
    plot(-x, y);
    plot(x, -y);
    plot(-x, -y);
  });
  drawLine(r, cx, cy, cx + from.x, cy + from.y, colour);
  drawLine(r, cx, cy, cx + to.x, cy + to.y, colour);
}

void floodFill(Raster& r, int x, int y, uint8_t colour) {
  if (x < 0 || y < 0 || x >= r.width || y >= r.height) return;
  uint8_t seed = pixelAt(r, x, y);
  if (seed == colour) return;
  std::vector<Point> stack{{x, y}};
  while (!stack.empty()) {
    Point p = stack.back();
    stack.pop_back();
    // Walk the row both ways, then look at the rows above and below.
    int left = p.x, right = p.x;
    if (pixelAt(r, p.x, p.y) != seed) continue;
    while (left > 0 && pixelAt(r, left - 1, p.y) == seed) --left;
    while (right < r.width - 1 && pixelAt(r, right + 1, p.y) == seed) ++right;
    for (int i = left; i <= right; ++i) setPixel(r, i, p.y, colour);
    for (int dy : {-1, 1}) {
      int ny = p.y + dy;
      if (ny < 0 || ny >= r.height) continue;
      bool inRun = false;
      for (int i = left; i <= right; ++i) {
        bool match = pixelAt(r, i, ny) == seed;
        if (match && !inRun) stack.push_back({i, ny});
        inRun = match;
      }
    }
  }
}

void drawText(Raster& r, int x, int y, std::string_view text, uint8_t colour, bool upward) {
  for (size_t i = 0; i < text.size(); ++i) {
    const Glyph& g = fontGlyph(static_cast<uint8_t>(text[i]));
    for (int row = 0; row < 8; ++row) {
      uint8_t bits = g[size_t(row)];
      if (bits == 0) continue;
      for (int col = 0; col < 8; ++col) {
        if (!(bits & (0x80 >> col))) continue;
        if (upward) {
          // Turned a quarter to the left: the glyph's rows become
          // columns, its columns run upwards.
          setPixel(r, x + row, y - int(i) * 8 - col, colour);
        } else {
          setPixel(r, x + int(i) * 8 + col, y + row, colour);
        }
      }
    }
  }
}

Raster shrinkToFit(const Raster& r, int width, int height) {
  if (width <= 0 || height <= 0 || (r.width <= width && r.height <= height)) return r;
  // The scale n / d with d the larger of the two ratios, in whole units.
  long long scaleNum = width, scaleDen = r.width;
  if ((long long)height * r.width < (long long)width * r.height) {
    scaleNum = height;
    scaleDen = r.height;
  }
  int w = std::max(1, int(r.width * scaleNum / scaleDen)), h = std::max(1, int(r.height * scaleNum / scaleDen));
  Raster out = makeRaster(w, h);
  for (int y = 0; y < h; ++y) {
    int y0 = int((long long)y * r.height / h), y1 = std::max(y0 + 1, int((long long)(y + 1) * r.height / h));
    for (int x = 0; x < w; ++x) {
      int x0 = int((long long)x * r.width / w), x1 = std::max(x0 + 1, int((long long)(x + 1) * r.width / w));
      uint8_t c = 0;
      for (int sy = y0; sy < y1 && c == 0; ++sy)
        for (int sx = x0; sx < x1 && c == 0; ++sx) c = pixelAt(r, sx, sy);
      out.pixels[size_t(y) * size_t(w) + size_t(x)] = c;
    }
  }
  return out;
}

uint64_t rasterHash(const Raster& r) {
  uint64_t h = 1469598103934665603ULL;
  auto mix = [&](uint8_t byte) {
    h ^= byte;
    h *= 1099511628211ULL;
  };
  for (int v : {r.width, r.height})
    for (int i = 0; i < 4; ++i) mix(uint8_t(v >> (8 * i)));
  for (uint8_t p : r.pixels) mix(p);
  return h;
}
