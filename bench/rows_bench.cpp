// Row insertion beside a baseline measured in the same run: one row
// inserted at the top of a sheet of 100,000 formula units (columns B..E of
// 25,000 rows, each reading column A of its row), against one full
// recalculation of the same sheet. The insertion moves the cells of every
// band, rewrites every reference and target of the program, and leaves the
// program to be resolved again by the next recalculation, which is not
// part of the insertion's time. "x_recalc" is the insertion's time over
// the recalculation's; the deletion of the same row is measured the same
// way ("delete_x_recalc").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_app.h"
#include "compiler/builder.h"
#include "data/rows.h"
#include "formula/recalc.h"
#include "store/cellfunc.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 25000;
constexpr int kFormulaColumns = 4;   // B..E

std::string applicationPath() {
  static std::string path;
  if (!path.empty()) return path;
  ApplicationDescription d;
  d.styles.push_back(StyleSpec{});
  for (int column = 1; column <= 1 + kFormulaColumns; ++column)
    for (int row = 1; row <= kRows; ++row)
      d.cells.push_back(column == 1 ? realCell(1, row) : realCell(column, row, 0, kFormulaMark | kValueEmpty));
  for (int row = 1; row <= kRows; ++row)
    for (int column = 2; column <= 1 + kFormulaColumns; ++column)
      d.formulas.push_back(benchapp::doubledPlusOneUnit(column, row, 1, row));
  d.worksheet.lastColumnInUse = 1 + kFormulaColumns;
  d.worksheet.lastRowInUse = kRows + 10;
  d.writeDataFile = false;
  path = benchapp::writeBenchApplication(d, "ROWS.OVR");
  return path;
}

double nanosOf(void (*work)()) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void fullRecalc() {
  requestFullRecalc();
  recalculate();
}

void BM_InsertRowAtTopAgainstFullRecalc(benchmark::State& state) {
  if (!benchapp::loadApplicationAt(applicationPath()) ||
      startRecalculation(formulaList).result != BuildResult::kBuilt) {
    state.SkipWithError("the application did not load");
    return;
  }
  fullRecalc();
  double insertTotal = 0, deleteTotal = 0, recalcTotal = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    insertTotal += nanosOf([] {
      if (insertRows(1, 1) != RowEdit::kDone) std::abort();
    });
    state.PauseTiming();
    fullRecalc();   // resolves the program again
    state.ResumeTiming();
    deleteTotal += nanosOf([] {
      if (deleteRows(1, 1) != RowEdit::kDone) std::abort();
    });
    state.PauseTiming();
    fullRecalc();
    recalcTotal += nanosOf(fullRecalc);
    ++runs;
    state.ResumeTiming();
  }
  state.counters["insert_ms"] = insertTotal / double(runs) / 1e6;
  state.counters["delete_ms"] = deleteTotal / double(runs) / 1e6;
  state.counters["recalc_ms"] = recalcTotal / double(runs) / 1e6;
  state.counters["x_recalc"] = insertTotal / recalcTotal;
  state.counters["delete_x_recalc"] = deleteTotal / recalcTotal;
}
BENCHMARK(BM_InsertRowAtTopAgainstFullRecalc)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
