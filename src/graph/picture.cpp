// The picture file and whole-file writes.
#include "graph/picture.h"

#include <cmath>

#include "graph/png.h"
#include "platform/save.h"
#include "platform/files.h"

namespace {

// Turns the current graph into a picture file or a PNG and saves it. Both ways first have the
// graph drawn into a list of steps; one encodes these as drawing commands, the other renders them
// to pixels. The command writer remembers the colour, pen position and text size it last sent and
// leaves out commands that would change nothing, so the steps must be written in order through one
// writer.
constexpr uint8_t kPicHeader[17] = {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44,
                                    0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09, 0x06};
// The colour code is added to kSetColour, so the code and the command share one byte.
constexpr uint8_t kMoveTo = 0xA0, kLineTo = 0xA2, kSetColour = 0xB0, kFillRect = 0x30, kFont = 0xA7,
                  kTextSize = 0xAC, kText = 0xA8, kEnd = 0x60;

uint8_t colourCode(uint8_t colour) {
  switch (colour) {
    case 15: return 0;
    case 14: return 1;
    case 13: return 2;
    case 9: return 3;
    case 12: return 4;
    case 11: return 5;
    case 10: return 6;
    case 0: return 15;
    default: return 0;
  }
}

// All methods take device pixels and append to `out`. The other fields mirror what a reader of the
// file knows at that moment, so a command that changes such a state must update them too.
struct PicWriter {
  std::string out;
  int colour = 0;          // the code in force; 0 after the header
  bool penKnown = false;
  Point pen{};
  int textStage = 0;       // 0 no text yet, 1 the first title's size, 2 the small size

  // The high byte comes first: 320 is written as 01 40 in hexadecimal.
  void word(int v) {
    out += char((v >> 8) & 0xFF);
    out += char(v & 0xFF);
  }
  void point(Point p) {
    int X, Y;
    picPoint(p, &X, &Y);
    word(X);
    word(Y);
  }
  void setColour(uint8_t deviceColour) {
    // The codes are compared, not the device colours, so two colours that share a code cause no
    // command.
    int code = colourCode(deviceColour);
    if (code == colour) return;
    out += char(kSetColour + code);
    colour = code;
  }
  void moveTo(Point p) {
    // A chain of connected lines needs a single move. Until penKnown is set, the stored position
    // is only a default and must not be trusted.
    if (penKnown && p.x == pen.x && p.y == pen.y) return;
    out += char(kMoveTo);
    point(p);
    pen = p;
    penKnown = true;
  }
  void line(Point a, Point b, uint8_t c) {
    setColour(c);
    moveTo(a);
    out += char(kLineTo);
    point(b);
    pen = b;
  }
  void fillRect(Point a, Point b, uint8_t c) {
    setColour(c);
    out += char(kFillRect);
    out += char(0x03);
    point(a);
    point(Point{b.x, a.y});
    point(b);
    point(Point{a.x, b.y});
  }
  // Before the first title the large size, afterwards the small one.
  void textSize(bool firstTitle) {
    int wanted = firstTitle ? 1 : 2;
    // The size only goes from large to small: once small text has been written, a first title no
    // longer switches back.
    if (textStage == wanted || (textStage == 2 && firstTitle)) return;
    out += char(kFont);
    out += char(firstTitle ? 0 : 1);
    out += char(kTextSize);
    word(firstTitle ? 130 : 70);
    word(firstTitle ? 120 : 60);
    textStage = wanted;
  }
  void text(const DrawStep& s) {
    textSize(s.role == TextRole::kFirstTitle);
    setColour(s.colour);
    // Titles ignore their own x and are placed at 320, the middle of a 640-pixel width, with y
    // moved to a multiple of 8: a y of 20 becomes 24. Upward captions get fixed places at the
    // left.
    Point at{};
    int alignment = 5;
    switch (s.role) {
      case TextRole::kFirstTitle:
      case TextRole::kSecondTitle: at = Point{320, 8 * (s.a.y / 8 + 1)}; alignment = 0; break;
      case TextRole::kValueTitle: at = s.upward ? Point{8, 175} : Point{320, 8 * (s.a.y / 8 + 1)}; break;
      case TextRole::kValueCaption: at = s.upward ? Point{20, 175} : Point{320, 8 * (s.a.y / 8 + 1)}; break;
      case TextRole::kLabel:
        // The middle of the text's box.
        at = s.upward ? Point{s.a.x + 4, s.a.y - int(s.text.size()) * 4} : Point{s.a.x + int(s.text.size()) * 4, s.a.y + 4};
        break;
    }
    moveTo(at);
    out += char(kText);
    // The direction goes in the upper four bits and the alignment in the lower ones, so upward
    // text with alignment 5 gives 21.
    out += char((s.upward ? 1 : 0) * 16 + alignment);
    out += s.text;
    // The zero byte ends the text, so the text itself must not contain one.
    out += char(0);
    penKnown = false;   // where the text leaves the pen is the reader's
  }
  // A filled polygon: its rows as lines, then its outline.
  void polygon(const std::vector<Point>& points, uint8_t c) {
    if (points.empty()) return;
    Box box = boundingBox(points);
    int minX = box.minX, minY = box.minY;
    // A shape more than 4096 pixels wide or high is left out, which bounds the size of the scratch
    // raster.
    if (box.maxX - minX > 4096 || box.maxY - minY > 4096) return;
    Raster scratch = makeRaster(box.maxX - minX + 1, box.maxY - minY + 1);
    std::vector<Point> shifted;
    // The scratch raster starts at 0, so the points are shifted by the box's corner and the lines
    // shifted back when written.
    for (const Point& p : points) shifted.push_back(Point{p.x - minX, p.y - minY});
    fillPolygon(scratch, shifted, 1);
    for (int y = 0; y < scratch.height; ++y) {
      for (int x = 0; x < scratch.width;) {
        if (!pixelAt(scratch, x, y)) {
          ++x;
          continue;
        }
        // Each run of set pixels becomes one line: pixels 3 to 7 of a row give a line from minX +
        // 3 to minX + 7. A hollow shape can give several runs in a row.
        int start = x;
        while (x < scratch.width && pixelAt(scratch, x, y)) ++x;
        line(Point{minX + start, minY + y}, Point{minX + x - 1, minY + y}, c);
      }
    }
  }
  // A pie outline: its two radii and the rim in steps of 3 degrees.
  void arc(const DrawStep& s) {
    Point centre = s.a;
    int rx = s.b.x, ry = s.b.y;
    auto angleOf = [&](Point d) {   // from the top, clockwise, in turns
      // Dividing by the radii turns the ellipse back into a circle, and the lower limit of 1
      // avoids a division by zero. The offset (rx, 0) gives 0.25.
      double a = std::atan2(double(d.x) / std::max(rx, 1), -double(d.y) / std::max(ry, 1)) / (2 * 3.14159265358979323846);
      return a < 0 ? a + 1 : a;
    };
    double from = angleOf(s.from), to = angleOf(s.to);
    // A slice across the top, from 0.75 to 0.25, becomes 0.75 to 1.25. Equal ends become a whole
    // turn.
    if (to <= from) to += 1;
    auto rim = [&](double turn) {
      double angle = turn * 2 * 3.14159265358979323846;
      return Point{centre.x + int(std::lround(std::sin(angle) * rx)), centre.y - int(std::lround(std::cos(angle) * ry))};
    };
    line(centre, Point{centre.x + s.from.x, centre.y + s.from.y}, s.colour);
    int steps = std::max(1, int((to - from) * 120));
    Point previous = rim(from);
    for (int i = 1; i <= steps; ++i) {
      Point next = rim(from + (to - from) * i / steps);
      line(previous, next, s.colour);
      previous = next;
    }
    line(previous, centre, s.colour);
  }
};

}  // namespace

void picPoint(Point p, int* X, int* Y) {
  // The picture has 5 units per pixel across and counts y upward from the bottom: (320, 100)
  // becomes (1600, 1651).
  long x = 5L * p.x;
  long y = 2311L - long(std::trunc(p.y * 6.602857142857143));
  // If either coordinate leaves the range, both are set to 0, so the point lands in the corner and
  // is not clipped to the edge.
  if (x > 3200 || y > 2311 || x < 0 || y < 0) x = y = 0;
  *X = int(x);
  *Y = int(y);
}

std::string encodePicFile(const GraphPicture& picture) {
  PicWriter w;
  // The length is given explicitly because the header contains zero bytes, which would end a plain
  // C string.
  w.out.assign(reinterpret_cast<const char*>(kPicHeader), sizeof kPicHeader);
  for (const DrawStep& s : picture.steps) {
    switch (s.kind) {
      case StepKind::kLine: w.line(s.a, s.b, s.colour); break;
      case StepKind::kFillRect: w.fillRect(s.a, s.b, s.colour); break;
      case StepKind::kPolygon: w.polygon(s.points, s.colour); break;
      case StepKind::kArc: w.arc(s); break;
      case StepKind::kText: w.text(s); break;
    }
  }
  w.out += char(kEnd);
  return w.out;
}

namespace {

// A picture is the user's file: saved whole or not at all, the old file
// kept on any failure; *error gets the DOS code of the reason.
GraphFileResult writePicture(std::string_view path, const std::string& bytes, int* error) {
  SaveResult result = saveFileWhole(path, bytes.data(), bytes.size());
  // On success *error is left as it was, so callers should read it only after a failed write.
  if (saved(result)) return GraphFileResult::kWritten;
  *error = saveErrorCode(result.error);
  return GraphFileResult::kWriteFailed;
}

}  // namespace

GraphFileResult saveGraphPicture(std::string_view path, int* error) {
  GraphRecord record = currentGraph();
  GraphPicture picture;
  // The record's colour option chooses the device, so the picture file follows the graph's
  // settings, whereas the PNG uses the device its caller passes.
  if (drawGraphPicture(record, pictureGraphDevice((record.options3 & kOptColour) != 0), &picture) != DrawResult::kDrawn)
    return GraphFileResult::kNoGraph;
  return writePicture(path, encodePicFile(picture), error);
}

GraphFileResult saveGraphPng(std::string_view path, const GraphDevice& device, int* error) {
  GraphPicture picture;
  if (drawGraphPicture(currentGraph(), device, &picture) != DrawResult::kDrawn) return GraphFileResult::kNoGraph;
  std::string png;
  // A failed encoding has no DOS code, so the error is set to 0 and nothing is written to the
  // path.
  if (!encodePng(renderPicture(picture), device, &png)) {
    *error = 0;
    return GraphFileResult::kWriteFailed;
  }
  return writePicture(path, png, error);
}
