// LZW stream coder against zlib's deflate and inflate at level 1, on the
// same data: a worksheet skeleton (int16 header and int16 row per record,
// rows rising slowly) followed by label texts. Each benchmark reports its
// throughput and `size_ratio` (compressed over original); the LZW ones also
// `speed_vs_zlib`, their throughput over that of zlib's matching call timed
// in the same run.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/lzw.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The data is built once, on the first call, and the same reference is handed to every benchmark.
// The seed is fixed and the output of mt19937 is set by the C++ standard, so sizes and ratios can
// be compared between runs.
const Bytes& sampleData() {
  static const Bytes data = [] {
    Bytes out;
    // Stores the low 16 bits, low byte first: 0x1003 becomes the bytes 03 10.
    auto put16 = [&out](uint32_t v) {
      out.push_back(static_cast<uint8_t>(v));
      out.push_back(static_cast<uint8_t>(v >> 8));
    };
    // 256 K records: mostly empty numeric cells, some labels and formulas,
    // a handful of styles; about eight records a row.
    std::mt19937 random(1);
    // Four bytes a record make exactly 1 MiB, the 1u << 20 that the label loop below counts from.
    for (uint32_t i = 0; i < 256 * 1024; ++i) {
      // Kind 1 comes up 11 times in 16; the rest is split evenly between 2 and 4. Changing the
      // number or order of the draws changes all the data after them.
      uint32_t kind = random() % 16 < 11 ? 0x01 : random() % 2 ? 0x02 : 0x04;
      uint32_t style = random() % 8 < 6 ? 3 : random() % 12;
      // The kind fills the top four bits and the style, at most 11, the low ones, so they cannot
      // overlap: kind 1 with style 3 gives 0x1003.
      put16(kind << 12 | style);
      // Eight records in a row share a value. It runs from 1 to 32768 (i = 262143 gives 1 +
      // 32767), which still fits in the 16 bits put16 keeps.
      put16(1 + i / 8);
    }
    // Label texts: int16 length and a few words.
    static const char* const kWords[] = {"Total",  "Sales", "Region", "North", "South",  "Q1",   "Q2",
                                         "Budget", "Cost",  "Net",    "Tax",   "Income", "Staff", "Rent"};
    // Adds 256 KiB of labels. The size is tested only between labels, so the last one may run a
    // little past the limit.
    while (out.size() < (1u << 20) + (256u << 10)) {
      std::string label;
      for (int w = 1 + static_cast<int>(random() % 3); w > 0; --w) {
        if (!label.empty()) label += ' ';
        label += kWords[random() % std::size(kWords)];
      }
      if (random() % 4 == 0) label += " " + std::to_string(1990 + random() % 10);
      put16(static_cast<uint32_t>(label.size()));
      out.insert(out.end(), label.begin(), label.end());
    }
    return out;
  }();
  return data;
}

// --- One call of each coder -----------------------------------------------

struct LzwCoder {
  // Writer and reader are allocated once per coder and started anew for each call, so their
  // allocation stays out of the timed loops.
  std::unique_ptr<LzwWriter> writer = std::make_unique<LzwWriter>();
  std::unique_ptr<LzwReader> reader = std::make_unique<LzwReader>();
  Bytes stream;
  Bytes back;
};

// Replaces coder->stream with the coded form of data; lzwDecode and the size ratio read it from
// there.
void lzwEncode(LzwCoder* coder, const Bytes& data) {
  coder->stream.clear();
  lzwWriterStart(coder->writer.get(), vectorSink(&coder->stream));
  lzwWriterPut(coder->writer.get(), data.data(), data.size());
  if (!lzwWriterFinish(coder->writer.get())) std::abort();
}

// Needs a stream from lzwEncode and n equal to the original size. A short read aborts, but the
// content is not checked here.
void lzwDecode(LzwCoder* coder, size_t n) {
  coder->back.resize(n);
  // The reader is given a pointer to this local, so all reading has to end before the function
  // returns.
  MemorySource memory{coder->stream.data(), coder->stream.size(), 0};
  lzwReaderStart(coder->reader.get(), memorySource(&memory));
  if (lzwRead(coder->reader.get(), coder->back.data(), n) != n) std::abort();
  lzwReaderFinish(coder->reader.get());
}

struct ZlibCoder {
  Bytes stream;
  Bytes back;
};

void deflateLevel1(ZlibCoder* coder, const Bytes& data) {
  // size goes in as the room available, here zlib's worst case, and comes back as the length
  // written. Cutting the stream to it matters because inflateAll and size_ratio use stream.size().
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  coder->stream.resize(size);
  if (compress2(coder->stream.data(), &size, data.data(), static_cast<uLong>(data.size()), 1) != Z_OK) std::abort();
  coder->stream.resize(size);
}

void inflateAll(ZlibCoder* coder, size_t n) {
  coder->back.resize(n);
  uLongf size = static_cast<uLongf>(n);
  // uncompress sets size to the bytes it produced, so the comparison with n must come second; it
  // catches a stream that decodes to less than expected.
  if (uncompress(coder->back.data(), &size, coder->stream.data(), static_cast<uLong>(coder->stream.size())) != Z_OK ||
      size != n)
    std::abort();
}

// Bytes per second of `call`, run for at least a quarter of a second.
template <typename Call>
double measuredRate(size_t bytes, Call call) {
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  int64_t runs = 0;
  double seconds = 0;
  // The body runs at least once, so the division below has a whole run behind it. For 1,000,000
  // bytes, 50 runs in 0.25 s give 200,000,000 bytes per second.
  do {
    call();
    ++runs;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  } while (seconds < 0.25);
  return static_cast<double>(bytes) * static_cast<double>(runs) / seconds;
}

double deflateRate() {
  // Measured once per process. The library may call a benchmark function several times while it
  // settles the iteration count, and those calls share this one baseline.
  static const double rate = [] {
    ZlibCoder coder;
    return measuredRate(sampleData().size(), [&] { deflateLevel1(&coder, sampleData()); });
  }();
  return rate;
}

double inflateRate() {
  static const double rate = [] {
    ZlibCoder coder;
    // Compressed ahead of measuredRate, so only the inflating is timed.
    deflateLevel1(&coder, sampleData());
    return measuredRate(sampleData().size(), [&] { inflateAll(&coder, sampleData().size()); });
  }();
  return rate;
}

// The loop's own rate, for the comparison with zlib.
struct LoopTimer {
  // The clock starts at construction and rate() reads it when called, so everything between the
  // two counts. Create the timer directly before the loop.
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  double rate(const benchmark::State& state, size_t bytes) const {
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return static_cast<double>(bytes) * static_cast<double>(state.iterations()) / seconds;
  }
};

// --- Benchmarks -----------------------------------------------------------

void BM_LzwEncode(benchmark::State& state) {
  const Bytes& data = sampleData();
  // Taken before the timer exists, since the first call spends at least a quarter of a second in
  // zlib.
  double baseline = deflateRate();
  LzwCoder coder;
  LoopTimer timer;
  for (auto _ : state) {
    lzwEncode(&coder, data);
    benchmark::DoNotOptimize(coder.stream.data());
  }
  state.counters["speed_vs_zlib"] = timer.rate(state, data.size()) / baseline;
  state.counters["size_ratio"] = static_cast<double>(coder.stream.size()) / static_cast<double>(data.size());
  // Counts original bytes, not compressed ones, as the decoding benchmarks do too, so the
  // throughputs of both directions are comparable.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_LzwEncode)->Unit(benchmark::kMillisecond);

void BM_LzwDecode(benchmark::State& state) {
  const Bytes& data = sampleData();
  double baseline = inflateRate();
  LzwCoder coder;
  // One stream serves all iterations and is still intact for size_ratio after the loop.
  lzwEncode(&coder, data);
  LoopTimer timer;
  for (auto _ : state) {
    lzwDecode(&coder, data.size());
    benchmark::DoNotOptimize(coder.back.data());
  }
  // lzwDecode checks only the length; this compares the content left by the last iteration.
  if (coder.back != data) state.SkipWithError("decoded bytes differ");
  state.counters["speed_vs_zlib"] = timer.rate(state, data.size()) / baseline;
  state.counters["size_ratio"] = static_cast<double>(coder.stream.size()) / static_cast<double>(data.size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_LzwDecode)->Unit(benchmark::kMillisecond);

void BM_ZlibDeflateLevel1(benchmark::State& state) {
  const Bytes& data = sampleData();
  ZlibCoder coder;
  for (auto _ : state) {
    deflateLevel1(&coder, data);
    benchmark::DoNotOptimize(coder.stream.data());
  }
  state.counters["size_ratio"] = static_cast<double>(coder.stream.size()) / static_cast<double>(data.size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_ZlibDeflateLevel1)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
  const Bytes& data = sampleData();
  ZlibCoder coder;
  // The input is prepared outside the loop, so the benchmark times inflating alone.
  deflateLevel1(&coder, data);
  for (auto _ : state) {
    inflateAll(&coder, data.size());
    benchmark::DoNotOptimize(coder.back.data());
  }
  state.counters["size_ratio"] = static_cast<double>(coder.stream.size()) / static_cast<double>(data.size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_ZlibInflate)->Unit(benchmark::kMillisecond);

}  // namespace
