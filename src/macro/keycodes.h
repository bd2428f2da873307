// Key codes: the one 16-bit code space in which typed characters, cursor
// and function keys, and macro commands all travel, the keyword table that
// names them in macro text, keywords registered by extension code, and the
// mapping from a BIOS keystroke to a code.
//
// Owns the constant keyword table (171 entries in byte order of their
// names; the codes are part of the application file format, since stored
// macro text may carry them precompiled), the table of up to 50 registered
// keywords, and `keyInput` (the break request and the Esc switch that the
// keystroke mapping reads). Uses the keyboard and the tone of the platform
// layer; touches nothing else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/keyboard.h"

using KeyCode = int16_t;

// ---- the code space -----------------------------------------------------------
constexpr int kKeyNone = 0;
constexpr int kKeyBreakRequest = 3;    // Ctrl-C, Ctrl-Break
constexpr int kKeyBeep = 7;
constexpr int kKeyBackspace = 8;
constexpr int kKeyTab = 9;             // also big right and Ctrl-Right
constexpr int kKeyEnter = 13;
constexpr int kKeyEsc = 27;
constexpr int kKeyMenu = '/';
constexpr int kFirstCommandCode = 256; // 256..299 macro commands
constexpr int kLastStandardCommand = 299;
constexpr int kCmdMacSub = 299;        // {name args}: a subroutine call
constexpr int kKeyDone = 300;          // a command already carried out
constexpr int kFirstRegisteredCode = 301;
constexpr int kMaxRegisteredKeywords = 50;
constexpr int kKeyExtended = 400;      // 400 + BIOS scan code
constexpr int kKeyBreak = 400;         // {BREAK}: cancels menus and dialogs
constexpr int kKeyBigLeft = 415;       // Shift-Tab, Ctrl-Left
constexpr int kKeyF1 = 459;            // F1..F10: 459..468
constexpr int kKeyF2 = 460;
constexpr int kKeyF3 = 461;
constexpr int kKeyF4 = 462;
constexpr int kKeyF5 = 463;
constexpr int kKeyF6 = 464;
constexpr int kKeyF7 = 465;
constexpr int kKeyF8 = 466;
constexpr int kKeyF9 = 467;
constexpr int kKeyF10 = 468;
constexpr int kKeyHome = 471;
constexpr int kKeyUp = 472;
constexpr int kKeyPgUp = 473;
constexpr int kKeyLeft = 475;
constexpr int kKeyRight = 477;
constexpr int kKeyEnd = 479;
constexpr int kKeyDown = 480;
constexpr int kKeyPgDn = 481;
constexpr int kKeyIns = 482;
constexpr int kKeyDel = 483;
constexpr int kKeyShiftF1 = 484;       // ..493
constexpr int kKeyCtrlF1 = 494;        // ..503
constexpr int kKeyAltF1 = 504;         // ..513
constexpr int kKeyAltF3 = 506;
constexpr int kKeyF11 = 533;
constexpr int kKeyF12 = 534;
constexpr int kKeyShiftF11 = 535;
constexpr int kKeyShiftF12 = 536;
constexpr int kKeyCtrlF11 = 537;
constexpr int kKeyCtrlF12 = 538;
constexpr int kKeyAltF11 = 539;
constexpr int kKeyAltF12 = 540;
constexpr int kKeyMouse = 800;
constexpr int kFirstExtensionCommand = 900;   // 900..992
constexpr int kLastExtensionCommand = 992;
// Not a code of the space: the key fetch gives it once a key script is
// used up, so that a waiting editor or prompt can give up instead of
// waiting for ever.
constexpr int kKeyScriptEnd = -1;

// Arrows, Home, End, PgUp, PgDn, Tab and Shift-Tab.
bool isDirectionKey(int code);

// ---- keystrokes ---------------------------------------------------------------
struct KeyInputState {
  int breakRequest = 0;        // 1 after Ctrl-Break or Ctrl-C
  bool escapeDisabled = false; // {ESCAPEOFF}
  bool soundOff = false;       // the application's sound-off setting
};
extern KeyInputState keyInput;

// The error beep (1400 Hz, 85 ms), silent while sound is off.
void errorBeep();

// The code of one BIOS keystroke, or 0 when the keystroke gives no key
// (the error beep has sounded for it). Sets and clears the break request.
int keyFromBios(BiosKey key);
// The keystroke that types `code` (characters and extended keys);
// false for codes that no key types (commands, mouse).
bool biosForKey(int code, BiosKey* key);

// The letter of an Alt-letter code (416..425, 430..438, 444..450), else 0.
char altLetter(int code);

// ---- keywords -----------------------------------------------------------------
constexpr int kKeywordCount = 171;
constexpr int kMaxKeywordName = 16;
constexpr int kMaxRegisteredName = 14;

struct KeywordEntry {
  const char* name;   // upper case
  uint16_t word;      // code * 2 + repeatable
};
extern const KeywordEntry keywordTable[kKeywordCount];

struct KeywordHit {
  int code = 0;       // 0: no such keyword
  bool repeatable = false;
};
// `name` is upper case already. The registered keywords first, then the
// constant table; both by binary search.
KeywordHit lookupKeyword(std::string_view name);
// "{NAME}" for a code with a keyword (the alphabetically first synonym),
// the character itself for 1..255 without one, else "".
std::string keywordText(int code);

// Extension code's own {NAME args} commands. The callback is called with
// reason 2 and the code when the interpreter meets the keyword.
using KeywordCallback = void (*)(int reason, int code);
constexpr int kKeywordReasonRun = 2;
// Gives 301 + index, or 0 when refused (table full, name longer than 14
// characters or empty or holding a zero byte, name already registered, no
// callback). Names must come in ascending order for the lookup to find them.
int registerKeyword(std::string_view name, KeywordCallback callback);
KeywordCallback registeredKeywordCallback(int code);
void clearKeywordRegistrations();
int registeredKeywordCount();
// Lets the add-in loader clear the registrations when an application is
// loaded (called once at start-up: a static initialiser would not be
// linked in from the static library).
void installKeywordRegistry();
