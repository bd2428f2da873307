// The DIF text's speed beside a baseline measured in the same run: 100,000
// value entries (numbers and labels, 100 tuples of 1,000) written with
// difText and read back with readDif, against writing the same lines with
// stdio's fprintf into a memory stream and reading them back with fgets;
// "x_stdio" is the ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "exchange/dif.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTuples = 100;
constexpr int kValues = 1000;

std::vector<DifTuple> tuples() {
  std::vector<DifTuple> out(kTuples);
  for (int t = 0; t < kTuples; ++t)
    for (int v = 0; v < kValues; ++v) {
      DifEntry e;
      if (v % 4 == 0) {
        e.kind = DifKind::kText;
        e.text = "item " + std::to_string(v);
      } else {
        e.kind = DifKind::kNumber;
        e.text = std::to_string(double(t * kValues + v) / 8.0);
      }
      out[size_t(t)].push_back(e);
    }
  return out;
}

double stdioNanos(const std::vector<DifTuple>& data) {
  auto start = Clock::now();
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  for (const DifTuple& t : data) {
    std::fputs("-1,0\nBOT\n", out);
    for (const DifEntry& e : t) {
      if (e.kind == DifKind::kNumber) std::fprintf(out, "0,%s\nV\n", e.text.c_str());
      else std::fprintf(out, "1,0\n\"%s\"\n", e.text.c_str());
    }
  }
  std::fclose(out);
  FILE* in = fmemopen(buffer, size, "r");
  char line[256];
  size_t lines = 0;
  while (std::fgets(line, sizeof line, in)) ++lines;
  std::fclose(in);
  std::free(buffer);
  benchmark::DoNotOptimize(lines);
  return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

void BM_DifWriteAndReadAgainstStdio(benchmark::State& state) {
  std::vector<DifTuple> data = tuples();
  double difTotal = 0, stdioTotal = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    std::string text = difText(data, kValues);
    std::vector<DifTuple> back;
    DifRead read = readDif(text, &back);
    difTotal += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (read != DifRead::kDone || back.size() != data.size()) {
      state.SkipWithError("the text did not read back");
      return;
    }
    state.PauseTiming();
    stdioTotal += stdioNanos(data);
    ++runs;
    state.ResumeTiming();
  }
  state.counters["dif_ms"] = difTotal / double(runs) / 1e6;
  state.counters["stdio_ms"] = stdioTotal / double(runs) / 1e6;
  state.counters["x_stdio"] = difTotal / stdioTotal;
}
BENCHMARK(BM_DifWriteAndReadAgainstStdio)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
