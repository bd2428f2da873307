// The cost of reaching a buffer: bufferAddress and one byte written, for a
// resident buffer, an EMS buffer already in a window, EMS buffers that
// miss the four windows, a swap buffer already in a frame, and swap
// buffers that thrash four frames. Every case also reports its cost as a
// multiple of the resident access, measured in the same run
// ("x_resident"), so that the figures compare across machines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "platform/ems.h"
#include "platform/memory.h"
#include "vm/vm.h"

namespace {

using Clock = std::chrono::steady_clock;

enum class Storage { Resident, Ems, Swap };

// A fresh virtual memory whose first `count` buffers have the storage
// asked for. Swap: four blocks of conventional memory become the four
// frames, holding the first four buffers.
std::vector<int> startWith(Storage storage, int count) {
  vmRelease();
  switch (storage) {
    case Storage::Resident:
      dosMemoryReset(1024);
      emsReset(0);
      break;
    case Storage::Ems:
      dosMemoryReset(1024);
      emsReset(16L * count);
      break;
    case Storage::Swap:
      dosMemoryReset(4 * 16);
      emsReset(0);
      break;
  }
  VmSettings settings;
  settings.swapDirectory = std::filesystem::temp_directory_path().string();
  vmStart(settings);
  std::vector<int> numbers;
  int wanted = storage == Storage::Swap ? count + 4 : count;
  for (int i = 0; i < wanted; ++i) numbers.push_back(newBuffer());
  if (storage == Storage::Swap && count > 4) numbers.erase(numbers.begin(), numbers.begin() + 4);
  if (storage == Storage::Swap && count <= 4) numbers.resize(static_cast<size_t>(count));
  for (int number : numbers) bufferAddress(number);   // everything written once
  return numbers;
}

// One batch of accesses; the baseline and every case run this same code.
constexpr int kBatch = 256;

struct Cursor {
  size_t next = 0;
  size_t offset = 0;
};

[[gnu::noinline]] void accessBatch(const std::vector<int>& cycle, Cursor& cursor) {
  for (int i = 0; i < kBatch; ++i) {
    uint8_t* p = bufferAddress(cycle[cursor.next]);
    p[cursor.offset] += 1;
    benchmark::ClobberMemory();
    if (++cursor.next == cycle.size()) cursor.next = 0;
    cursor.offset = (cursor.offset + 64) & (kBufferBytes - 1);
  }
}

// The way the cell store reaches resident pages: the flag, then the table.
[[gnu::noinline]] void accessBatchThroughTable(const std::vector<int>& cycle, Cursor& cursor) {
  for (int i = 0; i < kBatch; ++i) {
    int number = cycle[cursor.next];
    const BufferEntry& entry = vmTable[number];
    uint8_t* p = (entry.flags & kBufferResident) ? entry.address : bufferAddress(number);
    p[cursor.offset] += 1;
    benchmark::ClobberMemory();
    if (++cursor.next == cycle.size()) cursor.next = 0;
    cursor.offset = (cursor.offset + 64) & (kBufferBytes - 1);
  }
}

using Batch = void (*)(const std::vector<int>&, Cursor&);

// ns per resident access through bufferAddress, measured once per run.
double residentBaseline() {
  static const double ns = [] {
    std::vector<int> cycle = startWith(Storage::Resident, 4);
    constexpr long kBatches = 20'000;
    double best = 1e300;
    for (int round = 0; round < 7; ++round) {
      Cursor cursor;
      auto begin = Clock::now();
      for (long i = 0; i < kBatches; ++i) accessBatch(cycle, cursor);
      double elapsed = std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
      best = std::min(best, elapsed / (kBatches * kBatch));
    }
    vmRelease();
    return best;
  }();
  return ns;
}

void runCycle(benchmark::State& state, Storage storage, int buffers, Batch batch = accessBatch) {
  double baseline = residentBaseline();
  std::vector<int> cycle = startWith(storage, buffers);
  long mapCalls = emsMapCalls();
  long swapReads = vmCounters().swapReads;
  Cursor cursor;
  auto begin = Clock::now();
  for (auto _ : state) batch(cycle, cursor);
  double elapsed = std::chrono::duration<double, std::nano>(Clock::now() - begin).count();
  double accesses = static_cast<double>(state.iterations()) * kBatch;
  state.SetItemsProcessed(static_cast<int64_t>(accesses));
  state.counters["ns_per_access"] = elapsed / accesses;
  state.counters["x_resident"] = elapsed / accesses / baseline;
  state.counters["misses_per_access"] =
      static_cast<double>(emsMapCalls() - mapCalls + vmCounters().swapReads - swapReads) / accesses;
  vmRelease();
}

void BM_Resident(benchmark::State& state) { runCycle(state, Storage::Resident, 4); }

void BM_ResidentThroughTable(benchmark::State& state) {
  runCycle(state, Storage::Resident, 4, accessBatchThroughTable);
}

// Four EMS buffers stay in the four windows.
void BM_EmsHit(benchmark::State& state) { runCycle(state, Storage::Ems, 4); }

// Eight EMS buffers in turn: every access maps a page (two 16 KB copies).
void BM_EmsMiss(benchmark::State& state) { runCycle(state, Storage::Ems, 8); }

// Four swap buffers stay in the four frames.
void BM_SwapHit(benchmark::State& state) { runCycle(state, Storage::Swap, 4); }

// Six swap buffers in turn over four frames: every access writes one
// buffer back and reads another.
void BM_SwapThrash(benchmark::State& state) { runCycle(state, Storage::Swap, 6); }

BENCHMARK(BM_Resident);
BENCHMARK(BM_ResidentThroughTable);
BENCHMARK(BM_EmsHit);
BENCHMARK(BM_EmsMiss);
BENCHMARK(BM_SwapHit);
BENCHMARK(BM_SwapThrash);

}  // namespace
