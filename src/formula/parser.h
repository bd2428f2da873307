// The parser ("VPARSE"): typed numbers and formula text that arrive while
// the application runs become values and formula code.
//
// Owns the two readers and nothing that outlives a call: number entry,
// which reads a whole text as a number in the international notation
// (currency text, parentheses for negative numbers, thousands and decimal
// characters, exponent, percent sign, fractions), and the formula
// compiler, which turns formula text into stand-alone code ended by 508.
// Reads the value stack top, `international`, the used area and the range
// names (through parseRange), range register 2 (the record area of the
// database criteria) and the add-in names (through `parserAddInLookup`).
// Writes the stack top, `sharedErrorFlag` and the run-time code buffer at
// its compile start. Both readers use engine-wide state and must not run
// inside each other.
//
// Decisions where the rules of the formula text leave a choice:
// - The error flag counts the characters up to and including the token at
//   which the failure was found (a reference token, a function name, an
//   operator, a separator, ")"); failures found at the end of the text
//   count the whole text.
// - More than 119 operands or 256 pending operators fail at the token that
//   would need the 120th or 257th entry.
// - A ")" or an argument separator while an operand is expected fails there
//   ("@ABS()", "(1+)", "@SUM(1,)"), with one exception: an add-in function
//   may be called with an empty list, "@NAME()", giving the count byte 0.
// - A prefix operator (unary minus, "#NOT#") never reduces what stands in
//   front of it, whatever that binds: "2&-3", "--3" and "1=#NOT#0" compile
//   with the prefix applying to what follows.
// - Code longer than 240 bytes (the cut of the string concatenation that
//   joins the fragments, the final 508 included) fails at the end of the
//   text, as does code that does not fit into the run-time code buffer.
// - Fragments live in fixed storage of 240 bytes each, so no heap memory
//   runs out while compiling and message 5 never comes from here.
// - Inside "@SUM" and its family an "@@" argument counts as a range: its
//   text is read as a range at run time (304) and the range step follows.
// - Number entry compares only the last and the first character of the
//   currency text before it drops as many characters as the text has.
//   A blank thousands character that is not followed by a full group of
//   three digits ends the digits instead, so that "1 1/2" stays a mixed
//   fraction; any other thousands character out of place makes no number.
//   Fractions need digits in the whole part, numerator and denominator.
//   A value beyond the range of a double is no number.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "formula/evaluator.h"

constexpr int kMaxFormulaCodeBytes = 240;   // one compiled formula, 508 included
constexpr int kMaxParserOperands = 119;
constexpr int kMaxParserOperators = 256;

// ---------------------------------------------------------------------------
// Number entry

// The whole text as a number: integer (16-bit), long or real. False when
// the text is not a number (*out is then untouched).
bool readNumberText(std::string_view text, StackEntry* out);
// The string on the stack top is replaced by its number, or becomes ERR.
// Anything but a string on the top becomes ERR as well.
void readNumberEntry();

// ---------------------------------------------------------------------------
// Formula compiler

// Compiles the string on the stack top into runtimeCode at compileStart,
// ended by 508, and leaves the fill position behind it; the string is
// removed. Gives the code's length, or 0 with nothing written. Sets
// sharedErrorFlag: 0 after success, else 1 plus the characters consumed.
// A reference token that names no cell, range or range name reports
// store error 10 first.
int compileFormula();
// The same without reporting error 10 (callers that report themselves).
int compileFormulaSilently();

// How tightly an operator primitive binds (higher binds tighter; equal
// levels group from the left): 1 "#AND#" "#OR#", 2 "#NOT#", 3 the
// comparisons, 4 "+" "-", 5 "*" "/", 6 "^", 7 unary minus, 8 "&"; 0 for
// any other code. The decompiler puts parentheses by the same levels.
int operatorLevel(int code);

// What the formula compiler found wrong where it refused a text, set at
// each refusal beside the error position. The engine's own callers use
// the position only; the application compiler words the reason.
enum class FormulaRefusal : uint8_t {
  kNone,
  kOperandExpected,      // an operator, separator, ")" or the end where an operand belongs
  kOperatorExpected,     // two operands with nothing between them
  kCloseExpected,        // the text ends inside "(" or a function's arguments
  kNothingToClose,       // a ")" with no "(" open
  kSeparatorMisplaced,   // an argument separator outside a call, or one argument too many
  kArgumentCount,        // a call closed with too few or too many arguments
  kRangeExpected,        // a value where the function takes a range
  kUnknownFunction,      // an "@" name that no function or add-in has
  kOpenExpected,         // a function name without "(" behind it
  kNoArgumentsTaken,     // "(" behind a function that takes no arguments
  kUnknownName,          // a word that is no range name, cell or range
  kOutsideSheet,         // a cell address or range outside the used area
  kUnknownOperator,      // a "#" that starts no logical operator
  kUnclosedString,       // a string without its closing quote
  kTooComplex,           // more than 119 operands or 256 pending operators
  kTooLong,              // more than 240 bytes of code
};

// For callers in C++ (the application compiler): compiles `text` into
// `code` (508 included) without touching the value stack or the run-time
// code buffer. False on failure, with *errorPosition at the error flag's
// value (1 plus the characters consumed; 0 after success) and *reason at
// what was wrong there. Sets sharedErrorFlag too.
bool compileText(std::string_view text, std::vector<uint8_t>* code, int* errorPosition,
                 bool silent = true, FormulaRefusal* reason = nullptr);

// The add-in name table lives above the formula engine; the function
// library sets this to its lookup. Gives the slot (0..99) of the add-in
// function whose name equals `name` (its "@" included) without regard to
// the case of A-Z, or -1. Null: no add-in names.
extern int (*parserAddInLookup)(std::string_view name);

// Fills parserHooks.readNumberEntry and parserHooks.compileFormula.
void installParser();
