// The text screen: 80 columns by 25, 43 or 50 rows of (CP437 character,
// attribute) cells, a cursor, and the display class of the machine.
//
// Owns the one in-memory screen that every drawing module writes (the
// worksheet painting, the panel, the menus, graphs), and the backend that
// shows it. The headless backend shows nothing (tests read the cells, and
// the screen can be written out as UTF-8 text); the terminal backend
// draws it through ncursesw. Rows and columns here
// count from 0 at the top left; the display modules that count from 1
// convert at their edge. Every operation clips to the screen, so a
// rectangle partly or wholly outside it is never an error.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

constexpr int kScreenColumns = 80;
constexpr int kMaxScreenRows = 50;

struct ScreenCell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const ScreenCell&) const = default;
};

// Inclusive rectangle.
struct ScreenRect {
  int top, left, bottom, right;
};

enum class DisplayAdapter : uint8_t { MDA, Hercules, CGA, MCGA, EGA, VGA };

struct DisplayInfo {
  DisplayAdapter adapter = DisplayAdapter::VGA;
  bool monoMonitor = false;
};

struct TextScreen {
  int rows = 25;
  std::array<ScreenCell, kScreenColumns * kMaxScreenRows> cells{};
  int cursorRow = 0, cursorColumn = 0;
  bool cursorVisible = true;
  uint8_t cursorStart = 6, cursorEnd = 7;   // scan lines of the cursor shape
  // Rows changed since the backend last showed the screen.
  std::array<bool, kMaxScreenRows> dirty{};
};
extern TextScreen textScreen;

// A display backend: what shows the screen. All entries may be null.
struct DisplayBackend {
  const char* name;
  bool (*open)();                    // take over the display
  void (*close)();                   // give it back as it was at start
  void (*present)(TextScreen& screen);  // show the dirty rows and the cursor
  void (*beep)(int hertz, int milliseconds);
  DisplayInfo (*detect)();
  // Pictures: whether the display shows sixel images (it may ask the
  // terminal, never waiting long), and showing one over the text screen.
  bool (*sixelSupported)();
  void (*showSixel)(std::string_view sixel);
  // The display's size in pixels, when it says; false when unknown.
  bool (*pixelSize)(int* width, int* height);
};
extern const DisplayBackend kHeadlessBackend;

// Selects the backend (headless until told otherwise) and opens it.
bool screenOpen(const DisplayBackend* backend);
// Gives the display back (the fatal exit does this); the in-memory screen
// keeps its contents so that it can still be dumped.
void screenClose();
const DisplayBackend* screenBackend();

// The display class: TALYX_DISPLAY=vga|ega|cga|mcga|mda|hercules (optionally
// followed by ",mono") overrides what the backend detects.
DisplayInfo displayDetect();

// Text mode with 25, 43 or 50 rows (other values: 25); clears the screen.
void screenSetMode(int rows);
int screenRows();

// Writes CP437 text with one attribute from (row, column); cut at the
// right edge, never wrapped.
void screenWrite(int row, int column, std::string_view text, uint8_t attr);
void screenWriteChar(int row, int column, uint8_t ch, uint8_t attr);
void screenSetAttributes(ScreenRect rect, uint8_t attr);
void screenFill(ScreenRect rect, uint8_t ch, uint8_t attr);
// Scrolls the rectangle's contents by `lines` (positive: up, negative:
// down); the rows that come free are filled with blanks in `fillAttr`.
void screenScroll(ScreenRect rect, int lines, uint8_t fillAttr);
// Reads back a rectangle, row after row, into `out` (room for its cells);
// gives the number of cells read.
int screenRead(ScreenRect rect, ScreenCell* out);
ScreenCell screenCell(int row, int column);

void screenSetCursor(int row, int column);
void screenShowCursor(bool visible);
void screenSetCursorShape(uint8_t start, uint8_t end);

// Shows what changed (the backend's present).
void screenFlush();

// How a picture (a graph) is shown: as a sixel image where the display
// can, else in the text screen's own cells (half blocks in 16 colours).
// TALYX_GRAPHICS=sixel or TALYX_GRAPHICS=blocks decides instead.
enum class PictureOutput : uint8_t { kBlocks, kSixel };
PictureOutput screenPictureOutput();
// Shows sixel bytes over the text screen; the next flush shows the whole
// text screen again.
void screenShowSixel(std::string_view sixel);
// The display's size in pixels; false when the display does not say.
bool screenPixelSize(int* width, int* height);

// One row as UTF-8 with trailing blanks removed; the whole screen, one line
// per row; and the same written to a file (false when it cannot be written).
std::string screenRowText(int row);
std::string screenText();
bool screenDump(std::string_view path);
