// The window stack: boxes drawn over the screen, and the screen under
// each one kept so that closing the box puts it back byte for byte.
//
// Owns `windowStack`: at most 16 open boxes and the 16000-byte pool that
// holds what lies under them, two bytes (character, attribute) per cell.
// Writes and reads the text screen (platform/screen.h) and nothing else.
//
// A box of width w and height h at column x, row y (counted from 0),
// with its shadow:
//
//     x                x+w-1
//   y ┌───────────────┐
//     │               │░░      two shadow columns at the right
//     │               │░░      (one at the screen's right edge),
//     └───────────────┘░░      one shadow row below, both shifted
//       ░░░░░░░░░░░░░░░░░      one row and two columns
//
// The saved area is the box and its shadow, cut at the screen's edges.
// The shadow keeps the characters under it and takes the shadow
// attribute; an attribute of 255 means no shadow or no frame.
#pragma once

#include <cstdint>
#include <string_view>

constexpr int kMaxBoxes = 16;
constexpr int kBoxPoolBytes = 16000;
constexpr uint8_t kNoBoxAttribute = 255;

struct BoxEntry {
  int x = 0, y = 0, width = 0, height = 0;
  uint8_t fill = 0, shadow = kNoBoxAttribute, frame = kNoBoxAttribute;
  // The saved area (inclusive, screen coordinates) and where its cells
  // start in the pool.
  int top = 0, left = 0, bottom = -1, right = -1;
  int poolOffset = 0;
};

struct WindowStack {
  BoxEntry boxes[kMaxBoxes];
  int count = 0;          // boxes open; handle i + 1 names boxes[i]
  int poolUsed = 0;       // bytes of the pool in use, from its start
  uint8_t pool[kBoxPoolBytes] = {};
};
extern WindowStack windowStack;

// Opens a box: saves the area under it and its shadow, fills the box with
// blanks in `fill`, draws the shadow and the single-line frame. Gives the
// box's handle (1..16), or 0 with nothing drawn when the stack is full,
// the pool has no room for the area, or the box is empty.
int openBox(int x, int y, int width, int height, uint8_t fill, uint8_t shadow, uint8_t frame);
// Closes the box and every box opened after it, the newest first, putting
// back what was under each. An unknown handle does nothing.
void closeBox(int handle);
// Closes every box (READY mode is reached with none open).
void closeAllBoxes();
// The number of open boxes.
int openBoxCount();
// Empties the stack without touching the screen (a new application, tests).
void resetWindowStack();

// The one-line message box: three rows high, two columns wider than the
// text (cut to 72 characters), centred, from row 10; the text on row 11
// and the cursor hidden. Gives the box's handle (0 when it could not
// open); the caller waits for a key and closes it.
constexpr int kMessageBoxTextMax = 72;
int messageBox(std::string_view text, uint8_t attr);

// Single-line frame characters of code page 437.
constexpr uint8_t kFrameTopLeft = 0xDA, kFrameTopRight = 0xBF, kFrameBottomLeft = 0xC0,
                  kFrameBottomRight = 0xD9, kFrameHorizontal = 0xC4, kFrameVertical = 0xB3;
// Draws a single-line frame around the rectangle (a box's own frame, and
// the frames and lines that dialogs draw inside boxes).
void drawFrame(int x, int y, int width, int height, uint8_t attr);
