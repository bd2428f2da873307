// The financial functions: annuities, depreciation, and the net present
// value and internal rate of return of the cash flows in a range.
//
// Everything is computed in reals. The annuity and depreciation functions
// take their arguments as the library-computed functions do: strings count
// as 0, ERR in any argument wins, then NA; a result that is no finite
// number (division by zero, overflow, a logarithm of a negative number) is
// ERR; an integer-mode unit rounds the result to a long.
#include <algorithm>
#include <cmath>

#include "functions/callframe.h"
#include "functions/functions.h"

namespace {

// The arguments of a library-computed function as reals. False when the
// result is decided already (ERR or NA, written into the frame).
bool realArguments(const CallFrame& f, int count, double* out) {
  bool na = false;
  for (int i = 0; i < count; ++i) {
    const StackEntry& e = f.arg(i);
    if (e.kind == ValueKind::kErr) {
      resultErr(f);
      return false;
    }
    if (e.kind == ValueKind::kNa)
      na = true;
    else if (!realArgument(e, &out[i])) {
      resultErr(f);
      return false;
    }
  }
  if (na) resultNa(f);
  return !na;
}

void resultForMode(const CallFrame& f, double value) {
  valueStack.level = f.base;
  setTopRealForMode(value);
}

double payment(double principal, double rate, double term) {
  if (rate == 0) return principal / term;
  double t = term * std::log1p(rate);
  if (std::isnan(t) || std::isinf(t)) return NAN;   // rate at or below -1
  if (t > 700) return principal * rate;
  double e = std::exp(t);
  return principal * rate * e / (e - 1);
}

double presentValue(double pay, double rate, double term) {
  if (rate == 0) return NAN;
  return pay * (1 - std::pow(1 + rate, -term)) / rate;
}

double futureValue(double pay, double rate, double term) {
  return pay * (std::pow(1 + rate, term) - 1) / rate;
}

double sumOfYears(double cost, double salvage, double life, double period) {
  if (life < 1 || period < 1 || period > life) return NAN;
  return (life - period + 1) * 2 * (cost - salvage) / (life * (life + 1));
}

double decliningBalance(double cost, double salvage, double life, double period) {
  if (life < period || cost < 0 || life < 1 || period < 1) return NAN;
  double f = std::pow(1 - 2 / life, period - 1);
  double charge = cost * 2 / life * f;
  double remaining = cost * f - salvage;
  if (remaining > charge) return charge;
  return remaining < 0 ? 0 : remaining;
}

const uint8_t* annuity(uint16_t code, const uint8_t* op) {
  int count = code == kOpSyd || code == kOpDdb ? 4 : 3;
  CallFrame f = callFrame(count);
  double a[4];
  if (!realArguments(f, count, a)) return op;
  double value;
  switch (code) {
    case kOpPmt: value = payment(a[0], a[1], a[2]); break;
    case kOpPv: value = presentValue(a[0], a[1], a[2]); break;
    case kOpFv: value = futureValue(a[0], a[1], a[2]); break;
    case kOpRate: value = std::pow(a[0] / a[1], 1 / a[2]) - 1; break;
    case kOpTerm: value = std::log(a[2] * a[1] / a[0] + 1) / std::log(1 + a[1]); break;
    case kOpCterm: value = std::log(a[1] / a[2]) / std::log(1 + a[0]); break;
    case kOpSln: value = (a[0] - a[1]) / a[2]; break;
    case kOpSyd: value = sumOfYears(a[0], a[1], a[2], a[3]); break;
    default: value = decliningBalance(a[0], a[1], a[2], a[3]); break;
  }
  resultForMode(f, value);
  return op;
}

// ---------------------------------------------------------------------------
// Ranges of cash flows

// Range register 1 with its corners in order; false when it is invalid.
bool cashFlowRange(CellRange* out) {
  CellRange r = evaluator.rangeRegister[1];
  if (r.firstColumn < 1 || r.firstRow < 1) return false;
  if (r.lastColumn < 1) r.lastColumn = r.firstColumn;
  if (r.lastRow < 1) r.lastRow = r.firstRow;
  if (r.lastColumn < r.firstColumn) std::swap(r.firstColumn, r.lastColumn);
  if (r.lastRow < r.firstRow) std::swap(r.firstRow, r.lastRow);
  *out = r;
  return true;
}

long cellCount(const CellRange& r) {
  return long(r.lastColumn - r.firstColumn + 1) * (r.lastRow - r.firstRow + 1);
}

// One cash flow: numbers count, missing, blank and label cells are 0.
// Gives the kind that decides the result instead (NA or ERR), or kReal.
ValueKind cashFlow(int column, int row, double* value) {
  StackEntry e = readCellEntry(column, row);
  switch (e.kind) {
    case ValueKind::kInteger: *value = e.integer; return ValueKind::kReal;
    case ValueKind::kLong: *value = e.longValue; return ValueKind::kReal;
    case ValueKind::kReal: *value = e.real; return ValueKind::kReal;
    case ValueKind::kNa:
    case ValueKind::kErr: return e.kind;
    default: *value = 0; return ValueKind::kReal;
  }
}

const uint8_t* netPresentValue(uint16_t, const uint8_t* op) {
  CallFrame f = callFrame(1);
  const StackEntry& rateEntry = f.arg(0);
  if (isNaOrErr(rateEntry)) return op;
  double rate;
  CellRange r;
  if (!realArgument(rateEntry, &rate) || !cashFlowRange(&r) || cellCount(r) > 32767) {
    resultErr(f);
    return op;
  }
  double v = 1 + rate;
  int exponent;
  std::frexp(v, &exponent);
  if (v == 0 || !std::isfinite(v) || cellCount(r) * std::abs(exponent) > 2048) {
    resultErr(f);
    return op;
  }
  double d = 1 / v, factor = d, sum = 0;
  bool na = false;
  for (int column = r.firstColumn; column <= r.lastColumn; ++column) {
    for (int row = r.firstRow; row <= r.lastRow; ++row) {
      double value;
      ValueKind kind = cashFlow(column, row, &value);
      if (kind == ValueKind::kErr) {
        resultErr(f);
        return op;
      }
      if (kind == ValueKind::kNa) na = true;
      else sum += value * factor;
      factor *= d;
    }
  }
  if (na)
    resultNa(f);
  else
    resultForMode(f, sum);
  return op;
}

// "@IRR": Newton's iteration on the net present value as a function of the
// rate, over the flows after the first kept in the string area's free part.
constexpr int kIrrPassIterations = 40;
constexpr int kIrrMaxHalvings = 4;
constexpr int kIrrMaxPasses = 8;
constexpr int kIrrFlowCapacity = kStringAreaBytes / int(sizeof(double));
double irrFlows[kIrrFlowCapacity];

enum class IrrEnd { kRate, kMinusOne, kErr, kFault };

IrrEnd iterateIrr(double first, const double* flows, int count, double guess, double* rate) {
  double tolerance = std::fabs(first) * 1e-7;
  double r = guess;
  for (int pass = 0; pass < kIrrMaxPasses; ++pass) {
    int halvings = 0;
    for (int i = 0; i < kIrrPassIterations; ++i) {
      double x = 1 / (1 + r);
      // npv = c0 + sum c(i) x^i; its derivative by r is -sum i c(i) x^(i+1).
      double npv = first, slope = 0, power = x;
      for (int k = 0; k < count; ++k) {
        slope -= (k + 1) * flows[k] * power * x;
        npv += flows[k] * power;
        power *= x;
      }
      if (!std::isfinite(npv) || !std::isfinite(slope)) return IrrEnd::kFault;
      if (std::fabs(npv) < tolerance) {
        *rate = r;
        return IrrEnd::kRate;
      }
      int npvExponent, slopeExponent;
      std::frexp(npv, &npvExponent);
      std::frexp(slope, &slopeExponent);
      if (slope == 0 || npvExponent - slopeExponent > 3) {
        // The step would be too long to trust: move towards -1 instead.
        r = (r - 1) / 2;
        if (++halvings > kIrrMaxHalvings) return IrrEnd::kMinusOne;
        if (r <= -1) r = -0.9;
        continue;
      }
      halvings = 0;
      r -= npv / slope;
      if (r <= -1) r = -0.9;
    }
    if (r < -1) return IrrEnd::kErr;
    r = -std::log2(std::exp(1.0));
  }
  return IrrEnd::kErr;
}

const uint8_t* internalRate(uint16_t, const uint8_t* op) {
  CallFrame f = callFrame(1);
  const StackEntry& guessEntry = f.arg(0);
  if (isNaOrErr(guessEntry)) return op;
  double guess;
  CellRange r;
  if (!realArgument(guessEntry, &guess) || !cashFlowRange(&r) || !std::isfinite(guess)) {
    resultErr(f);
    return op;
  }
  if (guess < -1) guess = 0;
  double first;
  ValueKind kind = cashFlow(r.firstColumn, r.firstRow, &first);
  if (kind != ValueKind::kReal) {
    resultKind(f, kind);
    return op;
  }
  if (first == 0) {
    resultErr(f);
    return op;
  }
  // The list lives where the string area is free above the arguments.
  int capacity = (kStringAreaBytes - stringAreaTop(valueStack.level)) / int(sizeof(double));
  double sign = first < 0 ? -1 : 1;
  int count = 0;
  bool na = false, started = false;
  for (int column = r.firstColumn; column <= r.lastColumn; ++column) {
    for (int row = r.firstRow; row <= r.lastRow; ++row) {
      if (!started) {
        started = true;
        continue;
      }
      double value;
      kind = cashFlow(column, row, &value);
      if (kind == ValueKind::kErr) {
        resultErr(f);
        return op;
      }
      if (kind == ValueKind::kNa) na = true;
      if (count >= capacity || count >= kIrrFlowCapacity) {
        resultErr(f);
        return op;
      }
      irrFlows[count++] = kind == ValueKind::kNa ? 0 : value * sign;
    }
  }
  if (na) {
    resultNa(f);
    return op;
  }
  if (count == 0) {
    resultErr(f);
    return op;
  }
  double rate = 0;
  switch (iterateIrr(first * sign, irrFlows, count, guess, &rate)) {
    case IrrEnd::kRate: resultReal(f, rate); break;
    case IrrEnd::kMinusOne: resultInteger(f, -1); break;
    case IrrEnd::kErr: resultErr(f); break;
    case IrrEnd::kFault: return abandonUnit();
  }
  return op;
}

}  // namespace

void registerFinancialFunctions() {
  for (int code : {kOpPmt, kOpPv, kOpFv, kOpRate, kOpTerm, kOpCterm, kOpSln, kOpSyd, kOpDdb})
    registerPrimitiveHandler(code, annuity);
  registerPrimitiveHandler(kOpNpv, netPresentValue);
  registerPrimitiveHandler(kOpIrr, internalRate);
}
