// Formula code: the primitive set, its numbering and operand layouts.
//
// Owns the one table that describes every primitive 0..511 (name, operand
// layout, stack effect, scan behaviour, parser argument count and the
// order its arguments take in code), the compact
// step shapes made from the same list for the hot loops, and the inline
// readers and writers of operands. Touches nothing: the evaluator,
// the program builder, the passes and the parser all read this table.
//
// A code stream is a sequence of code words, each a 16-bit little-endian
// primitive number immediately followed by its operand bytes. There is no
// alignment: the next code word starts behind the last operand byte.
//
//   code word   operands (all little endian)
//  +----+----+---------------------------------------------+
//  | lo | hi |  real 8 | long 4 | int 2 | len 2 + len bytes |
//  +----+----+---------------------------------------------+
//
//   cell      +------+----+----+        range  +----+----+----+----+----+----+
//             |col-1 | row     |               |fc-1|lc-1| first row| last row|
//             +------+----+----+               +----+----+----+----+----+----+
//   resolved  | handle: byte = slot >> 16, word = slot & 0xFFFF |
//   block     | buffer number (word) |     jump | distance from the next byte (word) |
//   @CHOOSE   | N (word) | N + 1 distance words, counted from the table's end |
//   @APP      | argument count byte | selector byte |
//
// A formula unit (one cell's formula in the recalculation program):
//
//  +-------+------+---------+-------+------------------+-----------------+
//  | 257.. | col-1| row     | flags | single reference | expression code |
//  |  262  | (or the handle)| word  | 3, bit 15 only   | flags & 0x3FFF  |
//  +-------+------+---------+-------+------------------+-----------------+
//   flags: bits 0..13 bytes that follow the flags word; bit 14 the single
//   reference is resolved; bit 15 the formula is a single cell reference.
//
// A row word above 32000 in a cell reference marks a reference whose row
// was deleted. A last-row word of 0 or less in a range reaches through the
// worksheet's last row in use (negative only, in record-relative ranges).
//
// Codes not listed below are empty primitives: no operand, no effect.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

constexpr int kPrimitiveCount = 512;
constexpr int kDeletedRow = 32001;        // written over references to deleted rows
constexpr int kCodeBlockCapacity = 16380; // code bytes of one block, terminator behind

enum class Operand : uint8_t {
  kNone,
  kReal,          // 8: IEEE 754 double
  kLong,          // 4: int32
  kInteger,       // 2: int16
  kString,        // 2 + L: length word and the text, no terminator
  kCell,          // 3: column - 1, row word
  kRange,         // 6: first column - 1, last column - 1, first row, last row
  kRecordCell,    // 3: row added to the current-record offset
  kRecordRange,   // 6: rows added to the current-record offset
  kResolved,      // 3: handle of a cell record in the cell store
  kDeletedCell,   // 3: skipped (a reference whose row was deleted)
  kBlock,         // 2: code block (buffer number)
  kJump,          // 2: unsigned distance
  kChoose,        // 2 + 2 (N + 1)
  kUnit,          // 5, plus 3 when bit 15 of the flags is set
  kApp,           // 2: argument count byte, selector byte
};

// What selective recalculation does with a primitive while it only scans.
enum class Scan : uint8_t {
  kNothing,       // skip the operands
  kCell,          // look the plain cell up in the changed addresses
  kResolved,      // look the handle up in the changed handles
  kRange,         // a changed address inside the range is a hit
  kVolatile,      // always recalculated: a hit by itself
  kUnit,          // a formula unit header
  kLink,          // continue in the linked block
  kEnd,           // end of the program or expression
};

// How the arguments of a function call are laid out in code: the parser
// writes them in this order, and the decompiler puts them back into the
// order of the text. Named by the order in code; a range argument loads a
// range register instead of pushing a value, after the values.
enum class ArgOrder : uint8_t {
  kInOrder,             // every argument pushed as a value, left to right
  kValueRange,          // first, range: the value, range into register 1
  kKeyOffsetRange,      // key, range, offset: key, offset, range into register 1
  kFieldInputCriteria,  // input, field, criteria: field, input into 2, criteria into 3
  kColumnRowRange,      // range, column, row: column, row, range into register 1
  kRangeOnly,           // range: into register 1, nothing pushed
};

// One argument of a laid-out call: which argument of the text (0 first),
// and the range register it loads (0: pushed as a value).
struct ArgStep {
  uint8_t argument;
  uint8_t rangeRegister;
};
struct ArgLayout {
  uint8_t count;        // 0 for kInOrder: as many as the call has
  ArgStep steps[3];
};

constexpr ArgLayout argumentLayout(ArgOrder order) {
  switch (order) {
    case ArgOrder::kInOrder: return {0, {}};
    case ArgOrder::kValueRange: return {2, {{0, 0}, {1, 1}}};
    case ArgOrder::kKeyOffsetRange: return {3, {{0, 0}, {2, 0}, {1, 1}}};
    case ArgOrder::kFieldInputCriteria: return {3, {{1, 0}, {0, 2}, {2, 3}}};
    case ArgOrder::kColumnRowRange: return {3, {{1, 0}, {2, 0}, {0, 1}}};
    case ArgOrder::kRangeOnly: return {1, {{0, 1}}};
  }
  return {0, {}};
}

// Who supplies the handler: the evaluator core, or a function family that
// registers it (until then the slot yields ERR, see evaluator.h).
enum class Family : uint8_t { kEmpty, kCore, kFunction };

struct PrimitiveInfo {
  const char* mnemonic;   // identifier for tests and dumps
  const char* name;       // the engine's name table (the parser's names)
  Operand operand;
  uint8_t pops;           // values read from the stack (at least that many must be there)
  uint8_t pushes;         // values left in their place
  Scan scan;
  Family family;
  uint8_t parseArgs;      // the parser's argument count; 255 a variable list
  ArgOrder argOrder;      // how the call's arguments are laid out in code
};

// X(code, Ident, "name", operand, pops, pushes, scan, family, parseArgs, argOrder, description)
// Fused forms "push, then op" behave exactly as the push followed by op.
// "swapped" forms exchange the two top values first.
#define TALYX_PRIMITIVES(X)                                                                                         \
  X(0, Real, "REAL#", kReal, 0, 1, kNothing, kCore, 0, kInOrder, "push the real")                                   \
  X(1, Cell, "CELL", kCell, 0, 1, kCell, kCore, 0, kInOrder, "push the cell's value (missing: integer 0)")          \
  X(2, Range, "RANGE", kRange, 0, 0, kRange, kCore, 0, kInOrder, "load range register 1")                           \
  X(3, BlockLink, "EOF", kBlock, 0, 0, kLink, kCore, 0, kInOrder, "continue at the start of the block")             \
  X(4, CloseParen, ")", kNone, 0, 0, kNothing, kEmpty, 0, kInOrder, "nothing")                                      \
  X(5, Int, "INT", kInteger, 0, 1, kNothing, kCore, 0, kInOrder, "push the integer")                                \
  X(6, Str, "STR", kString, 0, 1, kNothing, kCore, 0, kInOrder, "push the string")                                  \
  X(7, Long, "LONG", kLong, 0, 1, kNothing, kCore, 0, kInOrder, "push the long")                                    \
  X(8, Negate, "-", kNone, 1, 1, kNothing, kCore, 1, kInOrder, "negate the top")                                    \
  X(9, Add, "+", kNone, 2, 1, kNothing, kCore, 2, kInOrder, "left + right")                                         \
  X(10, Subtract, "-", kNone, 2, 1, kNothing, kCore, 2, kInOrder, "left - right")                                   \
  X(11, Multiply, "*", kNone, 2, 1, kNothing, kCore, 2, kInOrder, "left * right")                                   \
  X(12, Divide, "/", kNone, 2, 1, kNothing, kCore, 2, kInOrder, "left / right")                                     \
  X(13, Power, "^", kNone, 2, 1, kNothing, kCore, 2, kInOrder, "left ^ right")                                      \
  X(14, Equal, "=", kNone, 2, 1, kNothing, kCore, 2, kInOrder, "compare: integer 1 or 0")                           \
  X(15, NotEqual, "<>", kNone, 2, 1, kNothing, kCore, 2, kInOrder, "compare")                                       \
  X(16, LessEqual, "<=", kNone, 2, 1, kNothing, kCore, 2, kInOrder, "compare")                                      \
  X(17, GreaterEqual, ">=", kNone, 2, 1, kNothing, kCore, 2, kInOrder, "compare")                                   \
  X(18, Less, "<", kNone, 2, 1, kNothing, kCore, 2, kInOrder, "compare")                                            \
  X(19, Greater, ">", kNone, 2, 1, kNothing, kCore, 2, kInOrder, "compare")                                         \
  X(20, And, "#AND#", kNone, 2, 1, kNothing, kCore, 2, kInOrder, "and of two truth values")                         \
  X(21, Or, "#OR#", kNone, 2, 1, kNothing, kCore, 2, kInOrder, "or of two truth values")                            \
  X(22, Not, "#NOT#", kNone, 1, 1, kNothing, kCore, 1, kInOrder, "invert a truth value")                            \
  X(23, Plus, "+", kNone, 0, 0, kNothing, kEmpty, 1, kInOrder, "unary plus: nothing")                               \
  X(24, Concat, "&", kNone, 2, 1, kNothing, kCore, 2, kInOrder, "join two strings (at most 240)")                   \
  X(31, Na, "@NA", kNone, 0, 1, kNothing, kCore, 0, kInOrder, "push NA")                                            \
  X(32, Err, "@ERR", kNone, 0, 1, kNothing, kCore, 0, kInOrder, "push ERR")                                         \
  X(33, Abs, "@ABS", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "magnitude")                                    \
  X(34, IntPart, "@INT", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "integer part")                             \
  X(35, Sqrt, "@SQRT", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "square root")                                \
  X(36, Log, "@LOG", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "decimal logarithm")                            \
  X(37, Ln, "@LN", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "natural logarithm")                              \
  X(38, Pi, "@PI", kNone, 0, 1, kNothing, kFunction, 0, kInOrder, "pi")                                             \
  X(39, Sin, "@SIN", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "sine")                                         \
  X(40, Cos, "@COS", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "cosine")                                       \
  X(41, Tan, "@TAN", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "tangent")                                      \
  X(42, Atan2, "@ATAN2", kNone, 2, 1, kNothing, kFunction, 2, kInOrder, "angle of a point")                         \
  X(43, Atan, "@ATAN", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "arc tangent")                                \
  X(44, Asin, "@ASIN", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "arc sine")                                   \
  X(45, Acos, "@ACOS", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "arc cosine")                                 \
  X(46, Exp, "@EXP", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "e to the power")                               \
  X(47, Mod, "@MOD", kNone, 2, 1, kNothing, kFunction, 2, kInOrder, "remainder")                                    \
  X(48, Choose, "@CHOOSE", kChoose, 1, 0, kNothing, kCore, 255, kInOrder, "pop the index, run one branch")          \
  X(49, IsNa, "@ISNA", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "1 for NA")                                   \
  X(50, IsErr, "@ISERR", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "1 for ERR")                                \
  X(51, False, "@FALSE", kNone, 0, 1, kNothing, kFunction, 0, kInOrder, "integer 0")                                \
  X(52, True, "@TRUE", kNone, 0, 1, kNothing, kFunction, 0, kInOrder, "integer 1")                                  \
  X(53, Rand, "@RAND", kNone, 0, 1, kVolatile, kFunction, 0, kInOrder, "random real 0..1")                          \
  X(54, Date, "@DATE", kNone, 3, 1, kNothing, kFunction, 3, kInOrder, "date number")                                \
  X(55, Now, "@NOW", kNone, 0, 1, kVolatile, kFunction, 0, kInOrder, "date and time now")                           \
  X(56, Pmt, "@PMT", kNone, 3, 1, kNothing, kFunction, 3, kInOrder, "payment")                                      \
  X(57, Pv, "@PV", kNone, 3, 1, kNothing, kFunction, 3, kInOrder, "present value")                                  \
  X(58, Fv, "@FV", kNone, 3, 1, kNothing, kFunction, 3, kInOrder, "future value")                                   \
  X(59, If, "@IF", kNone, 3, 1, kNothing, kCore, 3, kInOrder, "select by condition")                                \
  X(60, Day, "@DAY", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "day of a date")                                \
  X(61, Month, "@MONTH", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "month of a date")                          \
  X(62, Year, "@YEAR", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "year of a date")                             \
  X(63, Round, "@ROUND", kNone, 2, 1, kNothing, kFunction, 2, kInOrder, "round to n places")                        \
  X(64, Time, "@TIME", kNone, 3, 1, kNothing, kFunction, 3, kInOrder, "time number")                                \
  X(65, Hour, "@HOUR", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "hour of a time")                             \
  X(66, Minute, "@MINUTE", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "minute of a time")                       \
  X(67, Second, "@SECOND", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "second of a time")                       \
  X(68, IsNumber, "@ISNUMBER", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "1 for numbers, NA, ERR")             \
  X(69, IsString, "@ISSTRING", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "1 for strings")                      \
  X(70, Length, "@LENGTH", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "string length")                          \
  X(71, Value, "@VALUE", kNone, 1, 1, kVolatile, kFunction, 1, kInOrder, "number of a text")                        \
  X(72, String, "@STRING", kNone, 2, 1, kVolatile, kFunction, 2, kInOrder, "text of a number")                      \
  X(73, Mid, "@MID", kNone, 3, 1, kNothing, kFunction, 3, kInOrder, "part of a string")                             \
  X(74, Char, "@CHAR", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "character of a code")                        \
  X(75, Code, "@CODE", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "code of a character")                        \
  X(76, Find, "@FIND", kNone, 3, 1, kNothing, kFunction, 3, kInOrder, "position of a string")                       \
  X(77, DateValue, "@DATEVALUE", kNone, 1, 1, kVolatile, kFunction, 1, kInOrder, "date of a text")                  \
  X(78, TimeValue, "@TIMEVALUE", kNone, 1, 1, kVolatile, kFunction, 1, kInOrder, "time of a text")                  \
  X(79, CellPointer, "@CELLPOINTER", kNone, 1, 1, kVolatile, kFunction, 1, kInOrder, "cell pointer info")           \
  X(80, Sum, "@SUM", kNone, 1, 1, kNothing, kFunction, 255, kInOrder, "finish a sum accumulator")                   \
  X(81, Avg, "@AVG", kNone, 1, 1, kNothing, kFunction, 255, kInOrder, "finish: average")                            \
  X(82, Count, "@COUNT", kNone, 1, 1, kNothing, kFunction, 255, kInOrder, "finish: count")                          \
  X(83, Min, "@MIN", kNone, 1, 1, kNothing, kFunction, 255, kInOrder, "finish an extreme accumulator")              \
  X(84, Max, "@MAX", kNone, 1, 1, kNothing, kFunction, 255, kInOrder, "finish an extreme accumulator")              \
  X(85, Vlookup, "@VLOOKUP", kNone, 2, 1, kNothing, kFunction, 3, kKeyOffsetRange, "key, offset; range register 1") \
  X(86, Npv, "@NPV", kNone, 1, 1, kNothing, kFunction, 2, kValueRange, "rate; range register 1")                    \
  X(87, Var, "@VAR", kNone, 1, 1, kNothing, kFunction, 255, kInOrder, "finish: variance")                           \
  X(88, Std, "@STD", kNone, 1, 1, kNothing, kFunction, 255, kInOrder, "finish: standard deviation")                 \
  X(89, Irr, "@IRR", kNone, 1, 1, kNothing, kFunction, 2, kValueRange, "guess; range register 1")                   \
  X(90, Hlookup, "@HLOOKUP", kNone, 2, 1, kNothing, kFunction, 3, kKeyOffsetRange, "key, offset; range register 1") \
  X(91, Dsum, "@DSUM", kNone, 1, 1, kNothing, kFunction, 3, kFieldInputCriteria, "field; registers 2 and 3")        \
  X(92, Davg, "@DAVG", kNone, 1, 1, kNothing, kFunction, 3, kFieldInputCriteria, "database average")                \
  X(93, Dcount, "@DCOUNT", kNone, 1, 1, kNothing, kFunction, 3, kFieldInputCriteria, "database count")              \
  X(94, Dmin, "@DMIN", kNone, 1, 1, kNothing, kFunction, 3, kFieldInputCriteria, "database minimum")                \
  X(95, Dmax, "@DMAX", kNone, 1, 1, kNothing, kFunction, 3, kFieldInputCriteria, "database maximum")                \
  X(96, Dvar, "@DVAR", kNone, 1, 1, kNothing, kFunction, 3, kFieldInputCriteria, "database variance")               \
  X(97, Dstd, "@DSTD", kNone, 1, 1, kNothing, kFunction, 3, kFieldInputCriteria, "database standard deviation")     \
  X(98, Index, "@INDEX", kNone, 2, 1, kNothing, kFunction, 3, kColumnRowRange, "column, row; range register 1")     \
  X(99, Cols, "@COLS", kNone, 0, 1, kNothing, kFunction, 1, kRangeOnly, "columns of range register 1")              \
  X(100, Rows, "@ROWS", kNone, 0, 1, kNothing, kFunction, 1, kRangeOnly, "rows of range register 1")                \
  X(101, Repeat, "@REPEAT", kNone, 2, 1, kNothing, kFunction, 2, kInOrder, "repeated string")                       \
  X(102, Upper, "@UPPER", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "capitals")                                \
  X(103, Lower, "@LOWER", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "small letters")                           \
  X(104, Left, "@LEFT", kNone, 2, 1, kNothing, kFunction, 2, kInOrder, "first characters")                          \
  X(105, Right, "@RIGHT", kNone, 2, 1, kNothing, kFunction, 2, kInOrder, "last characters")                         \
  X(106, Replace, "@REPLACE", kNone, 4, 1, kNothing, kFunction, 4, kInOrder, "replace characters")                  \
  X(107, Proper, "@PROPER", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "first letters capital")                 \
  X(108, CellInfo, "@CELL", kNone, 1, 1, kVolatile, kFunction, 2, kValueRange, "attribute; range register 1")       \
  X(109, Trim, "@TRIM", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "blanks removed")                            \
  X(110, Clean, "@CLEAN", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "control characters removed")              \
  X(111, S, "@S", kNone, 0, 1, kNothing, kFunction, 1, kRangeOnly, "string of range register 1")                    \
  X(112, N, "@N", kNone, 0, 1, kNothing, kFunction, 1, kRangeOnly, "number of range register 1")                    \
  X(113, Exact, "@EXACT", kNone, 2, 1, kNothing, kFunction, 2, kInOrder, "1 for equal strings")                     \
  X(114, App, "@APP", kApp, 0, 0, kVolatile, kCore, 255, kInOrder, "call a user routine or add-in")                 \
  X(115, Indirect, "@@", kNone, 1, 1, kNothing, kFunction, 1, kInOrder, "value of the named cell")                  \
  X(116, Rate, "@RATE", kNone, 3, 1, kNothing, kFunction, 3, kInOrder, "interest rate")                             \
  X(117, Term, "@TERM", kNone, 3, 1, kNothing, kFunction, 3, kInOrder, "number of payments")                        \
  X(118, Cterm, "@CTERM", kNone, 3, 1, kNothing, kFunction, 3, kInOrder, "compounding periods")                     \
  X(119, Sln, "@SLN", kNone, 3, 1, kNothing, kFunction, 3, kInOrder, "straight-line depreciation")                  \
  X(120, Syd, "@SYD", kNone, 4, 1, kNothing, kFunction, 4, kInOrder, "sum-of-years depreciation")                   \
  X(121, Ddb, "@DDB", kNone, 4, 1, kNothing, kFunction, 4, kInOrder, "double-declining depreciation")               \
  X(256, CellTruth, "", kCell, 0, 1, kCell, kCore, 0, kInOrder, "push the cell as a truth value")                   \
  X(257, RealUnit, "", kUnit, 0, 0, kUnit, kCore, 0, kInOrder, "formula unit, real arithmetic")                     \
  X(258, IntUnit, "", kUnit, 0, 0, kUnit, kCore, 0, kInOrder, "formula unit, integer arithmetic")                   \
  X(259, ProgramEnd, "", kNone, 0, 0, kEnd, kCore, 0, kInOrder, "complete the open unit, end the program")          \
  X(260, RecordCell, "", kRecordCell, 0, 1, kNothing, kCore, 0, kInOrder, "push a record-relative cell")            \
  X(261, ResolvedRealUnit, "", kUnit, 0, 0, kUnit, kCore, 0, kInOrder, "257 with a resolved target")                \
  X(262, ResolvedIntUnit, "", kUnit, 0, 0, kUnit, kCore, 0, kInOrder, "258 with a resolved target")                 \
  X(263, ResolvedCell, "", kResolved, 0, 1, kResolved, kCore, 0, kInOrder, "resolved CELL")                         \
  X(264, ResolvedCellArith, "", kResolved, 0, 1, kResolved, kCore, 0, kInOrder, "resolved 265")                     \
  X(265, CellArith, "", kCell, 0, 1, kCell, kCore, 0, kInOrder, "push the cell for arithmetic")                     \
  X(266, SwapSubtract, "", kNone, 2, 1, kNothing, kCore, 0, kInOrder, "swapped -")                                  \
  X(267, ResolvedCellTruth, "", kResolved, 0, 1, kResolved, kCore, 0, kInOrder, "resolved 256")                     \
  X(268, SwapDivide, "", kNone, 2, 1, kNothing, kCore, 0, kInOrder, "swapped /")                                    \
  X(269, SwapPower, "", kNone, 2, 1, kNothing, kCore, 0, kInOrder, "swapped ^")                                     \
  X(270, RealAdd, "", kReal, 1, 1, kNothing, kCore, 0, kInOrder, "real, then +")                                    \
  X(271, LongAdd, "", kLong, 1, 1, kNothing, kCore, 0, kInOrder, "long, then +")                                    \
  X(272, IntAdd, "", kInteger, 1, 1, kNothing, kCore, 0, kInOrder, "integer, then +")                               \
  X(273, RealSubtract, "", kReal, 1, 1, kNothing, kCore, 0, kInOrder, "real, then -")                               \
  X(274, LongSubtract, "", kLong, 1, 1, kNothing, kCore, 0, kInOrder, "long, then -")                               \
  X(275, IntSubtract, "", kInteger, 1, 1, kNothing, kCore, 0, kInOrder, "integer, then -")                          \
  X(276, RealMultiply, "", kReal, 1, 1, kNothing, kCore, 0, kInOrder, "real, then *")                               \
  X(277, LongMultiply, "", kLong, 1, 1, kNothing, kCore, 0, kInOrder, "long, then *")                               \
  X(278, IntMultiply, "", kInteger, 1, 1, kNothing, kCore, 0, kInOrder, "integer, then *")                          \
  X(279, StrConcat, "", kString, 1, 1, kNothing, kCore, 0, kInOrder, "string, then &")                              \
  X(281, IntAnd, "", kInteger, 1, 1, kNothing, kCore, 0, kInOrder, "integer, then #AND#")                           \
  X(282, IntOr, "", kInteger, 1, 1, kNothing, kCore, 0, kInOrder, "integer, then #OR#")                             \
  X(283, CellNegate, "", kCell, 0, 1, kCell, kCore, 0, kInOrder, "cell, then unary -")                              \
  X(284, CellAdd, "", kCell, 1, 1, kCell, kCore, 0, kInOrder, "cell, then +")                                       \
  X(285, CellSubtract, "", kCell, 1, 1, kCell, kCore, 0, kInOrder, "cell, then -")                                  \
  X(286, CellMultiply, "", kCell, 1, 1, kCell, kCore, 0, kInOrder, "cell, then *")                                  \
  X(287, CellDivide, "", kCell, 1, 1, kCell, kCore, 0, kInOrder, "cell, then /")                                    \
  X(288, CellPower, "", kCell, 1, 1, kCell, kCore, 0, kInOrder, "cell, then ^")                                     \
  X(289, CellEqual, "", kCell, 1, 1, kCell, kCore, 0, kInOrder, "cell, then =")                                     \
  X(290, CellNotEqual, "", kCell, 1, 1, kCell, kCore, 0, kInOrder, "cell, then <>")                                 \
  X(291, CellLessEqual, "", kCell, 1, 1, kCell, kCore, 0, kInOrder, "cell, then <=")                                \
  X(292, CellGreaterEqual, "", kCell, 1, 1, kCell, kCore, 0, kInOrder, "cell, then >=")                             \
  X(293, CellLess, "", kCell, 1, 1, kCell, kCore, 0, kInOrder, "cell, then <")                                      \
  X(294, CellGreater, "", kCell, 1, 1, kCell, kCore, 0, kInOrder, "cell, then >")                                   \
  X(295, CellAnd, "", kCell, 1, 1, kCell, kCore, 0, kInOrder, "cell, then #AND#")                                   \
  X(296, CellOr, "", kCell, 1, 1, kCell, kCore, 0, kInOrder, "cell, then #OR#")                                     \
  X(297, CellNot, "", kCell, 0, 1, kCell, kCore, 0, kInOrder, "cell, then #NOT#")                                   \
  X(298, SwapAtan2, "", kNone, 2, 1, kNothing, kCore, 0, kInOrder, "swapped @ATAN2")                                \
  X(299, CellConcat, "", kCell, 1, 1, kCell, kCore, 0, kInOrder, "cell, then &")                                    \
  X(302, DeletedCell, "", kDeletedCell, 0, 1, kNothing, kCore, 0, kInOrder, "push ERR (row deleted)")               \
  X(303, SwapMod, "", kNone, 2, 1, kNothing, kCore, 0, kInOrder, "swapped @MOD")                                    \
  X(304, RangeFromText, "", kNone, 1, 0, kNothing, kCore, 0, kInOrder, "pop range text into register 1")            \
  X(305, RangeFromText2, "", kNone, 1, 0, kNothing, kCore, 0, kInOrder, "as 304, then copy to register 2")          \
  X(306, RangeFromText3, "", kNone, 1, 0, kNothing, kCore, 0, kInOrder, "as 304, then copy to register 3")          \
  X(307, CellSwapSubtract, "", kCell, 1, 1, kCell, kCore, 0, kInOrder, "cell, then swapped -")                      \
  X(308, RangeValueFromText, "", kNone, 1, 1, kNothing, kCore, 0, kInOrder, "range text to a range value")          \
  X(309, CellSwapDivide, "", kCell, 1, 1, kCell, kCore, 0, kInOrder, "cell, then swapped /")                        \
  X(310, CellSwapPower, "", kCell, 1, 1, kCell, kCore, 0, kInOrder, "cell, then swapped ^")                         \
  X(311, ResolvedSwapSubtract, "", kResolved, 1, 1, kResolved, kCore, 0, kInOrder, "resolved 307")                  \
  X(313, ResolvedSwapDivide, "", kResolved, 1, 1, kResolved, kCore, 0, kInOrder, "resolved 309")                    \
  X(314, ResolvedSwapPower, "", kResolved, 1, 1, kResolved, kCore, 0, kInOrder, "resolved 310")                     \
  X(315, IntSwapSubtract, "", kInteger, 1, 1, kNothing, kCore, 0, kInOrder, "integer, then swapped -")              \
  X(317, IntSwapDivide, "", kInteger, 1, 1, kNothing, kCore, 0, kInOrder, "integer, then swapped /")                \
  X(318, IntSwapPower, "", kInteger, 1, 1, kNothing, kCore, 0, kInOrder, "integer, then swapped ^")                 \
  X(319, SwapRound, "", kNone, 2, 1, kNothing, kCore, 0, kInOrder, "swapped @ROUND")                                \
  X(320, LongSwapSubtract, "", kLong, 1, 1, kNothing, kCore, 0, kInOrder, "long, then swapped -")                   \
  X(322, LongSwapDivide, "", kLong, 1, 1, kNothing, kCore, 0, kInOrder, "long, then swapped /")                     \
  X(323, LongSwapPower, "", kLong, 1, 1, kNothing, kCore, 0, kInOrder, "long, then swapped ^")                      \
  X(324, RealSwapSubtract, "", kReal, 1, 1, kNothing, kCore, 0, kInOrder, "real, then swapped -")                   \
  X(326, RealSwapDivide, "", kReal, 1, 1, kNothing, kCore, 0, kInOrder, "real, then swapped /")                     \
  X(327, RealSwapPower, "", kReal, 1, 1, kNothing, kCore, 0, kInOrder, "real, then swapped ^")                      \
  X(329, RealDivide, "", kReal, 1, 1, kNothing, kCore, 0, kInOrder, "real, then /")                                 \
  X(330, LongDivide, "", kLong, 1, 1, kNothing, kCore, 0, kInOrder, "long, then /")                                 \
  X(331, IntDivide, "", kInteger, 1, 1, kNothing, kCore, 0, kInOrder, "integer, then /")                            \
  X(332, RealPower, "", kReal, 1, 1, kNothing, kCore, 0, kInOrder, "real, then ^")                                  \
  X(333, LongPower, "", kLong, 1, 1, kNothing, kCore, 0, kInOrder, "long, then ^")                                  \
  X(334, IntPower, "", kInteger, 1, 1, kNothing, kCore, 0, kInOrder, "integer, then ^")                             \
  X(335, RealEqual, "", kReal, 1, 1, kNothing, kCore, 0, kInOrder, "real, then =")                                  \
  X(336, LongEqual, "", kLong, 1, 1, kNothing, kCore, 0, kInOrder, "long, then =")                                  \
  X(337, IntEqual, "", kInteger, 1, 1, kNothing, kCore, 0, kInOrder, "integer, then =")                             \
  X(338, RealNotEqual, "", kReal, 1, 1, kNothing, kCore, 0, kInOrder, "real, then <>")                              \
  X(339, LongNotEqual, "", kLong, 1, 1, kNothing, kCore, 0, kInOrder, "long, then <>")                              \
  X(340, IntNotEqual, "", kInteger, 1, 1, kNothing, kCore, 0, kInOrder, "integer, then <>")                         \
  X(346, RealLessEqual, "", kReal, 1, 1, kNothing, kCore, 0, kInOrder, "real, then <=")                             \
  X(347, LongLessEqual, "", kLong, 1, 1, kNothing, kCore, 0, kInOrder, "long, then <=")                             \
  X(348, IntLessEqual, "", kInteger, 1, 1, kNothing, kCore, 0, kInOrder, "integer, then <=")                        \
  X(349, RealGreaterEqual, "", kReal, 1, 1, kNothing, kCore, 0, kInOrder, "real, then >=")                          \
  X(350, LongGreaterEqual, "", kLong, 1, 1, kNothing, kCore, 0, kInOrder, "long, then >=")                          \
  X(351, IntGreaterEqual, "", kInteger, 1, 1, kNothing, kCore, 0, kInOrder, "integer, then >=")                     \
  X(352, RealLess, "", kReal, 1, 1, kNothing, kCore, 0, kInOrder, "real, then <")                                   \
  X(353, LongLess, "", kLong, 1, 1, kNothing, kCore, 0, kInOrder, "long, then <")                                   \
  X(354, IntLess, "", kInteger, 1, 1, kNothing, kCore, 0, kInOrder, "integer, then <")                              \
  X(365, RealGreater, "", kReal, 1, 1, kNothing, kCore, 0, kInOrder, "real, then >")                                \
  X(366, LongGreater, "", kLong, 1, 1, kNothing, kCore, 0, kInOrder, "long, then >")                                \
  X(367, IntGreater, "", kInteger, 1, 1, kNothing, kCore, 0, kInOrder, "integer, then >")                           \
  X(429, RecordSwapSubtract, "", kRecordCell, 1, 1, kNothing, kCore, 0, kInOrder, "record cell, swapped -")         \
  X(431, RecordSwapDivide, "", kRecordCell, 1, 1, kNothing, kCore, 0, kInOrder, "record cell, swapped /")           \
  X(432, RecordSwapPower, "", kRecordCell, 1, 1, kNothing, kCore, 0, kInOrder, "record cell, swapped ^")            \
  X(433, RecordNegate, "", kRecordCell, 0, 1, kNothing, kCore, 0, kInOrder, "record cell, then unary -")            \
  X(434, RecordAdd, "", kRecordCell, 1, 1, kNothing, kCore, 0, kInOrder, "record cell, then +")                     \
  X(435, RecordSubtract, "", kRecordCell, 1, 1, kNothing, kCore, 0, kInOrder, "record cell, then -")                \
  X(436, RecordMultiply, "", kRecordCell, 1, 1, kNothing, kCore, 0, kInOrder, "record cell, then *")                \
  X(437, RecordDivide, "", kRecordCell, 1, 1, kNothing, kCore, 0, kInOrder, "record cell, then /")                  \
  X(438, RecordPower, "", kRecordCell, 1, 1, kNothing, kCore, 0, kInOrder, "record cell, then ^")                   \
  X(439, RecordEqual, "", kRecordCell, 1, 1, kNothing, kCore, 0, kInOrder, "record cell, then =")                   \
  X(440, RecordNotEqual, "", kRecordCell, 1, 1, kNothing, kCore, 0, kInOrder, "record cell, then <>")               \
  X(441, RecordLessEqual, "", kRecordCell, 1, 1, kNothing, kCore, 0, kInOrder, "record cell, then <=")              \
  X(442, RecordGreaterEqual, "", kRecordCell, 1, 1, kNothing, kCore, 0, kInOrder, "record cell, then >=")           \
  X(443, RecordLess, "", kRecordCell, 1, 1, kNothing, kCore, 0, kInOrder, "record cell, then <")                    \
  X(444, RecordGreater, "", kRecordCell, 1, 1, kNothing, kCore, 0, kInOrder, "record cell, then >")                 \
  X(445, RecordAnd, "", kRecordCell, 1, 1, kNothing, kCore, 0, kInOrder, "record cell, then #AND#")                 \
  X(446, RecordOr, "", kRecordCell, 1, 1, kNothing, kCore, 0, kInOrder, "record cell, then #OR#")                   \
  X(447, RecordNot, "", kRecordCell, 0, 1, kNothing, kCore, 0, kInOrder, "record cell, then #NOT#")                 \
  X(448, RangeValue, "", kRange, 0, 1, kRange, kCore, 0, kInOrder, "push a range value")                            \
  X(449, RecordConcat, "", kRecordCell, 1, 1, kNothing, kCore, 0, kInOrder, "record cell, then &")                  \
  X(450, Range2, "", kRange, 0, 0, kRange, kCore, 0, kInOrder, "load range register 2")                             \
  X(451, Range3, "", kRange, 0, 0, kRange, kCore, 0, kInOrder, "load range register 3")                             \
  X(452, Jump, "", kJump, 0, 0, kNothing, kCore, 0, kInOrder, "jump forward")                                       \
  X(453, JumpBack, "", kJump, 0, 0, kNothing, kCore, 0, kInOrder, "jump backward")                                  \
  X(454, SumAccumulator, "", kNone, 0, 1, kNothing, kFunction, 0, kInOrder, "push a sum accumulator")               \
  X(455, MaxAccumulator, "", kNone, 0, 1, kNothing, kFunction, 0, kInOrder, "push an extreme accumulator")          \
  X(456, MinAccumulator, "", kNone, 0, 1, kNothing, kFunction, 0, kInOrder, "push an extreme accumulator")          \
  X(457, SumCell, "", kCell, 1, 1, kCell, kFunction, 0, kInOrder, "sum step: one cell")                             \
  X(458, CountCell, "", kCell, 1, 1, kCell, kFunction, 0, kInOrder, "count step: one cell")                         \
  X(459, MaxCell, "", kCell, 1, 1, kCell, kFunction, 0, kInOrder, "maximum step: one cell")                         \
  X(460, MinCell, "", kCell, 1, 1, kCell, kFunction, 0, kInOrder, "minimum step: one cell")                         \
  X(461, VarCell, "", kCell, 1, 1, kCell, kFunction, 0, kInOrder, "variance step: one cell")                        \
  X(462, SumRange, "", kNone, 1, 1, kNothing, kFunction, 0, kInOrder, "sum step: range register 1")                 \
  X(463, CountRange, "", kNone, 1, 1, kNothing, kFunction, 0, kInOrder, "count step: range register 1")             \
  X(464, MaxRange, "", kNone, 1, 1, kNothing, kFunction, 0, kInOrder, "maximum step: range register 1")             \
  X(465, MinRange, "", kNone, 1, 1, kNothing, kFunction, 0, kInOrder, "minimum step: range register 1")             \
  X(466, VarRange, "", kNone, 1, 1, kNothing, kFunction, 0, kInOrder, "variance step: range register 1")            \
  X(467, SumValue, "", kNone, 2, 1, kNothing, kFunction, 0, kInOrder, "sum step: the popped top")                   \
  X(468, CountValue, "", kNone, 2, 1, kNothing, kFunction, 0, kInOrder, "count step: the popped top")               \
  X(469, MaxValue, "", kNone, 2, 1, kNothing, kFunction, 0, kInOrder, "maximum step: the popped top")               \
  X(470, MinValue, "", kNone, 2, 1, kNothing, kFunction, 0, kInOrder, "minimum step: the popped top")               \
  X(471, VarValue, "", kNone, 2, 1, kNothing, kFunction, 0, kInOrder, "variance step: the popped top")              \
  X(472, JumpIfFalse, "", kJump, 1, 0, kNothing, kCore, 0, kInOrder, "1: pop; 0: pop, jump; NA/ERR: keep")          \
  X(473, AndThen, "", kJump, 1, 0, kNothing, kCore, 0, kInOrder, "as 475; 1: pop; else keep 0 and jump")            \
  X(474, OrElse, "", kJump, 1, 0, kNothing, kCore, 0, kInOrder, "as 475; 0: pop; else keep 1 and jump")             \
  X(475, TruthInteger, "", kNone, 1, 1, kNothing, kCore, 0, kInOrder, "truth value; NA 1, ERR 0")                   \
  X(476, WildcardMatch, "", kNone, 2, 1, kNothing, kFunction, 0, kInOrder, "wildcard match of two strings")         \
  X(477, RecordRange, "", kRecordRange, 0, 0, kNothing, kCore, 0, kInOrder, "record range to register 1")           \
  X(478, RecordRange2, "", kRecordRange, 0, 0, kNothing, kCore, 0, kInOrder, "record range to register 2")          \
  X(479, RecordRange3, "", kRecordRange, 0, 0, kNothing, kCore, 0, kInOrder, "record range to register 3")          \
  X(487, ResolvedNegate, "", kResolved, 0, 1, kResolved, kCore, 0, kInOrder, "resolved 283")                        \
  X(488, ResolvedAdd, "", kResolved, 1, 1, kResolved, kCore, 0, kInOrder, "resolved 284")                           \
  X(489, ResolvedSubtract, "", kResolved, 1, 1, kResolved, kCore, 0, kInOrder, "resolved 285")                      \
  X(490, ResolvedMultiply, "", kResolved, 1, 1, kResolved, kCore, 0, kInOrder, "resolved 286")                      \
  X(491, ResolvedDivide, "", kResolved, 1, 1, kResolved, kCore, 0, kInOrder, "resolved 287")                        \
  X(492, ResolvedPower, "", kResolved, 1, 1, kResolved, kCore, 0, kInOrder, "resolved 288")                         \
  X(493, ResolvedEqual, "", kResolved, 1, 1, kResolved, kCore, 0, kInOrder, "resolved 289")                         \
  X(494, ResolvedNotEqual, "", kResolved, 1, 1, kResolved, kCore, 0, kInOrder, "resolved 290")                      \
  X(495, ResolvedLessEqual, "", kResolved, 1, 1, kResolved, kCore, 0, kInOrder, "resolved 291")                     \
  X(496, ResolvedGreaterEqual, "", kResolved, 1, 1, kResolved, kCore, 0, kInOrder, "resolved 292")                  \
  X(497, ResolvedLess, "", kResolved, 1, 1, kResolved, kCore, 0, kInOrder, "resolved 293")                          \
  X(498, ResolvedGreater, "", kResolved, 1, 1, kResolved, kCore, 0, kInOrder, "resolved 294")                       \
  X(499, ResolvedAnd, "", kResolved, 1, 1, kResolved, kCore, 0, kInOrder, "resolved 295")                           \
  X(500, ResolvedOr, "", kResolved, 1, 1, kResolved, kCore, 0, kInOrder, "resolved 296")                            \
  X(501, ResolvedNot, "", kResolved, 0, 1, kResolved, kCore, 0, kInOrder, "resolved 297")                           \
  X(503, ResolvedConcat, "", kResolved, 1, 1, kResolved, kCore, 0, kInOrder, "resolved 299")                        \
  X(504, NormaliseText, "", kNone, 1, 1, kNothing, kFunction, 0, kInOrder, "string made ready to compare")          \
  X(505, StoreCell, "", kCell, 0, 0, kNothing, kCore, 0, kInOrder, "store the top into the cell, keep it")          \
  X(506, Spill, "", kNone, 0, 0, kNothing, kCore, 0, kInOrder, "reals to memory form (nothing here)")               \
  X(507, Truth, "", kNone, 1, 1, kNothing, kCore, 0, kInOrder, "truth value; NA, ERR unchanged")                    \
  X(508, ExpressionEnd, "", kNone, 0, 0, kEnd, kCore, 0, kInOrder, "end a stand-alone expression")                  \
  X(509, ToLong, "", kNone, 1, 1, kNothing, kCore, 0, kInOrder, "for integer mode: long, reals rounded")            \
  X(510, ToReal, "", kNone, 1, 1, kNothing, kCore, 0, kInOrder, "to real")                                          \
  X(511, ToInteger, "", kNone, 1, 1, kNothing, kCore, 0, kInOrder, "to a 16-bit integer, truncated")

enum Primitive : uint16_t {
#define TALYX_PRIMITIVE_ENUM(code, ident, name, operand, pops, pushes, scan, family, args, order, text) \
  kOp##ident = code,
  TALYX_PRIMITIVES(TALYX_PRIMITIVE_ENUM)
#undef TALYX_PRIMITIVE_ENUM
};

// Entry `code` (0..511); empty primitives have mnemonic "" and family kEmpty.
extern const std::array<PrimitiveInfo, kPrimitiveCount> primitiveTable;
const PrimitiveInfo& primitiveInfo(int code);
// The code of a mnemonic ("CellAdd") or of an "@" name ("@SUM"); -1 when none.
int primitiveByMnemonic(const char* mnemonic);

// ---------------------------------------------------------------------------
// Operand access: unaligned, little endian.

inline uint16_t readWord(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline int16_t readInt16(const uint8_t* p) { return int16_t(readWord(p)); }
inline int32_t readInt32(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                 (uint32_t(p[3]) << 24));
}
inline double readReal(const uint8_t* p) {
  double value;
  std::memcpy(&value, p, sizeof value);
  return value;
}
inline void writeWord(uint8_t* p, int value) {
  p[0] = uint8_t(value);
  p[1] = uint8_t(value >> 8);
}

// A cell operand: column 1..256, row as stored (above 32000: deleted).
struct CodeCell {
  int column;
  int row;
};
inline CodeCell readCodeCell(const uint8_t* p) { return {p[0] + 1, readWord(p + 1)}; }
inline void writeCodeCell(uint8_t* p, int column, int row) {
  p[0] = uint8_t(column - 1);
  writeWord(p + 1, row);
}

// A resolved handle: a cell store slot index in 24 bits.
inline int32_t readHandle(const uint8_t* p) { return (int32_t(p[0]) << 16) | readWord(p + 1); }
inline void writeHandle(uint8_t* p, int32_t slot) {
  p[0] = uint8_t(slot >> 16);
  writeWord(p + 1, int(slot & 0xFFFF));
}
constexpr int32_t kMaxHandle = 0xFFFFFF;

constexpr uint16_t kUnitLengthMask = 0x3FFF;
constexpr uint16_t kUnitSingleResolved = 0x4000;
constexpr uint16_t kUnitSingleReference = 0x8000;
constexpr int kUnitHeaderBytes = 7;   // code word, target (3), flags

// Per code, what every walk and the dispatch loop read at each step, kept
// in 3 bytes so that the hot loops touch one small table instead of the
// full descriptions: the operand size when it is fixed (-1 where the
// operands carry their own length: strings, @CHOOSE, unit headers), and
// the stack effect.
struct StepShape {
  int8_t operandBytes;
  uint8_t pops;
  uint8_t pushes;
};

constexpr int8_t fixedOperandBytes(Operand operand) {
  switch (operand) {
    case Operand::kNone: return 0;
    case Operand::kReal: return 8;
    case Operand::kLong: return 4;
    case Operand::kInteger:
    case Operand::kBlock:
    case Operand::kJump:
    case Operand::kApp: return 2;
    case Operand::kCell:
    case Operand::kRecordCell:
    case Operand::kResolved:
    case Operand::kDeletedCell: return 3;
    case Operand::kRange:
    case Operand::kRecordRange: return 6;
    case Operand::kString:
    case Operand::kChoose:
    case Operand::kUnit: return -1;
  }
  return 0;
}

inline constexpr std::array<StepShape, kPrimitiveCount> stepShapes = [] {
  std::array<StepShape, kPrimitiveCount> shapes{};
#define TALYX_PRIMITIVE_SHAPE(code, ident, name, operand, pops, pushes, scan, family, args, order, text) \
  shapes[code] = StepShape{fixedOperandBytes(Operand::operand), pops, pushes};
  TALYX_PRIMITIVES(TALYX_PRIMITIVE_SHAPE)
#undef TALYX_PRIMITIVE_SHAPE
  return shapes;
}();

// Bytes of the operands that follow a code word, read from the operands
// at `operands` of which `available` bytes exist; -1 when they run past.
// Codes outside 0..511 take none.
int variableOperandBytes(int code, const uint8_t* operands, int available);
inline int operandBytes(int code, const uint8_t* operands, int available) {
  if (code < 0 || code >= kPrimitiveCount) return 0 <= available ? 0 : -1;
  int n = stepShapes[size_t(code)].operandBytes;
  if (n < 0) {
    // Strings are the variable operand met most, in every text formula.
    if (primitiveTable[size_t(code)].operand != Operand::kString)
      return variableOperandBytes(code, operands, available);
    if (available < 2) return -1;
    n = 2 + readWord(operands);
  }
  return n <= available ? n : -1;
}
// Code word plus operands; -1 when they run past `available` bytes.
inline int stepBytes(int code, const uint8_t* operands, int available) {
  int n = operandBytes(code, operands, available);
  return n < 0 ? -1 : n + 2;
}

// The plain form of a reference resolved into a handle (the resolved unit
// headers included); 0 for any other code.
constexpr int plainReferenceForm(int code) {
  switch (code) {
    case kOpResolvedCell: return kOpCell;
    case kOpResolvedCellTruth: return kOpCellTruth;
    case kOpResolvedCellArith: return kOpCellArith;
    case kOpResolvedSwapSubtract: return kOpCellSwapSubtract;
    case kOpResolvedSwapDivide: return kOpCellSwapDivide;
    case kOpResolvedSwapPower: return kOpCellSwapPower;
    case kOpResolvedConcat: return kOpCellConcat;
    case kOpResolvedRealUnit: return kOpRealUnit;
    case kOpResolvedIntUnit: return kOpIntUnit;
    default:
      if (code >= kOpResolvedNegate && code <= kOpResolvedNot) return code - (kOpResolvedNegate - kOpCellNegate);
      return 0;
  }
}

constexpr bool isUnitHeader(int code) {
  return code == kOpRealUnit || code == kOpIntUnit || code == kOpResolvedRealUnit ||
         code == kOpResolvedIntUnit;
}
