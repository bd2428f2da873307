// The string functions: lengths, parts, searches, case, the conversions
// between strings and numbers, and the top-left cell of a range as a
// string or a number.
//
// Positions count from 0. Results are built in a scratch copy and then
// written where the first argument's text was, so nothing allocates and a
// result may be made from any argument. Only the ASCII letters take part
// in case changes; every other byte passes unchanged.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "functions/callframe.h"
#include "functions/functions.h"
#include "store/intl.h"

namespace {

// A result never needs more than the whole string area.
char scratch[kStringAreaBytes];

// "@REPEAT" must leave its result below this byte of the string area.
constexpr int kRepeatAreaLimit = 7700;

// Plain range tests, so the answer does not hang on the locale as that of the <cctype> functions
// does. Bytes above 127 fail both tests and pass through the two converters unchanged.
bool isSmall(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool isCapital(unsigned char c) { return c >= 'A' && c <= 'Z'; }
char toCapital(char c) { return isSmall(static_cast<unsigned char>(c)) ? char(c - 'a' + 'A') : c; }
char toSmall(char c) { return isCapital(static_cast<unsigned char>(c)) ? char(c - 'A' + 'a') : c; }

bool isString(const StackEntry& e) { return e.kind == ValueKind::kString; }

// ---------------------------------------------------------------------------
// "@STRING": the fixed format of the display formatter with n decimals in a
// field of 40, leading blanks removed.

constexpr int kStringField = 40;

// The decimal digits of a number and the exponent of its first digit
// (value = 0.d1d2... x 10^point): 15 significant digits for a real.
struct Digits {
  // The digits carry no terminating zero, so readers go by count. 12.5 is held as "125" with point
  // 2, and 0.05 as "5" with point -1.
  char digits[32];
  int count;
  int point;
  bool negative;
};

// Lets snprintf round to 15 significant digits and takes its exponent notation apart. The value
// must be finite, because "inf" or "nan" has no digits to read; stringOf turns those away first.
Digits realDigits(double value) {
  Digits d{};
  // A negative zero counts as positive, so it gets no minus sign.
  d.negative = std::signbit(value) && value != 0;
  if (value == 0) {
    d.digits[0] = '0';
    d.count = 1;
    d.point = 1;
    return d;
  }
  char text[40];
  std::snprintf(text, sizeof text, "%.14e", std::fabs(value));
  // "d.dddddddddddddde+XX"
  d.digits[d.count++] = text[0];
  // Starts behind the first digit and the decimal point. The loop below stops on the 'e', so p + 1
  // is where the signed exponent begins.
  const char* p = text + 2;
  while (*p >= '0' && *p <= '9') d.digits[d.count++] = *p++;
  int exponent = std::atoi(p + 1);
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  // The printed form has its point after the first digit, this one before it, hence the 1: 12.5
  // prints with exponent +01 and gets point 2.
  d.point = exponent + 1;
  return d;
}

// Trailing zeros stay here, unlike in realDigits: 1500 gives "1500" with count and point 4. Zero
// gives the one digit "0" with point 1.
Digits wholeDigits(int32_t value) {
  Digits d{};
  d.negative = value < 0;
  char text[16];
  // The value is widened before its sign is dropped, because the magnitude of INT32_MIN has no
  // int32_t.
  int n = std::snprintf(text, sizeof text, "%lld", std::llabs(static_cast<long long>(value)));
  std::memcpy(d.digits, text, size_t(n));
  d.count = n;
  d.point = n;
  return d;
}

// The fixed layout into `out`; gives the length (40 asterisks when the
// number does not fit the field or its exponent is out of reach).
int fixedText(const Digits& d, int decimals, char* out) {
  auto stars = [&] {
    std::memset(out, '*', kStringField);
    return kStringField;
  };
  // This test also bounds the buffer below: at most 98 leading zeros with their digits, or 100
  // integer digits with the decimals, go into `all`, which leaves room for the digit a carry may
  // add.
  if (d.point < -98 || d.point > 100) return stars();
  // All digits of the integer part and the decimals, with the leading
  // zeros of a number below 1 and the zeros needed to reach the decimals.
  char all[kStringField + 160];
  // `whole` counts the digits of `all` before the decimal point. It is 0 for a number below 1,
  // whose zeros after the point come from `lead`: 0.05 becomes "05" with whole 0.
  int whole = std::max(d.point, 0);
  int lead = d.point < 0 ? -d.point : 0;
  int n = 0;
  for (int i = 0; i < lead; ++i) all[n++] = '0';
  for (int i = 0; i < d.count; ++i) all[n++] = d.digits[i];
  int wanted = whole + decimals;
  while (n < wanted) all[n++] = '0';
  // Rounds on the decimal digits, a 5 going up in magnitude: 12.345 with 2 decimals is "12345",
  // wanted is 4, the digit there is 5, and "1235" gives 12.35.
  if (n > wanted && all[wanted] >= '5') {
    int i = wanted - 1;
    while (i >= 0 && all[i] == '9') all[i--] = '0';
    if (i >= 0) {
      ++all[i];
    } else {
      // The carry ran out at the front, so a new first digit is needed: 9.99 with 1 decimal goes
      // from "99" to "00" to "100", and whole becomes 2, giving 10.0. With wanted 0, as for 0.7
      // without decimals, nothing is moved and the 1 alone remains.
      std::memmove(all + 1, all, size_t(wanted));
      all[0] = '1';
      ++whole;
      ++wanted;
    }
  }
  // Counts the sign, at least one integer digit, and the decimal character with its decimals. It
  // has to match what is written below, since nothing past this test checks the room in `out`.
  int length = (d.negative ? 1 : 0) + (whole == 0 ? 1 : whole) + (decimals > 0 ? decimals + 1 : 0);
  if (length > kStringField) return stars();
  int k = 0;
  if (d.negative) out[k++] = '-';
  if (whole == 0) {
    out[k++] = '0';
  } else {
    std::memcpy(out + k, all, size_t(whole));
    k += whole;
  }
  if (decimals > 0) {
    out[k++] = international.decimalChar;
    std::memcpy(out + k, all + whole, size_t(decimals));
    k += decimals;
  }
  return k;
}

// ---------------------------------------------------------------------------
// "@VALUE" without the parser: a plain decimal number, nothing else.

void readPlainNumber() {
  // Works in place on the top entry and replaces it by an integer, a long, a real or ERR; the
  // stack level stays as it was.
  std::string_view text = topText();
  size_t a = 0, b = text.size();
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (a < b && blank(text[a])) ++a;
  while (b > a && blank(text[b - 1])) --b;
  // An empty or all-blank string is the number 0, not an error.
  if (a == b) {
    setTopInteger(0);
    return;
  }
  char copy[64];
  // The test is >= so that the terminating zero still fits: 63 characters are the longest number
  // accepted.
  if (b - a >= sizeof copy) {
    setTopErr();
    return;
  }
  for (size_t i = a; i < b; ++i) {
    char c = text[i];
    // strtod is to see a point where the user's decimal character stands. A point that is not that
    // character becomes a comma, which stops strtod: with ',' as decimal character "1,5" reads as
    // 1.5, while "1.5" ends early and gives ERR.
    copy[i - a] = c == international.decimalChar ? '.' : (c == '.' ? ',' : c);
  }
  copy[b - a] = '\0';
  char* end = nullptr;
  double value = std::strtod(copy, &end);
  // The spelling decides the type as well as the value: "3" gives an integer, "3.0" and "1e3" give
  // longs, "2.5" a real. "40000" is plain but too large for an integer and becomes a long.
  bool plain = std::strpbrk(copy, ".eEnNxXpP") == nullptr;
  // The end must be reached, so text behind the number is refused. The finite test catches "inf",
  // "nan" and overflow such as "1e999".
  if (end != copy + (b - a) || !std::isfinite(value)) {
    setTopErr();
  } else if (plain && value >= -32768 && value <= 32767) {
    setTopInteger(int(value));
  } else if (value == std::trunc(value) && std::fabs(value) < 2147483647.0) {
    setTopLong(int32_t(value));
  } else {
    setTopReal(value);
  }
}

// ---------------------------------------------------------------------------
// Handlers

const uint8_t* lengthOf(uint16_t, const uint8_t* op) {
  CallFrame f = callFrame(1);
  const StackEntry& s = f.arg(0);
  // The length of a string entry is kept in its `integer` field. For NA or ERR neither branch
  // runs, so no result is written over it.
  if (isString(s))
    resultInteger(f, s.integer);
  else if (!isNaOrErr(s))
    resultErr(f);
  return op;
}

const uint8_t* valueOf(uint16_t, const uint8_t* op) {
  StackEntry& s = stackTop();
  if (isString(s)) {
    // The reader may be a hook, so the level is noted and checked afterwards. A changed level is
    // set back and the result becomes ERR, which keeps the handler at one entry in, one entry out.
    int level = valueStack.level;
    if (parserHooks.readNumberEntry != nullptr)
      parserHooks.readNumberEntry();
    else
      readPlainNumber();
    if (valueStack.level != level) {
      valueStack.level = level;
      setTopErr();
    }
  }
  // Also reached by an argument that was a number from the start. NA and ERR are no number kinds
  // and stay as they are.
  if (evaluator.integerMode && isNumberKind(stackTop().kind)) makeLongForIntegerMode(stackTop());
  return op;
}

const uint8_t* stringOf(uint16_t, const uint8_t* op) {
  CallFrame f = callFrame(2);
  const StackEntry& x = f.arg(0);
  const StackEntry& n = f.arg(1);
  // The order of the tests decides mixed cases: NA or ERR in the number wins over anything in the
  // decimals, so NA with ERR decimals gives NA.
  if (isNaOrErr(x)) {
    resultKind(f, x.kind);
    return op;
  }
  int decimals;
  // NA is sorted out before integerArgument, whose failure would make it ERR. ERR decimals take
  // that path.
  if (n.kind == ValueKind::kNa) {
    resultNa(f);
    return op;
  }
  if (!integerArgument(n, &decimals) || decimals < 0 || decimals > 15) {
    resultErr(f);
    return op;
  }
  if (x.kind == ValueKind::kReal && !std::isfinite(x.real)) {
    resultErr(f);
    return op;
  }
  // A string counts as 0.
  Digits digits = x.kind == ValueKind::kInteger ? wholeDigits(x.integer)
                  : x.kind == ValueKind::kLong  ? wholeDigits(x.longValue)
                  : x.kind == ValueKind::kReal  ? realDigits(x.real)
                                                : wholeDigits(0);
  int length = fixedText(digits, decimals, scratch);
  resultString(f, scratch, length);
  return op;
}

const uint8_t* mid(uint16_t, const uint8_t* op) {
  CallFrame f = callFrame(3);
  const StackEntry& s = f.arg(0);
  int start, count;
  // One bad argument of whatever kind gives ERR, so NA is not passed on here as it is in
  // leftOrRight.
  if (!integerArgument(f.arg(1), &start) || !integerArgument(f.arg(2), &count) || !isString(s) ||
      start < 0 || count < 0) {
    resultErr(f);
    return op;
  }
  int length = s.integer;
  if (count == 0 || start >= length) {
    resultString(f, "", 0);
    return op;
  }
  // Compares the count with what is left instead of adding it to start, so a huge count cannot
  // overflow. From "ABCDE", start 3 and count 9 give n = 2, "DE".
  int n = std::min(count, length - start);
  resultString(f, valueStack.text + s.text + start, n);
  return op;
}

// "@LEFT" and "@RIGHT".
const uint8_t* leftOrRight(uint16_t code, const uint8_t* op) {
  CallFrame f = callFrame(2);
  const StackEntry& s = f.arg(0);
  const StackEntry& c = f.arg(1);
  // The count is judged before the string, so its NA or ERR wins over one in the string.
  if (isNaOrErr(c)) {
    resultKind(f, c.kind);
    return op;
  }
  // A double holds all three number kinds, so the sign and size tests below are written once and
  // the value is narrowed to int only when it is known to fit.
  double count;
  if (c.kind == ValueKind::kInteger)
    count = c.integer;
  else if (c.kind == ValueKind::kLong)
    count = c.longValue;
  else if (c.kind == ValueKind::kReal && !std::isnan(c.real))
    count = truncateAsInt(c.real);
  else {
    resultErr(f);
    return op;
  }
  if (count < 0) {
    resultErr(f);
    return op;
  }
  if (!isString(s)) {
    if (isNaOrErr(s))
      resultKind(f, s.kind);
    else
      resultErr(f);
    return op;
  }
  int length = s.integer;
  // A count beyond 16 bits takes the whole string.
  int n = count > 32767 ? length : std::min(int(count), length);
  const char* text = valueStack.text + s.text;
  // With "ABCDE" and n = 2, "@LEFT" starts at 0 and gives "AB", "@RIGHT" at 5 - 2 = 3 and gives
  // "DE".
  resultString(f, code == kOpLeft ? text : text + (length - n), n);
  return op;
}

const uint8_t* replace(uint16_t, const uint8_t* op) {
  CallFrame f = callFrame(4);
  const StackEntry& s = f.arg(0);
  const StackEntry& replacement = f.arg(3);
  int start, count;
  if (!isString(s) || !isString(replacement) || !integerArgument(f.arg(1), &start) ||
      !integerArgument(f.arg(2), &count) || start < 0 || count < 0) {
    resultErr(f);
    return op;
  }
  int length = s.integer;
  // A start past the end is pulled back to it, so the replacement is then appended.
  start = std::min(start, length);
  int end = std::min(start + count, length);
  // Head, replacement and tail: "ABCDE" with start 1, count 2 and "xyz" has end 3 and total 1 + 3
  // + 2 = 6, "AxyzDE".
  int total = start + replacement.integer + (length - end);
  // A result that is too long is ERR here, whereas repeat cuts it.
  if (total > kMaxStringLength) {
    resultErr(f);
    return op;
  }
  const char* text = valueStack.text + s.text;
  std::memcpy(scratch, text, size_t(start));
  std::memcpy(scratch + start, valueStack.text + replacement.text, size_t(replacement.integer));
  std::memcpy(scratch + start + replacement.integer, text + end, size_t(length - end));
  resultString(f, scratch, total);
  return op;
}

const uint8_t* find(uint16_t, const uint8_t* op) {
  CallFrame f = callFrame(3);
  const StackEntry& search = f.arg(0);
  const StackEntry& s = f.arg(1);
  int start;
  // The last test also refuses a search text longer than the string, because the difference is
  // then negative. For 3 characters in 4 the last start allowed is 1.
  if (!isString(search) || !isString(s) || !integerArgument(f.arg(2), &start) || s.integer == 0 ||
      start < 0 || start > s.integer - search.integer) {
    resultErr(f);
    return op;
  }
  if (search.integer == 0) {
    resultInteger(f, start);
    return op;
  }
  std::string_view haystack = entryText(s);
  // The position found counts from the beginning of the string, not from start, and case matters.
  size_t at = haystack.find(entryText(search), size_t(start));
  if (at == std::string_view::npos)
    resultErr(f);
  else
    resultInteger(f, int(at));
  return op;
}

const uint8_t* repeat(uint16_t, const uint8_t* op) {
  CallFrame f = callFrame(2);
  const StackEntry& s = f.arg(0);
  int count;
  if (!integerArgument(f.arg(1), &count) || !isString(s) || count < 0) {
    resultErr(f);
    return op;
  }
  int length = s.integer;
  if (count == 0 || length == 0) {
    resultString(f, "", 0);
    return op;
  }
  long product = long(count) * length;
  // Cut to the longest string rather than refused, so the last copy may be incomplete.
  int total = product > kMaxStringLength ? kMaxStringLength : int(product);
  if (stringAreaTop(f.base - 1) + total > kRepeatAreaLimit) {
    resultErr(f);
    return op;
  }
  const char* text = valueStack.text + s.text;
  // The index wraps around the text: "abc" with total 7 gives "abcabca". The empty text has
  // returned above, so length is not 0 here.
  for (int i = 0; i < total; ++i) scratch[i] = text[i % length];
  resultString(f, scratch, total);
  return op;
}

const uint8_t* charOf(uint16_t, const uint8_t* op) {
  CallFrame f = callFrame(1);
  int code;
  if (!integerArgument(f.arg(0), &code) || code < 1 || code > 255) {
    resultErr(f);
    return op;
  }
  // Codes above 127 may turn negative in a char; codeOf goes back through unsigned char, so 200
  // comes out as 200 again.
  char c = char(code);
  resultString(f, &c, 1);
  return op;
}

const uint8_t* codeOf(uint16_t, const uint8_t* op) {
  CallFrame f = callFrame(1);
  const StackEntry& s = f.arg(0);
  if (isNaOrErr(s)) return op;
  // An empty string has no first byte to read, so it is ERR.
  if (!isString(s) || s.integer == 0)
    resultErr(f);
  else
    resultInteger(f, static_cast<unsigned char>(valueStack.text[s.text]));
  return op;
}

// "@UPPER", "@LOWER", "@PROPER", "@TRIM", "@CLEAN": one string in, one
// string out, never longer.
const uint8_t* reshape(uint16_t code, const uint8_t* op) {
  CallFrame f = callFrame(1);
  const StackEntry& s = f.arg(0);
  if (!isString(s)) {
    resultErr(f);
    return op;
  }
  std::string_view text = entryText(s);
  int n = 0;
  switch (code) {
    case kOpUpper:
      for (char c : text) scratch[n++] = toCapital(c);
      break;
    case kOpLower:
      for (char c : text) scratch[n++] = toSmall(c);
      break;
    case kOpProper: {
      // Whatever is not an ASCII letter ends the word, digits and apostrophes included: "o'neil
      // 2ND" becomes "O'Neil 2Nd".
      bool inWord = false;
      for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (isSmall(u) || isCapital(u)) {
          scratch[n++] = inWord ? toSmall(c) : toCapital(c);
          inWord = true;
        } else {
          scratch[n++] = c;
          inWord = false;
        }
      }
      break;
    }
    case kOpTrim:
      for (char c : text) {
        // Skips a blank at the start or after a blank already written, so each run shrinks to one.
        // That leaves at most one at the end, and the single step back below is enough: "  a  b "
        // gives "a b".
        if (c == ' ' && (n == 0 || scratch[n - 1] == ' ')) continue;
        scratch[n++] = c;
      }
      if (n > 0 && scratch[n - 1] == ' ') --n;
      break;
    default:   // kOpClean
      for (char c : text)
        if (static_cast<unsigned char>(c) >= 32) scratch[n++] = c;
      break;
  }
  resultString(f, scratch, n);
  return op;
}

const uint8_t* exact(uint16_t, const uint8_t* op) {
  CallFrame f = callFrame(2);
  if (!isString(f.arg(0)) || !isString(f.arg(1))) {
    resultErr(f);
    return op;
  }
  // Compares byte for byte, so "a" and "A" differ.
  resultInteger(f, entryText(f.arg(0)) == entryText(f.arg(1)) ? 1 : 0);
  return op;
}

// "@S" and "@N": the top-left cell of range register 1, pushed.
bool topLeftOfRegister(int* column, int* row) {
  const CellRange& r = evaluator.rangeRegister[1];
  // A first corner below 1 means there is no cell to name. A last corner below 1 falls back on the
  // first, and otherwise the smaller one counts: columns 5 to 2 give 2, 5 to 0 gives 5.
  if (r.firstColumn < 1 || r.firstRow < 1) return false;
  *column = std::min<int>(r.firstColumn, r.lastColumn < 1 ? r.firstColumn : r.lastColumn);
  *row = std::min<int>(r.firstRow, r.lastRow < 1 ? r.firstRow : r.lastRow);
  return true;
}

const uint8_t* cellAsString(uint16_t, const uint8_t* op) {
  int column, row;
  if (!topLeftOfRegister(&column, &row)) {
    // No argument is taken from the stack, so the failure too must push an entry.
    pushErr();
    return op;
  }
  pushCellValue(column, row, CellPush::kValue);
  StackEntry& top = stackTop();
  // A number becomes the empty string; NA and ERR stay.
  if (!isString(top) && !isNaOrErr(top)) setTopString("", 0);
  return op;
}

const uint8_t* cellAsNumber(uint16_t, const uint8_t* op) {
  int column, row;
  if (!topLeftOfRegister(&column, &row)) {
    pushErr();
    return op;
  }
  pushCellValue(column, row, CellPush::kArithmetic);
  // In integer mode the push keeps labels as strings; they count as 0.
  if (evaluator.integerMode && !isNaOrErr(stackTop())) makeLongForIntegerMode(stackTop());
  return op;
}

}  // namespace

// leftOrRight and reshape tell their functions apart by the code passed in, and each has a
// catch-all: a further code registered for them would act as "@RIGHT" or "@CLEAN".
void registerStringFunctions() {
  registerPrimitiveHandler(kOpLength, lengthOf);
  registerPrimitiveHandler(kOpValue, valueOf);
  registerPrimitiveHandler(kOpString, stringOf);
  registerPrimitiveHandler(kOpMid, mid);
  registerPrimitiveHandler(kOpLeft, leftOrRight);
  registerPrimitiveHandler(kOpRight, leftOrRight);
  registerPrimitiveHandler(kOpReplace, replace);
  registerPrimitiveHandler(kOpFind, find);
  registerPrimitiveHandler(kOpRepeat, repeat);
  registerPrimitiveHandler(kOpChar, charOf);
  registerPrimitiveHandler(kOpCode, codeOf);
  for (int code : {kOpUpper, kOpLower, kOpProper, kOpTrim, kOpClean})
    registerPrimitiveHandler(code, reshape);
  registerPrimitiveHandler(kOpExact, exact);
  registerPrimitiveHandler(kOpS, cellAsString);
  registerPrimitiveHandler(kOpN, cellAsNumber);
}
