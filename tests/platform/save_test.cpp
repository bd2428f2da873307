// Saves: the new file whole or the old one as it was, under every fault.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/save_fixture.h"

namespace {

using SaveTest = SaveDirTest;

// The mask drops the file type and keeps the permission, setuid, setgid and sticky bits. A failed
// stat gives 0, which matches none of the modes the tests expect.
mode_t modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

SaveResult saveText(const std::string& path, const std::string& text, const SaveOptions& options = {}) {
  return saveFileWhole(path, text.data(), text.size(), options);
}

TEST_F(SaveTest, NewAndReplacedFiles) {
  ASSERT_TRUE(saved(saveText(at("NEW.WK1"), "first")));
  EXPECT_EQ(read(at("NEW.WK1")), "first");
  ASSERT_TRUE(saved(saveText(at("NEW.WK1"), "second, longer")));
  EXPECT_EQ(read(at("NEW.WK1")), "second, longer");
  // Saving no bytes at all is a valid save and must leave nothing of the longer text before it.
  ASSERT_TRUE(saved(saveText(at("NEW.WK1"), "")));
  EXPECT_EQ(read(at("NEW.WK1")), "");
  EXPECT_TRUE(tempsIn(dir).empty());
}

TEST_F(SaveTest, ReplacedFileKeepsItsPermissionBits) {
  write(at("KEEP"), "old");
  ASSERT_EQ(::chmod(at("KEEP").c_str(), 0640), 0);
  ASSERT_TRUE(saved(saveText(at("KEEP"), "new")));
  EXPECT_EQ(modeOf(at("KEEP")), 0640u);

  // The umask is fixed so that the modes of new files are known: 0666 without 022 is 0644, and
  // 0777 without 022 is 0755. It belongs to the whole process and is therefore put back below.
  mode_t old = ::umask(022);
  ASSERT_TRUE(saved(saveText(at("FRESH"), "x")));
  EXPECT_EQ(modeOf(at("FRESH")), 0644u);
  SaveOptions executable;
  executable.executable = true;
  ASSERT_TRUE(saved(saveText(at("PROG"), "x", executable)));
  EXPECT_EQ(modeOf(at("PROG")), 0755u);
  ::umask(old);
}

TEST_F(SaveTest, SymlinkIsWrittenThroughAndStays) {
  std::filesystem::create_directory(at("real"));
  write(at("real/DATA.WK1"), "old");
  // The link's target is relative and counts from the link's own directory, so the save has to
  // resolve it there and not from the working directory.
  std::filesystem::create_symlink("real/DATA.WK1", at("LINK.WK1"));
  ASSERT_TRUE(saved(saveText(at("LINK.WK1"), "new")));
  EXPECT_TRUE(std::filesystem::is_symlink(at("LINK.WK1")));
  EXPECT_EQ(read(at("real/DATA.WK1")), "new");
  EXPECT_TRUE(tempsIn(dir).empty());
  EXPECT_TRUE(tempsIn(at("real")).empty());

  // A link to a file still to be made makes it.
  std::filesystem::create_symlink("real/LATER.WK1", at("DANGLING"));
  ASSERT_TRUE(saved(saveText(at("DANGLING"), "made")));
  EXPECT_EQ(read(at("real/LATER.WK1")), "made");
}

TEST_F(SaveTest, BackupKeepsTheOldContents) {
  write(at("BUDGET.WK1"), "old");
  write(at("BUDGET.BAK"), "older");
  SaveOptions withBackup;
  // The backup name is already taken: its "older" contents must give way to what the target held
  // just before the save.
  withBackup.backupPath = at("BUDGET.BAK");
  ASSERT_TRUE(saved(saveText(at("BUDGET.WK1"), "new", withBackup)));
  EXPECT_EQ(read(at("BUDGET.WK1")), "new");
  EXPECT_EQ(read(at("BUDGET.BAK")), "old");
  EXPECT_TRUE(tempsIn(dir).empty());
}

// A refused save names its reason and gives back the path as the caller wrote it, even an empty
// one.
TEST_F(SaveTest, ImpossibleTargetsSayWhy) {
  std::filesystem::create_directory(at("SUB"));
  struct Case {
    std::string path;
    SaveError error;
  } cases[] = {
      {at("SUB"), SaveError::IsDirectory},
      {at("NONE/FILE"), SaveError::NoDirectory},
      {"", SaveError::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SaveResult r = saveText(c.path, "x");
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.path, c.path);
  }
  EXPECT_TRUE(std::filesystem::is_directory(at("SUB")));
  EXPECT_TRUE(tempsIn(dir).empty());
  EXPECT_EQ(saveFailureText(saveText(at("SUB"), "x")), "cannot write " + at("SUB") + ": it is a directory");
}

TEST_F(SaveTest, LeftoverTempFilesGoWithTheNextSaveUnlessHeld) {
  // Three names that begin alike: a leftover nobody holds, one held open, and a user's file that
  // does not fit the pattern of temporary names. Only the first may go.
  write(at("TYabc123.$$$"), "killed save");
  write(at("TYheld00.$$$"), "running save");
  write(at("TYPEWRIT.WK1"), "a user's file");
  // Opening the file with DenyAll makes it look like the temporary file of a save still in
  // progress, so it has to be held until the checks are done.
  FileHandle held = fileOpen(at("TYheld00.$$$"), FileAccess::ReadWrite, FileShare::DenyAll);
  ASSERT_NE(held, kNoFile);
  ASSERT_TRUE(saved(saveText(at("OTHER"), "x")));
  EXPECT_EQ(tempsIn(dir), std::vector<std::string>{"TYheld00.$$$"});
  EXPECT_TRUE(std::filesystem::exists(at("TYPEWRIT.WK1")));
  fileClose(held);
}

// ---- Faults injected at every call ----

struct Fault {
  const char* name;
  int err;
  bool shortWrite;
  // The error for the write after a short one. A short write reports no error itself, so the last
  // row of the table has 0 in err and its fault here.
  int thenErr;
  SaveError reason;
};
const Fault kFaults[] = {
    {"EIO", EIO, false, 0, SaveError::DeviceFault},
    {"ENOSPC", ENOSPC, false, 0, SaveError::DiskFull},
    {"EACCES", EACCES, false, 0, SaveError::NoPermission},
    {"EROFS", EROFS, false, 0, SaveError::ReadOnly},
    {"short, then ENOSPC", 0, true, ENOSPC, SaveError::DiskFull},
};

// A save of two files in chunks, with a kept backup of the first: every
// kind of call the save module makes.
SaveResult saveTwo(const std::string& a, const std::string& b, const std::string& backup) {
  SaveSet set;
  SaveOptions withBackup;
  withBackup.backupPath = backup;
  int first = saveSetAdd(&set, a, withBackup);
  int second = saveSetAdd(&set, b);
  // A negative index means that the file could not be added, and the reason is then in the set's
  // result.
  if (first < 0 || second < 0) return set.result;
  for (const char* chunk : {"new ", "application ", "file"})
    if (!saveSetWrite(&set, first, chunk, std::strlen(chunk))) return set.result;
  for (const char* chunk : {"new ", "data"})
    if (!saveSetWrite(&set, second, chunk, std::strlen(chunk))) return set.result;
  // Up to here the new contents are only in temporary files; the commit puts both files and the
  // backup in place.
  return saveSetCommit(&set);
}

// A run without faults first records the sequence of calls. Then the same save is repeated once
// for every fault at every position in that sequence, each time from the same three old files.
TEST_F(SaveTest, FaultAtAnyCallKeepsEveryOldFile) {
  // Removed first: a kept backup shares its contents with the old file.
  auto reset = [&] {
    for (const char* name : {"APP.OVR", "APP.WK1", "APP.BAK"}) std::filesystem::remove(at(name));
    write(at("APP.OVR"), "old application file");
    write(at("APP.WK1"), "old data");
    write(at("APP.BAK"), "old backup");
  };
  reset();
  fault::install({});
  ASSERT_TRUE(saved(saveTwo(at("APP.OVR"), at("APP.WK1"), at("APP.BAK"))));
  // Copied out, because every later install replaces the plan and its record.
  const std::vector<fault::Kind> kinds = fault::plan.kinds;
  // The second rename puts the last file in place: from there on the save stands.
  int committed = -1;
  // Renames are counted until the second one. For a failure at that very call, the first file has
  // already been replaced and must get its old contents back.
  for (size_t i = 0, renames = 0; i < kinds.size() && committed < 0; ++i)
    if (kinds[i] == fault::Kind::Rename && ++renames == 2) committed = int(i);
  ASSERT_GE(kinds.size(), 9u);   // 5 writes, 2 fsyncs, 3 links, 3 renames, the directory's fsync

  int runs = 0;
  for (const Fault& f : kFaults) {
    for (int k = 0; k < int(kinds.size()); ++k) {
      // A short fault acts only on writes; at any other call the plan would inject nothing and the
      // save would succeed.
      if (f.shortWrite && kinds[size_t(k)] != fault::Kind::Write) continue;
      SCOPED_TRACE(std::string(f.name) + " at call " + std::to_string(k));
      reset();
      fault::Plan plan;
      plan.failAt = k;
      plan.err = f.err;
      plan.shortWrite = f.shortWrite;
      plan.thenErr = f.thenErr;
      fault::install(plan);
      SaveResult r = saveTwo(at("APP.OVR"), at("APP.WK1"), at("APP.BAK"));
      saveCalls = kSystemSaveCalls;
      ++runs;
      EXPECT_TRUE(tempsIn(dir).empty());
      if (k > committed) {
        // The backup's rename or the directory's flush: the new files
        // stand, and the backup is the old file or the one from before.
        EXPECT_TRUE(saved(r));
        EXPECT_EQ(read(at("APP.OVR")), "new application file");
        EXPECT_EQ(read(at("APP.WK1")), "new data");
        // If the backup's rename failed, the backup from before is still there. If the failure
        // came later, at the directory's flush, the rename was done and the backup holds the old
        // application file.
        EXPECT_EQ(read(at("APP.BAK")), kinds[size_t(k)] == fault::Kind::Rename ? "old backup" : "old application file");
        continue;
      }
      EXPECT_EQ(r.error, f.reason);
      EXPECT_FALSE(r.path.empty());
      EXPECT_EQ(read(at("APP.OVR")), "old application file");
      EXPECT_EQ(read(at("APP.WK1")), "old data");
      EXPECT_EQ(read(at("APP.BAK")), "old backup");
    }
  }
  // Guards against loops that silently test little. With the minimum of 9 calls, the four plain
  // faults give 36 runs and the short one 5 more for the writes, 41 in all; the 14 calls listed
  // above give 61.
  EXPECT_GT(runs, 40);
}

TEST_F(SaveTest, ShortWriteIsContinued) {
  write(at("F"), "old");
  std::string text(1000, 'n');
  // With thenErr left at 0 only the first write is cut: it takes 500 of the 1000 bytes, and the
  // save must send the other 500 itself instead of reporting an error.
  fault::Plan plan;
  plan.failAt = 0;
  plan.shortWrite = true;
  fault::install(plan);
  ASSERT_TRUE(saved(saveText(at("F"), text)));
  EXPECT_TRUE(fault::plan.shortDone);
  EXPECT_EQ(read(at("F")), text);
}

// ---- Disk full on a small file system ----

TEST_F(SaveTest, DiskFullOnASmallFileSystem) {
  std::string mountPoint = at("small");
  std::filesystem::create_directory(mountPoint);
  // Failed expectations in a forked child would not reach this process, so the child sends its
  // reason through the pipe and its verdict as an exit code.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A mount of its own, gone when the child ends.
    ::close(pipeFds[0]);
    // _exit ends the child without running the fixture's cleanup, which would otherwise delete the
    // directory the parent still uses.
    auto report = [&](const char* text, int code) {
      (void)!::write(pipeFds[1], text, std::strlen(text));
      ::_exit(code);
    };
    // Making the mounts private in the new namespace keeps the tmpfs from showing up outside it.
    // Without the rights for this the child reports 77, which the parent turns into a skip.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=64k") != 0)
      report(std::strerror(errno), 77);
    std::string target = mountPoint + "/DATA.WK1";
    // The 20000 old bytes fit into 64 KB, but the 100000 new ones would not even fit in an empty
    // file system of that size, so the second save must run out of space.
    std::string old(20000, 'o');
    if (!saved(saveFileWhole(target, old.data(), old.size()))) report("the first save failed", 1);
    std::string big(100000, 'n');
    SaveResult r = saveFileWhole(target, big.data(), big.size());
    if (r.error != SaveError::DiskFull) report(saveErrorText(r.error), 2);
    if (read(target) != old) report("the old file changed", 3);
    if (!tempsIn(mountPoint).empty()) report("a temporary file was left", 4);
    report("", 0);
  }
  ::close(pipeFds[1]);
  // One byte is left unread so that the text stays terminated. The parent has closed its own
  // writing end, so the read ends even when the child sends nothing.
  char text[256] = {};
  (void)!::read(pipeFds[0], text, sizeof text - 1);
  ::close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot mount a small file system: " << text;
  EXPECT_EQ(WEXITSTATUS(status), 0) << text;
}

// ---- Saves killed at random points ----

struct KillCounts {
  // Every run counts as exactly one of old, fresh or mixed. finished overlaps with these: it
  // counts children that exited before the kill reached them.
  int runs = 0, old = 0, fresh = 0, mixed = 0, finished = 0, tooManyTemps = 0;
};

// Saves `next` over `previous` in a child that is killed after a random
// delay, `runs` times; checks what the target holds after each kill.
KillCounts killSaves(const std::string& dir, int runs) {
  KillCounts counts;
  const std::string target = dir + "/BIG.WK1";
  // 4 MB makes the save long enough to be hit midway. One text is all lower case and the other all
  // upper case, so they differ at every byte and a mixture can equal neither.
  std::string previous(4 << 20, '\0'), next(previous.size(), '\0');
  for (size_t i = 0; i < previous.size(); ++i) {
    previous[i] = char('a' + i % 23);
    next[i] = char('A' + i % 19);
  }
  auto saveIt = [&](const std::string& text) { return saved(saveFileWhole(target, text.data(), text.size())); };
  if (!saveIt(previous)) return counts;
  // One complete save is timed to scale the delays to this machine.
  auto start = std::chrono::steady_clock::now();
  saveIt(next);
  long long saveMicros =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
  // The fixed seed repeats the same series of delays, though where each kill lands still depends
  // on the machine's load.
  std::mt19937 random(12345);
  // The delays reach a quarter beyond the measured time: for 20000 microseconds they run from 0 to
  // 25001, so some children may finish before the kill.
  std::uniform_int_distribution<long long> delay(0, saveMicros + saveMicros / 4 + 1);

  for (int run = 0; run < runs; ++run) {
    // The save of the old contents also removes the killed save's leftover.
    if (!saveIt(previous) || !SaveDirTest::tempsIn(dir).empty()) return counts;
    pid_t child = ::fork();
    if (child < 0) return counts;
    // The child leaves through _exit in either case, so it never goes on with the loop or the
    // fixture's cleanup.
    if (child == 0) ::_exit(saveIt(next) ? 0 : 1);
    ::usleep(static_cast<useconds_t>(delay(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ++counts.runs;
    // A child that ended early keeps its process id until waitpid collects it, so the late kill
    // cannot hit another process.
    if (WIFEXITED(status)) ++counts.finished;
    std::string now = SaveDirTest::read(target);
    if (now == previous) ++counts.old;
    else if (now == next) ++counts.fresh;
    else ++counts.mixed;
    // The directory had no temporary files when the run began, and a killed save may leave its own
    // one behind, but not more.
    if (SaveDirTest::tempsIn(dir).size() > 1) ++counts.tooManyTemps;
  }
  return counts;
}

void checkKills(const std::string& dir, int runs) {
  KillCounts c = killSaves(dir, runs);
  std::printf("kill test: %d runs, %d old, %d new (%d finished before the kill), %d mixed\n", c.runs, c.old,
              c.fresh, c.finished, c.mixed);
  // killSaves returns early when a preparing save or a fork fails, and the smaller count of runs
  // makes that visible here.
  EXPECT_EQ(c.runs, runs);
  EXPECT_EQ(c.mixed, 0);
  EXPECT_EQ(c.tooManyTemps, 0);
  EXPECT_EQ(c.old + c.fresh, c.runs);
}

TEST_F(SaveTest, KilledSavesLeaveOldOrNew) { checkKills(dir, 30); }

// The long version, on request: TALYX_SAVE_KILL_RUNS=500 platform_tests
// --gtest_filter='*ManyKilledSaves*'.
TEST_F(SaveTest, ManyKilledSaves) {
  const char* runs = std::getenv("TALYX_SAVE_KILL_RUNS");
  // atoi gives 0 for text that is not a number, so such a value skips the test just like a missing
  // one.
  if (runs == nullptr || std::atoi(runs) <= 0) GTEST_SKIP() << "set TALYX_SAVE_KILL_RUNS to the number of runs";
  checkKills(dir, std::atoi(runs));
}

}  // namespace
