// cellDisplayText for real cells in fixed 2, general and currency formats
// in a column of 12, in ns per call, each beside snprintf("%.2f") of the
// same values measured in the same run ("x_snprintf" is the ratio). The
// values mix magnitudes from 1E-3 to 1E+9 and both signs, so that general
// format takes its retries now and then.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "screen/format.h"
#include "startup/reset.h"
#include "store/cellfunc.h"
#include "store/intl.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBatch = 1024;
constexpr int kWidth = 12;
constexpr int kStyle = 1;

std::vector<CellRecord> makeCells() {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> mantissa(-1, 1);
  std::uniform_int_distribution<int> exponent(-3, 9);
  std::vector<CellRecord> cells(kBatch);
  for (CellRecord& r : cells) {
    r = CellRecord{};
    r.header = CellHeader(kKindReal | kProtectedMark | kStyle);
    r.row = 1;
    setPayloadReal(r, mantissa(random) * std::pow(10.0, exponent(random)));
  }
  return cells;
}

[[gnu::noinline]] int formatBatch(const std::vector<CellRecord>& cells, DisplayText* out) {
  int sum = 0;
  for (const CellRecord& r : cells) {
    cellDisplayText(&r, kWidth, 0, out);
    sum += out->text[kWidth - 2];
  }
  return sum;
}

[[gnu::noinline]] int snprintfBatch(const std::vector<CellRecord>& cells, char* out) {
  int sum = 0;
  for (const CellRecord& r : cells) {
    int n = std::snprintf(out, 64, "%.2f", payloadReal(r));
    sum += out[n - 1];
  }
  return sum;
}

void runFormat(benchmark::State& state, int code, int decimals) {
  static const std::vector<CellRecord> cells = makeCells();
  resetEngine();
  StyleWords words;
  setFormat(&words, code, decimals);
  store.attrWord[kStyle] = words.attrWord;
  store.styleWord[kStyle] = words.styleWord;
  store.numberWord[kStyle] = words.numberWord;

  DisplayText out;
  long batches = 0;
  auto begin = Clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(formatBatch(cells, &out));
    ++batches;
  }
  double formatNs = std::chrono::duration<double, std::nano>(Clock::now() - begin).count();

  char text[64];
  begin = Clock::now();
  for (long i = 0; i < batches; ++i) benchmark::DoNotOptimize(snprintfBatch(cells, text));
  double baselineNs = std::chrono::duration<double, std::nano>(Clock::now() - begin).count();

  double count = double(batches) * kBatch;
  state.SetItemsProcessed(int64_t(count));
  state.counters["ns_per_call"] = formatNs / count;
  state.counters["snprintf_ns"] = baselineNs / count;
  state.counters["x_snprintf"] = formatNs / baselineNs;
}

void BM_CellDisplayTextFixed2(benchmark::State& state) { runFormat(state, kFormatFixed, 2); }
void BM_CellDisplayTextGeneral(benchmark::State& state) { runFormat(state, kFormatGeneral, 0); }
void BM_CellDisplayTextCurrency(benchmark::State& state) { runFormat(state, kFormatCurrency, 2); }

BENCHMARK(BM_CellDisplayTextFixed2);
BENCHMARK(BM_CellDisplayTextGeneral);
BENCHMARK(BM_CellDisplayTextCurrency);

}  // namespace
