// Calls per second of four representative functions run as stand-alone
// formula code through the evaluator: @MID on a 40-character string,
// @DATEVALUE of '12/25/95', @PMT, and @IRR over 20 cash flows in cells.
// Beside each, the same computation written directly in C++ (a memcpy,
// the date reader called straight, the payment formula, a Newton
// iteration over an array) is measured in the same run; "x_direct" is the
// evaluator's cost as a multiple of it: what the value stack, the
// argument conversions and the cell reads add.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formula/code.h"
#include "formula/evaluator.h"
#include "functions/datetime.h"
#include "functions/functions.h"
#include "platform/ems.h"
#include "platform/memory.h"
#include "startup/reset.h"
#include "store/cellfunc.h"
#include "vm/vm.h"

namespace {

using Clock = std::chrono::steady_clock;
// Each batch function must run exactly this many computations, because runPair multiplies the
// batch count by it to get calls. Batching also spreads the cost of the benchmark loop over 256
// calls.
constexpr int kBatch = 256;
// The flows that follow the initial outlay; the outlay itself makes one more value, so the array
// and the cells hold 21.
constexpr int kFlows = 20;
constexpr int kFlowColumn = 200;   // out of the way of other benchmarks' cells

// Formula code, written as the compiler writes it.
struct Code {
  std::vector<uint8_t> bytes;
  // Appends the low byte first: 360 (0x168) becomes 0x68, 0x01. Bits above the sixteenth are
  // dropped.
  void word(int v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
  }
  void integer(int v) {
    word(kOpInt);
    word(v);
  }
  void real(double v) {
    word(kOpReal);
    uint8_t b[8];
    std::memcpy(b, &v, 8);
    bytes.insert(bytes.end(), b, b + 8);
  }
  // The text follows its length word without a terminator, so the length alone marks where the
  // next instruction begins.
  void string(const std::string& s) {
    word(kOpStr);
    word(int(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  // Columns are written zero-based in one byte each, rows as one-based words. Column 200 is stored
  // as 199, twice, since the range is one column wide.
  void range(int column, int firstRow, int lastRow) {
    word(kOpRange);
    bytes.push_back(uint8_t(column - 1));
    bytes.push_back(uint8_t(column - 1));
    word(firstRow);
    word(lastRow);
  }
  // Returns the code itself so that a function and the closing kOpExpressionEnd can be chained in
  // one statement.
  Code& op(int code) {
    word(code);
    return *this;
  }
};

const std::string kText = "The quick brown fox jumps over a lazy do";
// One outlay, then 20 inflows adding up to 13,400. The sign changes once and the inflows exceed
// the outlay, so exactly one positive rate brings the net present value to zero.
const double kFlowValues[kFlows + 1] = {-10000, 1000, 1100, 1200, 1300, 1400, 1500, 1000,
                                        900,    800,  700,  600,  500,  400,  300,  200,
                                        100,    100,  100,  100,  100};

// Resets the engine and memory before starting the machine and the store, then registers the
// functions, so each benchmark begins from the same state. False means that a step failed and
// nothing should be measured.
bool freshEngine() {
  resetEngine();
  dosMemoryReset();
  emsReset(0);
  VmSettings settings;
  settings.noEms = true;
  if (!vmStart(settings) || !storeStart()) return false;
  registerAllFunctions();
  registerStringFunctions();
  registerDateTimeFunctions();
  registerFinancialFunctions();
  // Row r receives kFlowValues[r - 1], so the outlay is in row 1. The cells must exist before
  // findCell can select one for setReal. irrCode names the same column and rows.
  if (!createCells(kFlowColumn, 1, kFlowColumn, kFlows + 1, kKindReal)) return false;
  for (int row = 1; row <= kFlows + 1; ++row)
    if (!findCell(kFlowColumn, row) || !setReal(kFlowValues[row - 1])) return false;
  return true;
}

// The arguments are pushed first, then the function takes them from the stack. The result should
// be the 15 characters "brown fox jumps", which directMid copies.
std::vector<uint8_t> midCode() {
  Code c;
  c.string(kText);
  c.integer(10);
  c.integer(15);
  c.op(kOpMid).op(kOpExpressionEnd);
  return c.bytes;
}

std::vector<uint8_t> dateValueCode() {
  Code c;
  c.string("12/25/95");
  c.op(kOpDateValue).op(kOpExpressionEnd);
  return c.bytes;
}

// Principal, rate per period and number of periods, in that order: 250,000 at 0.5 % over 360
// periods gives about 1498.88 per period.
std::vector<uint8_t> pmtCode() {
  Code c;
  c.real(250000);
  c.real(0.005);
  c.integer(360);
  c.op(kOpPmt).op(kOpExpressionEnd);
  return c.bytes;
}

std::vector<uint8_t> irrCode() {
  Code c;
  c.real(0.1);
  c.range(kFlowColumn, 1, kFlows + 1);
  c.op(kOpIrr).op(kOpExpressionEnd);
  return c.bytes;
}

// Each run leaves its result on the value stack, so it is popped before the next one; otherwise
// the stack would grow with every call. The sum only keeps the results in use and is not compared
// with the direct computation.
[[gnu::noinline]] double evaluatorBatch(const std::vector<uint8_t>& code) {
  double sink = 0;
  for (int i = 0; i < kBatch; ++i) {
    runExpression(code.data(), int(code.size()));
    const StackEntry& top = stackTop();
    sink += top.kind == ValueKind::kReal ? top.real : double(top.integer + top.longValue);
    popValue();
  }
  return sink;
}

// ---- the direct computations ----------------------------------------------------

[[gnu::noinline]] double directMid() {
  char out[64];
  double sink = 0;
  for (int i = 0; i < kBatch; ++i) {
    size_t n = std::min<size_t>(15, kText.size() - 10);
    std::memcpy(out, kText.data() + 10, n);
    // Makes the compiler treat the buffer as used, so the whole copy is carried out and not just
    // the one byte read below.
    benchmark::DoNotOptimize(out);
    sink += out[0];
  }
  return sink;
}

[[gnu::noinline]] double directDateValue() {
  double sink = 0;
  for (int i = 0; i < kBatch; ++i) {
    int32_t serial = 0;
    readDateText("12/25/95", 1, 123, &serial);
    sink += serial;
  }
  return sink;
}

[[gnu::noinline]] double directPmt() {
  double sink = 0;
  for (int i = 0; i < kBatch; ++i) {
    double principal = 250000, rate = 0.005, term = 360;
    // Hides the constant rate from the compiler, which could otherwise work out the payment in
    // advance. The next line computes (1 + rate)^term, here about 6.02; a rate of 0 would make the
    // divisor e - 1 zero.
    benchmark::DoNotOptimize(rate);
    double e = std::exp(term * std::log1p(rate));
    sink += principal * rate * e / (e - 1);
  }
  return sink;
}

[[gnu::noinline]] double directIrr() {
  double sink = 0;
  for (int i = 0; i < kBatch; ++i) {
    double r = 0.1;
    benchmark::DoNotOptimize(r);
    for (int step = 0; step < 40; ++step) {
      // npv holds the outlay less the discounted inflows, the negative of the usual net present
      // value, and slope is its derivative by r. At r = 0.1 npv is about 2431 and slope is
      // positive, so the step lowers r. Entering round k, power is x to the k.
      double x = 1 / (1 + r), npv = -kFlowValues[0], slope = 0, power = x;
      for (int k = 1; k <= kFlows; ++k) {
        npv -= kFlowValues[k] * power;
        slope += k * kFlowValues[k] * power * x;
        power *= x;
      }
      if (std::fabs(npv) < 1e-3) break;
      r -= npv / slope;
    }
    sink += r;
  }
  return sink;
}

// Times the evaluator inside the benchmark loop, then repeats the direct function for the same
// number of batches. With equal counts, the ratio of the two total times is also the ratio per
// call. The direct loop runs after the benchmark loop and so stays out of the library's own time.
void runPair(benchmark::State& state, const std::vector<uint8_t>& code, double (*direct)()) {
  if (!freshEngine()) {
    state.SkipWithError("the engine could not start");
    return;
  }
  long batches = 0;
  auto begin = Clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(evaluatorBatch(code));
    ++batches;
  }
  double evaluatorNs = std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
  begin = Clock::now();
  for (long i = 0; i < batches; ++i) benchmark::DoNotOptimize(direct());
  double directNs = std::chrono::duration<double, std::nano>(Clock::now() - begin).count();

  double calls = double(batches) * kBatch;
  state.SetItemsProcessed(int64_t(calls));
  state.counters["calls_per_s"] = calls / (evaluatorNs * 1e-9);
  state.counters["direct_calls_per_s"] = calls / (directNs * 1e-9);
  state.counters["x_direct"] = evaluatorNs / directNs;
}

void BM_Mid(benchmark::State& state) { runPair(state, midCode(), directMid); }
void BM_DateValue(benchmark::State& state) { runPair(state, dateValueCode(), directDateValue); }
void BM_Pmt(benchmark::State& state) { runPair(state, pmtCode(), directPmt); }
void BM_Irr20(benchmark::State& state) { runPair(state, irrCode(), directIrr); }

// The time the library reports is for one batch of 256 calls; calls_per_s gives the rate for
// single calls.
BENCHMARK(BM_Mid);
BENCHMARK(BM_DateValue);
BENCHMARK(BM_Pmt);
BENCHMARK(BM_Irr20);

}  // namespace
