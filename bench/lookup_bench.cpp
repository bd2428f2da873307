// Table lookups and a database statistic over the longest table a sheet
// holds: 32,000 rows (the sheet's last row), so 31,999 records under the
// field names.
//
// - @VLOOKUP with a text key (the exact search) and with a numeric key
//   (the ordered search), each for a key near the end of the table, so
//   that both walk nearly every row;
// - @DSUM with a two-row criteria range (CAT = 3 or CAT = 7) over every
//   record.
//
// Beside each, the same search written directly in C++ over arrays of the
// same keys and values is measured in the same run; "x_direct" is the
// engine's cost as a multiple of it: what reading the cell store, the
// value stack and (for @DSUM) running the compiled criteria once per
// record add.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formula/code.h"
#include "formula/evaluator.h"
#include "functions/functions.h"
#include "platform/ems.h"
#include "platform/memory.h"
#include "startup/reset.h"
#include "store/cellfunc.h"
#include "vm/vm.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = kLastSheetRow;   // field names in row 1, records below
constexpr int kRecords = kRows - 1;

struct Code {
  std::vector<uint8_t> bytes;
  void word(int v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
  }
  void range(int code, int firstColumn, int lastColumn, int firstRow, int lastRow) {
    word(code);
    bytes.push_back(uint8_t(firstColumn - 1));
    bytes.push_back(uint8_t(lastColumn - 1));
    word(firstRow);
    word(lastRow);
  }
  void string(const std::string& s) {
    word(kOpStr);
    word(int(s.size()));
    bytes.insert(bytes.end(), s.begin(), s.end());
  }
  void real(double v) {
    word(kOpReal);
    uint8_t b[8];
    std::memcpy(b, &v, 8);
    bytes.insert(bytes.end(), b, b + 8);
  }
};

std::string keyText(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "K%05d", i);
  return text;
}

// The table: A the text keys, B the numeric keys (the record number), C
// the category (record mod 10), D the value; the criteria in F1..F3.
struct Table {
  std::vector<std::string> textKeys;
  std::vector<double> numberKeys, categories, values;
};
Table table;

bool label(int column, int row, const std::string& text) {
  return createCells(column, row, column, row, kKindStyledLabel) && findCell(column, row) && setCellText(text);
}

bool buildSheet() {
  resetEngine();
  dosMemoryReset();
  emsReset(0);
  VmSettings settings;
  settings.noEms = true;
  if (!vmStart(settings) || !storeStart()) return false;
  registerAllFunctions();
  table = Table{};
  if (!label(1, 1, "KEY") || !label(2, 1, "NUMBER") || !label(3, 1, "CAT") || !label(4, 1, "VALUE"))
    return false;
  for (int column = 2; column <= 4; ++column)
    if (!createCells(column, 2, column, kRows, kKindReal)) return false;
  for (int i = 1; i <= kRecords; ++i) {
    int row = i + 1;
    table.textKeys.push_back(keyText(i));
    table.numberKeys.push_back(i);
    table.categories.push_back(i % 10);
    table.values.push_back(i * 0.5);
    if (!label(1, row, table.textKeys.back())) return false;
    double cells[] = {table.numberKeys.back(), table.categories.back(), table.values.back()};
    for (int k = 0; k < 3; ++k)
      if (!findCell(2 + k, row) || !setReal(cells[k])) return false;
  }
  if (!label(6, 1, "CAT")) return false;
  for (int row = 2; row <= 3; ++row)
    if (!createCells(6, row, 6, row, kKindReal) || !findCell(6, row) || !setReal(row == 2 ? 3 : 7))
      return false;
  return true;
}

const std::string kWantedText = keyText(kRecords - 2);
constexpr double kWantedNumber = kRecords - 1.5;

std::vector<uint8_t> exactLookup() {
  Code c;
  c.string(kWantedText);
  c.word(kOpInt), c.word(3);
  c.range(kOpRange, 1, 4, 2, kRows);
  c.word(kOpVlookup), c.word(kOpExpressionEnd);
  return c.bytes;
}

std::vector<uint8_t> orderedLookup() {
  Code c;
  c.real(kWantedNumber);
  c.word(kOpInt), c.word(2);
  c.range(kOpRange, 2, 4, 2, kRows);
  c.word(kOpVlookup), c.word(kOpExpressionEnd);
  return c.bytes;
}

std::vector<uint8_t> databaseSum() {
  Code c;
  c.word(kOpInt), c.word(3);
  c.range(kOpRange2, 1, 4, 1, kRows);
  c.range(kOpRange3, 6, 6, 1, 3);
  c.word(kOpDsum), c.word(kOpExpressionEnd);
  return c.bytes;
}

[[gnu::noinline]] double directExact() {
  for (size_t i = 0; i < table.textKeys.size(); ++i)
    if (table.textKeys[i] == kWantedText) return table.values[i];
  return -1;
}

[[gnu::noinline]] double directOrdered() {
  size_t i = 0;
  while (i < table.numberKeys.size() && kWantedNumber > table.numberKeys[i]) ++i;
  if (i == table.numberKeys.size() || table.numberKeys[i] > kWantedNumber) --i;
  return table.values[i];
}

[[gnu::noinline]] double directSum() {
  double sum = 0;
  for (size_t i = 0; i < table.categories.size(); ++i)
    if (table.categories[i] == 3 || table.categories[i] == 7) sum += table.values[i];
  return sum;
}

void runPair(benchmark::State& state, std::vector<uint8_t> (*makeCode)(), double (*direct)()) {
  if (!buildSheet()) {
    state.SkipWithError("the sheet could not be built");
    return;
  }
  std::vector<uint8_t> code = makeCode();
  runExpression(code.data(), int(code.size()));
  double engineResult = stackTop().kind == ValueKind::kReal ? stackTop().real : -1;
  popValue();
  if (engineResult != direct()) {
    state.SkipWithError("the engine and the direct loop disagree");
    return;
  }
  long calls = 0;
  auto begin = Clock::now();
  for (auto _ : state) {
    runExpression(code.data(), int(code.size()));
    benchmark::DoNotOptimize(stackTop().real);
    popValue();
    ++calls;
  }
  double engineNs = std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
  begin = Clock::now();
  for (long i = 0; i < calls; ++i) benchmark::DoNotOptimize(direct());
  double directNs = std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
  state.SetItemsProcessed(calls * kRecords);
  state.counters["calls_per_s"] = double(calls) / (engineNs * 1e-9);
  state.counters["x_direct"] = engineNs / directNs;
}

void BM_VlookupExact32k(benchmark::State& state) { runPair(state, exactLookup, directExact); }
void BM_VlookupOrdered32k(benchmark::State& state) { runPair(state, orderedLookup, directOrdered); }
void BM_DsumTwoRowCriteria32k(benchmark::State& state) { runPair(state, databaseSum, directSum); }

BENCHMARK(BM_VlookupExact32k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VlookupOrdered32k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DsumTwoRowCriteria32k)->Unit(benchmark::kMillisecond);

}  // namespace
