// The data table's speed beside a baseline measured in the same run: a
// one-input table of 1,000 input values over a model of 1,000 formulas
// that all read the input cell (and one more formula, the table's, that
// reads the last of them), against 1,000 full recalculations of the same
// sheet. Each input the table puts in recalculates the units that read
// it, so both sides evaluate the model 1,000 times; "x_full" is the
// table's time over the baseline's and shows what the table adds (the
// entries, the scan, the results written, the input put back).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_app.h"
#include "compiler/builder.h"
#include "data/datatable.h"
#include "formula/program.h"
#include "formula/recalc.h"
#include "screen/panel.h"
#include "store/cellfunc.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFormulas = 1000;
constexpr int kInputs = 1000;

// A1 the input; B1..B1000 the model (A1 * 2 + 1 each); the table D1..E1001
// with its inputs in column D and its formula E1 (B1000 * 2 + 1); every
// result cell exists.
std::string applicationPath() {
  static std::string path;
  if (!path.empty()) return path;
  ApplicationDescription d;
  d.styles.push_back(StyleSpec{});
  d.cells.push_back(realCell(1, 1));
  for (int row = 1; row <= kFormulas; ++row) {
    d.cells.push_back(realCell(2, row, 0, kFormulaMark | kProtectedMark | kValueEmpty));
    d.formulas.push_back(benchapp::doubledPlusOneUnit(2, row, 1, 1));
  }
  for (int row = 2; row <= kInputs + 1; ++row) d.cells.push_back(realCell(4, row));
  d.cells.push_back(realCell(5, 1, 0, kFormulaMark | kProtectedMark | kValueEmpty));
  d.formulas.push_back(benchapp::doubledPlusOneUnit(5, 1, 2, kFormulas));
  for (int row = 2; row <= kInputs + 1; ++row) d.cells.push_back(realCell(5, row));
  d.writeDataFile = false;
  path = benchapp::writeBenchApplication(d, "TABLE.OVR");
  return path;
}

bool setUp() {
  if (!benchapp::loadApplicationAt(applicationPath())) return false;
  if (startRecalculation(formulaList).result != BuildResult::kBuilt) return false;
  recalculate();
  benchapp::showScreen();
  panelState.globalProtection = false;
  for (int row = 2; row <= kInputs + 1; ++row)
    if (findCell(4, row)) setReal(row - 1);
  setDataTableAt(kMainDataTable, DataTable{CellRange{4, 1, 5, int16_t(kInputs + 1)}, kDataTableOneInput});
  setMainInputCell(1, CellAddress{1, 1});
  return true;
}

double fullRecalcNanos() {
  auto start = Clock::now();
  for (int i = 0; i < kInputs; ++i) {
    requestFullRecalc();
    recalculate();
  }
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void BM_DataTableAgainstFullRecalcs(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("the application did not load");
    return;
  }
  double tableTotal = 0, fullTotal = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    TableReport report = computeDataTable(kMainDataTable);
    tableTotal += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (report.outcome != TableOutcome::kComputed) {
      state.SkipWithError("the table was not computed");
      return;
    }
    state.PauseTiming();
    fullTotal += fullRecalcNanos();
    ++runs;
    state.ResumeTiming();
  }
  // The last result: input 1000 through the model, then the table's formula.
  CellValue last = findCell(5, kInputs + 1) ? currentCellValue() : CellValue{};
  if (last.kind != CellValueKind::kReal || last.real != (kInputs * 2 + 1) * 2 + 1) {
    state.SkipWithError("the table's last result is wrong");
    return;
  }
  state.counters["table_ms"] = tableTotal / double(runs) / 1e6;
  state.counters["full_ms"] = fullTotal / double(runs) / 1e6;
  state.counters["x_full"] = tableTotal / fullTotal;
}
BENCHMARK(BM_DataTableAgainstFullRecalcs)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
