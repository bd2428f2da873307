// Arithmetic, power, comparison, logic and concatenation rules.
#include "formula/rules.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

// A number operand after the string rule: strings count as integer 0.
struct Number {
  // No other kind gets in here, since numberOf refuses NA, ERR and ranges. `whole` holds the value
  // of both integer kinds and `real` that of a real; the unused one is 0, so read through asReal
  // when the kind is not known.
  ValueKind kind;   // kInteger, kLong or kReal
  int32_t whole;
  double real;
};

// False means the entry has no number value, such as a range; `*out` is then left unset and the
// callers give ERR. A 16-bit integer is widened into `whole`, but its kind is kept, because
// resultWhole needs to know whether both sides were 16-bit.
bool numberOf(const StackEntry& entry, Number* out) {
  switch (entry.kind) {
    case ValueKind::kInteger: *out = {ValueKind::kInteger, entry.integer, 0}; return true;
    case ValueKind::kLong: *out = {ValueKind::kLong, entry.longValue, 0}; return true;
    case ValueKind::kString: *out = {ValueKind::kInteger, 0, 0}; return true;
    case ValueKind::kReal: *out = {ValueKind::kReal, 0, entry.real}; return true;
    default: return false;
  }
}

// Exact for whole numbers, as a double holds each 32-bit integer without rounding.
double asReal(const Number& n) { return n.kind == ValueKind::kReal ? n.real : double(n.whole); }

// The two operands are consumed; `left` is where the result goes.
StackEntry& leftEntry() { return valueStack.entry[valueStack.level - 1]; }
// Both accessors need at least two entries on the stack and don't check it. They return references
// into the stack, so whatever is read through them must be taken out before a result overwrites
// the left entry.
StackEntry& rightEntry() { return valueStack.entry[valueStack.level]; }

// Drops the right operand, which makes the left entry the top. It has to run before any setTop
// call, as those write at the current level and would otherwise put the result in the right
// operand's slot.
void finish() { --valueStack.level; }

void resultInteger(int value) {
  finish();
  setTopInteger(value);
}
void resultLong(int32_t value) {
  finish();
  setTopLong(value);
}
void resultReal(double value) {
  finish();
  setTopReal(value);
}
void resultKind(ValueKind kind) {
  finish();
  if (kind == ValueKind::kNa)
    setTopNa();
  else
    setTopErr();
}

// A whole result: 16-bit when both operands were integers and it fits,
// else 32-bit; past 32 bits ERR in integer mode and the exact real in real
// mode.
void resultWhole(int64_t value, bool bothIntegers) {
  // Examples: integers 32767 + 1 give the long 32768, while long 5 + integer 1 stays a long 6,
  // because one long operand is enough to keep the result 32-bit.
  if (bothIntegers && value >= -32768 && value <= 32767)
    resultInteger(int(value));
  else if (value >= INT32_MIN && value <= INT32_MAX)
    resultLong(int32_t(value));
  else if (evaluator.integerMode)
    resultKind(ValueKind::kErr);
  else
    resultReal(double(value));
}

// Takes copies of the operands, so the stack entries may be overwritten freely. The return is true
// on each path: a zero divisor or an overflow becomes an ERR result here, not a fault that ends
// the unit.
bool divide(const Number& a, const Number& b) {
  bool whole = a.kind != ValueKind::kReal && b.kind != ValueKind::kReal;
  // Catches integer 0, real 0 and -0, and a string divisor, which numberOf has turned into 0. It
  // must come before the whole division below, where a zero divisor would be undefined behaviour.
  if (asReal(b) == 0) {
    resultKind(ValueKind::kErr);
    return true;
  }
  // In integer mode -7 / 2 gives -3. The 64-bit operands let INT32_MIN / -1 come out as
  // 2147483648, which resultWhole then turns into ERR, and the integers -32768 / -1 become the
  // long 32768.
  if (whole && evaluator.integerMode) {
    // Truncation toward zero; INT32_MIN / -1 is the one overflow.
    resultWhole(int64_t(a.whole) / int64_t(b.whole),
                a.kind == ValueKind::kInteger && b.kind == ValueKind::kInteger);
    return true;
  }
  // In real mode two whole operands also give a real, so 6 / 3 is the real 2. A quotient too large
  // for a double, such as 1e300 / 1e-300, ends as ERR.
  finish();
  setTopRealChecked(asReal(a) / asReal(b));
  return true;
}

void power(const StackEntry& baseEntry, const StackEntry& exponentEntry) {
  // A string exponent counts as 0, and anything to the power 0 is taken as 1. NA and ERR were
  // already dealt with by naOrErr in applyArithmetic.
  if (exponentEntry.kind == ValueKind::kString) {
    resultInteger(1);
    return;
  }
  Number base, exponent;
  if (!numberOf(baseEntry, &base) || !numberOf(exponentEntry, &exponent)) {
    resultKind(ValueKind::kErr);
    return;
  }
  double b = asReal(base);
  // Small whole exponents are multiplied out instead of going through std::pow. Their result stays
  // a real in both modes, whereas the general path at the end follows the mode: in integer mode
  // 2^3 gives the real 8, but 2^5 the long 32. Exponent 0 gives integer 1, also for base 0.
  if (exponent.kind != ValueKind::kReal && exponent.whole >= 0 && exponent.whole <= 4) {
    if (exponent.whole == 0) {
      resultInteger(1);
      return;
    }
    double square = b * b;
    double value = exponent.whole == 1 ? b
                   : exponent.whole == 2 ? square
                   : exponent.whole == 3 ? square * b
                                         : square * square;
    finish();
    setTopRealChecked(value);
    return;
  }
  finish();
  // A negative base with a fractional exponent makes std::pow return NaN, which setTopRealForMode
  // turns into ERR like an overflow.
  setTopRealForMode(std::pow(b, asReal(exponent)));
}

// Folds ASCII letters only; bytes above 127 keep their value, whatever the locale.
int foldLetter(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }


}  // namespace

// Compares without regard to ASCII case and returns -1, 0 or 1. "abc" against "ABD" gives -1 at
// the third byte.
int compareStrings(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // The cast keeps bytes above 127 positive, so they sort after the ASCII characters even where
    // char is signed.
    int x = foldLetter(static_cast<unsigned char>(a[i]));
    int y = foldLetter(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // With no difference in the shared part the shorter string comes first: "ab" is less than "ABC".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Reals compare by value, with -0 equal to 0 and two non-negative reals
// that differ only by one in the lowest 16 bits of the double equal too.
int compareReals(double a, double b) {
  // This test also settles -0 against 0, whose bit patterns differ in the sign bit and would fail
  // the check below.
  if (a == b) return 0;
  if (a >= 0 && b >= 0) {
    uint64_t x = std::bit_cast<uint64_t>(a), y = std::bit_cast<uint64_t>(b);
    // 0.1 + 0.2 ends in hex 3334 and 0.3 in 3333 with equal upper bits, so they compare equal. The
    // tolerance does not carry across a 16-bit boundary, and it is not transitive: two values can
    // each equal a third and still differ from each other.
    if ((x >> 16) == (y >> 16) && std::abs(int(x & 0xFFFF) - int(y & 0xFFFF)) <= 1) return 0;
  }
  return a < b ? -1 : 1;
}

// `order` is the -1, 0 or 1 of compareStrings or compareReals. An op outside the listed codes is
// treated as "greater".
bool comparisonHolds(int op, int order) {
  switch (op) {
    case kOpEqual: return order == 0;
    case kOpNotEqual: return order != 0;
    case kOpLessEqual: return order <= 0;
    case kOpGreaterEqual: return order >= 0;
    case kOpLess: return order < 0;
    default: return order > 0;   // kOpGreater
  }
}

// `*kind` is written only when the result is true. The left entry is looked at last, so by then
// the right one is known to be neither NA nor ERR and the left kind can be passed on as it is.
bool naOrErr(const StackEntry& left, const StackEntry& right, ValueKind* kind) {
  if (right.kind == ValueKind::kErr || (right.kind == ValueKind::kNa && left.kind == ValueKind::kErr)) {
    *kind = ValueKind::kErr;
    return true;
  }
  if (right.kind == ValueKind::kNa) {
    *kind = ValueKind::kNa;
    return true;
  }
  if (left.kind == ValueKind::kNa || left.kind == ValueKind::kErr) {
    *kind = left.kind;
    return true;
  }
  return false;
}

bool applyArithmetic(int op) {
  // Read in place: every path takes its numbers out before a result is
  // written over the left entry.
  const StackEntry& left = leftEntry();
  const StackEntry& right = rightEntry();
  ValueKind decided;
  // Has to precede the operand conversion, because numberOf refuses NA as well as ERR and NA would
  // then come out as ERR.
  if (naOrErr(left, right, &decided)) {
    resultKind(decided);
    return true;
  }
  if (op == kOpPower) {
    power(left, right);
    return true;
  }
  Number a, b;
  if (!numberOf(left, &a) || !numberOf(right, &b)) {
    resultKind(ValueKind::kErr);
    return true;
  }
  if (op == kOpDivide) return divide(a, b);

  if (a.kind != ValueKind::kReal && b.kind != ValueKind::kReal) {
    // 64 bits hold each sum, difference and product of two 32-bit values, the largest being 2^62,
    // so the range check in resultWhole sees the exact value.
    int64_t x = a.whole, y = b.whole;
    int64_t value = op == kOpAdd ? x + y : op == kOpSubtract ? x - y : x * y;
    resultWhole(value, a.kind == ValueKind::kInteger && b.kind == ValueKind::kInteger);
    return true;
  }
  double x = asReal(a), y = asReal(b);
  double value = op == kOpAdd ? x + y : op == kOpSubtract ? x - y : x * y;
  // No resume point here: an overflow abandons the unit.
  if (!std::isfinite(value)) return false;
  resultReal(value);
  return true;
}

void applyComparison(int op) {
  const StackEntry& left = leftEntry();
  const StackEntry& right = rightEntry();
  ValueKind decided;
  if (naOrErr(left, right, &decided)) {
    resultKind(decided);
    return;
  }
  int order;
  // Only two strings compare as text. A string against a number counts as 0, so "abc" = 0 gives 1.
  if (left.kind == ValueKind::kString && right.kind == ValueKind::kString) {
    order = compareStrings(entryText(left), entryText(right));
  } else {
    Number a, b;
    if (!numberOf(left, &a) || !numberOf(right, &b)) {
      resultKind(ValueKind::kErr);
      return;
    }
    if (a.kind != ValueKind::kReal && b.kind != ValueKind::kReal)
      order = a.whole == b.whole ? 0 : (a.whole < b.whole ? -1 : 1);
    else
      order = compareReals(asReal(a), asReal(b));
  }
  resultInteger(comparisonHolds(op, order) ? 1 : 0);
}

void applyLogic(int op) {
  // Works on copies, as makeTruthValue rewrites the entry it is given. It also turns a range into
  // ERR, which is why naOrErr runs after it here.
  StackEntry left = leftEntry(), right = rightEntry();
  makeTruthValue(left);
  makeTruthValue(right);
  ValueKind decided;
  if (naOrErr(left, right, &decided)) {
    resultKind(decided);
    return;
  }
  if (left.kind != ValueKind::kInteger || right.kind != ValueKind::kInteger) {
    resultKind(ValueKind::kErr);
    return;
  }
  // Both sides are 0 or 1 by now, so the bitwise operators act as logical ones: 5 #AND# 2 is 1 & 1
  // = 1, where the raw bits 5 & 2 would give 0.
  resultInteger(op == kOpAnd ? (left.integer & right.integer) : (left.integer | right.integer));
}

void applyConcat() {
  StackEntry& left = leftEntry();
  const StackEntry& right = rightEntry();
  // The right side decides first, which differs from naOrErr: NA & 5 gives ERR, because a right
  // operand that is neither a string nor NA is tested before the left one.
  if (right.kind == ValueKind::kNa) {
    resultKind(left.kind == ValueKind::kErr ? ValueKind::kErr : ValueKind::kNa);
    return;
  }
  if (right.kind != ValueKind::kString) {
    resultKind(ValueKind::kErr);
    return;
  }
  if (left.kind == ValueKind::kNa || left.kind == ValueKind::kErr) {
    resultKind(left.kind);
    return;
  }
  if (left.kind != ValueKind::kString) {
    resultKind(ValueKind::kErr);
    return;
  }
  // The joined text grows in place behind the left one. It is cut, without an error, at the string
  // limit and then at the end of the string area; `moved` is how much of the right text still
  // fits.
  int length = left.integer + right.integer;
  if (length > kMaxStringLength) length = kMaxStringLength;
  if (left.text + length > kStringAreaBytes) length = kStringAreaBytes - left.text;
  int moved = length - left.integer;
  // When the right text already follows the left one, source and target are the same. After
  // swapTopTwo they differ and may overlap, hence memmove.
  if (moved > 0)
    std::memmove(valueStack.text + left.text + left.integer, valueStack.text + right.text,
                 size_t(moved));
  left.integer = int16_t(length < 0 ? 0 : length);
  finish();
}

void applyNegate() {
  StackEntry& top = stackTop();
  switch (top.kind) {
    case ValueKind::kInteger:
      // 32768 does not fit in 16 bits, so the result widens to a long. INT32_MIN below has the
      // same problem one size up and becomes ERR or a real, depending on the mode.
      if (top.integer == -32768)
        setTopLong(32768);
      else
        top.integer = int16_t(-top.integer);
      break;
    case ValueKind::kLong:
      if (top.longValue != INT32_MIN)
        top.longValue = -top.longValue;
      else if (evaluator.integerMode)
        setTopErr();
      else
        setTopReal(2147483648.0);
      break;
    case ValueKind::kReal: top.real = -top.real; break;
    case ValueKind::kString: setTopInteger(0); break;
    case ValueKind::kNa:
    case ValueKind::kErr: break;
    default: setTopErr(); break;
  }
}

void applyNot() {
  StackEntry& top = stackTop();
  makeTruthValue(top);
  // makeTruthValue leaves NA and ERR alone and makes a range ERR, so only a real truth value is
  // flipped.
  if (top.kind == ValueKind::kInteger) top.integer = int16_t(top.integer ? 0 : 1);
}

void swapTopTwo() {
  // Exchanges the entries but not their texts in the string area. A lower entry can then own the
  // higher text, which is why stringAreaTop looks at all entries.
  std::swap(valueStack.entry[valueStack.level - 1], valueStack.entry[valueStack.level]);
}
