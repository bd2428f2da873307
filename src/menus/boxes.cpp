// The window stack: open, draw, restore.
#include "menus/boxes.h"

#include <algorithm>

#include "platform/screen.h"
#include "screen/paint.h"
#include "screen/panel.h"

// Keeps boxes as a strict stack over the text screen. openBox copies the cells its box will cover
// into the pool, then paints; closeBox pops entries and writes those cells back. Pool space is
// taken and released in the same order as the boxes, so poolUsed marks where the next box's cells
// start. The drawing and mouse code elsewhere works in cells counted from 0, as here.
WindowStack windowStack;

namespace {

// The area a box and its shadow cover, cut at the screen's edges.
void savedArea(BoxEntry& b) {
  bool shadow = b.shadow != kNoBoxAttribute;
  b.top = std::max(b.y, 0);
  b.left = std::max(b.x, 0);
  // The edges are inclusive: y 5 and height 3 end at row 7, or at row 8 with a shadow.
  b.bottom = std::min(b.y + b.height - 1 + (shadow ? 1 : 0), screenRows() - 1);
  b.right = std::min(b.x + b.width - 1 + (shadow ? 2 : 0), kScreenColumns - 1);
}

// A box wholly off the screen has its edges crossed by the cut; it counts as 0 cells, and openBox
// refuses it.
int areaCells(const BoxEntry& b) {
  if (b.bottom < b.top || b.right < b.left) return 0;
  return (b.bottom - b.top + 1) * (b.right - b.left + 1);
}

void drawShadow(const BoxEntry& b) {
  // Right: two columns from one row down; below: one row from two columns
  // in. screenSetAttributes clips, so the screen's edge needs no care.
  screenSetAttributes(ScreenRect{b.y + 1, b.x + b.width, b.y + b.height, b.x + b.width + 1}, b.shadow);
  screenSetAttributes(ScreenRect{b.y + b.height, b.x + 2, b.y + b.height, b.x + b.width + 1}, b.shadow);
}

// Walks the cells in the order openBox saved them, row by row; the two loops must stay alike.
void restore(const BoxEntry& b) {
  int at = b.poolOffset;
  for (int row = b.top; row <= b.bottom; ++row)
    for (int column = b.left; column <= b.right; ++column, at += 2)
      screenWriteChar(row, column, windowStack.pool[at], windowStack.pool[at + 1]);
}

}  // namespace

void drawFrame(int x, int y, int width, int height, uint8_t attr) {
  drawFrameRect(y, x, y + height - 1, x + width - 1, kSingleFrame, attr);
}

int openBox(int x, int y, int width, int height, uint8_t fill, uint8_t shadow, uint8_t frame) {
  if (windowStack.count >= kMaxBoxes || width <= 0 || height <= 0) return 0;
  claimTextScreen();
  BoxEntry b;
  b.x = x;
  b.y = y;
  b.width = width;
  b.height = height;
  b.fill = fill;
  b.shadow = shadow;
  b.frame = frame;
  savedArea(b);
  int cells = areaCells(b);
  // Two bytes per cell: a 12 by 10 box with its shadow, all on screen, takes 14 * 11 = 154 cells,
  // 308 bytes. The stack is still unchanged here, so a refusal needs no undoing.
  if (cells == 0 || windowStack.poolUsed + 2 * cells > kBoxPoolBytes) return 0;
  b.poolOffset = windowStack.poolUsed;
  int at = b.poolOffset;
  for (int row = b.top; row <= b.bottom; ++row)
    for (int column = b.left; column <= b.right; ++column, at += 2) {
      ScreenCell c = screenCell(row, column);
      windowStack.pool[at] = c.ch;
      windowStack.pool[at + 1] = c.attr;
    }
  windowStack.poolUsed = at;
  windowStack.boxes[windowStack.count++] = b;

  screenFill(ScreenRect{y, x, y + height - 1, x + width - 1}, ' ', fill);
  if (shadow != kNoBoxAttribute) drawShadow(b);
  if (frame != kNoBoxAttribute) drawFrame(x, y, width, height, frame);
  return windowStack.count;
}

void closeBox(int handle) {
  if (handle < 1 || handle > windowStack.count) return;
  while (windowStack.count >= handle) {
    // Newest first, because a later box may have saved cells that show an earlier one. The popped
    // slot keeps its data, so the reference stays usable.
    const BoxEntry& b = windowStack.boxes[--windowStack.count];
    restore(b);
    windowStack.poolUsed = b.poolOffset;
  }
}

void closeAllBoxes() { closeBox(1); }

int openBoxCount() { return windowStack.count; }

int messageBox(std::string_view text, uint8_t attr) {
  text = text.substr(0, kMessageBoxTextMax);
  // One blank column on each side of the text.
  int width = static_cast<int>(text.size()) + 2;
  int x = (kScreenColumns - width) / 2;
  int handle = openBox(x, 10, width, 3, attr, kNoBoxAttribute, kNoBoxAttribute);
  if (handle == 0) return 0;
  screenWrite(11, x + 1, text, attr);
  screenShowCursor(false);
  return handle;
}

void resetWindowStack() {
  windowStack.count = 0;
  windowStack.poolUsed = 0;
}
