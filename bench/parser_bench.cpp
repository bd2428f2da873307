// The formula compiler on typical formula text: nanoseconds per formula
// compiled (tokens read, fragments joined, the code laid out), beside
// number entry of "123" measured in the same run; "x_number_entry" is the
// compile's cost as a multiple of reading that one short number, the
// least work any typed text causes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "formula/parser.h"
#include "store/intl.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBatch = 256;

const char* const kFormulas[] = {
    "A1+B2*3",
    "(A1-A2)^2+(B1-B2)^2",
    "@SUM(A1..A20)/@COUNT(A1..A20)",
    "@IF(A1>0#AND#B1<>\"\",\"positive\",\"other\")",
    "@CHOOSE(A1,10,20,30,40)",
    "@ROUND(@PMT(B1,B2/12,B3*12),2)",
};
constexpr int kFormulaCount = int(sizeof kFormulas / sizeof kFormulas[0]);

long compileBatch(std::string_view text, std::vector<uint8_t>* code) {
  long bytes = 0;
  int position = 0;
  for (int i = 0; i < kBatch; ++i) {
    compileText(text, code, &position);
    bytes += long(code->size());
  }
  return bytes;
}

long numberBatch() {
  long sum = 0;
  StackEntry entry{};
  for (int i = 0; i < kBatch; ++i) {
    readNumberText("123", &entry);
    sum += entry.integer;
  }
  return sum;
}

void BM_CompileFormula(benchmark::State& state) {
  resetInternationalSettings();
  std::string_view text = kFormulas[state.range(0)];
  std::vector<uint8_t> code;
  code.reserve(kMaxFormulaCodeBytes);
  int position = 0;
  if (!compileText(text, &code, &position)) {
    state.SkipWithError("the formula does not compile");
    return;
  }
  state.SetLabel(std::string(text));

  long batches = 0;
  auto begin = Clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(compileBatch(text, &code));
    ++batches;
  }
  double compileNs = std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
  begin = Clock::now();
  for (long i = 0; i < batches; ++i) benchmark::DoNotOptimize(numberBatch());
  double numberNs = std::chrono::duration<double, std::nano>(Clock::now() - begin).count();

  double count = double(batches) * kBatch;
  state.SetItemsProcessed(int64_t(count));
  state.counters["ns_per_formula"] = compileNs / count;
  state.counters["number_entry_ns"] = numberNs / count;
  state.counters["x_number_entry"] = compileNs / numberNs;
}

BENCHMARK(BM_CompileFormula)->DenseRange(0, kFormulaCount - 1);

}  // namespace
