// Number entry: a whole text read as a number in the user's notation.
//
// Small whole numbers stay 16-bit integers; everything else is computed
// from the decimal digits in one correctly rounded conversion, so that a
// typed 0.1 is the double nearest to one tenth, and then becomes a long
// when it is whole and fits.
#include <cmath>
#include <cstdlib>
#include <string>

#include "formula/parser.h"
#include "store/intl.h"

namespace {

constexpr int kIntegerLimit = 32760;            // digits below this stay an integer
constexpr double kLongLimit = 2147483647.0;     // a long's magnitude stays below this
constexpr int kMaxExponentDigits = 3;

bool isWhite(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

struct Number {
  ValueKind kind = ValueKind::kInteger;   // kInteger, kLong or kReal
  int32_t whole = 0;                      // integer and long
  double real = 0;

  double value() const { return kind == ValueKind::kReal ? real : double(whole); }
  void negate() {
    if (kind == ValueKind::kReal)
      real = -real;
    else
      whole = -whole;
  }
};

struct Decimal {
  Number number;
  size_t end = 0;        // first character not read
  bool digits = false;   // at least one digit, whole part or fraction
};

// The digits of the whole part with thousands characters between groups
// of three. Gives false for a thousands character out of place; `at`
// stops at the first character that is not part of the digits.
bool readWholeDigits(std::string_view t, size_t* at, std::string* digits) {
  const char thousands = international.thousandsChar;
  const bool blankThousands = isWhite(thousands);
  size_t i = *at;
  bool grouped = false;
  int group = 0;
  while (i < t.size()) {
    char c = t[i];
    if (isDigit(c)) {
      digits->push_back(c);
      ++group;
      ++i;
      continue;
    }
    if (c != thousands || thousands == international.decimalChar || digits->empty()) break;
    // A full group follows: exactly three digits, then something else.
    bool fullGroup = i + 3 < t.size() && isDigit(t[i + 1]) && isDigit(t[i + 2]) && isDigit(t[i + 3]) &&
                (i + 4 == t.size() || !isDigit(t[i + 4]));
    if (grouped && group != 3) return false;
    if (!fullGroup) {
      if (blankThousands) break;   // a blank that ends the number, as in "1 1/2"
      return false;
    }
    grouped = true;
    group = 0;
    ++i;
  }
  if (grouped && group != 3) return false;
  *at = i;
  return true;
}

// One decimal number from `start`: signs, digits with thousands groups,
// fraction, exponent, percent.
bool readDecimal(std::string_view t, size_t start, Decimal* out) {
  size_t i = start;
  bool negative = false;
  if (i < t.size() && t[i] == '-') {
    negative = true;
    ++i;
  }
  if (i < t.size() && t[i] == '+') ++i;

  std::string digits;
  if (!readWholeDigits(t, &i, &digits)) return false;
  size_t wholeDigits = digits.size();
  bool fractionUsed = false;
  if (i < t.size() && t[i] == international.decimalChar) {
    ++i;
    for (; i < t.size() && isDigit(t[i]); ++i) {
      digits.push_back(t[i]);
      fractionUsed = fractionUsed || t[i] != '0';
    }
  }
  int fractionDigits = int(digits.size() - wholeDigits);
  out->digits = !digits.empty();

  int exponent = 0;
  bool exponentUsed = false;
  bool percent = false;
  if (out->digits) {
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
      ++i;
      bool minus = false;
      if (i < t.size() && (t[i] == '-' || t[i] == '+')) minus = t[i++] == '-';
      int count = 0;
      for (; i < t.size() && isDigit(t[i]); ++i) {
        if (++count > kMaxExponentDigits) return false;
        exponent = exponent * 10 + (t[i] - '0');
      }
      if (count == 0) return false;
      if (minus) exponent = -exponent;
      exponentUsed = true;
    }
    if (i < t.size() && t[i] == '%') {
      percent = true;
      ++i;
    }
  }
  out->end = i;

  Number& n = out->number;
  n = Number{};
  // The whole digits as an integer while they are few enough to matter.
  long small = 0;
  bool fewDigits = true;
  for (size_t k = 0; k < wholeDigits; ++k) {
    small = small * 10 + (digits[k] - '0');
    if (small >= kIntegerLimit) {
      fewDigits = false;
      break;
    }
  }
  if (!fractionUsed && !exponentUsed && fewDigits && (!percent || small % 100 == 0)) {
    n.kind = ValueKind::kInteger;
    n.whole = int32_t(percent ? small / 100 : small);
  } else {
    if (!fractionUsed && !exponentUsed && fewDigits) {
      digits.resize(wholeDigits);   // zeros behind the decimal character add nothing
      fractionDigits = 0;
    }
    // One conversion of "digits e exponent" rounds the decimal value once.
    int scale = exponent - fractionDigits - (percent ? 2 : 0);
    std::string text = digits.empty() ? std::string("0") : digits;
    text += 'e';
    text += std::to_string(scale);
    double value = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(value)) return false;
    if (value == std::floor(value) && std::fabs(value) < kLongLimit) {
      n.kind = ValueKind::kLong;
      n.whole = int32_t(value);
    } else {
      n.kind = ValueKind::kReal;
      n.real = value;
    }
  }
  if (negative) n.negate();
  return true;
}

// A numerator or denominator of a fraction: digits are required.
bool readFractionPart(std::string_view t, size_t start, Decimal* out) {
  return readDecimal(t, start, out) && out->digits;
}

bool readNumber(std::string_view t, Number* out) {
  *out = Number{};
  if (t.empty()) return true;
  while (!t.empty() && isWhite(t.back())) t.remove_suffix(1);
  std::string_view currency = currencyText();
  if (!currency.empty() && !t.empty() && t.back() == currency.back())
    t.remove_suffix(std::min(currency.size(), t.size()));
  while (!t.empty() && isWhite(t.front())) t.remove_prefix(1);
  if (!currency.empty() && !t.empty() && t.front() == currency.front())
    t.remove_prefix(std::min(currency.size(), t.size()));
  bool parenthesised = false;
  if (!t.empty() && t.front() == '(') {
    if (t.size() < 2 || t.back() != ')') return false;
    t = t.substr(1, t.size() - 2);
    parenthesised = true;
  }
  if (t.empty()) return true;

  Decimal first;
  if (!readDecimal(t, 0, &first)) return false;
  size_t i = first.end;
  Number result = first.number;
  if (i < t.size()) {
    bool mixed = isWhite(t[i]);
    if (!mixed && t[i] != '/') return false;
    if (!first.digits) return false;
    Decimal numerator, denominator;
    if (mixed) {
      while (i < t.size() && isWhite(t[i])) ++i;
      if (!readFractionPart(t, i, &numerator)) return false;
      i = numerator.end;
      if (i >= t.size() || t[i] != '/') return false;
    } else {
      numerator = first;
    }
    if (!readFractionPart(t, i + 1, &denominator) || denominator.end != t.size()) return false;
    double below = denominator.number.value();
    if (below == 0) return false;
    // The sign of the whole part stays with it: -1 1/2 is -0.5.
    double value = numerator.number.value() / below;
    if (mixed) value += first.number.value();
    if (!std::isfinite(value)) return false;
    result = Number{ValueKind::kReal, 0, value};
  }
  if (parenthesised) result.negate();
  *out = result;
  return true;
}

void setEntry(StackEntry* entry, const Number& n) {
  entry->kind = n.kind;
  switch (n.kind) {
    case ValueKind::kInteger: entry->integer = int16_t(n.whole); break;
    case ValueKind::kLong: entry->longValue = n.whole; break;
    default: entry->real = n.real; break;
  }
}

}  // namespace

bool readNumberText(std::string_view text, StackEntry* out) {
  Number n;
  if (!readNumber(text, &n)) return false;
  setEntry(out, n);
  return true;
}

void readNumberEntry() {
  if (valueStack.level < 1) return;
  Number n;
  if (stackTop().kind != ValueKind::kString || !readNumber(topText(), &n)) {
    setTopErr();
    return;
  }
  switch (n.kind) {
    case ValueKind::kInteger: setTopInteger(n.whole); break;
    case ValueKind::kLong: setTopLong(n.whole); break;
    default: setTopReal(n.real); break;
  }
}
