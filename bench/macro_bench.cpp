// The macro interpreter's speed: a {FOR} loop of 100,000 passes whose body
// moves the cell pointer down and back up around an {IF} test, run through
// the key fetch and the READY dispatch as the main loop runs it, beside
// the baseline of the same number of plain Down and Up keys typed from a
// key script through the same fetch and dispatch, measured in the same run.
// "cmd_per_s" counts the loop step, the two keys and the {IF} of each pass;
// "x_keys" is the time per macro step over the time per typed key.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_app.h"
#include "compiler/builder.h"
#include "formula/parser.h"
#include "formula/recalc.h"
#include "functions/functions.h"
#include "macro/interp.h"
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
#include "startup/wiring.h"
#include "store/cellfunc.h"
#include "store/settings.h"
#include "vm/vm.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPasses = 100000;
constexpr int kStepsPerPass = 4;   // the loop step, {DOWN}, {IF}, {UP}

std::string applicationPath() {
  static std::string path;
  if (!path.empty()) return path;
  ApplicationDescription d;
  d.styles.push_back(StyleSpec{});
  d.cells.push_back(realCell(3, 1));   // the counter
  d.cells.push_back(plainLabelCell(8, 1, "{FOR C1,1," + std::to_string(kPasses) + ",1,BODY}"));
  d.cells.push_back(plainLabelCell(8, 10, "{DOWN}{IF C1>0}{UP}"));
  d.rangeNames = {{"LOOP", CellRange{8, 1, 8, 1}}, {"BODY", CellRange{8, 10, 8, 10}}};
  d.writeDataFile = false;
  path = benchapp::writeBenchApplication(d, "LOOP.OVR");
  return path;
}

bool setUp() {
  static bool ready = [] {
    if (!benchapp::loadApplicationAt(applicationPath())) return false;
    installMacroInterpreter();
    benchapp::showScreen();
    return true;
  }();
  return ready;
}

double typedKeyNanos(int keys) {
  std::vector<BiosKey> script;
  BiosKey down = 0, up = 0;
  biosForKey(kKeyDown, &down);
  biosForKey(kKeyUp, &up);
  for (int i = 0; i < keys; ++i) script.push_back(i % 2 == 0 ? down : up);
  scriptKeysClear();
  scriptKeysAppend(script);
  auto start = Clock::now();
  benchapp::runMainLoop();
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count() / keys;
}

void BM_ForLoopMovingThePointer(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("the application did not load");
    return;
  }
  double keyNanos = typedKeyNanos(2 * kPasses);
  double total = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    scriptKeysClear();
    auto start = Clock::now();
    if (!startMacro("LOOP")) {
      state.SkipWithError("the macro did not start");
      return;
    }
    benchapp::runMainLoop();
    total += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    ++runs;
  }
  double stepNanos = total / double(runs) / (double(kPasses) * kStepsPerPass);
  state.counters["cmd_per_s"] = 1e9 / stepNanos;
  state.counters["key_ns"] = keyNanos;
  state.counters["step_ns"] = stepNanos;
  state.counters["x_keys"] = stepNanos / keyNanos;
}
BENCHMARK(BM_ForLoopMovingThePointer)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
