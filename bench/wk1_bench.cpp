// Save and retrieve of a data file of 100,000 cells (200 columns of 500
// rows: numbers, whole numbers and labels), plain and compressed, against
// writing and reading the same bytes with plain write and read in the same
// run: `x_plain` is the engine's time over the plain call's. The save goes
// through the atomic save (temporary file, fsync, rename, directory
// fsync); `x_plain_fsync` compares it with a plain write followed by one
// fsync, which is what any save that survives a crash must pay. The
// compressed benchmarks also report `size_ratio` (file over plain file)
// and `x_zlib_size` (our compressed size over zlib's at level 6 on the
// same record bytes).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "exchange/wk1.h"
#include "platform/ems.h"
#include "platform/memory.h"
#include "startup/reset.h"
#include "store/cellentry.h"
#include "store/cellfunc.h"
#include "store/settings.h"
#include "vm/vm.h"

namespace {

constexpr int kColumns = 200;
constexpr int kRows = 500;

const std::string& benchDirectory() {
  static const std::string dir = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "wk1benchXXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(benchDirectory()); });
    return pattern;
  }();
  return dir;
}

// A fresh store holding the 100,000 cells; the compression setting as asked.
bool buildSheet(bool compressed) {
  resetEngine();
  dosMemoryReset();
  emsReset(0);
  VmSettings settings;
  settings.noEms = true;
  settings.swapDirectory = benchDirectory();
  if (!vmStart(settings) || !storeStart()) return false;
  appSettings = defaultSettings();
  if (compressed) setSavingSwitches(appSettings, kSaveCompressed);
  sheet.lastColumnInUse = kColumns;
  sheet.lastRowInUse = kRows;
  for (int c = 1; c <= kColumns; ++c) {
    for (int r = 1; r <= kRows; ++r) {
      EntryValue v;
      switch ((c + r) % 4) {
        case 0: v = realEntry(c * 1000.0 + r / 8.0); break;
        case 1: v = longEntry(r); break;
        case 2: v = realEntry(1e6 + c * 0.01 + r); break;
        default: v = textEntry("Item " + std::to_string(r % 50)); break;
      }
      if (storeCellValue(c, r, v) != EntryResult::kStored) return false;
    }
  }
  return true;
}

std::string fileName(bool compressed) { return benchDirectory() + (compressed ? "/DATA.DAT" : "/DATA.WK1"); }

bool saveOnce(bool compressed) {
  DataSaveRequest request;
  request.path = fileName(compressed);
  request.range = {1, 1, kColumns, kRows};
  bool ok = saveDataFile(request).message == 0;
  closeDataFile();
  return ok;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
  std::vector<uint8_t> bytes(std::filesystem::file_size(path));
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0 || ::read(fd, bytes.data(), bytes.size()) != long(bytes.size())) std::abort();
  ::close(fd);
  return bytes;
}

double secondsOf(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds per call of `call`, over at least a fifth of a second.
template <typename Call>
double perCall(Call call) {
  auto start = std::chrono::steady_clock::now();
  int runs = 0;
  do {
    call();
    ++runs;
  } while (secondsOf(start) < 0.2);
  return secondsOf(start) / runs;
}

void plainWrite(const std::vector<uint8_t>& bytes, bool sync) {
  std::string path = benchDirectory() + "/PLAIN.BIN";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != long(bytes.size())) std::abort();
  if (sync) ::fsync(fd);
  ::close(fd);
}

void plainRead(const std::string& path, std::vector<uint8_t>& into) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) std::abort();
  long got = 0, r;
  while ((r = ::read(fd, into.data() + got, into.size() - size_t(got))) > 0) got += r;
  ::close(fd);
  benchmark::DoNotOptimize(into.data());
}

void BM_Wk1Save(benchmark::State& state) {
  bool compressed = state.range(0) != 0;
  if (!buildSheet(compressed) || !saveOnce(compressed)) {
    state.SkipWithError("the worksheet could not be built or saved");
    return;
  }
  std::vector<uint8_t> bytes = fileBytes(fileName(compressed));
  double plain = perCall([&] { plainWrite(bytes, false); });
  double plainSync = perCall([&] { plainWrite(bytes, true); });
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (!saveOnce(compressed)) state.SkipWithError("a save failed");
  double ours = secondsOf(start) / double(state.iterations());
  state.counters["x_plain"] = ours / plain;
  state.counters["x_plain_fsync"] = ours / plainSync;
  state.counters["file_kb"] = double(bytes.size()) / 1024;
  if (compressed) {
    std::vector<uint8_t> records = worksheetImage({1, 1, kColumns, kRows}, 0);
    uLongf size = compressBound(uLong(records.size()));
    std::vector<uint8_t> z(size);
    if (compress2(z.data(), &size, records.data(), uLong(records.size()), 6) != Z_OK) std::abort();
    state.counters["size_ratio"] = double(bytes.size()) / double(records.size());
    state.counters["x_zlib_size"] = double(bytes.size()) / double(size);
  }
  state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}
BENCHMARK(BM_Wk1Save)->Arg(0)->Arg(1)->ArgName("compressed")->Unit(benchmark::kMillisecond);

void BM_Wk1Retrieve(benchmark::State& state) {
  bool compressed = state.range(0) != 0;
  if (!buildSheet(compressed) || !saveOnce(compressed)) {
    state.SkipWithError("the worksheet could not be built or saved");
    return;
  }
  std::string path = fileName(compressed);
  std::vector<uint8_t> into(std::filesystem::file_size(path));
  double plain = perCall([&] { plainRead(path, into); });
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    DataFileResult r = loadDataFile(path, kLoadRetrieve);
    if (!loaded(r) || r.cellsStored != long(kColumns) * kRows) state.SkipWithError("the load failed");
    closeDataFile();
  }
  double ours = secondsOf(start) / double(state.iterations());
  state.counters["x_plain"] = ours / plain;
  state.SetItemsProcessed(state.iterations() * kColumns * kRows);
}
BENCHMARK(BM_Wk1Retrieve)->Arg(0)->Arg(1)->ArgName("compressed")->Unit(benchmark::kMillisecond);

}  // namespace
