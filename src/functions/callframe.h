// How the string, date and financial handlers take their arguments off the
// value stack and leave their result in the first argument's place.
//
// A handler of a function with n arguments finds them in the entries
// level - n + 1 .. level (the first argument lowest). It builds its result
// from them, then cuts the stack back to the first argument's entry and
// writes the result there; a string result is copied out of the area
// first, so that it may come from any of the arguments. Internal to the
// function library.
#pragma once

#include <cmath>
#include <cstdint>

#include "formula/evaluator.h"

struct CallFrame {
  int base;   // entry of the first argument, where the result goes
  StackEntry& arg(int i) const { return valueStack.entry[base + i]; }
};

inline CallFrame callFrame(int argumentCount) {
  return CallFrame{valueStack.level - argumentCount + 1};
}

// The result replaces the arguments.
inline void resultInteger(const CallFrame& f, int value) {
  valueStack.level = f.base;
  setTopInteger(value);
}
inline void resultLong(const CallFrame& f, int32_t value) {
  valueStack.level = f.base;
  setTopLong(value);
}
inline void resultReal(const CallFrame& f, double value) {
  valueStack.level = f.base;
  setTopReal(value);
}
inline void resultErr(const CallFrame& f) {
  valueStack.level = f.base;
  setTopErr();
}
inline void resultNa(const CallFrame& f) {
  valueStack.level = f.base;
  setTopNa();
}
inline void resultKind(const CallFrame& f, ValueKind kind) {
  if (kind == ValueKind::kNa)
    resultNa(f);
  else
    resultErr(f);
}
// `text` may point into the string area: the text is moved (memmove) to
// where the result's text goes.
inline void resultString(const CallFrame& f, const char* text, int length) {
  valueStack.level = f.base;
  setTopString(text, length);
}

inline bool isNaOrErr(const StackEntry& e) {
  return e.kind == ValueKind::kNa || e.kind == ValueKind::kErr;
}

// A position or count: a number converted to a 16-bit integer with
// truncation (code 511); false for anything else or out of range.
inline bool integerArgument(const StackEntry& e, int* out) {
  switch (e.kind) {
    case ValueKind::kInteger: *out = e.integer; return true;
    case ValueKind::kLong:
      if (e.longValue < -32768 || e.longValue > 32767) return false;
      *out = int(e.longValue);
      return true;
    case ValueKind::kReal: {
      int16_t value;
      if (!realToInteger(e.real, &value)) return false;
      *out = value;
      return true;
    }
    default: return false;
  }
}

// A number as a real, strings counting as 0 (false for other kinds).
inline bool realArgument(const StackEntry& e, double* out) {
  switch (e.kind) {
    case ValueKind::kInteger: *out = e.integer; return true;
    case ValueKind::kLong: *out = e.longValue; return true;
    case ValueKind::kReal: *out = e.real; return true;
    case ValueKind::kString: *out = 0; return true;
    default: return false;
  }
}

// Truncation as "@INT" does it: one unit in the last place is added first
// (so that 2.9999999999999996 gives 3), unless that would carry into the
// exponent; magnitudes of 2^52 and more are already whole.
inline double truncateAsInt(double value) {
  double magnitude = std::fabs(value);
  if (!(magnitude < 4503599627370496.0)) return value;
  if (magnitude < 1) return 0;
  double nudged = std::nextafter(magnitude, INFINITY);
  int before, after;
  std::frexp(magnitude, &before);
  std::frexp(nudged, &after);
  double whole = std::trunc(after == before ? nudged : magnitude);
  return value < 0 ? -whole : whole;
}

// Reads one cell of the worksheet as "CELL" pushes it, without the
// integer-mode rounding of reals (the financial functions work in reals);
// the stack is left as it was.
inline StackEntry readCellEntry(int column, int row) {
  bool integerMode = evaluator.integerMode;
  evaluator.integerMode = false;
  pushCellValue(column, row, CellPush::kValue);
  evaluator.integerMode = integerMode;
  StackEntry entry = stackTop();
  popValue();
  return entry;
}
