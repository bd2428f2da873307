// The engine's save of the worksheet: the scope rules, names, extract
// coordinates, compressed and scrambled framing read back by the loader,
// the BAK file, and faults at every byte of a save (the old file and its
// backup stay whole, and no temporary file is left).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>

#include "formula/recalc.h"
#include "wk1_fixture.h"

namespace {

using namespace wk1test;

struct Rec {
  int type;
  int column, row;   // from the cell bytes; -1 for records without them
  Bytes body;
};

std::vector<Rec> records(const Bytes& bytes, bool unscramble = false, uint8_t key = 0) {
  std::vector<Rec> out;
  Wk1MemorySource source{bytes.data(), bytes.size(), 0};
  auto reader = std::make_unique<Wk1Reader>();
  auto rec = std::make_unique<Wk1Record>();
  wk1ReaderStart(*reader, wk1MemoryInput(&source), unscramble, key);
  while (wk1ReadRecord(*reader, rec.get()) == Wk1Read::kRecord) {
    Wk1Cell cell{};
    bool isCell = wk1IsCellRecord(rec->type) && wk1CellOf(*rec, &cell);
    out.push_back({rec->type, isCell ? cell.column : -1, isCell ? cell.row : -1,
                   Bytes(rec->body, rec->body + rec->length)});
    if (rec->type == kWk1Eof) break;
  }
  return out;
}

std::string readAll(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Every worksheet cell's value as the user sees it: a whole real and a long
// are the same number (the loader enters numbers as the keyboard would).
std::string valuesDump() {
  std::string out;
  WorksheetCellVisit visit;
  visitWorksheetCellsStart(visit);
  while (visitWorksheetCellsNext(visit)) {
    CellValue v = cellValueOf(visit.record);
    double number = v.kind == CellValueKind::kLong ? v.integer : v.real;
    out += addressText({int16_t(visit.column), int16_t(visit.row)}) + ":" +
           std::to_string(valueState(visit.record.header)) + ":" + std::to_string(number) + ":" + v.text + ":" +
           std::to_string(visit.record.header & (kFormulaMark | kFormulaDetached)) + "\n";
  }
  return out;
}

class Wk1EngineSave : public StoreFixture {
 protected:
  void TearDown() override {
    saveCalls = kSystemSaveCalls;
    closeDataFile();
    StoreFixture::TearDown();
  }

  // A small worksheet of every kind the save tells apart.
  void sheetOfEveryKind() {
    makeReal(1, 1, 5, 0);                                  // A1 input
    makeReal(1, 2, 10, 0, kFormulaMark);                   // A2 formula
    makeReal(1, 3, 7, 0, kFormulaMark | kFormulaDetached); // A3 typed over
    makeRun(2, 3, 4, "--");                                // B3..B6 run
    makePlainLabel(2, 1, "Title", kAlignRight);            // B1
    makeStyledLabel(3, 1, "name", 0);                      // C1 input label
    makeReal(3, 2, 0, 0);                                  // C2 empty input
    ASSERT_TRUE(findCell(3, 2));
    ASSERT_TRUE(setHeader(CellHeader((store.currentHeader & ~kValueStateMask) | kValueEmpty)));
    makeReal(3, 3, 0, 0);                                  // C3 ERR
    ASSERT_TRUE(findCell(3, 3));
    ASSERT_TRUE(setHeader(CellHeader((store.currentHeader & ~kValueStateMask) | kValueErr)));
    makeReal(3, 4, 2.5, 0);                                // C4
  }

  DataSaveResult saveTo(const std::string& p, bool backup = false, CellRange range = {1, 1, 8, 20},
                        bool whole = true) {
    DataSaveRequest request;
    request.path = p;
    request.range = range;
    request.wholeSave = whole;
    request.keepBackup = backup;
    return saveDataFile(request);
  }
};

TEST_F(Wk1EngineSave, ScopeDecidesFormulaValuesAndPlainLabels) {
  sheetOfEveryKind();
  // What each scope writes, as (type, column, row) from the corner A1.
  using Cell = std::tuple<int, int, int>;
  std::vector<Cell> always = {
      {kWk1Integer, 0, 0},                               // A1
      {kWk1TypedOver, 0, 2}, {kWk1Integer, 0, 2},        // A3: the mark, then its value
      {kWk1Label, 2, 0}, {kWk1Blank, 2, 1}, {kWk1Number, 2, 2}, {kWk1Number, 2, 3},
  };
  struct Case {
    int scope;
    std::vector<Cell> extra;
  };
  std::vector<Cell> labels = {{kWk1Label, 1, 0}, {kWk1Label, 1, 2}, {kWk1Label, 1, 3},
                              {kWk1Label, 1, 4}, {kWk1Label, 1, 5}};
  Case cases[] = {
      {0, {}},
      {1, {{kWk1Integer, 0, 1}}},
      {-1, {{kWk1Integer, 0, 1}, labels[0], labels[1], labels[2], labels[3], labels[4]}},
  };
  for (const Case& c : cases) {
    std::vector<Cell> want = always;
    want.insert(want.end(), c.extra.begin(), c.extra.end());
    std::sort(want.begin(), want.end(), [](const Cell& a, const Cell& b) {
      if (std::get<1>(a) != std::get<1>(b)) return std::get<1>(a) < std::get<1>(b);
      if (std::get<2>(a) != std::get<2>(b)) return std::get<2>(a) < std::get<2>(b);
      // The typed-over mark comes before its value.
      return std::get<0>(a) == kWk1TypedOver && std::get<0>(b) != kWk1TypedOver;
    });
    std::vector<Cell> got;
    for (const Rec& r : records(worksheetImage({1, 1, 8, 20}, c.scope)))
      if (r.column >= 0) got.push_back({r.type, r.column, r.row});
    EXPECT_EQ(got, want) << "scope " << c.scope;
  }
  // An extract of the run's middle rows writes those rows only.
  std::vector<std::pair<int, int>> middle;
  for (const Rec& r : records(worksheetImage({2, 4, 2, 5}, -1)))
    if (r.type == kWk1Label) middle.push_back({r.column, r.row});
  EXPECT_EQ(middle, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}}));
  // The label prefixes: the plain label's own bits, the run's repeat.
  for (const Rec& r : records(worksheetImage({1, 1, 8, 20}, -1))) {
    if (r.type != kWk1Label) continue;
    std::string text(r.body.begin() + kWk1CellBytes, r.body.end() - 1);
    if (r.column == 1 && r.row == 0) {
      EXPECT_EQ(text, "\"Title");
    } else if (r.column == 1) {
      EXPECT_EQ(text, "'--");
    } else if (r.column == 2) {
      EXPECT_EQ(text, "'name");
    }
  }
}

TEST_F(Wk1EngineSave, RangeNamesInsideTheSavedRangeAndExtractCoordinates) {
  sheetOfEveryKind();
  ASSERT_GT(addRangeName("INPUT", {1, 1, 1, 1}), 0);
  ASSERT_GT(addRangeName("COLUMN", {3, 2, 3, -1}), 0);   // open last row
  ASSERT_GT(addRangeName("FAR", {6, 6, 9, 30}), 0);
  std::vector<Rec> rs = records(worksheetImage({1, 1, 8, 20}, 0));
  ASSERT_GE(rs.size(), 2u);
  EXPECT_EQ(rs[1].type, kWk1Range);
  EXPECT_EQ(rs[1].body, (Bytes{0, 0, 0, 0, 7, 0, 19, 0}));
  std::vector<std::string> names;
  for (const Rec& r : rs)
    if (r.type == kWk1Name) {
      names.push_back(std::string(reinterpret_cast<const char*>(r.body.data())));
      if (names.back() == "COLUMN") {
        EXPECT_EQ(Bytes(r.body.begin() + 16, r.body.end()), (Bytes{2, 0, 1, 0, 2, 0, 0xFE, 0xFF}));
      }
    }
  // COLUMN runs through the last row in use, which the whole used area holds.
  sheet.lastRowInUse = 20;
  names.clear();
  for (const Rec& r : records(worksheetImage({1, 1, 8, 20}, 0)))
    if (r.type == kWk1Name) names.push_back(std::string(reinterpret_cast<const char*>(r.body.data())));
  EXPECT_EQ(names, (std::vector<std::string>{"COLUMN", "INPUT"}));

  // An extract of C2..C4 counts from its own corner and keeps only names inside it.
  std::vector<Rec> extract = records(worksheetImage({3, 4, 3, 2}, 0));
  EXPECT_EQ(extract[1].body, (Bytes{2, 0, 1, 0, 2, 0, 3, 0}));
  std::vector<std::pair<int, int>> at;
  for (const Rec& r : extract) {
    EXPECT_NE(r.type, kWk1Name);
    if (r.column >= 0) at.push_back({r.column, r.row});
  }
  EXPECT_EQ(at, (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {0, 2}}));
}

TEST_F(Wk1EngineSave, FramingsRoundTripThroughTheLoader) {
  struct Case {
    const char* name;
    int switches;
    const char* password;
    bool compressed, scrambled;
  };
  Case cases[] = {
      {"PLAIN.DAT", 0, "", false, false},
      {"PACKED.DAT", kSaveCompressed, "", true, false},
      {"PACKED.WK1", kSaveCompressed, "", false, false},   // never compressed
      {"SECRET.DAT", kSaveScrambled, "Key!", false, true},
      {"EMPTYKEY.DAT", kSaveScrambled, "", false, false},  // no password: no key
      {"BOTH.DAT", kSaveCompressed | kSaveScrambled, "pass", true, true},
  };
  sheetOfEveryKind();
  for (int r = 1; r <= 300; ++r) makeReal(5, r, r * 1.25, 0);   // long enough to widen the codes
  setSaveScope(1);
  const std::string before = valuesDump();
  for (const Case& c : cases) {
    setSavingSwitches(appSettings, c.switches);
    setSettingsPassword(appSettings, c.password);
    std::string p = path(c.name);
    DataSaveResult saved = saveTo(p, false, {1, 1, 8, 400});
    ASSERT_EQ(saved.message, 0) << c.name << " " << saved.name;
    std::string bytes = readAll(p);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.compare(0, 4, std::string(reinterpret_cast<const char*>(kWk1CompressedHeader), 4)) == 0,
              c.compressed)
        << c.name;
    if (!c.compressed) {
      EXPECT_EQ(uint8_t(bytes[0]) == kWk1ScrambledBof, c.scrambled) << c.name;
    }
    EXPECT_EQ(dataFile.path, p);
    EXPECT_NE(dataFile.handle, kNoFile);

    // Values changed, then the file loaded back: as saved.
    for (int r = 1; r <= 300; ++r) {
      ASSERT_TRUE(findCell(5, r));
      ASSERT_TRUE(setReal(-1));
    }
    ASSERT_TRUE(findCell(1, 1));
    ASSERT_TRUE(setReal(99));
    DataFileResult loadedBack = loadDataFile(p, kLoadRetrieve);
    ASSERT_TRUE(loaded(loadedBack)) << c.name << " " << loadedBack.message;
    std::string after = valuesDump();
    EXPECT_TRUE(after == before) << c.name << "\n" << after.substr(0, 400);
    closeDataFile();
  }
}

TEST_F(Wk1EngineSave, BackupAndTheHeldDataFile) {
  sheetOfEveryKind();
  std::string p = path("DATA.DAT");
  ASSERT_EQ(saveTo(p).message, 0);
  std::string first = readAll(p);
  ASSERT_TRUE(findCell(1, 1));
  ASSERT_TRUE(setReal(6));
  ASSERT_EQ(saveTo(p, true).message, 0);
  EXPECT_EQ(readAll(path("DATA.BAK")), first);
  std::string second = readAll(p);
  EXPECT_NE(second, first);
  // The next backup replaces the old one.
  ASSERT_TRUE(setReal(7));
  ASSERT_EQ(saveTo(p, true).message, 0);
  EXPECT_EQ(readAll(path("DATA.BAK")), second);
  const std::string third = readAll(p);
  EXPECT_EQ(backupNameFor("/a/b/FILE"), "/a/b/FILE.BAK");
  EXPECT_EQ(backupNameFor("x.lnd"), "x.BAK");

  // Released, the data file cannot be saved over; another name can.
  closeDataFile();
  DataSaveRequest overReleased;
  overReleased.path = p;
  overReleased.range = {1, 1, 8, 20};
  overReleased.runDataFile = p;
  EXPECT_EQ(saveDataFile(overReleased).message, kWk1MsgNotHeld);
  EXPECT_EQ(readAll(p), third);
  EXPECT_EQ(saveTo(path("OTHER.DAT")).message, 0);
  EXPECT_EQ(dataFile.path, path("OTHER.DAT"));
  // An extract leaves the data file as it is.
  EXPECT_EQ(saveTo(path("PART.DAT"), false, {1, 1, 2, 2}, false).message, 0);
  EXPECT_EQ(dataFile.path, path("OTHER.DAT"));
  // A save resets the combine mode.
  setCombineMode(1);
  EXPECT_EQ(saveTo(path("OTHER.DAT")).message, 0);
  EXPECT_EQ(combineMode(), 0);
}

// ---- faults ----

struct ByteBudget {
  long left = 0;      // bytes the next writes may still write
  int err = ENOSPC;
  long writes = 0;
};
ByteBudget g_budget;

long budgetWrite(int fd, const void* bytes, size_t count) {
  ++g_budget.writes;
  if (g_budget.left <= 0) {
    errno = g_budget.err;
    return -1;
  }
  size_t n = std::min<size_t>(count, size_t(g_budget.left));
  long r = kSystemSaveCalls.write(fd, bytes, n);
  if (r > 0) g_budget.left -= r;
  return r;
}

std::vector<std::string> temps(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (isSaveTempName(e.path().filename().string())) names.push_back(e.path().filename().string());
  return names;
}

TEST_F(Wk1EngineSave, AWriteFailingAfterAnyNumberOfBytesKeepsOldFileAndBackup) {
  sheetOfEveryKind();
  for (int r = 1; r <= 40; ++r) makeReal(5, r, r + 0.5, 0);
  setSavingSwitches(appSettings, kSaveCompressed);
  std::string p = path("DATA.DAT");
  ASSERT_EQ(saveTo(p).message, 0);
  ASSERT_TRUE(findCell(1, 1));
  ASSERT_TRUE(setReal(1));
  ASSERT_EQ(saveTo(p, true).message, 0);
  const std::string old = readAll(p), oldBackup = readAll(path("DATA.BAK"));
  ASSERT_TRUE(setReal(2));
  // The size of the new file, from a save elsewhere.
  ASSERT_EQ(saveTo(path("SIZE.DAT"), false, {1, 1, 8, 20}, false).message, 0);
  const long size = long(readAll(path("SIZE.DAT")).size());

  int runs = 0, kept = 0;
  for (int err : {ENOSPC, EIO, EDQUOT}) {
    for (long n = 0; n < size; ++n) {
      g_budget = {n, err, 0};
      saveCalls = kSystemSaveCalls;
      saveCalls.write = budgetWrite;
      DataSaveResult r = saveTo(p, true);
      saveCalls = kSystemSaveCalls;
      ++runs;
      ASSERT_NE(r.message, 0) << n;
      EXPECT_EQ(r.message, kWk1MsgReadError) << n;
      EXPECT_EQ(r.save.error, err == EIO ? SaveError::DeviceFault : SaveError::DiskFull) << n;
      bool same = readAll(p) == old && readAll(path("DATA.BAK")) == oldBackup && temps(dir_).empty();
      EXPECT_TRUE(same) << err << " after " << n << " bytes";
      kept += same;
    }
  }
  std::printf("failing writes: %d runs, %d left the old file and backup whole\n", runs, kept);
  // Without a fault the same save goes through.
  ASSERT_EQ(saveTo(p, true).message, 0);
  EXPECT_EQ(readAll(path("DATA.BAK")), old);
}

TEST_F(Wk1EngineSave, TargetsThatCannotBeWritten) {
  sheetOfEveryKind();
  std::filesystem::create_directory(path("DIR.DAT"));
  DataSaveResult r = saveTo(path("DIR.DAT"));
  EXPECT_EQ(r.message, kWk1MsgCantOpen);
  EXPECT_EQ(r.name, path("DIR.DAT"));
  EXPECT_TRUE(std::filesystem::is_directory(path("DIR.DAT")));
  EXPECT_EQ(saveTo(path("NO/DATA.DAT")).message, kWk1MsgCantOpen);

  // A directory that may not be written (root may write anywhere).
  std::string locked = path("LOCKED");
  std::filesystem::create_directory(locked);
  ASSERT_EQ(saveTo(locked + "/DATA.DAT").message, 0);
  closeDataFile();
  std::string old = readAll(locked + "/DATA.DAT");
  ::chmod(locked.c_str(), 0555);
  if (::access(locked.c_str(), W_OK) == 0) {
    ::chmod(locked.c_str(), 0755);
    GTEST_SKIP() << "this user may write into a read-only directory";
  }
  ASSERT_TRUE(findCell(1, 1));
  ASSERT_TRUE(setReal(3));
  r = saveTo(locked + "/DATA.DAT");
  ::chmod(locked.c_str(), 0755);
  EXPECT_EQ(r.message, kWk1MsgCantOpen);
  EXPECT_EQ(readAll(locked + "/DATA.DAT"), old);
  EXPECT_TRUE(temps(locked).empty());
}

// A child saves the worksheet and is killed after a random delay: the file
// is the old or the new one, whole (TALYX_SAVE_KILL_RUNS=N for more runs).
TEST_F(Wk1EngineSave, KilledSavesLeaveTheOldOrTheNewFile) {
  for (int c = 1; c <= 20; ++c)
    for (int r = 1; r <= 2000; ++r) makeReal(c, r, c * 10000.0 + r + 0.5, 0);
  std::string p = path("BIG.DAT");
  ASSERT_EQ(saveTo(p, false, {1, 1, 20, 2000}).message, 0);
  closeDataFile();
  const std::string old = readAll(p);
  for (int r = 1; r <= 2000; ++r) {
    ASSERT_TRUE(findCell(1, r));
    ASSERT_TRUE(setReal(-r - 0.25));
  }
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(saveTo(path("NEW.DAT"), false, {1, 1, 20, 2000}, false).message, 0);
  long long micros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  const std::string fresh = readAll(path("NEW.DAT"));
  ASSERT_NE(fresh, old);

  std::mt19937 random(2024);
  std::uniform_int_distribution<long long> delay(0, micros + micros / 4 + 1);
  int runs = 0, olds = 0, news = 0, mixed = 0;
  // More on request, as the save primitive's own kill test takes them.
  const char* asked = std::getenv("TALYX_SAVE_KILL_RUNS");
  const int kRuns = asked != nullptr && std::atoi(asked) > 0 ? std::atoi(asked) : 40;
  for (int run = 0; run < kRuns; ++run) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(saveTo(p, false, {1, 1, 20, 2000}, false).message == 0 ? 0 : 1);
    ::usleep(useconds_t(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ++runs;
    std::string now = readAll(p);
    if (now == old) ++olds;
    else if (now == fresh) ++news;
    else ++mixed;
    // Back to the old contents for the next run (this also removes a
    // killed save's temporary file).
    ASSERT_TRUE(saved(saveFileWhole(p, old.data(), old.size())));
  }
  std::printf("killed saves: %d runs, %d old, %d new, %d mixed\n", runs, olds, news, mixed);
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(olds + news, kRuns);
  EXPECT_LE(temps(dir_).size(), 1u);
}

}  // namespace
