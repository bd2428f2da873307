// Formula evaluator: the value stack with its string area, the rules every
// primitive follows, the dispatch table, runs of formula code, storing
// results, evaluate-text and the error trap.
//
// Owns `valueStack`, `evaluator` (arithmetic mode, run mode, open unit,
// range registers, current-record offset), the dispatch table, the
// run-time code buffer and the trap contexts. Uses the cell store
// (store/cellfunc.h) to read and write cells and the virtual memory for
// code blocks. It calls nothing above itself: the parser, user routines,
// add-in functions, file links and the engine's messages are reached only
// through the hooks below, which start-up and the other modules set.
//
// Values live in 50 stack entries numbered 1..50 (level 0: empty). String
// texts form a stack of their own inside one 8196-byte area: a new string
// is placed behind the texts of the entries below it, so popping needs no
// bookkeeping. Nothing here allocates while formulas run.
//
// Floating-point faults are found by checking results: a primitive that
// divides or calls the library ("/", "^", the library functions) makes
// its own result ERR and the formula goes on; any other fault abandons the
// unit, whose cell receives ERR, and recalculation goes on with the next.
#pragma once

#include <cstdint>
#include <string_view>

#include "formula/code.h"
#include "store/model.h"

// ---------------------------------------------------------------------------
// Values

enum class ValueKind : uint8_t {
  kInteger,     // signed 16-bit
  kLong,        // signed 32-bit
  kString,      // text in the string area
  kReal,        // IEEE 754 double
  kNa,
  kErr,
  kRange,       // first/last column and row
  kSum,         // sum accumulator (the function library fills the fields)
  kExtreme,     // extreme accumulator
};

struct StackEntry {
  ValueKind kind;
  uint8_t marks;        // accumulators: state bits of the function library
  int16_t integer;      // integer; string: length
  uint16_t text;        // string: offset in the string area
  int32_t longValue;    // long; accumulators: long part or candidate
  double real;          // real; accumulators: real part or candidate
  double real2;         // sum of squares
  int32_t count;        // accumulator count
  CellRange range;      // range value
};

constexpr int kStackEntries = 50;
constexpr int kStringAreaBytes = 8196;
constexpr int kMaxStringLength = 240;   // after concatenation
// Entries above 50 are scratch for the parser, which uses the two entries
// above the text it compiles; primitives never reach them.
constexpr int kStackScratch = 2;

struct ValueStack {
  StackEntry entry[kStackEntries + kStackScratch + 1];   // 1..52; entry 0 unused
  int level;
  char text[kStringAreaBytes];
};
extern ValueStack valueStack;

inline StackEntry& stackTop() { return valueStack.entry[valueStack.level]; }
inline StackEntry& stackAt(int level) { return valueStack.entry[level]; }
void clearValueStack();

// Pushes refuse (false, nothing pushed) when the scratch entries are used
// up; a string that does not fit into the area is pushed as ERR.
bool pushInteger(int value);
bool pushLong(int32_t value);
bool pushReal(double value);
bool pushString(const char* text, int length);
bool pushString(std::string_view text);
bool pushEmptyString();
bool pushNa();
bool pushErr();
bool pushRange(const CellRange& range);
void popValue();
// The top as text: a string's text, "" for anything else.
std::string_view topText();
std::string_view entryText(const StackEntry& entry);

// In-place results for primitives and functions (the top is replaced).
void setTopInteger(int value);
void setTopLong(int32_t value);
void setTopReal(double value);
void setTopNa();
void setTopErr();
void setTopString(const char* text, int length);
// A real computed by a primitive that divides or calls the library: a
// result that is no finite number is the fault of that primitive, and the
// top becomes ERR.
void setTopRealChecked(double value);
// Moves entry `from` (above `to`) down to `to`, its text with it, and cuts
// the stack to `to`.
void moveEntryDown(int from, int to);
// Where a string pushed above entry `level` would start.
int stringAreaTop(int level);

// Cells as the primitives push them: as "CELL" does (missing: integer 0;
// blank: 0 or the empty string by kind; reals rounded in integer mode), for
// arithmetic (code 265: strings and blanks give integer 0), or as a truth
// value (code 256). A row above 32000 pushes ERR.
enum class CellPush : uint8_t { kValue, kArithmetic, kTruth };
void pushCellValue(int column, int row, CellPush how = CellPush::kValue);
// The same for a record in hand (nullptr: a missing cell).
void pushRecordValue(const CellRecord* record, CellPush how = CellPush::kValue);
// The store column (0..798) of a cell store slot, as a resolved reference
// names it; -1 past the store's end.
int columnOfSlot(int32_t slot);

// ---------------------------------------------------------------------------
// Conversions (the rules of codes 507, 509, 510 and 511)

bool isNumberKind(ValueKind kind);
// Real to long for integer mode: halves away from zero; false (ERR) for a
// magnitude of 2^31 or more, or no number.
bool realToLong(double value, int32_t* out);
// Real to a 16-bit integer, truncated; false (ERR) outside -32768..32767.
bool realToInteger(double value, int16_t* out);
// 0 when the upper 16 bits of the double apart from the sign are zero.
int realTruth(double value);
// The truth value of an entry (507): 1 or 0; NA and ERR unchanged.
void makeTruthValue(StackEntry& entry);
// 509: integer and string become long, real rounds to long.
void makeLongForIntegerMode(StackEntry& entry);
void makeReal(StackEntry& entry);
void makeInteger(StackEntry& entry);
// A real result in the unit's arithmetic mode: converted as 509 in integer
// mode, left a real otherwise.
void setTopRealForMode(double value);

// ---------------------------------------------------------------------------
// Evaluator state

enum class RunMode : uint8_t { kFull, kScan, kEvaluateThisUnit };

// Why a run ended.
enum class RunEnd : uint8_t {
  kNone,            // still running
  kProgramEnd,      // code 259
  kExpressionEnd,   // code 508
  kStopped,         // the stop-after-unit request, at the next unit header
  kInterrupted,     // the interrupt hook, at a unit header
  kFault,           // a fault that abandons the unit (recovered inside the run)
  kBadCode,         // a code block could not be reached
};

// The cell that a formula unit computes.
struct UnitTarget {
  int column;
  int row;
  int32_t slot;         // the record's place while `layout` is current
  uint32_t layout;
};

struct EvaluatorState {
  RunMode mode;
  bool integerMode;
  // The running code.
  int base;                  // level of the run's result
  int block;                 // code block being run; -1 the run-time buffer
  bool standalone;
  bool unitOpen;
  UnitTarget unit;
  const uint8_t* unitEnd;    // code behind the open unit
  int backwardJumps;
  bool headerSeen;           // a unit header has run (the stop request waits for the next)
  bool restarting;           // a scan hands this header over to be evaluated
  RunEnd end;
  // Engine-wide, not saved by nested runs.
  CellRange rangeRegister[4];   // 1..3; a first column or row below 1 is invalid
  int currentRecordOffset;      // database functions; 0 otherwise
  bool stopAfterUnit;           // single-cell recalculation
};
extern EvaluatorState evaluator;

// Set by start-up and the modules above; null entries are skipped.
struct EvaluatorHooks {
  // Polled at every unit header; true ends the run there.
  bool (*interruptRequested)();
  // A unit's result was stored while the run evaluates single units in a
  // scan (the changed-cell lists of recalculation).
  void (*unitStored)(int column, int row);
  // Message 29 followed by `where`, then the end of the program.
  void (*trapFailure)(const char* where);
  // "@APP" with selector 114: user routine slot 1..10 ("AAADUMMY"..).
  // Finds its arguments on the stack and pushes its result.
  void (*callUserRoutine)(int slot, int argumentCount);
  // "@APP" with an add-in selector 156..255: pushes the result (NA when
  // the slot has no routine).
  void (*callAddIn)(int selector, int argumentCount);
};
extern EvaluatorHooks evaluatorHooks;

// Forgets runs, registers and the stack; the dispatch table stays.
void evaluatorReset();

// ---------------------------------------------------------------------------
// The dispatch table
//
// A handler gets its code and its operands and returns where the next code
// word is, or nullptr to stop the run (evaluator.end tells why). The
// evaluator has checked that `pops` values are on the stack and that the
// primitive's result fits.

using PrimitiveHandler = const uint8_t* (*)(uint16_t code, const uint8_t* operands);
extern PrimitiveHandler primitiveHandlers[kPrimitiveCount];

// For the function families: installs the handler of a function primitive
// (family kFunction in code.h). False for any other code. Until a family
// registers, the slot pops its arguments and pushes ERR.
bool registerPrimitiveHandler(int code, PrimitiveHandler handler);
// The handler that an unregistered function slot has.
const uint8_t* missingFunction(uint16_t code, const uint8_t* operands);
// For a handler: abandon the unit (a fault with no resume point).
const uint8_t* abandonUnit();

// ---------------------------------------------------------------------------
// Runs

// Runs the recalculation program from a unit header in a code block until
// code 259, the stop-after-unit request or an interrupt.
RunEnd runProgram(int block, int offset);
// One unit: stops at the next unit header after storing its result.
RunEnd runUnit(int block, int offset);
// A checked stand-alone expression ending with 508, in real mode, with no
// open unit. The result is left at the level on entry + 1 (ERR when the
// code leaves more or fewer values or is refused).
RunEnd runExpression(const uint8_t* code, int length);

// Store a value into a cell record (integer and long as 32-bit content,
// real, string, NA, ERR; anything else as ERR). Any previous text of the
// cell is released. False when the cell does not exist.
bool storeValueInCell(const StackEntry& value, int column, int row);
// Whether a layout change of the cell store happened since `layout`; the
// formula engine bumps the count before every change (store hook).
uint32_t storeLayoutCount();
void noteStoreLayoutChange();

// ---------------------------------------------------------------------------
// Error trap

constexpr int kMaxTrapDepth = 20;
bool errorTrapOn();
bool errorTrapOff();
int errorTrapDepth();
// A fault outside the evaluator's own checks (for instance in a routine
// run guarded): the innermost trap context records it.
void raiseFault();
// Runs `routine` under a trap context; a fault recorded meanwhile makes
// the stack top ERR.
void runGuarded(void (*routine)(void* context), void* context);

// ---------------------------------------------------------------------------
// The run-time code buffer and evaluate-text

constexpr int kRuntimeCodeBytes = 2000;
struct RuntimeCode {
  uint8_t bytes[kRuntimeCodeBytes];
  int fill;             // next free byte
  int compileStart;     // where the current compilation's code begins
};
extern RuntimeCode runtimeCode;

// Append at the fill position; false (nothing written) when full.
bool emitPrimitive(int code);
bool emitByte(int value);
bool emitWord(int value);

// The parser's entries ("VPARSE"), set when the parser is linked in.
struct ParserHooks {
  // The string on the top becomes its number, or ERR when it is none.
  void (*readNumberEntry)();
  // Compiles the string on the top into runtimeCode at compileStart, ended
  // by 508; removes the string; gives the code's length (0 on failure,
  // with sharedErrorFlag set).
  int (*compileFormula)();
  // "<<file>>reference" on the top: replaced by the linked value; false
  // when the link cannot be evaluated.
  bool (*evaluateFileLink)();
};
extern ParserHooks parserHooks;

// The string on the top is replaced by its value. False when the text is
// neither a number nor a formula (nor a file link): the text stays on the
// top and the parser's error flag tells where it failed.
bool evaluateText();

// The orders the comparison operators give (-1, 0, 1), for other modules
// that order values the same way (the data sort). Reals: -0 equals 0, and
// two non-negative reals that differ only by one in the lowest 16 bits of
// the double are equal too. Texts: letter case aside, character by
// character, a shorter text first.
int compareReals(double a, double b);
int compareStrings(std::string_view a, std::string_view b);
