// Recalculation of 100,000 formula units in four workloads, each built as
// an application file through the builder and loaded as the engine loads
// it (long columns wrap into the next columns, the sheet having 32,000
// rows):
//
//   W1  a chain: each cell the previous one plus 1, the first reads A1
//   W2  @SUM over the 10 number cells above each sum (groups of 10 + 1)
//   W3  a mix over 10 columns: @IF with comparisons, @ROUND, string
//       concatenation; 100 inputs, each read by 1 % of the units
//   W4  independent units A * 2 + 1, each reading its own input
//
// For each: loading the application with its first full recalculation, a
// full recalculation, and a recalculation after one changed input, in ms
// and units per second, beside a bare walk over the same program measured
// in the same run (the floor under any scan). "evaluated" counts the
// units one recalculation evaluated.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/builder.h"
#include "formula/decoded.h"
#include "formula/program.h"
#include "formula/recalc.h"
#include "functions/functions.h"
#include "platform/ems.h"
#include "platform/memory.h"
#include "startup/appfile.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "startup/reset.h"
#include "store/cellfunc.h"
#include "vm/vm.h"
#include "bench_app.h"

namespace {

constexpr int kUnits = 100000;
constexpr int kRows = 32000;

// ---- code of one unit -------------------------------------------------------

struct Code {
  std::vector<uint8_t> bytes;
  void word(int v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
  }
  void cell(int column, int row) {
    bytes.push_back(uint8_t(column - 1));
    word(row);
  }
  void op(int code) { word(code); }
  void opInt(int code, int value) {
    word(code);
    word(value);
  }
  void opCell(int code, int column, int row) {
    word(code);
    cell(column, row);
  }
  void opReal(int code, double value) {
    word(code);
    uint8_t raw[8];
    std::memcpy(raw, &value, 8);
    bytes.insert(bytes.end(), raw, raw + 8);
  }
  void opString(int code, const std::string& text) {
    word(code);
    word(int(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  void opRange(int code, int firstColumn, int lastColumn, int firstRow, int lastRow) {
    word(code);
    bytes.push_back(uint8_t(firstColumn - 1));
    bytes.push_back(uint8_t(lastColumn - 1));
    word(firstRow);
    word(lastRow);
  }
};

FormulaRecord unit(int column, int row, const Code& expression) {
  Code u;
  u.op(kOpRealUnit);
  u.cell(column, row);
  u.word(int(expression.bytes.size()));
  u.bytes.insert(u.bytes.end(), expression.bytes.begin(), expression.bytes.end());
  return FormulaRecord{int16_t(column), int16_t(row), u.bytes};
}

// ---- the workloads ----------------------------------------------------------

struct Address {
  int column, row;
};
// The i-th cell of a band of columns starting at `firstColumn`.
Address wrapped(int firstColumn, int i) { return {firstColumn + i / kRows, 1 + i % kRows}; }

struct Workload {
  ApplicationDescription description;
};

void addFormulaCell(ApplicationDescription& d, Address a) {
  d.cells.push_back(realCell(a.column, a.row, 0, kFormulaMark | kValueEmpty));
}

Workload chainWorkload() {
  Workload w;
  ApplicationDescription& d = w.description;
  d.cells.push_back(realCell(1, 1));
  Address previous{1, 1};
  for (int i = 0; i < kUnits; ++i) {
    Address a = wrapped(2, i);
    addFormulaCell(d, a);
    Code c;
    c.opCell(kOpCell, previous.column, previous.row);
    c.opInt(kOpIntAdd, 1);
    d.formulas.push_back(unit(a.column, a.row, c));
    previous = a;
  }
  return w;
}

Workload sumWorkload() {
  Workload w;
  ApplicationDescription& d = w.description;
  constexpr int kGroup = 11;   // ten numbers, then their sum
  constexpr int kGroupsPerColumn = kRows / kGroup;
  for (int i = 0; i < kUnits; ++i) {
    int column = 1 + i / kGroupsPerColumn;
    int first = 1 + (i % kGroupsPerColumn) * kGroup;
    for (int r = first; r < first + 10; ++r) d.cells.push_back(realCell(column, r));
    addFormulaCell(d, {column, first + 10});
    Code c;
    c.op(kOpSumAccumulator);
    c.opRange(kOpRange, column, column, first, first + 9);
    c.op(kOpSumRange);
    c.op(kOpSum);
    d.formulas.push_back(unit(column, first + 10, c));
  }
  return w;
}

Workload mixWorkload() {
  Workload w;
  ApplicationDescription& d = w.description;
  constexpr int kInputs = 100;
  for (int r = 1; r <= kInputs; ++r) d.cells.push_back(realCell(1, r));
  constexpr int kPerColumn = kUnits / 10;
  for (int i = 0; i < kUnits; ++i) {
    int column = 2 + i / kPerColumn;
    int row = 1 + i % kPerColumn;
    int input = 1 + i % kInputs;
    addFormulaCell(d, {column, row});
    Code c;
    if (column % 2 == 0) {
      // @IF(A > 50, @ROUND(A * 1.5, 2), A - 1)
      c.opCell(kOpCell, 1, input);
      c.opInt(kOpIntGreater, 50);
      c.opCell(kOpCell, 1, input);
      c.opReal(kOpRealMultiply, 1.5);
      c.opInt(kOpInt, 2);
      c.op(kOpRound);
      c.opCell(kOpCellArith, 1, input);
      c.opInt(kOpIntSubtract, 1);
      c.op(kOpIf);
    } else {
      // @IF(A < 10, "low", "high") & " value"
      c.opCell(kOpCell, 1, input);
      c.opInt(kOpIntLess, 10);
      c.opString(kOpStr, "low");
      c.opString(kOpStr, "high");
      c.op(kOpIf);
      c.opString(kOpStrConcat, " value");
    }
    d.formulas.push_back(unit(column, row, c));
  }
  return w;
}

Workload independentWorkload() {
  Workload w;
  ApplicationDescription& d = w.description;
  for (int i = 0; i < kUnits; ++i) {
    Address input = wrapped(1, i);
    Address a = wrapped(5, i);
    d.cells.push_back(realCell(input.column, input.row));
    addFormulaCell(d, a);
    Code c;
    c.opCell(kOpCell, input.column, input.row);
    c.opInt(kOpIntMultiply, 2);
    c.opInt(kOpIntAdd, 1);
    d.formulas.push_back(unit(a.column, a.row, c));
  }
  return w;
}

// ---- the engine -------------------------------------------------------------

void quietBox(const std::string&) {}

// Workload 4 is the empty application: one number cell, no formulas.
Workload emptyWorkload() {
  Workload w;
  w.description.cells.push_back(realCell(1, 1));
  return w;
}

// The cells' own size: 12 bytes a cell, and the formulas' code bytes.
struct WorkloadSize {
  double cells = 0, codeBytes = 0;
};
WorkloadSize workloadSizes[5];

// `withData`: with the data file beside it, as a whole engine process
// loads it (the in-process loads below need none).
std::string workloadPath(int which, bool withData = false) {
  static std::string paths[2][5];
  std::string& path = paths[withData][which];
  if (!path.empty()) return path;
  Workload w = which == 0   ? chainWorkload()
               : which == 1 ? sumWorkload()
               : which == 2 ? mixWorkload()
               : which == 3 ? independentWorkload()
                            : emptyWorkload();
  ApplicationDescription& d = w.description;
  d.styles.push_back(StyleSpec{});
  d.writeDataFile = withData;
  workloadSizes[which].cells = double(d.cells.size());
  workloadSizes[which].codeBytes = 0;
  for (const FormulaRecord& f : d.formulas) workloadSizes[which].codeBytes += double(f.code.size());
  path = benchapp::writeBenchApplication(d, "W" + std::to_string(which + 1) + ".OVR");
  return path;
}

// The input that one change alters, per workload.
Address changedInput(int which) {
  static const Address inputs[4] = {{1, 1}, {1, 5}, {1, 7}, {1, 12345}};
  return inputs[which];
}

void freshEngine() {
  resetEngine();
  dosMemoryReset();
  emsReset(0);
  VmSettings settings;
  settings.noEms = true;
  vmStart(settings);
  storeStart();
  registerAllFunctions();
}

// Loads the workload and runs its first full recalculation; false when
// the application did not load.
bool loadWorkload(int which) {
  setMessageBoxHook(quietBox);
  run.appPath = workloadPath(which);
  if (openApplicationChecked(false) != AppResult::kOk || loadApplicationChecked() != AppResult::kOk)
    return false;
  if (startRecalculation(formulaList).result != BuildResult::kBuilt) return false;
  recalculate();
  return true;
}

// `evaluated`: units evaluated over all iterations.
void unitCounters(benchmark::State& state, uint64_t evaluated) {
  state.counters["units_per_s"] =
      benchmark::Counter(double(kUnits), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["evaluated"] = benchmark::Counter(double(evaluated), benchmark::Counter::kAvgIterations);
}

void BM_LoadWithFirstRecalc(benchmark::State& state) {
  int which = int(state.range(0));
  workloadPath(which);
  uint64_t evaluated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    freshEngine();   // forgets the counts too
    state.ResumeTiming();
    if (!loadWorkload(which)) {
      state.SkipWithError("the workload did not load");
      break;
    }
    evaluated += recalcStats.unitsEvaluated;
  }
  unitCounters(state, evaluated);
}

void BM_FullRecalc(benchmark::State& state) {
  int which = int(state.range(0));
  freshEngine();
  if (!loadWorkload(which)) {
    state.SkipWithError("the workload did not load");
    return;
  }
  uint64_t before = recalcStats.unitsEvaluated;
  for (auto _ : state) {
    requestFullRecalc();
    recalculate();
  }
  unitCounters(state, recalcStats.unitsEvaluated - before);
}

// The same through the plain interpreter: the baseline of the decoded
// program, measured in the same run.
void BM_FullRecalcInterpreted(benchmark::State& state) {
  decodedRecalcEnabled = false;
  BM_FullRecalc(state);
  decodedRecalcEnabled = true;
}

void BM_RecalcAfterOneChange(benchmark::State& state) {
  int which = int(state.range(0));
  freshEngine();
  if (!loadWorkload(which)) {
    state.SkipWithError("the workload did not load");
    return;
  }
  Address input = changedInput(which);
  double value = 1;
  uint64_t before = recalcStats.unitsEvaluated;
  for (auto _ : state) {
    if (!findCell(input.column, input.row) || !setReal(value)) {
      state.SkipWithError("the input cell is missing");
      break;
    }
    value += 1;
    noteChangedCell(input.column, input.row);
    recalculate();
  }
  unitCounters(state, recalcStats.unitsEvaluated - before);
}

// The first edit after loading: the same change as above, but on an
// engine that has just loaded the application and run its first full
// recalculation (beside BM_RecalcAfterOneChange, the later edits).
void BM_FirstEditAfterLoad(benchmark::State& state) {
  int which = int(state.range(0));
  workloadPath(which);
  Address input = changedInput(which);
  uint64_t evaluated = 0;
  for (auto _ : state) {
    state.PauseTiming();
    freshEngine();
    bool loaded = loadWorkload(which);
    uint64_t before = recalcStats.unitsEvaluated;
    state.ResumeTiming();
    if (!loaded || !findCell(input.column, input.row) || !setReal(7)) {
      state.SkipWithError("the workload did not load");
      break;
    }
    noteChangedCell(input.column, input.row);
    recalculate();
    evaluated += recalcStats.unitsEvaluated - before;
  }
  unitCounters(state, evaluated);
}

// A whole engine process: start, load the application and its data file,
// the first full recalculation, paint, quit. Counters: the peak resident
// memory less that of the empty application (measured in the same run)
// over the cells' own size (12 bytes a cell plus the code bytes), and the
// empty application's time, the floor of any start.
struct ProcessRun {
  double seconds = 0;
  double peakBytes = 0;
  bool ok = false;
};

// The engine processes are started by a launcher forked before the
// benchmarks grow: a child's peak resident memory begins with that of
// the process it was forked from, and the launcher's is small and the
// same for every application.
class Launcher {
 public:
  Launcher() {
    int requests[2], answers[2];
    if (pipe(requests) != 0 || pipe(answers) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
      close(requests[1]);
      close(answers[0]);
      serve(requests[0], answers[1]);
      _exit(0);
    }
    close(requests[0]);
    close(answers[1]);
    if (pid > 0) {
      requests_ = requests[1];
      answers_ = answers[0];
    }
  }
  ~Launcher() {
    if (requests_ >= 0) close(requests_);
  }

  ProcessRun run(const std::string& application) {
    ProcessRun result;
    uint32_t length = uint32_t(application.size());
    if (requests_ < 0 || write(requests_, &length, sizeof length) != sizeof length ||
        write(requests_, application.data(), length) != ssize_t(length) ||
        read(answers_, &result, sizeof result) != sizeof result)
      return ProcessRun{};
    return result;
  }

 private:
  static void serve(int in, int out) {
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string engine = std::filesystem::path(self).parent_path().parent_path().string() + "/talyx";
    uint32_t length;
    while (read(in, &length, sizeof length) == sizeof length) {
      std::string application(length, '\0');
      if (read(in, application.data(), length) != ssize_t(length)) break;
      ProcessRun result;
      auto start = std::chrono::steady_clock::now();
      pid_t child = fork();
      if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(engine.c_str(), "talyx", "--headless", application.c_str(), static_cast<char*>(nullptr));
        _exit(127);
      }
      int status = 0;
      struct rusage usage {};
      if (child > 0 && wait4(child, &status, 0, &usage) == child) {
        result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        result.peakBytes = double(usage.ru_maxrss) * 1024;
        result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      if (write(out, &result, sizeof result) != sizeof result) break;
    }
  }

  int requests_ = -1, answers_ = -1;
};
Launcher launcher;

ProcessRun runEngineProcess(const std::string& application) { return launcher.run(application); }

void BM_ProcessLoadAndQuit(benchmark::State& state) {
  int which = int(state.range(0));
  std::string application = workloadPath(which, true);
  std::string empty = workloadPath(4, true);
  double emptySeconds = 0, emptyPeak = 0, peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ProcessRun floor = runEngineProcess(empty);
    state.ResumeTiming();
    ProcessRun run = runEngineProcess(application);
    if (!run.ok || !floor.ok) {
      state.SkipWithError("the engine did not run the application to its end");
      break;
    }
    emptySeconds += floor.seconds;
    emptyPeak = std::max(emptyPeak, floor.peakBytes);
    peak = std::max(peak, run.peakBytes);
  }
  double n = double(state.iterations());
  const WorkloadSize& size = workloadSizes[which];
  state.counters["empty_app_ms"] = n > 0 ? emptySeconds / n * 1000 : 0;
  state.counters["peak_MB"] = peak / 1e6;
  state.counters["memory_ratio"] = (peak - emptyPeak) / (size.cells * 12 + size.codeBytes);
}

// The baseline of the two above, measured in the same run: an overflow of
// the changed lists evaluates every remaining unit, as the engine did
// before it found the dependents through its index of who reads what.
void BM_RecalcAfterOneChangeFullAfterOverflow(benchmark::State& state) {
  selectiveAfterOverflow = false;
  BM_RecalcAfterOneChange(state);
  selectiveAfterOverflow = true;
}
void BM_FirstEditAfterLoadFullAfterOverflow(benchmark::State& state) {
  selectiveAfterOverflow = false;
  BM_FirstEditAfterLoad(state);
  selectiveAfterOverflow = true;
}

// The floor: one walk over the program that only steps from code word to
// code word, as every scan must at least.
void BM_ProgramWalkBaseline(benchmark::State& state) {
  int which = int(state.range(0));
  freshEngine();
  if (!loadWorkload(which)) {
    state.SkipWithError("the workload did not load");
    return;
  }
  long steps = 0;
  for (auto _ : state) {
    ProgramWalk walk;
    programWalkStart(walk, recalcProgram.start.block, recalcProgram.start.offset, false);
    CodeStep step;
    while (programWalkNext(walk, &step)) ++steps;
    programWalkStop(walk);
  }
  benchmark::DoNotOptimize(steps);
  unitCounters(state, 0);
}

// Arguments 0..3 are the workloads W1..W4.
#define TALYX_WORKLOADS ->DenseRange(0, 3)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_ProgramWalkBaseline) TALYX_WORKLOADS;
BENCHMARK(BM_LoadWithFirstRecalc) TALYX_WORKLOADS->Iterations(3);
BENCHMARK(BM_FullRecalc) TALYX_WORKLOADS;
BENCHMARK(BM_FullRecalcInterpreted) TALYX_WORKLOADS;
BENCHMARK(BM_RecalcAfterOneChange) TALYX_WORKLOADS;
BENCHMARK(BM_FirstEditAfterLoad) TALYX_WORKLOADS->Iterations(5);
BENCHMARK(BM_RecalcAfterOneChangeFullAfterOverflow) TALYX_WORKLOADS;
BENCHMARK(BM_FirstEditAfterLoadFullAfterOverflow) TALYX_WORKLOADS->Iterations(5);
BENCHMARK(BM_ProcessLoadAndQuit) TALYX_WORKLOADS->Iterations(5)->UseRealTime();

}  // namespace
