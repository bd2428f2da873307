// From key to repainted screen in an application of 100,000 formula units:
// typing a number into an open input cell and pressing Enter (the entry is
// read, stored, the one dependent unit recalculated, the window, cell line
// and bottom line repainted), beside the baseline of one pointer move with
// its repaint measured in the same run ("x_move" is the ratio). In-process,
// on the headless screen.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_app.h"
#include "compiler/builder.h"
#include "formula/code.h"
#include "formula/parser.h"
#include "formula/program.h"
#include "formula/recalc.h"
#include "functions/functions.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "platform/ems.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "startup/appfile.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "store/cellfunc.h"
#include "store/settings.h"
#include "vm/vm.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kUnits = 100000;
constexpr int kRows = 32000;

std::string applicationPath() {
  static std::string path;
  if (!path.empty()) return path;
  ApplicationDescription d;
  d.styles.push_back(StyleSpec{});
  for (int i = 0; i < kUnits; ++i) {
    int inputColumn = 1 + i / kRows, row = 1 + i % kRows;
    int column = 5 + i / kRows;
    d.cells.push_back(realCell(inputColumn, row));
    d.cells.push_back(realCell(column, row, 0, kFormulaMark | kProtectedMark | kValueEmpty));
    d.formulas.push_back(benchapp::doubledPlusOneUnit(column, row, inputColumn, row));
  }
  d.writeDataFile = false;
  path = benchapp::writeBenchApplication(d, "ENTRY.OVR");
  return path;
}

bool setUp() {
  static bool ready = [] {
    if (!benchapp::loadApplicationAt(applicationPath())) return false;
    if (startRecalculation(formulaList).result != BuildResult::kBuilt) return false;
    recalculate();
    benchapp::showScreen();
    panelState.globalProtection = true;
    return true;
  }();
  return ready;
}

void typeKeys(const std::vector<int>& codes) {
  std::vector<BiosKey> keys;
  for (int code : codes) {
    BiosKey key = 0;
    if (biosForKey(code, &key)) keys.push_back(key);
  }
  scriptKeysAppend(keys);
  while (scriptKeysLeft() > 0 || keyWaiting()) {
    int code = nextKey();
    if (code == kKeyScriptEnd) break;
    readyKey(code);
  }
  repaintWindows();
  updateCellLine();
  repaintBottomLine();
}

double pointerMoveMicros(int rounds) {
  auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) typeKeys({i % 2 == 0 ? kKeyDown : kKeyUp});
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
}

void BM_TypeNumberIntoInputCell(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("the application did not load");
    return;
  }
  double baseline = pointerMoveMicros(500);
  double total = 0;
  int64_t n = 0;
  for (auto _ : state) {
    int digit = '1' + int(n % 9);
    auto start = Clock::now();
    typeKeys({digit, '5', kKeyEnter});
    total += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    ++n;
  }
  state.counters["us"] = total / double(n);
  state.counters["move_us"] = baseline;
  state.counters["x_move"] = (total / double(n)) / baseline;
}
BENCHMARK(BM_TypeNumberIntoInputCell);

}  // namespace
