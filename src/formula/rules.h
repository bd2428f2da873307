// The operator rules shared by the plain and the fused primitives: the two
// top entries are the left (lower) and right (top) operand; the result
// replaces the left one and the stack shrinks by one. Internal to the
// formula engine.
#pragma once

#include <cmath>

#include "formula/evaluator.h"

// NA and ERR: ERR on either side wins, then NA. True when that decides the
// result (in *kind).
bool naOrErr(const StackEntry& left, const StackEntry& right, ValueKind* kind);

// "+", "-", "*", "/", "^" (codes 9..13). False for a fault that abandons
// the unit (a real overflow in "+", "-" or "*"); "/" and "^" make their
// own result ERR instead.
bool applyArithmetic(int op);
// "=" .. ">" (codes 14..19): integer 1 or 0.
void applyComparison(int op);
// Whether comparison `op` (codes 14..19) holds for that order.
bool comparisonHolds(int op, int order);
// "#AND#", "#OR#" (codes 20, 21).
void applyLogic(int op);
// "&".
void applyConcat();
// Unary "-" and "#NOT#" on the top.
void applyNegate();
void applyNot();
// A real on the top and a number constant, with "+", "-", "*" (codes 9..11)
// or a comparison (14..19): what the push and the rule give (a real and
// any number make a real; reals compare as reals, giving integer 1 or 0),
// computed in the top entry. False when the top is no real; *overflow
// when the result is no finite number (the unit is abandoned).
inline bool applyToRealTop(int op, double constant, bool* overflow) {
  StackEntry& top = stackTop();
  if (top.kind != ValueKind::kReal) return false;
  double x = top.real;
  if (op >= kOpEqual && op <= kOpGreater) {
    int truth = comparisonHolds(op, compareReals(x, constant)) ? 1 : 0;
    top = StackEntry{};
    top.kind = ValueKind::kInteger;
    top.integer = int16_t(truth);
    return true;
  }
  double value = op == kOpAdd ? x + constant : op == kOpSubtract ? x - constant : x * constant;
  if (!std::isfinite(value)) {
    *overflow = true;
    return true;
  }
  top = StackEntry{};
  top.kind = ValueKind::kReal;
  top.real = value;
  return true;
}
// Exchanges the two top entries (the swapped forms).
void swapTopTwo();
