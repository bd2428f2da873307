// findCell on a store of 1,000,000 reals (100 columns of 10,000 rows on
// resident pages), in random and in sequential order. Every case reports
// ns per lookup and, as "x_lower_bound", its cost as a multiple of
// std::lower_bound over a sorted vector of the same million (column, row)
// keys, measured in the same run over the same lookups.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

#include "platform/ems.h"
#include "platform/memory.h"
#include "startup/reset.h"
#include "store/cellfunc.h"
#include "vm/vm.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kColumns = 100;
constexpr int kRows = 10'000;
constexpr int kBatch = 1024;

struct Lookup {
  int column, row;
};

uint32_t keyOf(int column, int row) { return uint32_t(column) << 16 | uint32_t(row); }

// The store and the baseline's keys, built once per run.
struct Fixture {
  std::vector<uint32_t> keys;
  bool ready = false;
};

Fixture& fixture() {
  static Fixture f = [] {
    Fixture made;
    resetEngine();
    dosMemoryReset();
    emsReset(0);
    vmStart(VmSettings{});
    storeStart();
    made.ready = createCells(1, 1, kColumns, kRows, kKindReal);
    for (int c = 1; c <= kColumns; ++c)
      for (int r = 1; r <= kRows; ++r) made.keys.push_back(keyOf(c, r));
    return made;
  }();
  return f;
}

std::vector<Lookup> randomLookups() {
  std::mt19937 random(7);
  std::vector<Lookup> lookups(1 << 16);
  for (Lookup& l : lookups)
    l = {std::uniform_int_distribution<int>(1, kColumns)(random),
         std::uniform_int_distribution<int>(1, kRows)(random)};
  return lookups;
}

std::vector<Lookup> sequentialLookups() {
  std::vector<Lookup> lookups;
  for (int c = 1; c <= kColumns; ++c)
    for (int r = 1; r <= kRows; ++r) lookups.push_back({c, r});
  return lookups;
}

[[gnu::noinline]] int storeBatch(const std::vector<Lookup>& lookups, size_t& next) {
  int found = 0;
  for (int i = 0; i < kBatch; ++i) {
    const Lookup& l = lookups[next];
    found += findCell(l.column, l.row);
    if (++next == lookups.size()) next = 0;
  }
  return found;
}

[[gnu::noinline]] int baselineBatch(const std::vector<uint32_t>& keys,
                                    const std::vector<Lookup>& lookups, size_t& next) {
  int found = 0;
  for (int i = 0; i < kBatch; ++i) {
    const Lookup& l = lookups[next];
    uint32_t key = keyOf(l.column, l.row);
    auto it = std::lower_bound(keys.begin(), keys.end(), key);
    found += it != keys.end() && *it == key;
    if (++next == lookups.size()) next = 0;
  }
  return found;
}

void runLookups(benchmark::State& state, const std::vector<Lookup>& lookups) {
  Fixture& f = fixture();
  if (!f.ready) {
    state.SkipWithError("the store could not be built");
    return;
  }
  size_t next = 0;
  long batches = 0;
  auto begin = Clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(storeBatch(lookups, next));
    ++batches;
  }
  double storeNs = std::chrono::duration<double, std::nano>(Clock::now() - begin).count();

  // The same lookups, as many of them, through the baseline.
  next = 0;
  begin = Clock::now();
  for (long i = 0; i < batches; ++i) benchmark::DoNotOptimize(baselineBatch(f.keys, lookups, next));
  double baselineNs = std::chrono::duration<double, std::nano>(Clock::now() - begin).count();

  double count = double(batches) * kBatch;
  state.SetItemsProcessed(int64_t(count));
  state.counters["ns_per_lookup"] = storeNs / count;
  state.counters["baseline_ns"] = baselineNs / count;
  state.counters["x_lower_bound"] = storeNs / baselineNs;
}

void BM_FindCellRandom(benchmark::State& state) {
  static const std::vector<Lookup> lookups = randomLookups();
  runLookups(state, lookups);
}

void BM_FindCellSequential(benchmark::State& state) {
  static const std::vector<Lookup> lookups = sequentialLookups();
  runLookups(state, lookups);
}

BENCHMARK(BM_FindCellRandom);
BENCHMARK(BM_FindCellSequential);

}  // namespace
