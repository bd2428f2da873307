// Loading an application of a million cells: ns per cell for opening and
// loading (the skeleton, label texts and layout), beside a baseline of
// reading the same file's bytes once, measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compiler/builder.h"
#include "platform/ems.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "startup/appfile.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "startup/reset.h"
#include "store/cellfunc.h"
#include "vm/vm.h"
#include "bench_app.h"

namespace {

constexpr int kColumns = 100;
constexpr int kRows = 10000;   // 1,000,000 cells

void quietBox(const std::string&) {}

// The application is built on the first call only. The static path stays empty until the file is
// written, so both benchmarks read the same file, and building it falls outside their timed loops.
const std::string& applicationPath() {
  static std::string path;
  if (!path.empty()) return path;
  ApplicationDescription d;
  d.styles.push_back(StyleSpec{});
  d.cells.reserve(static_cast<size_t>(kColumns) * kRows);
  // Cells go in column by column. Rows 1, 11, ... 9991 pass the test below, which gives each
  // column 1,000 labels and 9,000 reals.
  for (int c = 1; c <= kColumns; ++c) {
    for (int r = 1; r <= kRows; ++r) {
      // Every tenth row a label, so that the text stream is exercised too.
      if (r % 10 == 1) d.cells.push_back(plainLabelCell(c, r, "Item " + std::to_string(r)));
      else d.cells.push_back(realCell(c, r));
    }
  }
  path = benchapp::writeBenchApplication(d, "BIG.OVR");
  return path;
}

// Opening is given no path of its own, so the path is left in the run state, after the resets.
void freshEngine(const std::string& path) {
  resetEngine();
  dosMemoryReset();
  emsReset(0);
  VmSettings settings;
  settings.noEms = true;
  vmStart(settings);
  storeStart();
  setMessageBoxHook(quietBox);
  run.appPath = path;
}

void BM_ReadFileBaseline(benchmark::State& state) {
  const std::string& path = applicationPath();
  // One 64 KB buffer serves every pass, so its allocation is not timed.
  std::vector<char> buffer(1 << 16);
  long long total = 0;
  for (auto _ : state) {
    FileHandle f = fileOpen(path, FileAccess::Read);
    long n;
    while ((n = fileRead(f, buffer.data(), static_cast<long>(buffer.size()))) > 0) total += n;
    fileClose(f);
  }
  benchmark::DoNotOptimize(total);
  // The rate is cells times iterations over time, and the inversion makes it seconds per cell: 10
  // ms a pass over 1,000,000 cells is 1e-8, shown as 10n.
  state.counters["ns_per_cell"] = benchmark::Counter(
      static_cast<double>(kColumns) * kRows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadFileBaseline)->Unit(benchmark::kMillisecond);

void BM_LoadMillionCells(benchmark::State& state) {
  const std::string& path = applicationPath();
  for (auto _ : state) {
    // The engine's reset is kept off the clock; only opening and loading count.
    state.PauseTiming();
    freshEngine(path);
    state.ResumeTiming();
    // Loading is tried only when opening succeeded.
    if (openApplicationChecked(false) != AppResult::kOk || loadApplicationChecked() != AppResult::kOk) {
      state.SkipWithError("the application did not load");
      break;
    }
  }
  state.counters["ns_per_cell"] = benchmark::Counter(
      static_cast<double>(kColumns) * kRows, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // Closes what the last pass left open; earlier passes are followed by the reset in freshEngine.
  closeApplication();
}
BENCHMARK(BM_LoadMillionCells)->Unit(benchmark::kMillisecond);

}  // namespace
