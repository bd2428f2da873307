// The numeric @functions: magnitude, integer part, the library functions,
// the real-argument functions with their ERR-before-NA rule, rounding and
// the random generator.
//
// Every handler replaces its arguments on the value stack by its result.
// A real result is converted for the unit's arithmetic mode (a long in an
// integer-mode unit), and a result that is no finite number is the fault
// of that function alone: it becomes ERR and the formula goes on.
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "formula/evaluator.h"
#include "functions/functions.h"

namespace {

// What the top holds for a function of one number.
enum class Argument : uint8_t {
  kNumber,    // *value holds it
  kString,    // the function's own string result applies
  kDecided,   // NA or ERR stays the result (or the top was made ERR)
};

Argument numberArgument(double* value) {
  StackEntry& top = stackTop();
  switch (top.kind) {
    case ValueKind::kInteger: *value = top.integer; return Argument::kNumber;
    case ValueKind::kLong: *value = top.longValue; return Argument::kNumber;
    case ValueKind::kReal: *value = top.real; return Argument::kNumber;
    case ValueKind::kString: return Argument::kString;
    case ValueKind::kNa:
    case ValueKind::kErr: return Argument::kDecided;
    default: setTopErr(); return Argument::kDecided;
  }
}

// ---------------------------------------------------------------------------
// "@ABS", "@INT"

const uint8_t* absolute(uint16_t, const uint8_t* op) {
  StackEntry& top = stackTop();
  switch (top.kind) {
    case ValueKind::kInteger:
      if (top.integer == INT16_MIN)
        setTopLong(32768);
      else if (top.integer < 0)
        setTopInteger(-top.integer);
      break;
    case ValueKind::kLong:
      // 2^31 has no long: a real in real mode, ERR in integer mode.
      if (top.longValue == INT32_MIN)
        setTopRealForMode(2147483648.0);
      else if (top.longValue < 0)
        setTopLong(-top.longValue);
      break;
    case ValueKind::kReal: setTopRealForMode(std::fabs(top.real)); break;
    case ValueKind::kString: setTopInteger(0); break;
    case ValueKind::kNa:
    case ValueKind::kErr: break;
    default: setTopErr(); break;
  }
  return op;
}

constexpr double kTwoTo52 = 4503599627370496.0;
constexpr uint64_t kMantissaMask = (uint64_t(1) << 52) - 1;

// Truncation toward zero after a nudge of one unit in the last place, so
// that a value printed as 3 but held as 2.9999999999999996 gives 3. When
// the mantissa is all ones the nudge would carry into the exponent and is
// left out.
double truncateNudged(double magnitude) {
  uint64_t bits = std::bit_cast<uint64_t>(magnitude);
  if ((bits & kMantissaMask) != kMantissaMask) magnitude = std::bit_cast<double>(bits + 1);
  return std::trunc(magnitude);
}

const uint8_t* integerPart(uint16_t, const uint8_t* op) {
  StackEntry& top = stackTop();
  switch (top.kind) {
    case ValueKind::kInteger:
    case ValueKind::kLong:
    case ValueKind::kNa:
    case ValueKind::kErr: break;
    case ValueKind::kString: setTopInteger(0); break;
    case ValueKind::kReal: {
      double value = top.real;
      double magnitude = std::fabs(value);
      if (std::isnan(value))
        setTopErr();
      else if (magnitude < 1)
        setTopInteger(0);
      else if (magnitude >= kTwoTo52)
        setTopRealForMode(value);
      else
        setTopRealForMode(std::copysign(truncateNudged(magnitude), value));
      break;
    }
    default: setTopErr(); break;
  }
  return op;
}

// ---------------------------------------------------------------------------
// Library functions of one number

constexpr int kStringGivesErr = -1;

struct LibraryFunction {
  double (*compute)(double);
  // The result for a string argument: an integer, or ERR.
  int stringResult;
  // Arguments the function refuses (ERR) before the library sees them.
  bool (*refuses)(double);
};

double squareRoot(double x) { return std::sqrt(x); }
double decimalLog(double x) { return std::log10(x); }
double naturalLog(double x) { return std::log(x); }
double exponential(double x) { return std::exp(x); }
double sine(double x) { return std::sin(x); }
double cosine(double x) { return std::cos(x); }
double tangent(double x) { return std::tan(x); }
double arcTangent(double x) { return std::atan(x); }

bool notPositive(double x) { return !(x > 0); }
bool tooLargeForExp(double x) { return x > 700; }

const LibraryFunction* libraryFunction(uint16_t code) {
  // A negative square root needs no refusal: the library's NaN is caught
  // like a fault.
  static const LibraryFunction kSqrt{squareRoot, 0, nullptr};
  static const LibraryFunction kLog{decimalLog, kStringGivesErr, notPositive};
  static const LibraryFunction kLn{naturalLog, kStringGivesErr, notPositive};
  static const LibraryFunction kExp{exponential, 1, tooLargeForExp};
  static const LibraryFunction kSin{sine, 0, nullptr};
  static const LibraryFunction kCos{cosine, 1, nullptr};
  static const LibraryFunction kTan{tangent, 0, nullptr};
  static const LibraryFunction kAtan{arcTangent, 0, nullptr};
  switch (code) {
    case kOpSqrt: return &kSqrt;
    case kOpLog: return &kLog;
    case kOpLn: return &kLn;
    case kOpExp: return &kExp;
    case kOpSin: return &kSin;
    case kOpCos: return &kCos;
    case kOpTan: return &kTan;
    case kOpAtan: return &kAtan;
    default: return nullptr;
  }
}

const uint8_t* libraryOfOne(uint16_t code, const uint8_t* op) {
  const LibraryFunction* function = libraryFunction(code);
  if (function == nullptr) {
    setTopErr();
    return op;
  }
  double x = 0;
  switch (numberArgument(&x)) {
    case Argument::kDecided: break;
    case Argument::kString:
      if (function->stringResult == kStringGivesErr)
        setTopErr();
      else
        setTopInteger(function->stringResult);
      break;
    case Argument::kNumber:
      if (function->refuses != nullptr && function->refuses(x))
        setTopErr();
      else
        setTopRealForMode(function->compute(x));
      break;
  }
  return op;
}

// ---------------------------------------------------------------------------
// Functions of real arguments: "@ASIN", "@ACOS", "@ATAN2", "@MOD", "@ROUND"

// Takes the `count` top entries as reals (a string counts as 0) into
// `args`, leaving only the lowest entry. False when the result is decided:
// ERR if any argument is ERR (or no value at all), else NA if any is NA;
// the lowest entry then holds it.
bool realArguments(int count, double* args) {
  int first = valueStack.level - count + 1;
  bool err = false, na = false;
  for (int i = 0; i < count; ++i) {
    const StackEntry& entry = stackAt(first + i);
    switch (entry.kind) {
      case ValueKind::kInteger: args[i] = entry.integer; break;
      case ValueKind::kLong: args[i] = entry.longValue; break;
      case ValueKind::kReal: args[i] = entry.real; break;
      case ValueKind::kString: args[i] = 0; break;
      case ValueKind::kNa: na = true; break;
      default: err = true; break;
    }
  }
  valueStack.level = first;
  if (err) {
    setTopErr();
    return false;
  }
  if (na) {
    setTopNa();
    return false;
  }
  return true;
}

// Exact decimal constants 10^-17 .. 10^16, so that rounding multiplies by
// the nearest doubles of the powers of ten rather than by computed ones.
constexpr double kPowersOfTen[] = {
    1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6,
    1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,   1e2,   1e3,  1e4,  1e5,  1e6,
    1e7,   1e8,   1e9,   1e10,  1e11,  1e12,  1e13,  1e14,  1e15, 1e16,
};
constexpr int kLowestPower = -17;
constexpr int kRoundPlacesLimit = 15;

double powerOfTen(int exponent) { return kPowersOfTen[exponent - kLowestPower]; }

// Halves away from zero: the magnitude plus half a unit of the last kept
// place, truncated there.
double roundToPlaces(double x, int places) {
  double magnitude = std::fabs(x) + 5 * powerOfTen(-(places + 1));
  double rounded = std::trunc(magnitude * powerOfTen(places)) * powerOfTen(-places);
  return x < 0 && rounded != 0 ? -rounded : rounded;
}

const uint8_t* realFunction(uint16_t code, const uint8_t* op) {
  int count = code == kOpAsin || code == kOpAcos ? 1 : 2;
  double a[2] = {0, 0};
  if (!realArguments(count, a)) return op;
  switch (code) {
    case kOpAsin:
    case kOpAcos:
      if (std::fabs(a[0]) > 1)
        setTopErr();
      else
        setTopRealForMode(code == kOpAsin ? std::asin(a[0]) : std::acos(a[0]));
      break;
    case kOpAtan2: setTopRealForMode(std::atan2(a[1], a[0])); break;
    case kOpMod:
      if (a[1] == 0)
        setTopErr();
      else
        setTopRealForMode(std::fmod(a[0], a[1]));
      break;
    case kOpRound:
      if (!(a[1] >= -kRoundPlacesLimit && a[1] <= kRoundPlacesLimit))
        setTopErr();
      else
        setTopRealForMode(roundToPlaces(a[0], int(std::trunc(a[1]))));
      break;
    default: setTopErr(); break;
  }
  return op;
}

// ---------------------------------------------------------------------------
// Constants and the random generator

const uint8_t* piConstant(uint16_t, const uint8_t* op) {
  if (evaluator.integerMode)
    pushInteger(3);
  else
    pushReal(std::numbers::pi);
  return op;
}

// The portable 15-bit generator: one multiply-add step on 32 bits, the
// upper half's low 15 bits as the value.
uint32_t randomState = 1;

const uint8_t* randomReal(uint16_t, const uint8_t* op) {
  pushReal(0);
  setTopRealForMode(nextRandom() * (1.0 / 32767));
  return op;
}

}  // namespace

void seedRandom(double seed) {
  // Hundredths of the seed, so that starts within the same second differ.
  double ticks = std::isfinite(seed) ? std::fmod(std::fabs(seed) * 100, 4294967296.0) : 0;
  randomState = uint32_t(ticks);
}

int nextRandom() {
  randomState = randomState * 1103515245u + 12345u;
  return int((randomState >> 16) & 0x7FFF);
}

void registerMathFunctions() {
  registerPrimitiveHandler(kOpAbs, absolute);
  registerPrimitiveHandler(kOpIntPart, integerPart);
  for (int code : {kOpSqrt, kOpLog, kOpLn, kOpExp, kOpSin, kOpCos, kOpTan, kOpAtan})
    registerPrimitiveHandler(code, libraryOfOne);
  for (int code : {kOpAsin, kOpAcos, kOpAtan2, kOpMod, kOpRound})
    registerPrimitiveHandler(code, realFunction);
  registerPrimitiveHandler(kOpPi, piConstant);
  registerPrimitiveHandler(kOpRand, randomReal);
}
