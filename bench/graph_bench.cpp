// Graphs: a bar graph of 6 series x 100 points drawn into the VGA raster
// and encoded as sixel, in µs, beside one full repaint of a 25-row text
// screen of the same cells in the same run ("x_repaint"); and the PNG of
// that raster encoded and written to a file, beside writing the raw raster
// bytes to a file ("x_raw").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "graph/draw.h"
#include "graph/png.h"
#include "graph/show.h"
#include "platform/ems.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/window.h"
#include "store/cellfunc.h"
#include "store/intl.h"
#include "store/settings.h"
#include "vm/vm.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSeries = 6;
constexpr int kPoints = 100;
// 639 and 479 are the last column and row of the 640 x 480 raster, counted from 0.
const GraphDevice kVga{GraphMode::kVga, 639, 479, true};

// A fresh store with the six series in columns A..F, rows 1..100, and the
// worksheet painted once.
bool setUp() {
  // Releases whatever an earlier benchmark left before starting again, so both benchmarks here see
  // the same cells and screen. The settings come before the colours, and the screen mode before
  // the layout and the painting that depend on them.
  vmRelease();
  storeReset();
  dosMemoryReset();
  emsReset(0);
  if (!vmStart(VmSettings{}) || !storeStart()) return false;
  resetInternationalSettings();
  if (!createCells(1, 1, kSeries, kPoints, kKindReal)) return false;
  for (int c = 1; c <= kSeries; ++c)
    for (int r = 1; r <= kPoints; ++r)
      if (!findCell(c, r) || !setReal(100.0 * c + (r * 37 % 91))) return false;
  appSettings = defaultSettings();
  activateColourSet(appSettings, ColourSet::kNormal);
  resetWindows();
  screenSetMode(25);
  layoutScreen();
  repaintAll();
  return true;
}

// The reset has to come first, as it would undo the fields set after it. Series s, counted from 0,
// reads column s + 1, rows 1 to 100.
GraphRecord barGraph() {
  GraphRecord r;
  resetGraphRecord(&r);
  r.type = kGraphBar;
  r.options3 |= kOptColour;
  for (int s = 0; s < kSeries; ++s) r.data[size_t(s)] = CellRange{int16_t(s + 1), 1, int16_t(s + 1), kPoints};
  r.firstTitle = "Six series";
  return r;
}

// Average time of one repaint; rounds must be above 0. setUp has already painted once, so the
// first paint is not part of the average.
double repaintMicros(int rounds) {
  auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) repaintAll();
  benchmark::ClobberMemory();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
}

void BM_BarGraph6x100ToSixel(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("store could not be set up");
    return;
  }
  // Taken before the benchmark loop, so the repaints do not count towards the time the library
  // reports.
  double baseline = repaintMicros(50);
  GraphRecord record = barGraph();
  double total = 0;
  int64_t n = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    // The picture is new in each round, so drawing, rendering and encoding are all paid every
    // time. The graph record is built once, outside the timing.
    GraphPicture picture;
    drawGraphPicture(record, kVga, &picture);
    std::string sixel = encodeSixel(renderPicture(picture), kVga);
    total += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    bytes = sixel.size();
    benchmark::DoNotOptimize(sixel.data());
    ++n;
  }
  state.counters["us"] = total / double(n);
  // Above 1 means that a graph costs more than a full text repaint.
  state.counters["x_repaint"] = (total / double(n)) / baseline;
  state.counters["sixel_bytes"] = double(bytes);
}
BENCHMARK(BM_BarGraph6x100ToSixel)->Unit(benchmark::kMillisecond);

// The time includes opening and closing the file. Closing hands the buffered bytes to the system,
// but does not wait until they reach the disk.
double writeMicros(const std::string& path, const void* data, size_t size) {
  auto start = Clock::now();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

void BM_PngAgainstRawRaster(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("store could not be set up");
    return;
  }
  GraphPicture picture;
  drawGraphPicture(barGraph(), kVga, &picture);
  // Rendered once, before the loop: only encoding and writing are compared, not drawing.
  Raster raster = renderPicture(picture);
  std::string path = std::string(P_tmpdir) + "/talyx-graph-bench.bin";
  double raw = 0, png = 0;
  int64_t n = 0;
  size_t pngBytes = 0;
  for (auto _ : state) {
    // Both writes use the same path and alternate within each round, so changes in the system's
    // load fall on both alike.
    raw += writeMicros(path, raster.pixels.data(), raster.pixels.size());
    auto start = Clock::now();
    std::string bytes;
    encodePng(raster, kVga, &bytes);
    // The PNG's total is encoding plus writing, so x_raw shows whether a smaller file makes up for
    // the work of encoding it.
    png += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    png += writeMicros(path, bytes.data(), bytes.size());
    pngBytes = bytes.size();
    ++n;
  }
  std::remove(path.c_str());
  state.counters["png_us"] = png / double(n);
  state.counters["raw_us"] = raw / double(n);
  state.counters["x_raw"] = png / raw;
  state.counters["png_bytes"] = double(pngBytes);
  state.counters["raw_bytes"] = double(raster.pixels.size());
}
// The library's time per iteration covers both writes and the encoding together; png_us and raw_us
// separate them.
BENCHMARK(BM_PngAgainstRawRaster)->Unit(benchmark::kMillisecond);

}  // namespace
