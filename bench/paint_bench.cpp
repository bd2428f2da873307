// Worksheet painting on a 50-row screen full of number cells: a full
// repaint of the worksheet area and one pointer move, in µs, each beside
// the baseline of writing the same screen rows' characters straight to the
// text screen in the same run ("x_write" is the ratio); and the bytes the
// terminal backend sends for one pointer move, beside the bytes of the
// first drawing of the whole screen ("x_screen").
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ems.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "screen/colours.h"
#include "screen/format.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/window.h"
#include "startup/reset.h"
#include "store/cellfunc.h"
#include "store/intl.h"
#include "store/settings.h"
#include "vm/vm.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kColumns = 10;   // more than a screen's width of 9-wide columns
constexpr int kRows = 60;

bool setUp() {
  static bool ready = [] {
    resetEngine();
    dosMemoryReset();
    emsReset(0);
    if (!vmStart(VmSettings{}) || !storeStart()) return false;
    StyleWords fixed;
    setFormat(&fixed, kFormatFixed, 2);
    int style = internStyle(fixed.attrWord, fixed.styleWord, fixed.numberWord);
    if (style < 0 || !createCells(1, 1, kColumns, kRows, CellHeader(kKindReal | kProtectedMark | style))) return false;
    for (int c = 1; c <= kColumns; ++c)
      for (int r = 1; r <= kRows; ++r)
        if (!findCell(c, r) || !setReal(c * 1000.0 + r / 7.0)) return false;
    appSettings = defaultSettings();
    activateColourSet(appSettings, ColourSet::kNormal);
    screenSetMode(50);
    layoutScreen();
    repaintAll();
    return true;
  }();
  return ready;
}

// The baseline: the worksheet rows' characters written as they stand.
double writeRowsMicros(int rounds) {
  std::string rows[kMaxScreenRows];
  for (int r = 0; r < screenRows(); ++r) {
    rows[r].resize(kScreenColumns);
    for (int c = 0; c < kScreenColumns; ++c) rows[r][size_t(c)] = char(screenCell(r, c).ch);
  }
  auto start = Clock::now();
  for (int i = 0; i < rounds; ++i)
    for (int r = screenLayout.worksheet.top; r <= screenLayout.worksheet.bottom; ++r)
      screenWrite(r, 0, rows[r], 0x17);
  benchmark::ClobberMemory();
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / rounds;
}

void BM_FullRepaint50Rows(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("store could not be set up");
    return;
  }
  double baseline = writeRowsMicros(200);
  double total = 0;
  int64_t n = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    repaintAll();
    total += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    ++n;
  }
  state.counters["us"] = total / double(n);
  state.counters["x_write"] = (total / double(n)) / baseline;
}
BENCHMARK(BM_FullRepaint50Rows);

void BM_PointerMove(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("store could not be set up");
    return;
  }
  repaintAll();
  double baseline = writeRowsMicros(200);
  double total = 0;
  int64_t n = 0;
  int column = 1;
  for (auto _ : state) {
    column = column % 8 + 1;
    auto start = Clock::now();
    placePointer(column, 10);
    total += std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    ++n;
  }
  state.counters["us"] = total / double(n);
  state.counters["x_write"] = (total / double(n)) / baseline;
}
BENCHMARK(BM_PointerMove);

// Standard output goes to a file while the terminal backend draws, so that
// the bytes it sends can be counted; the terminal is an xterm of the
// screen's size.
long outputSize(FILE* sink) {
  std::fflush(stdout);
  return long(lseek(fileno(sink), 0, SEEK_END));
}

void BM_TerminalBytesPerPointerMove(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("store could not be set up");
    return;
  }
  setenv("TERM", "xterm-256color", 0);
  setenv("LINES", std::to_string(screenRows()).c_str(), 1);
  setenv("COLUMNS", "80", 1);
  std::fflush(stdout);
  int saved = dup(STDOUT_FILENO);
  FILE* sink = std::tmpfile();
  if (saved < 0 || sink == nullptr || dup2(fileno(sink), STDOUT_FILENO) < 0) {
    state.SkipWithError("standard output could not be redirected");
    return;
  }
  bool opened = screenOpen(&kTerminalBackend);
  long screenBytes = 0, moveBytes = 0;
  int64_t n = 0;
  if (opened) {
    repaintAll();
    screenFlush();
    screenBytes = outputSize(sink);
    int column = 1;
    for (auto _ : state) {
      column = column % 8 + 1;
      placePointer(column, 10);
      screenFlush();
      ++n;
    }
    moveBytes = outputSize(sink) - screenBytes;
    screenClose();
  }
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::fclose(sink);
  screenOpen(&kHeadlessBackend);
  if (!opened) {
    state.SkipWithError("the terminal backend could not open");
    return;
  }
  double perMove = n > 0 ? double(moveBytes) / double(n) : 0;
  state.counters["bytes_per_move"] = perMove;
  state.counters["screen_bytes"] = double(screenBytes);
  state.counters["x_screen"] = screenBytes > 0 ? perMove / double(screenBytes) : 0;
}
BENCHMARK(BM_TerminalBytesPerPointerMove);

}  // namespace
