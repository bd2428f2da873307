// The macro interpreter's state and its operations: the position stack of
// the running macro, the text of the macro cell being read, the key ring
// between the keyboard and the key fetch, the FOR loops, the error trap,
// break handling, the auto-start macros, and the helpers through which
// commands read their arguments. The fetch loop itself is `nextKey`
// (macro/nextkey.h); the command slots are in macro/commands.h.
//
// Owns `macro` (levels, cell buffer, loops, trap, ring, filter, function-
// key slots, input-state flags, argument buffers) and `macroHooks`. Reads
// macro cells and writes values through the cell store and its entry core
// (store/cellfunc.h, store/cellentry.h); evaluates arguments through
// evaluate-text (formula/evaluator.h); notes changed cells for
// recalculation. The break request word is the platform's break flag, the
// one word that the Ctrl-Break interrupt, the keyboard and macro text set
// and that the main loop clears. Everything above this layer (the panel,
// the message catalogue and path, menus, forms, help, the cell pointer) is
// reached only through `macroHooks`, which start-up fills
// (startup/wiring.h); an empty hook does nothing.
//
// A level reads its cell from `position` on; levels 1..50 are usable:
//
//   level 3   \@   A30  position 12   <- the running level
//   level 2   \0   A20  position 0
//   level 1   \1   A10  position 0
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "formula/evaluator.h"
#include "macro/macrotext.h"
#include "store/model.h"

// ---- limits and messages ------------------------------------------------------
constexpr int kMaxMacroLevels = 50;
constexpr int kMaxForLoops = 10;
constexpr int kKeyRingSize = 50;        // at most 49 codes wait
constexpr int kMaxKeyFilter = 256;
constexpr int kFunctionKeySlots = 48;   // slots 1..48
constexpr int kFunctionKeyLocationMax = 6;

constexpr int kMsgMacroNesting = 252;
constexpr int kMsgMacroBadLocation = 255;
constexpr int kMsgMacroBadCommand = kMessageBadMacro;   // 278
constexpr int kMsgNoSuchRoutine = 333;

// The break request word: 0 none, 1 keyboard or macro text, -1 the
// Ctrl-Break interrupt, 2 handled (the main loop clears it).
constexpr int kBreakNone = 0;
constexpr int kBreakRequested = 1;
constexpr int kBreakInterrupt = -1;
constexpr int kBreakHandled = 2;
int breakRequest();
void setBreakRequest(int value);

// Input-state flags: while any is set, keys come from the user although
// a macro runs.
enum InputStateFlag : int {
  kInputPause = 0x01,        // {?}
  kInputEditor = 0x02,       // a command runs the line editor for the macro
  kInputPauseCommand = 0x04, // {PAUSE}
  kInputPausePage = 0x08,    // {PAUSEPG}
  kInputMenu = 0x40,         // a menu is shown: function keys but F1 refused
  kInputGetRange = 0x80,     // {GETRANGE} pointing
};

// ---- state ------------------------------------------------------------------------
struct MacroLevel {
  int16_t column = 0;
  int16_t row = 0;
  uint32_t position = 0;     // offset of the next character in the cell's text
  int menuHandle = -1;       // a menu opened at this level; -1 none
};

// The counter column is negated until the first test, so that the first
// pass reads the counter instead of stepping it.
struct ForLoop {
  int level = 0;
  int16_t counterColumn = 0;
  int16_t counterRow = 0;
  double step = 0;
  double stop = 0;
  int16_t bodyColumn = 0;
  int16_t bodyRow = 0;
};

// Branch column 0: no trap. Message column below 1: no message cell.
struct ErrorTrap {
  int16_t branchColumn = 0;
  int16_t branchRow = 0;
  int16_t messageColumn = 0;
  int16_t messageRow = 0;
};

// Empty when read == write; full when write is one behind read.
struct KeyRing {
  int16_t codes[kKeyRingSize] = {};
  int read = 0;
  int write = 0;
};

// State 0 normal, -1 off (beeps), 1 runs the location as a macro.
struct FunctionKeySlot {
  int16_t state = 0;
  char location[kFunctionKeyLocationMax + 1] = {};
};

struct MacroState {
  int level = 0;
  MacroLevel levels[kMaxMacroLevels + 1];   // 1..50; entry 0 unused

  // The text of one cell: every level's position is an offset into it.
  bool bufferValid = false;
  int16_t bufferColumn = 0;
  int16_t bufferRow = 0;
  std::string cellText;

  ForLoop loops[kMaxForLoops];
  int loopCount = 0;
  ErrorTrap trap;
  bool breakOff = false;           // {BREAKOFF}

  int repeatCode = 0;              // pending repeat: code and keys still to deliver
  int repeatCount = 0;
  int inputFlags = 0;
  bool typed = false;              // the code just delivered came from the user
  bool getWaiting = false;         // {GET} waits for a key: F1 and Ins are delivered

  KeyRing ring;
  int16_t filter[kMaxKeyFilter] = {};   // > 0 allowed, < 0 forbidden ({FORM})
  int filterCount = 0;
  FunctionKeySlot functionKeys[kFunctionKeySlots + 1];   // 1..48

  std::string argument;            // the current command's argument text
  std::string callArguments;       // of the last {name args} call, for {DEFINE}
  int keyMacroLevel = 0;           // a {FORM}/{SETKEY} key macro's own level; 0 none
  int keyMacroInputFlags = 0;      // input-state flags saved when it started

  // The command being carried out, for macroError's report.
  int16_t commandColumn = 0;
  int16_t commandRow = 0;
  std::string commandText;

  int fetchDepth = 0;              // nested entries of nextKey
  int overrideRunning = 0;         // setMacroRunning(true) in tests of other modules
};
extern MacroState macro;

// ---- hooks to the modules above ----------------------------------------------------
struct MacroHooks {
  // The application's message table and the engine's message path (which
  // consults the error trap).
  std::string (*messageText)(int number);
  void (*showMessage)(const std::string& text);
  // Level 0 -> 1 and back: the display's macro-running state and the CMD
  // indicator; on the way back, the redraw of what the macro left undrawn.
  void (*macroStarted)();
  void (*macroFinished)();
  // The panel after a pause flag changed or a break cleared the flags.
  void (*refreshPanel)();
  // The status line after a change of the lock keys.
  void (*pollShiftState)();
  // Menus (all of them), forms, the drill-down restriction, the input range.
  void (*closeMenus)();
  void (*showMenuAgain)(int handle);
  void (*closeForms)();
  void (*clearDrillRestriction)();
  bool (*inputRangeOn)();
  void (*endInputRange)();
  // The cell under the cell pointer (the /X commands' empty location).
  CellAddress (*pointerCell)();
  // The line editor collects an entry: "/X" is two characters then.
  bool (*lineEditorActive)();
  // F1 and Ctrl-F1; the help context of the current cell or menu.
  void (*openHelp)(int context);
  int (*currentHelpContext)();
  // Ctrl-F10: direct video writes or writes at the retrace.
  void (*toggleColourWrites)();
  // The halt box of {FATAL} and {NONFATAL}: shows the text on the message
  // line and waits for Enter, Esc or a break (F1 opens help `context`
  // when it is not 0).
  void (*haltBox)(const std::string& text, int helpContext);
  // Ins outside the edit line: the overwrite setting and the status line.
  void (*toggleOverwrite)();
  // Extension points of the fetch: the input hook may supply this pass's
  // code (left 0: none); the key hook sees every code before dispatch.
  void (*inputHook)(int* code);
  void (*keyHook)(int* code);
  // A key script ran out while something other than the main loop waited
  // for a key (a prompt, the edit line, a menu): the run ends there, with
  // the screen as it stands. Null: the wait gets the end code.
  void (*keysEndedWhileWaiting)();
  // The same at a message or halt box, which then goes on as after Enter.
  void (*keysEndedAtMessage)();
};
extern MacroHooks macroHooks;

// ---- running macros ---------------------------------------------------------------
// A location is a cell address or a range name (its top-left cell).
bool resolveMacroLocation(std::string_view location, CellAddress* at);

// One level more, reading from `location`; false (nothing changed) when
// the location names nothing. Above level 50: message 252, all stop.
bool startMacro(std::string_view location);
bool startMacroAt(CellAddress at);
// The same, as a subroutine of the running level.
bool callMacro(std::string_view location);
// The running level goes on at the location.
bool branchMacro(std::string_view location);
void branchMacroTo(CellAddress at);
// Ends the running level; at level 1 the macro has finished.
void returnFromLevel();
// Ends every level ({QUIT}, errors, breaks): the key ring is emptied,
// forms close, and the actions of the end of a macro follow.
void stopAllMacros();
// {RESTART}: the running position becomes level 1 (or the key macro's
// own level while one runs).
void restartMacro();
// A malformed command or bad argument: message 278 or 255 with the macro
// cell's address and the command's text; 252 alone. Never trapped; all
// macros stop.
void macroError(int messageNumber);

bool macroLevelRunning();
int macroLevel();

// The auto-start macros "\1", "\0" and "\@" at levels 1, 2, 3 ("\@" runs
// first); names that do not exist take no level.
void queueAutoStartMacros();
// Esc in READY mode with no macro: "\1" when it exists.
void startEscapeMacro();
// Alt+letter: the macro "\letter" at level 1 (levels running are dropped
// first); false, with the error beep, when no such name exists.
bool startAltLetterMacro(int code);

// Forgets every level, loop, trap, key and flag (a new application, tests).
void resetMacroInterpreter();

// ---- the error trap and breaks ------------------------------------------------------
// A message through the engine's message path (so that an error trap
// takes it), as the engine's own messages go.
void reportThroughMessagePath(const std::string& text);
// The message path's trap hook: with a trap and a macro, the text goes to
// the trap's message cell and the macro continues at its branch (true:
// the message is not shown); otherwise the key ring is emptied, a running
// macro stops, and the message is shown (false).
bool trapMessage(const std::string& text);
// Break handling of the fetch: gives the code to deliver (3), or 0 when
// the request was refused or was already handled.
int handleBreak();
// How many breaks the fetch has delivered since the engine started: a
// menu that sees the count change while one of its commands or dialogs
// ran knows that the break cancelled them, and closes as well.
int breaksDelivered();
// The application's break setting and {BREAKOFF} together.
bool breaksHonoured();

// ---- the key ring ---------------------------------------------------------------
bool ringEmpty();
bool ringFull();
bool ringPush(int code);
bool ringPeek(int* code);
bool ringPop(int* code);
void ringClear();

// ---- arguments ------------------------------------------------------------------
struct MacroArguments {
  int count = 0;
  MacroArgument item[kMaxMacroArguments];
};
// Splits at the application's argument separator (and ";"), as the
// argument text of every command is split.
int splitArguments(std::string_view text, MacroArguments* out, bool keepSecondAsWritten = false);
// The text without surrounding blanks, and without surrounding quotes
// (doubled quotes inside become one), for commands whose whole argument
// text is one location.
std::string wholeArgument(std::string_view text);

// The range with its corners ordered, the top-left one first.
CellRange orderedRange(const CellRange& range);
// A bad location of the commands that report it with 255 rather than
// 278: macroError(255); gives kKeyDone for the handler to return.
int failBadLocation();

// A cell address or range name; failing that, a formula whose string
// result is one. False when neither.
bool locationArgument(std::string_view text, CellRange* range);
// The value of a formula; false when it does not evaluate. The value is
// left on top of the value stack (level + 1) for the caller to pop.
bool evaluateArgument(std::string_view text);
// A formula's value as a number (ERR, NA, strings and failures: false).
bool realArgument(std::string_view text, double* value);
// The same as a 16-bit integer (truncated; false outside its range).
bool numberArgument(std::string_view text, int* value);
// A formula's string result, or the text itself when the result is none.
std::string stringArgument(std::string_view text);

// Stores a number or string into a cell as {LET} does and notes it for
// recalculation; false when the cell cannot take it. A value keeps its
// kind; a text becomes a label with the worksheet's default label prefix;
// a number given as a double is a long when the number reader would read
// it as one.
bool valueToCell(int column, int row, const StackEntry& value);
bool textToCell(int column, int row, std::string_view text);
bool numberToCell(int column, int row, double value);
// Recalculation and redisplay after commands that stored cells.
void cellsChanged();

// ---- the running fetch (nextkey.cpp and the commands share these) ----------------
// Loads the cell of the running level into the buffer when it holds
// another; false when the cell is no macro text (the level ends).
bool loadLevelCell();
// Whether a record qualifies as macro text (a label with its value).
bool isMacroCell(int column, int row, std::string* text);
// The running level's text and position.
std::string_view levelText();
MacroLevel& currentLevel();
// Skips the rest of the running level's cell ({IF} false).
void skipRestOfCell();
// The command report for macroError: the cell and the text of the command.
void noteCommand(std::string_view argument, std::string_view cellTextFromCommand);
// The step of the innermost loop, taken when its level is the running
// one again (its body has ended, or the loop has just been set up).
void forLoopStep();
