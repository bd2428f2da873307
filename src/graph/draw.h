// Drawing a graph: the current record's data read from the cells, scaled,
// laid out and turned into a picture, a list of drawing steps in the
// coordinates of the device's frame, which the raster renderer turns into
// pixels and the picture-file writer into its records.
//
// Owns the device table (graphics mode, frame size, colours per display
// class), the colour mapping of each mode, and the drawing rules of every
// graph type. Reads cells through the store (lookups only) and the cell
// display texts and number forms of screen/format.h; writes nothing.
//
// Files: draw.cpp the layout, axes, titles and legends; draw_series.cpp
// the series of each graph type; data.cpp reading the points and texts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graph/raster.h"
#include "codec/graphrecord.h"

// ---------------------------------------------------------------------------
// Devices

enum class GraphMode : uint8_t {
  kPicture,    // a picture file: 639 x 349
  kHercules,   // 720 x 348 monochrome
  kVga,        // 640 x 480, 16 colours
  kEga,        // 640 x 350, 16 colours
  kCga4,       // 320 x 200, 4 colours, palette 1
  kCga2,       // 640 x 200, 2 colours
};

struct GraphDevice {
  GraphMode mode = GraphMode::kVga;
  int maxX = 639, maxY = 479;   // W and H: the largest coordinates
  bool colour = false;          // the series have colours
};

// The display class as the run knows it.
struct GraphDisplayClass {
  bool isVga = false, isEga = false, isColour = false, isHercules = false;
};

// The device for the screen; false (no graphics) with neither a colour
// adapter nor Hercules. `colourGraph`: option word 3 bit 2;
// `colourScreen`: the colour-screen setting.
bool screenGraphDevice(const GraphDisplayClass& display, bool colourGraph, bool colourScreen, GraphDevice* out);
GraphDevice pictureGraphDevice(bool colourGraph);

// Logical colours: frame, axes and text 15; the series A..F.
constexpr uint8_t kFrameColour = 15;
constexpr uint8_t kSeriesColour[kGraphSeries] = {14, 13, 9, 12, 11, 10};
// The colour number the device shows for a logical colour: itself in 16
// colours; in 4 colours 15 and 9 become 3, 13 and 11 become 1, 14, 12
// and 10 become 2; everything the foreground in monochrome.
uint8_t deviceColour(const GraphDevice& device, uint8_t logical);
// The RGB of a colour number of the device (the EGA's 16, or palette 1 of
// the 4-colour mode, or black and white).
uint32_t deviceRgb(const GraphDevice& device, uint8_t colour);

// ---------------------------------------------------------------------------
// The picture

enum class StepKind : uint8_t { kLine, kFillRect, kPolygon, kArc, kText };
enum class TextRole : uint8_t { kFirstTitle, kSecondTitle, kValueTitle, kValueCaption, kLabel };

// One drawing step. Colours are the device's (already mapped).
struct DrawStep {
  StepKind kind = StepKind::kLine;
  uint8_t colour = 0;
  Point a{}, b{};                // line ends; rectangle corners; arc centre and radii
  Point from{}, to{};            // arc: the clockwise sweep's end directions
  std::vector<Point> points;     // filled polygon
  std::string text;              // CP437; `a` is its top left (bottom left upwards)
  bool upward = false;
  TextRole role = TextRole::kLabel;
};

struct GraphPicture {
  GraphDevice device;
  std::vector<DrawStep> steps;
};

enum class DrawResult : uint8_t {
  kDrawn,
  kNoData,       // no data range set, or every point missing: error beep
  kPieTotalZero, // error beep
};

// Draws `record` for `device`.
DrawResult drawGraphPicture(const GraphRecord& record, const GraphDevice& device, GraphPicture* out);

// The picture's pixels: a raster of the frame's size, background 0.
Raster renderPicture(const GraphPicture& picture);
