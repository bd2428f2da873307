// The data sort's speed beside a baseline measured in the same run: the
// rows of a three-column range ordered by two keys (a group number with
// many repeats ascending, then a real descending) with sortRange, against
// std::stable_sort of the same two keys held in a plain vector. A range
// holds at most the sheet's 32,000 rows, so the sort runs over 32,000
// rows; "x_stable" is the sort's time over the baseline's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_app.h"
#include "compiler/builder.h"
#include "data/sort.h"
#include "store/cellfunc.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = kLastSheetRow;

struct Row {
  double group, value, payload;
};

std::vector<Row> rows() {
  std::mt19937 rng(11);
  std::vector<Row> out(static_cast<size_t>(kRows));
  for (int i = 0; i < kRows; ++i)
    out[size_t(i)] = Row{double(rng() % 100), double(rng() % 100000) / 7.0, double(i)};
  return out;
}

std::string applicationPath() {
  static std::string path;
  if (!path.empty()) return path;
  ApplicationDescription d;
  d.styles.push_back(StyleSpec{});
  for (int column = 1; column <= 3; ++column)
    for (int row = 1; row <= kRows; ++row) d.cells.push_back(realCell(column, row));
  d.writeDataFile = false;
  path = benchapp::writeBenchApplication(d, "SORT.OVR");
  return path;
}

void writeRows(const std::vector<Row>& data) {
  for (int row = 1; row <= kRows; ++row) {
    const Row& r = data[size_t(row - 1)];
    const double values[] = {r.group, r.value, r.payload};
    for (int column = 1; column <= 3; ++column)
      if (findCell(column, row)) setReal(values[column - 1]);
  }
}

double stableSortNanos(const std::vector<Row>& data) {
  std::vector<Row> copy = data;
  auto start = Clock::now();
  std::stable_sort(copy.begin(), copy.end(), [](const Row& a, const Row& b) {
    if (a.group != b.group) return a.group < b.group;
    return a.value > b.value;
  });
  benchmark::DoNotOptimize(copy.data());
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void BM_SortTwoKeysAgainstStableSort(benchmark::State& state) {
  if (!benchapp::loadApplicationAt(applicationPath())) {
    state.SkipWithError("the application did not load");
    return;
  }
  std::vector<Row> data = rows();
  double sortTotal = 0, stableTotal = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    writeRows(data);
    state.ResumeTiming();
    auto start = Clock::now();
    sortRange(CellRange{1, 1, 3, int16_t(kRows)}, SortKey{1, kSortAscending}, SortKey{2, kSortDescending});
    sortTotal += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    state.PauseTiming();
    stableTotal += stableSortNanos(data);
    ++runs;
    state.ResumeTiming();
  }
  state.counters["sort_ms"] = sortTotal / double(runs) / 1e6;
  state.counters["stable_ms"] = stableTotal / double(runs) / 1e6;
  state.counters["x_stable"] = sortTotal / stableTotal;
}
BENCHMARK(BM_SortTwoKeysAgainstStableSort)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
