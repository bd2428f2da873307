// The number layout engine: raw decimal text in, a field of fixed width
// out, right-aligned, or asterisks when the number does not fit. General
// format retries with fewer decimals, then in scientific notation; every
// attempt parses the raw text afresh, so no state survives a failure.
#include <charconv>
#include <cmath>
#include <cstring>

#include "screen/format.h"
#include "screen/format_internal.h"
#include "store/intl.h"

namespace {

// Digits an attempt may read from the raw text; the buffer leaves room for
// up to 99 zeros on either side and for the decimals of a scientific
// attempt in the widest column.
constexpr int kMaxParsedDigits = 64;
constexpr int kDigitBufferBytes = 2 * kMaxParsedDigits + 2 * 99 + kMaxColumnWidth + 16;
constexpr int kExponentLimit = 99;
// General format keeps at most this many digits before rounding decimals
// away in its first, fixed-notation attempt.
constexpr int kGeneralSignificant = 11;
// A scientific attempt of general format leaves f - 7 positions for the
// decimals: first digit, point, "E+nn" and a sign.
constexpr int kScientificOverhead = 7;

// Decimals of a general scientific attempt; a field wider than any column
// gets no more than the widest column would, so the digits stay in bounds.
int scientificDecimals(int field) {
  return (field < kMaxColumnWidth ? field : kMaxColumnWidth) - kScientificOverhead;
}

enum class Notation : uint8_t { kFixed, kScientific };
enum class Phase : uint8_t { kOnly, kFirst, kRetryFixed, kRetryScientific };

struct Digits {
  char d[kDigitBufferBytes];
  int n = 0;       // digits held
  int i = 0;       // before the point
  int r = 0;       // after the point
  int e = 0;       // decimal exponent
  bool negative = false;
};

bool parseRaw(std::string_view raw, char decimalChar, Digits* x) {
  x->n = x->i = x->r = x->e = 0;
  x->negative = false;
  bool decimals = false;
  size_t k = 0;
  for (; k < raw.size(); ++k) {
    char c = raw[k];
    if (c >= '0' && c <= '9') {
      if (x->n == kMaxParsedDigits) return false;
      x->d[x->n++] = c;
      if (decimals) ++x->r; else ++x->i;
    } else if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
      break;
    } else if (c == '-') {
      x->negative = true;
    } else if (c == decimalChar) {
      decimals = true;
    }
  }
  if (x->n == 0) return false;
  if (k < raw.size()) {
    ++k;
    bool minus = false;
    if (k < raw.size() && (raw[k] == '+' || raw[k] == '-')) minus = raw[k++] == '-';
    int e = 0;
    for (; k < raw.size() && raw[k] >= '0' && raw[k] <= '9'; ++k) {
      e = e * 10 + (raw[k] - '0');
      if (e > kExponentLimit) return false;
    }
    x->e = minus ? -e : e;
  }
  return true;
}

// Drops leading zeros of a number with decimals, moving the point right.
void dropLeadingZeros(Digits* x) {
  int drop = 0;
  while (x->r > 0 && x->d[drop] == '0') {
    ++drop;
    --x->e;
    --x->r;
  }
  if (drop > 0) {
    std::memmove(x->d, x->d + drop, size_t(x->n - drop));
    x->n -= drop;
  }
}

void toScientific(Digits* x) {
  int k = 1 - x->i;
  x->r -= k;
  x->e -= k;
  x->i = 1;
  if (x->n < x->i) x->d[x->n++] = '0';
}

void toFixed(Digits* x) {
  x->i += x->e;
  x->r -= x->e;
  x->e = 0;
  if (x->i < 0) {
    int zeros = -x->i;
    std::memmove(x->d + zeros, x->d, size_t(x->n));
    std::memset(x->d, '0', size_t(zeros));
    x->n += zeros;
    x->i = 0;
  }
  if (x->r < 0) {
    std::memset(x->d + x->n, '0', size_t(-x->r));
    x->n += -x->r;
    x->r = 0;
  }
}

// Keeps i + d digits, rounding half up on the first dropped one.
void roundAt(Digits* x, int d, Notation notation) {
  int cut = x->i + d;
  bool up = cut < x->n && x->d[cut] >= '5';
  x->n = cut;
  if (!up) return;
  int k = cut - 1;
  for (; k >= 0; --k) {
    if (x->d[k] == '9') {
      x->d[k] = '0';
    } else {
      ++x->d[k];
      break;
    }
  }
  if (k >= 0) return;
  if (notation == Notation::kScientific) {
    // All nines became zeros: 9.99 is now 1.00 with the exponent one up.
    if (x->n > 0) x->d[0] = '1';
    else x->d[x->n++] = '1';
    ++x->e;
  } else {
    std::memmove(x->d + 1, x->d, size_t(x->n));
    x->d[0] = '1';
    ++x->n;
    ++x->i;
  }
}

// Writes right to left into out[0, end); false when an element has no room.
struct FieldWriter {
  char* out;
  int pos;
  bool put(const char* text, int n) {
    if (n > pos) return false;
    pos -= n;
    std::memcpy(out + pos, text, size_t(n));
    return true;
  }
  bool put(char c) { return put(&c, 1); }
};

struct AttemptResult {
  bool ok;
  int decimals;        // d when it failed, after trimming
  Notation notation;
};

AttemptResult attempt(std::string_view raw, uint16_t styleWord, uint16_t numberWord, int field,
                      Phase phase, int d, bool* keepZeros, char* out) {
  const InternationalSettings& intl = international;
  Digits x;
  Notation notation = Notation::kFixed;
  if (phase == Phase::kRetryScientific || (phase == Phase::kOnly && (numberWord & kNumScientific)))
    notation = Notation::kScientific;
  if (!parseRaw(raw, intl.decimalChar, &x)) return {false, d, notation};

  bool firstGeneral = phase == Phase::kFirst;
  if (firstGeneral || notation == Notation::kScientific) {
    Digits before = x;
    dropLeadingZeros(&x);
    if (firstGeneral) {
      int v = x.e + x.i;
      if (v > -9 && v < 16) {
        x = before;
        notation = Notation::kFixed;
      } else {
        notation = Notation::kScientific;
        d = scientificDecimals(field);
        if (d <= 0) return {false, d, notation};
      }
    }
    if (notation == Notation::kScientific) toScientific(&x);
  }
  if (notation == Notation::kFixed) toFixed(&x);

  if (firstGeneral && notation == Notation::kFixed) {
    d = x.r;
    int limit = kGeneralSignificant - x.i;
    if (limit > 0 && d > limit) {
      d = limit;
      roundAt(&x, d, notation);
    }
  } else if (d > x.r) {
    std::memset(x.d + x.n, '0', size_t(d - x.r));
    x.n += d - x.r;
  } else if (d < x.r) {
    if (phase == Phase::kRetryFixed || phase == Phase::kRetryScientific) {
      x.n = x.i + d;
      *keepZeros = true;
    } else {
      roundAt(&x, d, notation);
    }
  }
  x.r = d;

  FieldWriter w{out, field};
  auto failed = [&] { return AttemptResult{false, d, notation}; };
  if (numberWord & kNumCreditDebit) {
    if (!w.put(x.negative ? "CR" : "DR", 2)) return failed();
  }
  if ((numberWord & kNumParentheses) && x.negative) {
    if (!w.put(')')) return failed();
  }
  std::string_view currency = currencyText();
  if ((numberWord & kNumCurrency) && !intl.currencyPrefix) {
    if (!w.put(currency.data(), int(currency.size()))) return failed();
  }
  if (numberWord & kNumPercent) {
    if (!w.put('%')) return failed();
  }
  if (notation == Notation::kScientific) {
    int e = x.e < 0 ? -x.e : x.e;
    if (e > kExponentLimit) return failed();
    char text[4] = {'E', x.e < 0 ? '-' : '+', char('0' + e / 10), char('0' + e % 10)};
    if (!w.put(text, 4)) return failed();
  }
  if (d > 0 && (numberWord & kNumTrimZeros) && !*keepZeros) {
    while (d > 0 && x.d[x.i + d - 1] == '0') --d;
  }
  if (d > 0) {
    if (!w.put(x.d + x.i, d) || !w.put(intl.decimalChar)) return failed();
  } else if (numberWord & kNumAlwaysPoint) {
    if (!w.put(intl.decimalChar)) return failed();
  }
  if (x.i == 0) {
    if (!w.put('0')) return failed();
  } else {
    bool groups = (numberWord & kNumThousands) != 0;
    for (int k = x.i - 1, count = 0; k >= 0; --k, ++count) {
      if (groups && count > 0 && count % 3 == 0 && !w.put(intl.thousandsChar)) return failed();
      if (!w.put(x.d[k])) return failed();
    }
  }
  if ((numberWord & kNumCurrency) && intl.currencyPrefix) {
    if (!w.put(currency.data(), int(currency.size()))) return failed();
  }
  if (!(numberWord & kNumCreditDebit)) {
    if ((numberWord & kNumParentheses) && x.negative) {
      if (!w.put('(')) return failed();
    } else if (styleWord & kStylePlusSign) {
      if (!w.put(x.negative ? '-' : '+')) return failed();
    } else if (x.negative) {
      if (!w.put('-')) return failed();
    }
  }
  std::memset(out, ' ', size_t(w.pos));
  return {true, d, notation};
}

}  // namespace

void fillStars(char* out, int n) {
  if (n > 0) std::memset(out, '*', size_t(n));
}

void fillBlanks(char* out, int n) {
  if (n > 0) std::memset(out, ' ', size_t(n));
}

int layoutNumber(std::string_view raw, uint16_t styleWord, uint16_t numberWord, int field,
                 int trailing, char* out) {
  if (field < 0) return 0;
  if (trailing < 0) trailing = 0;
  int total = field + trailing;
  fillBlanks(out + field, trailing);

  bool general = !(numberWord & kNumScientific) && (styleWord & kStyleGeneral);
  Phase phase = general ? Phase::kFirst : Phase::kOnly;
  int d = numberWord & kNumDecimalsMask;
  bool keepZeros = false;
  // Each retry lowers d or moves on to the next notation, so the loop ends
  // after at most 2 * (field + 16) attempts.
  for (;;) {
    AttemptResult result = attempt(raw, styleWord, numberWord, field, phase, d, &keepZeros, out);
    if (result.ok) return total;
    if (!general) break;
    d = result.decimals - 1;
    if (d >= 0) {
      phase = result.notation == Notation::kScientific ? Phase::kRetryScientific : Phase::kRetryFixed;
      continue;
    }
    if (result.notation == Notation::kScientific) break;
    phase = Phase::kRetryScientific;
    d = scientificDecimals(field);
    if (d <= 0) break;
  }
  fillStars(out, total);
  return total;
}

int integerText(int32_t value, char* out) {
  char digits[12];
  int n = 0;
  // Through unsigned, so that the most negative value has a magnitude.
  uint32_t magnitude = value < 0 ? 0u - uint32_t(value) : uint32_t(value);
  do {
    digits[n++] = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  int length = 0;
  if (value < 0) out[length++] = '-';
  while (n > 0) out[length++] = digits[--n];
  return length;
}

int rawNumberText(double value, char* out) {
  if (value == 0) {
    out[0] = '0';
    return 1;
  }
  int length = 0;
  if (std::signbit(value)) out[length++] = '-';
  double magnitude = std::fabs(value);
  if (!std::isfinite(magnitude)) {
    // An exponent no layout accepts: such a value always shows asterisks.
    std::memcpy(out + length, "1.E+999", 7);
    return length + 7;
  }
  // "d.dddddddddddddde+XX": 15 significant digits, rounded exactly (and far
  // faster than snprintf).
  char text[40];
  auto [end, error] = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 14);
  int n = error == std::errc{} ? int(end - text) : 0;
  if (n < 17) {
    out[0] = '0';
    return 1;
  }
  char digits[15];
  digits[0] = text[0];
  std::memcpy(digits + 1, text + 2, 14);
  int count = 15;
  while (count > 1 && digits[count - 1] == '0') --count;
  int exponent = 0;
  for (int k = 18; k < n; ++k) exponent = exponent * 10 + (text[k] - '0');
  if (text[17] == '-') exponent = -exponent;
  int p = exponent + 1;   // |x| = 0.d1d2... * 10^p
  char point = international.decimalChar;

  if (p <= -9 || p >= 15) {
    out[length++] = digits[0];
    out[length++] = point;
    std::memcpy(out + length, digits + 1, size_t(count - 1));
    length += count - 1;
    out[length++] = 'E';
    if (p > 0) out[length++] = '+';
    length += integerText(p - 1, out + length);
  } else if (p <= 0) {
    out[length++] = '0';
    out[length++] = point;
    std::memset(out + length, '0', size_t(-p));
    length += -p;
    std::memcpy(out + length, digits, size_t(count));
    length += count;
  } else {
    for (int k = 0; k < p || k < count; ++k) {
      if (k == p) out[length++] = point;
      out[length++] = k < count ? digits[k] : '0';
    }
  }
  return length;
}

double nudgedMagnitude(double value) {
  if (value == 0 || !std::isfinite(value)) return value;
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  constexpr uint64_t kLow48 = (uint64_t(1) << 48) - 1;
  if ((bits & kLow48) != kLow48) ++bits;
  std::memcpy(&value, &bits, sizeof bits);
  return value;
}

int formatValue(double value, uint16_t styleWord, uint16_t numberWord, int fieldWidth, char* out) {
  if (fieldWidth <= 0) return 0;
  if (numberWord & kNumPercent) value *= 100;
  char raw[kRawNumberTextMax];
  int n = rawNumberText(value, raw);
  return layoutNumber(std::string_view(raw, size_t(n)), styleWord, numberWord, fieldWidth, 0, out);
}
