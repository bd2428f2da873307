// Showing a graph on the screen.
#include "graph/show.h"

#include <algorithm>
#include <array>

namespace {

// Shows a graph either as a sixel image or as half blocks in the text cells, and puts the text
// screen back afterwards. holdGraph draws the record, rasterises it and chooses the output;
// releaseGraph undoes this from the copy in g_held, and showGraph is the two with a key wait
// between them. The two encoders only read the raster, while holding and releasing change the
// global text screen.
constexpr uint8_t kUpperHalf = 223, kLowerHalf = 220, kFullBlock = 219;

// The colour most of the pixels of the box have, leaving black out.
uint8_t boxColour(const Raster& r, int x0, int y0, int x1, int y1) {
  std::array<int, 16> count{};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) ++count[pixelAt(r, x, y) & 15];
  uint8_t best = 0;
  // Black wins only when no other colour occurs: 60 black pixels, 3 of colour 4 and 2 of colour 9
  // give 4. A tie keeps the lower number.
  for (int c = 1; c < 16; ++c)
    if (count[size_t(c)] > count[best] || (best == 0 && count[size_t(c)] > 0)) best = uint8_t(c);
  return best;
}

// A PC text attribute holds 16 foreground but only 8 background colours:
// the brighter of the two halves goes in front.
ScreenCell blockCell(uint8_t top, uint8_t bottom) {
  if (top == bottom) return top == 0 ? ScreenCell{' ', 0x07} : ScreenCell{kFullBlock, top};
  // The background goes in the high four bits: top 14 over bottom 1 gives an upper half block with
  // 0x1E.
  if (bottom < 8) return ScreenCell{kUpperHalf, uint8_t(bottom << 4 | top)};
  if (top < 8) return ScreenCell{kLowerHalf, uint8_t(top << 4 | bottom)};
  // Both halves are bright, so the bottom one drops to its dark partner: top 12 over bottom 14
  // gives 0x6C.
  return ScreenCell{kUpperHalf, uint8_t((bottom - 8) << 4 | top)};
}

}  // namespace

void renderBlocks(const Raster& raster, int rows, ScreenCell* cells) {
  int halves = rows * 2;
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < kScreenColumns; ++col) {
      // Neighbouring cells share their bounds, so no pixel column is lost between them. On a
      // raster narrower than the screen x0 and x1 can be equal; the std::max below then still
      // samples one pixel.
      int x0 = col * raster.width / kScreenColumns, x1 = (col + 1) * raster.width / kScreenColumns;
      int yTop = (2 * row) * raster.height / halves, yMid = (2 * row + 1) * raster.height / halves;
      int yEnd = (2 * row + 2) * raster.height / halves;
      cells[row * kScreenColumns + col] =
          blockCell(boxColour(raster, x0, yTop, std::max(x1, x0 + 1), std::max(yMid, yTop + 1)),
                    boxColour(raster, x0, yMid, std::max(x1, x0 + 1), std::max(yEnd, yMid + 1)));
    }
  }
}

std::string encodeSixel(const Raster& raster, const GraphDevice& device) {
  std::string out = "\033Pq\"1;1;" + std::to_string(raster.width) + ";" + std::to_string(raster.height);
  std::array<bool, 16> used{};
  for (uint8_t p : raster.pixels) used[p & 15] = true;
  for (int c = 0; c < 16; ++c) {
    if (!used[size_t(c)]) continue;
    uint32_t rgb = deviceRgb(device, uint8_t(c));
    // Sixel colours are percentages, rounded here to the nearest: 170 of 255 gives 67.
    auto percent = [](uint32_t v) { return std::to_string((v * 100 + 127) / 255); };
    out += "#" + std::to_string(c) + ";2;" + percent(rgb >> 16 & 0xFF) + ";" + percent(rgb >> 8 & 0xFF) + ";" +
           percent(rgb & 0xFF);
  }
  std::string line;
  for (int band = 0; band < raster.height; band += 6) {
    bool first = true;
    for (int c = 0; c < 16; ++c) {
      if (!used[size_t(c)]) continue;
      // The band's sixels of this colour, runs written as "!n".
      line.clear();
      bool any = false;
      char previous = 0;
      int run = 0;
      auto flush = [&] {
        if (run == 0) return;
        // A counted run takes at least three characters, so it is shorter only from four repeats
        // on.
        if (run > 3) line += "!" + std::to_string(run) + previous;
        else line.append(size_t(run), previous);
      };
      for (int x = 0; x < raster.width; ++x) {
        int bits = 0;
        for (int i = 0; i < 6 && band + i < raster.height; ++i)
          if ((pixelAt(raster, x, band + i) & 15) == c) bits |= 1 << i;
        any = any || bits != 0;
        // The lowest bit is the band's top row: pixels in rows 0 and 2 give 63 + 5, the letter D.
        // An empty column is a question mark.
        char ch = char(63 + bits);
        if (ch == previous) {
          ++run;
        } else {
          flush();
          previous = ch;
          run = 1;
        }
      }
      if (!any) continue;
      if (previous != '?') flush();   // trailing empty sixels need not be sent
      // The dollar sign goes back to the left edge of the same band, so that each further colour
      // is laid over the earlier ones.
      out += first ? "" : "$";
      out += "#" + std::to_string(c) + line;
      first = false;
    }
    out += "-";
  }
  out += "\033\\";
  return out;
}

namespace {

struct HeldGraph {
  bool on = false;
  TextScreen saved;
};
HeldGraph g_held;

}  // namespace

bool holdGraph(const GraphRecord& record, const GraphDevice& device) {
  GraphPicture picture;
  // A failed draw returns before anything is changed, so a graph already held stays up.
  if (drawGraphPicture(record, device, &picture) != DrawResult::kDrawn) return false;
  Raster raster = renderPicture(picture);
  // Saved on the first hold only; a second one would otherwise save the blocks or blanks of the
  // first graph as the text screen.
  if (!g_held.on) g_held.saved = textScreen;
  g_held.on = true;
  screenShowCursor(false);
  if (screenPictureOutput() == PictureOutput::kSixel) {
    screenFill(ScreenRect{0, 0, textScreen.rows - 1, kScreenColumns - 1}, ' ', 0x00);
    screenFlush();
    // At its own size, or smaller where the terminal is smaller.
    int width = 0, height = 0;
    if (screenPixelSize(&width, &height)) raster = shrinkToFit(raster, width, height);
    screenShowSixel(encodeSixel(raster, device));
  } else {
    renderBlocks(raster, textScreen.rows, textScreen.cells.data());
    // renderBlocks writes the cells directly and marks nothing, so the rows are marked here before
    // the flush.
    textScreen.dirty.fill(true);
    screenFlush();
  }
  return true;
}

void releaseGraph() {
  if (!g_held.on) return;
  g_held.on = false;
  textScreen = g_held.saved;
  // The copy also brought back the dirty flags from the time of the hold, which know nothing of
  // what the graph painted over.
  textScreen.dirty.fill(true);
  screenFlush();
}

bool graphHeld() { return g_held.on; }

bool showGraph(const GraphRecord& record, const GraphDevice& device, int (*readKey)()) {
  if (!holdGraph(record, device)) return false;
  // Without a key function the graph is released at once.
  if (readKey) readKey();
  releaseGraph();
  return true;
}
