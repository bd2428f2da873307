// The terminal: the text screen shown on a character terminal through
// ncursesw, and BIOS-style keystrokes read from it.
//
// Owns the curses session, the shadow of what the terminal shows, the
// colour-pair cache, the signal handlers that give the terminal back when
// the engine is killed or crashes, and the bytes typed but not yet
// decoded. It draws only from the in-memory text screen (platform/screen.h)
// and hands keystrokes to the keyboard layer (platform/keyboard.h); nothing
// above the platform layer sees curses.
//
// The two pure parts below, the attribute mapping and the key-sequence
// parser, need no terminal, so they are tested and fuzzed on their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keyboard.h"
#include "platform/screen.h"

// The terminal display. open fails (and the engine stays headless) when
// the terminal type is unknown to terminfo.
extern const DisplayBackend kTerminalBackend;

// Keys typed at the terminal. Keys queued by a key script come first, so
// that `--keys` also works in a terminal. The shift state is always 0: a
// terminal reports modifiers only with a key, never while one is held.
extern const KeySource kTerminalKeySource;

// ---- attributes -------------------------------------------------------------

// How one PC text attribute looks on a terminal with `colours` colours
// (0: monochrome). Colour numbers are the terminal's (ANSI order: black,
// red, green, yellow, blue, magenta, cyan, white, then the bright eight),
// -1 for the terminal's default colour. `terminalBlinks`: the terminal can
// blink; otherwise the blink bit brightens the background where there are
// 16 colours.
struct TerminalStyle {
  int foreground = -1;
  int background = -1;
  bool bold = false;
  bool blink = false;
  bool underline = false;
  bool reverse = false;
  bool hidden = false;   // the monochrome "invisible" attribute: shown blank
  bool operator==(const TerminalStyle&) const = default;
};
TerminalStyle terminalStyleFor(uint8_t attribute, int colours, bool terminalBlinks);

// The curses cursor visibility for the engine's cursor: 0 hidden, 1 normal
// (a thin cursor: the engine's underline), 2 very visible (a block: the
// shape covers half the cell or more). A start line with bit 0x20, or
// below the end line, hides the cursor as it does on the PC.
int terminalCursorFor(bool visible, uint8_t startLine, uint8_t endLine);

// The notice shown while the terminal (`width` x `height`) is smaller than
// the screen mode of `rows` lines: its lines, the longest form that fits,
// each at most `width` characters and at most `height` of them (a terminal
// too small for the shortest form gets it cut). Never wrapped.
std::vector<std::string> terminalSizeNotice(int rows, int width, int height);

// What the engine sends to ask a terminal of `width` x `height` for room
// for the screen mode of `rows` lines: the window-size request of xterm
// and the terminals that follow it ("ESC [ 8 ; lines ; columns t"), never
// smaller than the terminal already is; "" when it is large enough. A
// terminal that ignores the request keeps the notice above.
std::string terminalSizeRequest(int rows, int width, int height);

// ---- keys -------------------------------------------------------------------

enum class TerminalInput : uint8_t {
  Key,       // `key` decoded from the first `length` bytes
  Skip,      // the first `length` bytes mean no key (an unknown sequence)
  NeedMore,  // the bytes may start a longer sequence: wait briefly for more
  Mouse,     // a mouse report (SGR form) in the first `length` bytes
};

struct TerminalKeyParse {
  TerminalInput kind = TerminalInput::NeedMore;
  size_t length = 0;
  BiosKey key = 0;
  // Mouse: the report's button number (0 left, 1 middle, 2 right, 3 none,
  // 64 and up the wheel), whether it was a motion, a press or a release,
  // and the position (1-based text column and row).
  int mouseButton = 0;
  bool mouseMotion = false;
  bool mousePress = false;
  int mouseColumn = 0, mouseRow = 0;
};

// Decodes the first key of the bytes a terminal sent (UTF-8 characters,
// control characters and escape sequences of the xterm, VT220, rxvt and
// Linux console families) into the keystroke a PC BIOS with an enhanced
// keyboard would give. `moreMayCome` says whether further bytes may still
// arrive; when it is false the answer is never NeedMore, so a lone Escape
// is the Esc key and Escape followed by a character is that character with
// Alt. Empty input needs more.
//
// The cursor block (arrows, Home, End, PgUp, PgDn, Ins, Del) is reported
// as the grey keys of the enhanced keyboard: character byte 0xE0 with the
// key's scan code, since a terminal cannot tell them from the numeric pad
// and the grey keys are what people use. Function keys, Alt forms and
// Shift-Tab have character 0. With several modifiers the BIOS order
// applies: Alt before Ctrl before Shift.
//
// Mouse reports come in the SGR form ("ESC [ < b ; x ; y M" for a press or
// motion, "m" for a release) that the backend asks for while it runs.
TerminalKeyParse parseTerminalKey(std::string_view bytes, bool moreMayCome);

// The mouse event a report makes, given the buttons held before it; false
// for reports the engine does not use (the wheel).
struct MouseEvent;
bool mouseEventOfReport(const TerminalKeyParse& report, uint8_t heldBefore, MouseEvent* event);
