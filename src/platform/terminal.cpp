// The terminal backend and key source on ncursesw, and the pure parts they
// rest on: the attribute mapping and the key-sequence parser.
//
// Curses runs with its keypad translation off: the bytes the terminal sends
// are decoded here (parseTerminalKey), so that the decoding is the same on
// every terminal type and can be tested without one. The terminal is kept
// raw except for Ctrl-C, which stays the interrupt key: its SIGINT is the
// engine's Ctrl-Break (platform/process.h), so that long operations that
// poll the break flag can be stopped while no key is being read.
#include "platform/terminal.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>

#include "platform/cp437.h"
#include "platform/mouse.h"
#include "platform/process.h"

#define NCURSES_NOMACROS 1
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

// ---- attributes -------------------------------------------------------------

namespace {

// Mouse reporting: presses, releases and moves with a button held, in the
// SGR form.
constexpr const char* kMouseOn = "\x1b[?1002h\x1b[?1006h";
constexpr const char* kMouseOff = "\x1b[?1002l\x1b[?1006l";

// The PC's colour order (blue before red) against the terminal's.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

TerminalStyle terminalStyleFor(uint8_t attribute, int colours, bool terminalBlinks) {
  TerminalStyle s;
  int fg = attribute & 0x07;
  int bg = (attribute >> 4) & 0x07;
  bool intense = (attribute & 0x08) != 0;
  bool blinkBit = (attribute & 0x80) != 0;
  if (colours <= 0) {
    // A monochrome screen knows underline, reverse, bright, blink and
    // invisible; every other attribute is plain text.
    s.bold = intense;
    s.blink = blinkBit && terminalBlinks;
    if (bg != 0) s.reverse = true;
    else if (fg == 1) s.underline = true;
    else if (fg == 0) s.hidden = true;
    return s;
  }
  s.foreground = kAnsiOfPc[fg];
  s.background = kAnsiOfPc[bg];
  if (colours >= 16) {
    if (intense) s.foreground += 8;
    if (blinkBit) {
      if (terminalBlinks) s.blink = true;
      else s.background += 8;
    }
  } else {
    s.bold = intense;
    s.blink = blinkBit && terminalBlinks;
  }
  return s;
}

int terminalCursorFor(bool visible, uint8_t startLine, uint8_t endLine) {
  if (!visible || (startLine & 0x20) != 0) return 0;
  int start = startLine & 0x1F, end = endLine & 0x1F;
  if (start > end) return 0;
  return end - start + 1 >= 4 ? 2 : 1;
}

std::string terminalSizeRequest(int rows, int width, int height) {
  if (width >= kScreenColumns && height >= rows) return {};
  return "\033[8;" + std::to_string(std::max(rows, height)) + ";" + std::to_string(std::max(width, kScreenColumns)) +
         "t";
}

std::vector<std::string> terminalSizeNotice(int rows, int width, int height) {
  const std::string needed = std::to_string(kScreenColumns) + " x " + std::to_string(rows);
  const std::string now = std::to_string(width) + " x " + std::to_string(height);
  // From the fullest to the barest; the first that fits is shown.
  const std::vector<std::string> forms[] = {
      {"Make the terminal at least " + needed + " characters; it is now " + now},
      {"Make the terminal at least " + needed + " characters;", "it is now " + now},
      {"Make the terminal at least " + needed, "characters; it is now " + now},
      {"Needs " + needed + ", now " + now},
      {"Needs " + needed, "now " + now},
      {needed, "now " + now},
      {needed, now},
  };
  const int lines = std::max(height, 1), columns = std::max(width, 1);
  for (const std::vector<std::string>& form : forms) {
    bool fits = int(form.size()) <= lines;
    for (const std::string& line : form) fits = fits && int(line.size()) <= columns;
    if (fits) return form;
  }
  std::vector<std::string> cut = forms[std::size(forms) - 1];
  cut.resize(std::min(cut.size(), size_t(lines)));
  for (std::string& line : cut) {
    line.resize(std::min(line.size(), size_t(columns)));
    while (line.size() > 1 && line.back() == ' ') line.pop_back();
  }
  return cut;
}

// ---- key sequences ----------------------------------------------------------

namespace {

constexpr char kEsc = 0x1B;

constexpr unsigned kModShift = 1, kModAlt = 2, kModCtrl = 4;

// The keys escape sequences name, and what the BIOS gives for each alone
// and with Shift, Ctrl or Alt.
enum NamedKey : uint8_t {
  kUp, kDown, kRight, kLeft, kHome, kEnd, kPgUp, kPgDn, kIns, kDel,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kBackTab, kNoNamedKey,
};

struct KeyForms {
  BiosKey plain, shift, ctrl, alt;
};

constexpr KeyForms kForms[kNoNamedKey] = {
    /* Up     */ {0x48E0, 0x48E0, 0x8DE0, 0x9800},
    /* Down   */ {0x50E0, 0x50E0, 0x91E0, 0xA000},
    /* Right  */ {0x4DE0, 0x4DE0, 0x74E0, 0x9D00},
    /* Left   */ {0x4BE0, 0x4BE0, 0x73E0, 0x9B00},
    /* Home   */ {0x47E0, 0x47E0, 0x77E0, 0x9700},
    /* End    */ {0x4FE0, 0x4FE0, 0x75E0, 0x9F00},
    /* PgUp   */ {0x49E0, 0x49E0, 0x84E0, 0x9900},
    /* PgDn   */ {0x51E0, 0x51E0, 0x76E0, 0xA100},
    /* Ins    */ {0x52E0, 0x52E0, 0x92E0, 0xA200},
    /* Del    */ {0x53E0, 0x53E0, 0x93E0, 0xA300},
    /* F1     */ {0x3B00, 0x5400, 0x5E00, 0x6800},
    /* F2     */ {0x3C00, 0x5500, 0x5F00, 0x6900},
    /* F3     */ {0x3D00, 0x5600, 0x6000, 0x6A00},
    /* F4     */ {0x3E00, 0x5700, 0x6100, 0x6B00},
    /* F5     */ {0x3F00, 0x5800, 0x6200, 0x6C00},
    /* F6     */ {0x4000, 0x5900, 0x6300, 0x6D00},
    /* F7     */ {0x4100, 0x5A00, 0x6400, 0x6E00},
    /* F8     */ {0x4200, 0x5B00, 0x6500, 0x6F00},
    /* F9     */ {0x4300, 0x5C00, 0x6600, 0x7000},
    /* F10    */ {0x4400, 0x5D00, 0x6700, 0x7100},
    /* F11    */ {0x8500, 0x8700, 0x8900, 0x8B00},
    /* F12    */ {0x8600, 0x8800, 0x8A00, 0x8C00},
    /* BackTab*/ {0x0F00, 0x0F00, 0x9400, 0xA500},
};

BiosKey formFor(NamedKey key, unsigned mods) {
  const KeyForms& f = kForms[key];
  if (mods & kModAlt) return f.alt;
  if (mods & kModCtrl) return f.ctrl;
  if (mods & kModShift) return f.shift;
  return f.plain;
}

// xterm's modifier parameter is 1 + a bit set: Shift 1, Alt 2, Ctrl 4,
// Meta 8 (taken as Alt).
unsigned modifiersOfParameter(int parameter) {
  if (parameter < 2) return 0;
  unsigned bits = static_cast<unsigned>(parameter - 1);
  unsigned mods = bits & (kModShift | kModAlt | kModCtrl);
  if (bits & 8) mods |= kModAlt;
  return mods;
}

// "ESC [ n ~" names keys by number (VT220 and xterm).
NamedKey keyOfTildeNumber(int n) {
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: return kF1;
    case 12: return kF2;
    case 13: return kF3;
    case 14: return kF4;
    case 15: return kF5;
    case 17: return kF6;
    case 18: return kF7;
    case 19: return kF8;
    case 20: return kF9;
    case 21: return kF10;
    case 23: return kF11;
    case 24: return kF12;
    default: return kNoNamedKey;
  }
}

// The final letter of "ESC [ ... x" and "ESC O x".
NamedKey keyOfLetter(char c) {
  switch (c) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return kF1;
    case 'Q': return kF2;
    case 'R': return kF3;
    case 'S': return kF4;
    case 'Z': return kBackTab;
    default: return kNoNamedKey;
  }
}

uint8_t scanOf(char ch) { return static_cast<uint8_t>(keystrokeForChar(static_cast<uint8_t>(ch)) >> 8); }

// Control characters as the BIOS gives them: Ctrl-letter is the letter's
// scan code with the control character. Terminals send DEL (or ^H) for
// Backspace and ^J for Ctrl-Enter.
BiosKey controlKey(uint8_t ch) {
  switch (ch) {
    case 0x00: return 0x0300;   // Ctrl-Space, Ctrl-@
    case 0x08: case 0x7F: return kBiosBackspace;
    case 0x09: return kBiosTab;
    case 0x0A: return 0x1C0A;
    case 0x0D: return kBiosEnter;
    case 0x1B: return kBiosEscape;
    case 0x1C: return 0x2B1C;
    case 0x1D: return 0x1B1D;
    case 0x1E: return 0x071E;
    case 0x1F: return 0x0C1F;
    default: return static_cast<BiosKey>(scanOf(static_cast<char>('a' + ch - 1)) << 8 | ch);
  }
}

// Alt with a character, as the enhanced keyboard gives it: the key's scan
// code and character 0 (the digit row has scan codes of its own); 0 when
// the BIOS has no such keystroke.
BiosKey altKey(uint8_t ch) {
  if (ch == ' ') return 0x3920;
  if (ch == 0x0D) return 0x1C00;
  if (ch == 0x7F || ch == 0x08) return 0x0E00;
  if (ch == 0x09) return 0xA500;
  if (ch == 0x1B) return 0x0100;
  if (ch >= 1 && ch <= 26) ch = static_cast<uint8_t>('a' + ch - 1);   // Ctrl-Alt-letter: Alt wins
  if (ch < 0x21 || ch > 0x7E) return 0;
  uint8_t scan = scanOf(static_cast<char>(ch));
  if (scan >= 0x02 && scan <= 0x0D) scan = static_cast<uint8_t>(scan + 0x76);   // Alt-1 .. Alt-=
  return static_cast<BiosKey>(scan << 8);
}

TerminalKeyParse keyOf(BiosKey key, size_t length) { return {TerminalInput::Key, length, key}; }
TerminalKeyParse skip(size_t length) { return {TerminalInput::Skip, length, 0}; }
TerminalKeyParse needMore() { return {TerminalInput::NeedMore, 0, 0}; }

TerminalKeyParse named(NamedKey key, unsigned mods, size_t length) {
  if (key == kNoNamedKey) return skip(length);
  return keyOf(formFor(key, mods), length);
}

// Sequences longer than this are not keys; they are dropped.
constexpr size_t kLongestSequence = 32;

// "ESC [ <" has been read: "b ; x ; y" and "M" or "m".
TerminalKeyParse parseSgrMouse(std::string_view b, size_t start, bool more) {
  int params[3] = {0, 0, 0};
  int count = 1;
  for (size_t i = start;; ++i) {
    if (i == b.size()) return more && i - start < kLongestSequence ? needMore() : skip(b.size());
    if (i - start >= kLongestSequence) return skip(i);
    char c = b[i];
    if (c >= '0' && c <= '9') {
      int& p = params[count - 1];
      if (p < 100000) p = p * 10 + (c - '0');
    } else if (c == ';') {
      if (++count > 3) return skip(i + 1);
    } else if ((c == 'M' || c == 'm') && count == 3) {
      TerminalKeyParse r;
      r.kind = TerminalInput::Mouse;
      r.length = i + 1;
      r.mouseButton = params[0] & ~(0x04 | 0x08 | 0x10 | 0x20);   // without modifiers and motion
      r.mouseMotion = (params[0] & 0x20) != 0;
      r.mousePress = c == 'M' && !r.mouseMotion;
      r.mouseColumn = params[1];
      r.mouseRow = params[2];
      return r;
    } else {
      return skip(i + 1);
    }
  }
}

// "ESC [" has been read at `b[start-2..start)`. `alt`: the sequence came
// after an extra Escape, as some terminals send Alt with a cursor key.
TerminalKeyParse parseCsi(std::string_view b, size_t start, bool more, bool alt) {
  unsigned extra = alt ? kModAlt : 0;
  if (start == b.size()) return more ? needMore() : keyOf(altKey('['), start);
  if (b[start] == '[') {
    // The Linux console's F1..F5: "ESC [ [ A" to "ESC [ [ E".
    if (start + 1 == b.size()) return more ? needMore() : skip(b.size());
    char f = b[start + 1];
    if (f >= 'A' && f <= 'E') return named(static_cast<NamedKey>(kF1 + (f - 'A')), extra, start + 2);
    return skip(start + 2);
  }
  if (b[start] == '<') return parseSgrMouse(b, start + 1, more);
  int params[3] = {-1, -1, -1};
  int count = 0;
  bool unknown = false;
  size_t i = start;
  for (;; ++i) {
    if (i == b.size()) return more && i - start < kLongestSequence ? needMore() : skip(b.size());
    if (i - start >= kLongestSequence) return skip(i);
    unsigned char c = static_cast<unsigned char>(b[i]);
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      int& p = params[count - 1 < 3 ? count - 1 : 2];
      p = p < 0 ? c - '0' : (p > 9999 ? p : p * 10 + (c - '0'));
    } else if (c == ';') {
      if (count == 0) count = 1;
      ++count;
      if (count > 3) unknown = true;
    } else if (c >= 0x3A && c <= 0x3F) {
      unknown = true;   // private markers and sub-parameters: not a key we know
    } else if (c == '$') {
      break;   // rxvt ends Shift forms with "$"
    } else if (c >= 0x20 && c <= 0x2F) {
      unknown = true;
    } else if (c >= 0x40 && c <= 0x7E) {
      break;
    } else {
      return skip(i);   // a control character cuts the sequence short
    }
  }
  size_t length = i + 1;
  if (unknown) return skip(length);
  char final = b[i];
  int first = params[0] < 0 ? 1 : params[0];
  unsigned mods = modifiersOfParameter(params[1]) | extra;
  switch (final) {
    case '~': return named(keyOfTildeNumber(first), mods, length);
    case '$': return named(keyOfTildeNumber(first), mods | kModShift, length);
    case '^': return named(keyOfTildeNumber(first), mods | kModCtrl, length);
    case '@': return named(keyOfTildeNumber(first), mods | kModCtrl | kModShift, length);
    case 'a': return named(kUp, mods | kModShift, length);      // rxvt's Shift arrows
    case 'b': return named(kDown, mods | kModShift, length);
    case 'c': return named(kRight, mods | kModShift, length);
    case 'd': return named(kLeft, mods | kModShift, length);
    default: return named(keyOfLetter(final), mods, length);
  }
}

// "ESC O" has been read: SS3 keys, optionally with a modifier digit first
// ("ESC O 5 P" from older terminals).
TerminalKeyParse parseSs3(std::string_view b, size_t start, bool more, bool alt) {
  unsigned extra = alt ? kModAlt : 0;
  if (start == b.size()) return more ? needMore() : keyOf(altKey('O'), start);
  int modifier = -1;
  size_t i = start;
  for (;; ++i) {
    if (i == b.size()) return more && i - start < kLongestSequence ? needMore() : skip(b.size());
    if (i - start >= kLongestSequence) return skip(i);
    char c = b[i];
    if (c >= '0' && c <= '9') {
      modifier = modifier < 0 || modifier > 9999 ? c - '0' : modifier * 10 + (c - '0');
    } else if (c == ';') {
      modifier = -1;   // "1;5P": the modifier is the last number
    } else {
      break;
    }
  }
  size_t length = i + 1;
  char final = b[i];
  unsigned mods = modifiersOfParameter(modifier) | extra;
  switch (final) {
    case 'M': return keyOf(kBiosEnter, length);   // keypad Enter
    case 'a': return named(kUp, mods | kModCtrl, length);   // rxvt's Ctrl arrows
    case 'b': return named(kDown, mods | kModCtrl, length);
    case 'c': return named(kRight, mods | kModCtrl, length);
    case 'd': return named(kLeft, mods | kModCtrl, length);
    case 'Z': return skip(length);
    default: return named(keyOfLetter(final), mods, length);
  }
}

TerminalKeyParse parseEscape(std::string_view b, size_t at, bool more, bool alt) {
  if (at + 1 == b.size()) return more ? needMore() : keyOf(alt ? 0x0100 : kBiosEscape, at + 1);
  char c = b[at + 1];
  if (c == '[') return parseCsi(b, at + 2, more, alt);
  if (c == 'O') return parseSs3(b, at + 2, more, alt);
  if (c == kEsc && !alt) {
    // A second Escape: Alt with a cursor or function key, or Alt-Esc.
    if (at + 2 == b.size()) return more ? needMore() : keyOf(0x0100, at + 2);
    if (b[at + 2] == '[' || b[at + 2] == 'O') return parseEscape(b, at + 1, more, true);
    return keyOf(0x0100, at + 2);
  }
  BiosKey key = altKey(static_cast<uint8_t>(c));
  if (key != 0) return keyOf(key, at + 2);
  return keyOf(kBiosEscape, at + 1);   // Escape, then whatever came after it
}

size_t utf8Length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

TerminalKeyParse parseCharacter(std::string_view b, bool more) {
  unsigned char lead = static_cast<unsigned char>(b[0]);
  size_t want = utf8Length(lead);
  if (want > b.size() && more) {
    bool continuing = true;
    for (size_t i = 1; i < b.size(); ++i) continuing = continuing && (static_cast<unsigned char>(b[i]) & 0xC0) == 0x80;
    if (continuing) return needMore();
  }
  size_t pos = 0;
  char32_t cp = decodeUtf8(b, pos);
  if (pos == 0) pos = 1;
  uint8_t ch = (pos == 1) ? lead : unicodeToCp437(cp, 0);   // not UTF-8: the byte is CP437 itself
  // The PC's graphic symbols below 32 cannot be typed as characters.
  if (ch < 0x20 || ch == 0x7F) return skip(pos);
  return keyOf(keystrokeForChar(ch), pos);
}

}  // namespace

bool mouseEventOfReport(const TerminalKeyParse& report, uint8_t heldBefore, MouseEvent* event) {
  if (report.kind != TerminalInput::Mouse || report.mouseButton >= 64) return false;
  static const uint8_t kBit[4] = {kMouseLeft, kMouseMiddle, kMouseRight, 0};
  uint8_t bit = kBit[report.mouseButton & 3];
  MouseEvent e;
  e.column = report.mouseColumn < 1 ? 1 : report.mouseColumn;
  e.row = report.mouseRow < 1 ? 1 : report.mouseRow;
  e.buttons = heldBefore;
  if (!report.mouseMotion) {
    e.changed = bit;
    e.pressed = report.mousePress;
    if (report.mousePress) e.buttons = uint8_t(e.buttons | bit);
    else e.buttons = uint8_t(e.buttons & ~bit);
  }
  *event = e;
  return true;
}

TerminalKeyParse parseTerminalKey(std::string_view bytes, bool moreMayCome) {
  if (bytes.empty()) return needMore();
  unsigned char c = static_cast<unsigned char>(bytes[0]);
  if (c == 0x1B) return parseEscape(bytes, 0, moreMayCome, false);
  if (c < 0x20 || c == 0x7F) return keyOf(controlKey(c), 1);
  if (c < 0x80) return keyOf(keystrokeForChar(c), 1);
  return parseCharacter(bytes, moreMayCome);
}

// ---- the curses session -------------------------------------------------------

namespace {

// How long the rest of an escape sequence may take to arrive; an Escape
// followed by nothing within it is the Esc key.
constexpr int kEscapeDelayMs = 25;
// Keys kept while the too-small notice shows; a flood beyond is dropped.
constexpr size_t kMaxHeldKeys = 512;

struct CellLook {
  attr_t attrs;
  short pair;
  bool hidden;
};

struct Terminal {
  bool open = false;
  SCREEN* session = nullptr;
  int colours = 0;            // 0 monochrome, 8 or 16
  bool blinks = false;
  std::array<CellLook, 256> looks{};    // by PC attribute
  std::array<short, 256> pairOf{};      // by fg * 16 + bg; 0: none made yet
  int nextPair = 1;
  // What the terminal shows, so that present writes only what changed.
  std::array<ScreenCell, kScreenColumns * kMaxScreenRows> shown{};
  bool shownValid = false;
  int shownRows = 0;
  int askedRows = 0;           // the screen mode the terminal was last asked to make room for
  bool noticeShown = false;
  int cursorMode = -1;
  const char* cursorShape = nullptr;   // the terminal's "Ss", when it has one
  const char* cursorReset = nullptr;   // its "Se"
  std::string pending;                 // bytes typed, not yet decoded
  std::deque<BiosKey> keys;            // decoded by hasKey, not yet read
  std::deque<BiosKey> heldKeys;        // typed while the notice showed
};
Terminal g;

// What the signal handlers write to give the terminal back; made at open,
// since a handler may not call curses or allocate.
char g_restoreBytes[256];
volatile sig_atomic_t g_restoreLength = 0;
struct termios g_shellModes;
volatile sig_atomic_t g_haveShellModes = 0;

constexpr int kRestoreSignals[] = {SIGTERM, SIGHUP, SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
struct sigaction g_previousActions[std::size(kRestoreSignals)];

extern "C" void restoreTerminalOnSignal(int sig) {
  emergencyRemoval();
  if (g_restoreLength > 0) {
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, g_restoreBytes, static_cast<size_t>(g_restoreLength));
  }
  if (g_haveShellModes) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_shellModes);
  // SA_RESETHAND has put the default action back: the signal, raised again,
  // ends the process as it would have without us.
  ::raise(sig);
}

const char* capability(const char* name) {
  char* s = tigetstr(name);
  return (s == nullptr || s == reinterpret_cast<char*>(-1)) ? nullptr : s;
}

void prepareRestoreBytes() {
  size_t n = std::strlen(kMouseOff);
  std::memcpy(g_restoreBytes, kMouseOff, n);
  for (const char* cap : {capability("op"), capability("sgr0"), g.cursorReset, capability("cnorm"), capability("rmcup")}) {
    if (!cap) continue;
    size_t len = std::strlen(cap);
    if (n + len > sizeof g_restoreBytes) break;
    std::memcpy(g_restoreBytes + n, cap, len);
    n += len;
  }
  g_restoreLength = static_cast<sig_atomic_t>(n);
}

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = restoreTerminalOnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (size_t i = 0; i < std::size(kRestoreSignals); ++i) ::sigaction(kRestoreSignals[i], &action, &g_previousActions[i]);
}

void removeSignalHandlers() {
  for (size_t i = 0; i < std::size(kRestoreSignals); ++i) ::sigaction(kRestoreSignals[i], &g_previousActions[i], nullptr);
}

// Raw, but Ctrl-C still raises SIGINT (the engine's Ctrl-Break); Ctrl-Z and
// Ctrl-\ arrive as keys instead of stopping or killing the engine. NOFLSH:
// the interrupt must not throw away keys typed ahead, nor output that
// curses believes is on the screen.
void keepInterruptKey() {
  struct termios modes;
  if (::tcgetattr(STDIN_FILENO, &modes) != 0) return;
  modes.c_lflag |= ISIG | NOFLSH;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  modes.c_cc[VSUSP] = _POSIX_VDISABLE;
  ::tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  def_prog_mode();   // curses restores this mode, not its own raw one, after a pause
}

// Curses writes UTF-8 only when the character type locale says so; the
// numeric locale stays "C", since the engine formats numbers itself.
void chooseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (codeset && std::strcmp(codeset, "UTF-8") == 0) return;
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) std::setlocale(LC_CTYPE, "");
}

short pairFor(int foreground, int background) {
  if (foreground < 0 || background < 0) return 0;
  short& pair = g.pairOf[static_cast<size_t>(foreground * 16 + background)];
  if (pair == 0 && g.nextPair < COLOR_PAIRS && g.nextPair <= 0x7FFF) {
    if (init_pair(static_cast<short>(g.nextPair), static_cast<short>(foreground), static_cast<short>(background)) == OK)
      pair = static_cast<short>(g.nextPair++);
  }
  return pair;   // out of pairs: the terminal's default colours
}

void computeLooks() {
  for (int a = 0; a < 256; ++a) {
    TerminalStyle s = terminalStyleFor(static_cast<uint8_t>(a), g.colours, g.blinks);
    attr_t attrs = A_NORMAL;
    if (s.bold) attrs |= A_BOLD;
    if (s.blink) attrs |= A_BLINK;
    if (s.underline) attrs |= A_UNDERLINE;
    if (s.reverse) attrs |= A_REVERSE;
    g.looks[static_cast<size_t>(a)] = CellLook{attrs, 0, s.hidden};
  }
}

// Pairs are made when an attribute is first drawn, so that a terminal with
// few pairs still gets the combinations a screen really uses.
short pairOfAttribute(uint8_t attribute) {
  if (g.colours == 0) return 0;
  CellLook& look = g.looks[attribute];
  if (look.pair == 0) {
    TerminalStyle s = terminalStyleFor(attribute, g.colours, g.blinks);
    look.pair = pairFor(s.foreground, s.background);
  }
  return look.pair;
}

void makeCell(cchar_t* out, ScreenCell cell) {
  const CellLook& look = g.looks[cell.attr];
  short pair = pairOfAttribute(cell.attr);
  wchar_t text[2] = {L' ', 0};
  if (!look.hidden && cell.ch != 0) text[0] = static_cast<wchar_t>(cp437ToUnicode(cell.ch));
  setcchar(out, text, look.attrs, pair, nullptr);
}

bool tooSmall(const TextScreen& screen) { return LINES < screen.rows || COLS < kScreenColumns; }

void setCursorMode(int mode) {
  if (mode == g.cursorMode) return;
  g.cursorMode = mode;
  if (mode == 0) {
    curs_set(0);
    return;
  }
  if (g.cursorShape) {
    curs_set(1);
    putp(tiparm(g.cursorShape, mode == 2 ? 1 : 3));   // blinking block or underline, as on the PC
  } else {
    curs_set(mode);
  }
}

void showNotice(const TextScreen& screen) {
  werase(stdscr);
  std::vector<std::string> lines = terminalSizeNotice(screen.rows, COLS, LINES);
  for (size_t row = 0; row < lines.size(); ++row)
    mvwaddnstr(stdscr, static_cast<int>(row), 0, lines[row].c_str(), static_cast<int>(lines[row].size()));
  setCursorMode(0);
  wnoutrefresh(stdscr);
  doupdate();
  g.noticeShown = true;
  g.shownValid = false;
}

// A new screen mode asks a terminal that is too small for it to grow, once;
// whether it does shows at the next resize.
void askForRoom(const TextScreen& screen) {
  if (g.askedRows == screen.rows) return;
  g.askedRows = screen.rows;
  std::string request = terminalSizeRequest(screen.rows, COLS, LINES);
  if (request.empty()) return;
  std::fputs(request.c_str(), stdout);
  std::fflush(stdout);
}

void drawScreen(TextScreen& screen) {
  askForRoom(screen);
  if (tooSmall(screen)) {
    showNotice(screen);
    return;
  }
  bool all = !g.shownValid || g.shownRows != screen.rows;
  if (all) {
    werase(stdscr);
    if (g.noticeShown) clearok(curscr, TRUE);
    g.noticeShown = false;
  }
  cchar_t run[kScreenColumns];
  for (int row = 0; row < screen.rows; ++row) {
    if (!all && !screen.dirty[static_cast<size_t>(row)]) continue;
    const ScreenCell* cells = &screen.cells[static_cast<size_t>(row * kScreenColumns)];
    ScreenCell* shown = &g.shown[static_cast<size_t>(row * kScreenColumns)];
    for (int col = 0; col < kScreenColumns;) {
      if (!all && cells[col] == shown[col]) {
        ++col;
        continue;
      }
      int start = col, n = 0;
      while (col < kScreenColumns && (all || !(cells[col] == shown[col]))) {
        makeCell(&run[n++], cells[col]);
        shown[col] = cells[col];
        ++col;
      }
      mvwadd_wchnstr(stdscr, row, start, run, n);
    }
  }
  g.shownValid = true;
  g.shownRows = screen.rows;
  int mode = terminalCursorFor(screen.cursorVisible, screen.cursorStart, screen.cursorEnd);
  if (mode != 0) wmove(stdscr, screen.cursorRow, screen.cursorColumn);
  setCursorMode(mode);
  wnoutrefresh(stdscr);
  doupdate();
}

void registerCloseAtExit();
void terminalPollInput(int waitMs);

bool terminalOpen() {
  if (g.open) return true;
  chooseUtf8Locale();
  g_haveShellModes = ::tcgetattr(STDIN_FILENO, &g_shellModes) == 0 ? 1 : 0;
  g.session = newterm(nullptr, stdout, stdin);
  if (!g.session) return false;
  set_term(g.session);
  raw();
  noecho();
  nonl();
  meta(stdscr, TRUE);
  keypad(stdscr, FALSE);   // sequences are decoded here, not by curses
  keepInterruptKey();
  g.colours = 0;
  if (has_colors() && start_color() == OK) {
    use_default_colors();
    g.colours = COLORS >= 16 ? 16 : 8;
  }
  g.blinks = capability("blink") != nullptr;
  g.cursorShape = capability("Ss");
  g.cursorReset = g.cursorShape ? capability("Se") : nullptr;
  g.pairOf.fill(0);
  g.nextPair = 1;
  computeLooks();
  g.shownValid = false;
  g.noticeShown = false;
  g.cursorMode = -1;
  g.pending.clear();
  g.keys.clear();
  prepareRestoreBytes();
  installSignalHandlers();
  registerCloseAtExit();
  // Button presses, releases and moves while a button is held, in the
  // SGR form (no limit on the column).
  std::fputs(kMouseOn, stdout);
  std::fflush(stdout);
  setMousePresent(true);
  setMousePoll(terminalPollInput);
  g.open = true;
  return true;
}

void terminalClose() {
  if (!g.open) return;
  g.open = false;
  std::fputs(kMouseOff, stdout);
  std::fflush(stdout);
  setMousePresent(false);
  setMousePoll(nullptr);
  clearMouseEvents();
  if (g.cursorReset) putp(g.cursorReset);
  curs_set(1);
  endwin();
  delscreen(g.session);
  g.session = nullptr;
  removeSignalHandlers();
  g_restoreLength = 0;
}

void registerCloseAtExit() {
  static bool registered = false;
  if (!registered) registered = registerExitHandler(terminalClose);
}

void terminalPresent(TextScreen& screen) {
  if (g.open) drawScreen(screen);
}

void terminalBeep(int, int) {
  if (g.open) beep();
}

DisplayInfo terminalDetect() {
  if (g.open && !has_colors()) return DisplayInfo{DisplayAdapter::MDA, true};
  return DisplayInfo{DisplayAdapter::VGA, false};
}

// ---- pictures -----------------------------------------------------------------

void terminalPollInput(int waitMs);
enum class ReadResult { Byte, Nothing, Ended };
ReadResult readByte(int waitMs);

// The primary device attributes ("ESC [ ? 62 ; 4 ; ... c"): parameter 4
// is sixel graphics. A terminal that does not answer within a third of a
// second has none; the answer is asked for once per run. Keys typed
// meanwhile stay queued.
bool terminalSixelSupported() {
  static int known = -1;
  if (known >= 0) return known == 1;
  if (!g.open) return false;
  std::fputs("\033[c", stdout);
  std::fflush(stdout);
  known = 0;
  size_t searchFrom = g.pending.size();
  for (int quiet = 0, reads = 0; quiet < 6 && reads < 256; ++reads) {
    if (readByte(50) != ReadResult::Byte) {
      ++quiet;
      continue;
    }
    size_t start = g.pending.find("\033[?", searchFrom);
    if (start == std::string::npos || g.pending.back() != 'c') continue;
    std::string answer = g.pending.substr(start + 3, g.pending.size() - start - 4);
    g.pending.erase(start);
    for (size_t at = 0; at <= answer.size();) {
      size_t end = answer.find(';', at);
      if (end == std::string::npos) end = answer.size();
      if (answer.compare(at, end - at, "4") == 0) known = 1;
      at = end + 1;
    }
    break;
  }
  return known == 1;
}

void terminalShowSixel(std::string_view sixel) {
  if (!g.open) return;
  std::fputs("\033[H", stdout);
  std::fwrite(sixel.data(), 1, sixel.size(), stdout);
  std::fflush(stdout);
  // What the terminal shows is no longer what curses believes.
  g.shownValid = false;
  clearok(curscr, TRUE);
}

bool terminalPixelSize(int* width, int* height) {
  struct winsize size {};
  if (!g.open || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return false;
  *width = size.ws_xpixel;
  *height = size.ws_ypixel;
  return size.ws_xpixel > 0 && size.ws_ypixel > 0;
}

// ---- keys ---------------------------------------------------------------------

// A new terminal size: everything is drawn again (or the notice shown).
void repaintAfterResize() {
  g.shownValid = false;
  clearok(curscr, TRUE);
  drawScreen(textScreen);
}

// One byte from the terminal, waiting at most `waitMs` (-1: until one
// comes). A resize is handled and ends the wait.
ReadResult readByte(int waitMs) {
  for (;;) {
    wtimeout(stdscr, waitMs);
    errno = 0;
    int c = wgetch(stdscr);
    if (c == KEY_RESIZE) {
      // The reader looks again: keys held for the notice may be due now.
      repaintAfterResize();
      return ReadResult::Nothing;
    }
    if (c == ERR) {
      // A wait without a time limit ends only by a signal; anything else
      // means the terminal has gone.
      if (waitMs < 0 && errno != EINTR) return ReadResult::Ended;
      return ReadResult::Nothing;
    }
    if (c >= 0 && c <= 0xFF) {
      g.pending += static_cast<char>(c);
      return ReadResult::Byte;
    }
  }
}

// Decodes the next keystroke from the bytes typed; `wait`: until there is
// one. False when there is none yet, or, when waiting, the terminal has gone.
bool nextKeystroke(bool wait, BiosKey* key) {
  uint8_t held = mouseButtonsHeld();
  for (;;) {
    // Keys typed while the notice hid the screen, once the screen shows.
    if (!g.noticeShown && !g.heldKeys.empty()) {
      *key = g.heldKeys.front();
      g.heldKeys.pop_front();
      return true;
    }
    if (!g.pending.empty()) {
      TerminalKeyParse r = parseTerminalKey(g.pending, true);
      if (r.kind == TerminalInput::NeedMore) {
        ReadResult more = readByte(kEscapeDelayMs);
        if (more == ReadResult::Byte) continue;
        r = parseTerminalKey(g.pending, false);
      }
      g.pending.erase(0, r.length);
      MouseEvent event;
      if (r.kind == TerminalInput::Mouse && !g.noticeShown && mouseEventOfReport(r, held, &event)) {
        queueMouseEvent(event);
        *key = kMouseSignal;
        return true;
      }
      // Keys typed while the notice hides the screen wait until it is big
      // enough again: the user cannot see what they would do meanwhile.
      // The mouse's reports name places that are not shown: dropped.
      if (r.kind == TerminalInput::Key) {
        if (g.noticeShown) {
          if (g.heldKeys.size() < kMaxHeldKeys) g.heldKeys.push_back(r.key);
          continue;
        }
        *key = r.key;
        return true;
      }
      continue;
    }
    ReadResult got = readByte(wait ? -1 : 0);
    if (got == ReadResult::Ended) return false;
    if (got == ReadResult::Nothing) {
      if (!wait) return false;
      // Ctrl-C raised SIGINT while we waited: the BIOS stores Ctrl-Break
      // as the keystroke 0.
      if (breakFlag() != 0) {
        *key = 0;
        return true;
      }
    }
  }
}

// Everything the terminal has sent so far (waiting up to `waitMs` for it
// when nothing has come): keys wait in the queue, mouse events in the
// mouse's.
void terminalPollInput(int waitMs) {
  if (!g.open) return;
  if (waitMs > 0 && g.pending.empty()) readByte(waitMs);
  BiosKey key;
  while (nextKeystroke(false, &key))
    if (key != kMouseSignal) g.keys.push_back(key);
}

bool terminalHasKey() {
  if (scriptKeysLeft() > 0 || !g.keys.empty()) return true;
  if (!g.open) return false;
  BiosKey key;
  if (!nextKeystroke(false, &key)) return false;
  g.keys.push_back(key);
  return true;
}

bool terminalRead(BiosKey* key) {
  if (scriptKeysLeft() > 0) return kScriptSource.read(key);
  if (!g.keys.empty()) {
    *key = g.keys.front();
    g.keys.pop_front();
    return true;
  }
  if (!g.open) return false;
  return nextKeystroke(true, key);
}

uint8_t terminalShiftState() { return 0; }

}  // namespace

const DisplayBackend kTerminalBackend = {"terminal",     terminalOpen,   terminalClose,         terminalPresent,
                                         terminalBeep,   terminalDetect, terminalSixelSupported, terminalShowSixel,
                                         terminalPixelSize};

const KeySource kTerminalKeySource = {"terminal", terminalHasKey, terminalRead, terminalShiftState};
