// The data commands' speed, each beside a baseline measured in the same
// run:
//  - {LET} and {PUT} in a {FOR} loop of 100,000 passes, each pass storing
//    the counter's double into a cell, against the same number of numbers
//    typed into the pointer's cell through READY mode's entry path (digits
//    and Enter, read, stored, recalculated); "x_typed" is the time of one
//    pass (the loop step included) over the time of one typed entry.
//  - {RECALC} of a 10,000-cell range of formulas, against a full
//    recalculation of the same sheet ("x_full" is the ratio).
// In-process, on the headless screen, as the main loop runs the macros.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_app.h"
#include "compiler/builder.h"
#include "formula/code.h"
#include "formula/program.h"
#include "formula/recalc.h"
#include "macro/interp.h"
#include "macro/nextkey.h"
#include "startup/wiring.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPasses = 100000;
constexpr int kRecalcCells = 10000;

// The loops' application: the counter C1, the target A1 (also TAB's
// corner), the loops and their bodies in column H, each macro one cell. With `formulas`, the
// 10,000 formulas of column E over column D, and no loops.
std::string applicationPath(bool formulas) {
  static std::string paths[2];
  std::string& path = paths[formulas ? 1 : 0];
  if (!path.empty()) return path;
  ApplicationDescription d;
  d.styles.push_back(StyleSpec{});
  if (formulas) {
    for (int row = 1; row <= kRecalcCells; ++row) {
      d.cells.push_back(realCell(4, row));
      d.cells.push_back(realCell(5, row, 0, kFormulaMark | kProtectedMark | kValueEmpty));
      d.formulas.push_back(benchapp::doubledPlusOneUnit(5, row, 4, row));
    }
    d.cells.push_back(plainLabelCell(8, 1, "{RECALC E1..E" + std::to_string(kRecalcCells) + "}"));
    d.rangeNames = {{"RECALC", CellRange{8, 1, 8, 1}}};
  } else {
    std::string loop = ",1," + std::to_string(kPasses) + ",1,";
    d.cells.push_back(realCell(1, 1));
    d.cells.push_back(realCell(3, 1));
    d.cells.push_back(plainLabelCell(8, 1, "{FOR C1" + loop + "LETBODY}"));
    // A row between them, so that each macro ends after its own cell.
    d.cells.push_back(plainLabelCell(8, 3, "{FOR C1" + loop + "PUTBODY}"));
    d.cells.push_back(plainLabelCell(8, 10, "{LET A1,C1*2}"));
    d.cells.push_back(plainLabelCell(8, 12, "{PUT TAB,0,0,C1*2}"));
    d.rangeNames = {{"LETLOOP", CellRange{8, 1, 8, 1}},   {"PUTLOOP", CellRange{8, 3, 8, 3}},
                    {"LETBODY", CellRange{8, 10, 8, 10}}, {"PUTBODY", CellRange{8, 12, 8, 12}},
                    {"TAB", CellRange{1, 1, 2, 2}}};
  }
  d.writeDataFile = false;
  path = benchapp::writeBenchApplication(d, formulas ? "RECALC.OVR" : "LET.OVR");
  return path;
}

// Loads the application the benchmark needs unless it is loaded already.
bool setUp(bool formulas) {
  static int loaded = -1;
  if (loaded == int(formulas)) return true;
  loaded = -1;
  if (!benchapp::loadApplicationAt(applicationPath(formulas))) return false;
  if (formulas && startRecalculation(formulaList).result != BuildResult::kBuilt) return false;
  recalculate();
  installMacroInterpreter();
  benchapp::showScreen();
  setWindowPointer(0, CellAddress{1, 1});
  loaded = int(formulas);
  return true;
}

// One typed entry of two digits and Enter into the pointer's cell.
double typedEntryNanos(int entries) {
  std::vector<BiosKey> script;
  for (int i = 0; i < entries; ++i)
    for (int code : {int('1') + i % 9, int('5'), kKeyEnter}) {
      BiosKey key = 0;
      biosForKey(code, &key);
      script.push_back(key);
    }
  scriptKeysClear();
  scriptKeysAppend(script);
  auto start = Clock::now();
  benchapp::runMainLoop();
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / entries;
}

double macroNanos(const char* location) {
  scriptKeysClear();
  auto start = Clock::now();
  if (!startMacro(location)) return -1;
  benchapp::runMainLoop();
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void loopAgainstTyping(benchmark::State& state, const char* loop) {
  if (!setUp(false)) {
    state.SkipWithError("the application did not load");
    return;
  }
  double typed = typedEntryNanos(kPasses);
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    double nanos = macroNanos(loop);
    if (nanos < 0) {
      state.SkipWithError("the macro did not start");
      return;
    }
    total += nanos;
    ++runs;
  }
  double pass = total / double(runs) / kPasses;
  state.counters["pass_ns"] = pass;
  state.counters["typed_ns"] = typed;
  state.counters["x_typed"] = pass / typed;
}

void BM_LetInForLoop(benchmark::State& state) { loopAgainstTyping(state, "LETLOOP"); }
BENCHMARK(BM_LetInForLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PutInForLoop(benchmark::State& state) { loopAgainstTyping(state, "PUTLOOP"); }
BENCHMARK(BM_PutInForLoop)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RecalcRangeAgainstFullRecalc(benchmark::State& state) {
  if (!setUp(true)) {
    state.SkipWithError("the application did not load");
    return;
  }
  double full = 0;
  const int fullRuns = 20;
  for (int i = 0; i < fullRuns; ++i) {
    auto start = Clock::now();
    requestFullRecalc();
    recalculate();
    full += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  }
  full /= fullRuns;
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    double nanos = macroNanos("RECALC");
    if (nanos < 0) {
      state.SkipWithError("the macro did not start");
      return;
    }
    total += nanos / 1000;
    ++runs;
  }
  state.counters["recalc_us"] = total / double(runs);
  state.counters["full_us"] = full;
  state.counters["x_full"] = total / double(runs) / full;
}
BENCHMARK(BM_RecalcRangeAgainstFullRecalc)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
