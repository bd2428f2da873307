// Fuzz target of the graph setting record and the drawing.
//
// The input is a graph setting record (shorter inputs are padded with
// zeros, longer ones cut). Packed again from what was read it must read
// back to the same bytes. It is then drawn over a small worksheet of
// numbers, labels, an error cell and empty cells on every screen device
// and on the picture device; whatever draws must fit its raster, and the
// raster goes through the block rendering, the sixel and PNG encoders
// and, as the current graph, into a picture file and a PNG file in a
// scratch directory.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "codec/graphrecord.h"
#include "graph/draw.h"
#include "graph/picture.h"
#include "graph/png.h"
#include "graph/show.h"
#include "store/intl.h"

using fuzzsupport::require;

namespace {

void number(int column, int row, double value) {
  require(createCells(column, row, column, row, kKindReal));
  require(findCell(column, row));
  require(setReal(value));
}

void label(int column, int row, const char* text) {
  require(createCells(column, row, column, row, kKindPlainLabel));
  require(findCell(column, row));
  require(setCellText(text));
}

// Columns A..F, rows 1..8: labels in A, numbers of both signs and sizes
// in B..E (with gaps), a label among the numbers in F.
const std::string& worksheet() {
  static std::string dir;
  if (!dir.empty()) return dir;
  dir = fuzzsupport::scratchDirectory("talyx-graph-fuzz-");
  fuzzsupport::freshEngine(dir);
  resetInternationalSettings();
  const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "A very long label", ""};
  for (int row = 1; row <= 8; ++row) {
    if (months[row - 1][0]) label(1, row, months[row - 1]);
    number(2, row, 10.0 * row);
    if (row % 3) number(3, row, -7.5 * row);
    number(4, row, row == 4 ? 0.0 : std::pow(10.0, row * 2 - 6));
    number(5, row, row == 2 ? 1e300 : 103.0 + row);
  }
  label(6, 3, "text");
  number(6, 4, 2.5);
  return dir;
}

struct Screen {
  GraphDisplayClass display;
  bool colourScreen;
};

constexpr Screen kScreens[] = {
    {{true, true, true, false}, true},     // VGA
    {{true, true, true, false}, false},    // VGA, colour screen off
    {{false, true, true, false}, true},    // EGA
    {{false, false, true, false}, true},   // CGA, 4 colours
    {{false, false, true, false}, false},  // CGA, 2 colours
    {{false, false, false, true}, true},   // Hercules
};

void drawOn(const GraphRecord& record, const GraphDevice& device) {
  GraphPicture picture;
  if (drawGraphPicture(record, device, &picture) != DrawResult::kDrawn) return;
  Raster raster = renderPicture(picture);
  require(raster.width == device.maxX + 1 && raster.height == device.maxY + 1);
  require(raster.pixels.size() == size_t(raster.width) * size_t(raster.height));
  std::array<ScreenCell, 25 * 80> cells{};
  renderBlocks(raster, 25, cells.data());
  require(!encodeSixel(raster, device).empty());
  std::string png;
  require(encodePng(raster, device, &png) && png.size() > 8);
  if (device.mode == GraphMode::kPicture) require(!encodePicFile(picture).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = worksheet();
  uint8_t bytes[kGraphRecordSize] = {};
  std::memcpy(bytes, data, std::min(size, size_t(kGraphRecordSize)));

  GraphRecord record = unpackGraphRecord(bytes);
  uint8_t packed[kGraphRecordSize];
  packGraphRecord(record, packed);
  uint8_t again[kGraphRecordSize];
  packGraphRecord(unpackGraphRecord(packed), again);
  require(std::memcmp(packed, again, sizeof packed) == 0);

  for (const Screen& s : kScreens) {
    GraphDevice device;
    if (screenGraphDevice(s.display, (record.options3 & kOptColour) != 0, s.colourScreen, &device)) drawOn(record, device);
  }
  drawOn(record, pictureGraphDevice(true));
  drawOn(record, pictureGraphDevice(false));

  setCurrentGraph(record);
  int error = 0;
  GraphFileResult pic = saveGraphPicture(dir + "/GRAPH.PIC", &error);
  require(pic != GraphFileResult::kWriteFailed);
  GraphDevice vga;
  require(screenGraphDevice(kScreens[0].display, true, true, &vga));
  GraphFileResult png = saveGraphPng(dir + "/GRAPH.PNG", vga, &error);
  require(png != GraphFileResult::kWriteFailed);
  return 0;
}
