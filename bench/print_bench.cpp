// Printing a 10,000-row range of three columns (a label and two fixed
// numbers) to a print file, in ms, beside the baseline of writing the same
// bytes with fwrite to a file in the same run ("x_fwrite" is the ratio).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/ems.h"
#include "platform/memory.h"
#include "print/print.h"
#include "screen/format.h"
#include "startup/reset.h"
#include "store/cellfunc.h"
#include "store/settings.h"
#include "store/settings_print.h"
#include "store/stylewords.h"
#include "vm/vm.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 10000;

// Filled in by setUp; the baseline and the print run both put their files there.
std::string g_dir;

// The work runs once and its result is kept, so a failed setup is not tried again and later calls
// return false at once.
bool setUp() {
  static bool ready = [] {
    resetEngine();
    dosMemoryReset();
    emsReset(0);
    if (!vmStart(VmSettings{}) || !storeStart()) return false;
    StyleWords fixed;
    setFormat(&fixed, kFormatFixed, 2);
    // The style must be interned before the number cells are created, because its index goes into
    // their headers; a negative index means failure.
    int style = internStyle(fixed.attrWord, fixed.styleWord, fixed.numberWord);
    if (style < 0 || !createCells(2, 1, 3, kRows, CellHeader(kKindReal | kProtectedMark | style))) return false;
    if (!createCells(1, 1, 1, kRows, CellHeader(kKindPlainLabel))) return false;
    for (int r = 1; r <= kRows; ++r) {
      // The setters take no cell argument: findCell picks the cell they write to, so each pair
      // must stay together. Row 4 gets "Item 4", 5.0 and 4/7.
      if (!findCell(1, r) || !setCellText("Item " + std::to_string(r))) return false;
      if (!findCell(2, r) || !setReal(r * 1.25)) return false;
      if (!findCell(3, r) || !setReal(r / 7.0)) return false;
    }
    appSettings = defaultSettings();
    setPrintRangeSetting(appSettings, PrintRangeField::kPrintRange, CellRange{1, 1, 3, kRows});
    setPrintText(appSettings, PrintText::kHeader, "Report|#|@");
    g_dir = (std::filesystem::temp_directory_path() / "talyx_print_bench").string();
    std::filesystem::create_directories(g_dir);
    return true;
  }();
  return ready;
}

// The pages printed once, as bytes, for the baseline.
std::string printedBytes() {
  std::string out;
  // Reset first, as the assignment would otherwise wipe the destination chosen below.
  printState = PrintState{};
  printHooks.capture = &out;
  printHooks.captureOnly = true;
  printState.destination = PrintDestination::kFile;
  printGo();
  // The hook points at a local string, so it must be cleared before returning, or later printing
  // would use a dangling pointer.
  printHooks.capture = nullptr;
  printHooks.captureOnly = false;
  printState = PrintState{};
  return out;
}

double fwriteMillis(const std::string& bytes) {
  std::string path = g_dir + "/BASE.PRN";
  // Opening and closing are timed as well, since fclose writes out what stdio still buffers; the
  // print timing likewise includes choosing and closing its file.
  auto start = Clock::now();
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  // One line at a time, as the printer sends them.
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find('\n', at);
    // end lies one past the newline, or at the end of the text for an unterminated last line.
    // "ab\ncd" is written as 3 bytes, then 2.
    end = end == std::string::npos ? bytes.size() : end + 1;
    std::fwrite(bytes.data() + at, 1, end - at, f);
    at = end;
  }
  std::fclose(f);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_Print10000RowsToAFile(benchmark::State& state) {
  if (!setUp()) {
    state.SkipWithError("store could not be set up");
    return;
  }
  std::string bytes = printedBytes();
  double baseline = 0;
  double total = 0;
  int64_t n = 0;
  for (auto _ : state) {
    // Baseline and printing alternate, so both totals cover the same iterations and similar
    // machine conditions.
    baseline += fwriteMillis(bytes);
    auto start = Clock::now();
    printState = PrintState{};
    // The calls run strictly in this order and stop at the first failure.
    if (!choosePrintFile(g_dir + "/OUT.PRN") || !printGo() || !closePrintDestination()) {
      state.SkipWithError("printing failed");
      return;
    }
    total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ++n;
  }
  state.counters["ms"] = total / double(n);
  state.counters["fwrite_ms"] = baseline / double(n);
  // Both totals span the same n, so it cancels out: 300 ms against 20 ms gives 15.
  state.counters["x_fwrite"] = total / baseline;
  state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_Print10000RowsToAFile)->Unit(benchmark::kMillisecond);

}  // namespace
