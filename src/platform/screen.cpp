// The in-memory text screen and its headless backend.
#include "platform/screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/save.h"

// Keeps the text screen as an array of cells in memory and passes it to a replaceable display
// backend. Drawing calls change cells and mark the touched rows dirty; nothing reaches the display
// until screenFlush hands the screen to the backend and clears the marks. The drawing and reading
// calls use only the array, so they work before screenOpen and after screenClose. Backend entries
// may be null, so each one is tested before it is called. State is global and has no locking.
TextScreen textScreen;

namespace {

// Never null: it starts as the headless backend and screenOpen replaces a null argument, so
// callers test only the entries.
const DisplayBackend* g_backend = &kHeadlessBackend;
bool g_open = false;

// Trims the rectangle in place and returns false when nothing is left, in which case the caller
// must not use it. With 25 rows, {-2, 70, 3, 90} becomes {0, 70, 3, 79}.
bool clip(ScreenRect& r) {
  r.top = std::max(r.top, 0);
  r.left = std::max(r.left, 0);
  r.bottom = std::min(r.bottom, textScreen.rows - 1);
  r.right = std::min(r.right, kScreenColumns - 1);
  return r.top <= r.bottom && r.left <= r.right;
}

// Unchecked, so callers clip or test first. The row stride is 80 in every mode: row 2, column 5 is
// cell 165.
ScreenCell& at(int row, int column) { return textScreen.cells[row * kScreenColumns + column]; }

void markDirty(int top, int bottom) {
  for (int r = top; r <= bottom; ++r) textScreen.dirty[r] = true;
}

bool asciiEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

DisplayInfo headlessDetect() { return DisplayInfo{DisplayAdapter::VGA, false}; }

}  // namespace

const DisplayBackend kHeadlessBackend = {"headless", nullptr, nullptr, nullptr, nullptr, headlessDetect, nullptr, nullptr, nullptr};

bool screenOpen(const DisplayBackend* backend) {
  if (g_open) screenClose();
  g_backend = backend ? backend : &kHeadlessBackend;
  if (g_backend->open && !g_backend->open()) {
    // Falling back to the headless backend keeps later calls away from a display that did not
    // open.
    g_backend = &kHeadlessBackend;
    return false;
  }
  g_open = true;
  // A newly opened display has shown none of the cells yet, so the first flush must cover every
  // row.
  markDirty(0, textScreen.rows - 1);
  return true;
}

void screenClose() {
  if (g_open && g_backend->close) g_backend->close();
  g_open = false;
}

const DisplayBackend* screenBackend() { return g_backend; }

DisplayInfo displayDetect() {
  DisplayInfo info = g_backend->detect ? g_backend->detect() : headlessDetect();
  const char* forced = std::getenv("TALYX_DISPLAY");
  if (!forced || !*forced) return info;
  std::string_view text(forced);
  // Without a comma, find gives npos and substr takes the whole text. "ega,mono" splits into "ega"
  // and "mono".
  std::string_view name = text.substr(0, text.find(','));
  static const struct { const char* name; DisplayAdapter adapter; } kNames[] = {
      {"vga", DisplayAdapter::VGA}, {"ega", DisplayAdapter::EGA},   {"cga", DisplayAdapter::CGA},
      {"mcga", DisplayAdapter::MCGA}, {"mda", DisplayAdapter::MDA}, {"hercules", DisplayAdapter::Hercules},
  };
  for (const auto& n : kNames) {
    if (asciiEquals(name, n.name)) {
      info.adapter = n.adapter;
      // A recognised name also discards the detected monitor type; only the ",mono" suffix, tested
      // below, sets it again. An unknown name leaves the detected values alone.
      info.monoMonitor = false;
    }
  }
  if (name.size() < text.size() && asciiEquals(text.substr(name.size() + 1), "mono")) info.monoMonitor = true;
  return info;
}

void screenSetMode(int rows) {
  textScreen.rows = (rows == 43 || rows == 50) ? rows : 25;
  std::fill(textScreen.cells.begin(), textScreen.cells.end(), ScreenCell{});
  textScreen.cursorRow = textScreen.cursorColumn = 0;
  markDirty(0, textScreen.rows - 1);
}

int screenRows() { return textScreen.rows; }

void screenWrite(int row, int column, std::string_view text, uint8_t attr) {
  if (row < 0 || row >= textScreen.rows) return;
  for (size_t i = 0; i < text.size(); ++i) {
    long c = column + static_cast<long>(i);
    if (c >= kScreenColumns) break;
    // Text starting left of the screen loses only its hidden part: "ABCDE" at column -3 puts D in
    // column 0 and E in column 1.
    if (c < 0) continue;
    at(row, static_cast<int>(c)) = ScreenCell{static_cast<uint8_t>(text[i]), attr};
  }
  textScreen.dirty[row] = true;
}

void screenWriteChar(int row, int column, uint8_t ch, uint8_t attr) {
  if (row < 0 || row >= textScreen.rows || column < 0 || column >= kScreenColumns) return;
  at(row, column) = ScreenCell{ch, attr};
  textScreen.dirty[row] = true;
}

void screenSetAttributes(ScreenRect rect, uint8_t attr) {
  if (!clip(rect)) return;
  for (int r = rect.top; r <= rect.bottom; ++r)
    for (int c = rect.left; c <= rect.right; ++c) at(r, c).attr = attr;
  markDirty(rect.top, rect.bottom);
}

void screenFill(ScreenRect rect, uint8_t ch, uint8_t attr) {
  if (!clip(rect)) return;
  for (int r = rect.top; r <= rect.bottom; ++r)
    for (int c = rect.left; c <= rect.right; ++c) at(r, c) = ScreenCell{ch, attr};
  markDirty(rect.top, rect.bottom);
}

void screenScroll(ScreenRect rect, int lines, uint8_t fillAttr) {
  if (!clip(rect) || lines == 0) return;
  int height = rect.bottom - rect.top + 1;
  int width = rect.right - rect.left + 1;
  // Nothing would survive a scroll this long, and the fill rectangles below would reach outside
  // the area being scrolled.
  if (lines >= height || -lines >= height) {
    screenFill(rect, ' ', fillAttr);
    return;
  }
  auto copyRow = [&](int from, int to) {
    std::memmove(&at(to, rect.left), &at(from, rect.left), sizeof(ScreenCell) * width);
  };
  if (lines > 0) {
    // Copies from the top down so that each source row is read before it is overwritten. For rows
    // 5 to 9 and lines = 2, rows 7 to 9 move to 5 to 7, then 8 and 9 are blanked.
    for (int r = rect.top; r + lines <= rect.bottom; ++r) copyRow(r + lines, r);
    screenFill({rect.bottom - lines + 1, rect.left, rect.bottom, rect.right}, ' ', fillAttr);
  } else {
    int down = -lines;
    // Runs from the bottom up for the same reason: with lines = -2, row 7 goes to 9, 6 to 8 and 5
    // to 7.
    for (int r = rect.bottom; r - down >= rect.top; --r) copyRow(r - down, r);
    screenFill({rect.top, rect.left, rect.top + down - 1, rect.right}, ' ', fillAttr);
  }
  markDirty(rect.top, rect.bottom);
}

int screenRead(ScreenRect rect, ScreenCell* out) {
  // Cells are packed by the clipped width, not the requested one: columns 78 to 82 yield two cells
  // per row.
  if (!clip(rect)) return 0;
  int n = 0;
  for (int r = rect.top; r <= rect.bottom; ++r)
    for (int c = rect.left; c <= rect.right; ++c) out[n++] = at(r, c);
  return n;
}

ScreenCell screenCell(int row, int column) {
  if (row < 0 || row >= textScreen.rows || column < 0 || column >= kScreenColumns) return ScreenCell{};
  return at(row, column);
}

void screenSetCursor(int row, int column) {
  textScreen.cursorRow = std::clamp(row, 0, textScreen.rows - 1);
  textScreen.cursorColumn = std::clamp(column, 0, kScreenColumns - 1);
}

void screenShowCursor(bool visible) { textScreen.cursorVisible = visible; }

void screenSetCursorShape(uint8_t start, uint8_t end) {
  textScreen.cursorStart = start;
  textScreen.cursorEnd = end;
}

void screenFlush() {
  if (g_backend->present) g_backend->present(textScreen);
  // Cleared after present, which reads the marks to choose rows.
  textScreen.dirty.fill(false);
}

PictureOutput screenPictureOutput() {
  const char* forced = std::getenv("TALYX_GRAPHICS");
  if (forced && asciiEquals(forced, "sixel")) return PictureOutput::kSixel;
  if (forced && asciiEquals(forced, "blocks")) return PictureOutput::kBlocks;
  // Any other value of the variable falls through to here; a backend without the query gets
  // blocks.
  return g_backend->sixelSupported && g_backend->sixelSupported() ? PictureOutput::kSixel : PictureOutput::kBlocks;
}

void screenShowSixel(std::string_view sixel) {
  if (g_backend->showSixel) g_backend->showSixel(sixel);
  markDirty(0, textScreen.rows - 1);
}

bool screenPixelSize(int* width, int* height) {
  return g_backend->pixelSize && g_backend->pixelSize(width, height) && *width > 0 && *height > 0;
}

std::string screenRowText(int row) {
  std::string out;
  if (row < 0 || row >= textScreen.rows) return out;
  // Character 0 counts as blank here too, and a row of nothing but blanks gives an empty string.
  int last = kScreenColumns - 1;
  while (last >= 0 && (at(row, last).ch == ' ' || at(row, last).ch == 0)) --last;
  for (int c = 0; c <= last; ++c) appendUtf8(out, at(row, c).ch);
  return out;
}

std::string screenText() {
  std::string out;
  for (int r = 0; r < textScreen.rows; ++r) {
    out += screenRowText(r);
    out += '\n';
  }
  return out;
}

bool screenDump(std::string_view path) {
  std::string text = screenText();
  return saved(saveFileWhole(path, text.data(), text.size()));
}
