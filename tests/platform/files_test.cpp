// Files, paths, finds and critical errors against a scratch directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/critical.h"
#include "platform/files.h"

namespace {

// The handler passed to setCriticalErrorHandler is a plain function with no object to write to, so
// the codes it gets land in this file-level vector. It outlives a test, so it has to be cleared
// before a check on its contents: SetUp does that, and the table-driven tests do it again for each
// row.
std::vector<int> handlerCalls;
void recordCriticalCode(int code) { handlerCalls.push_back(code); }

// Each test gets a scratch directory of its own and a recording critical-error handler. The
// handler and the error flag belong to the process, not to the fixture, so TearDown puts both back
// for the tests that follow.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern has to be a writable string,
    // and dir may be copied from it only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "talyx-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    handlerCalls.clear();
    setCriticalErrorHandler(recordCriticalCode);
    clearCriticalErrorFlag();
  }
  void TearDown() override {
    // This also closes handles that a test leaves open, either on purpose or because a failed
    // ASSERT ended it early, so that no handle or share lock reaches the next test.
    fileCloseAll();
    setCriticalErrorHandler(nullptr);
    clearCriticalErrorFlag();
    std::filesystem::remove_all(dir);
  }

  std::string at(const std::string& name) const { return dir + "/" + name; }
  void write(const std::string& name, const std::string& text) const {
    // The stream is a temporary that is flushed and closed at the end of the statement, so the
    // whole text is in the file when write returns.
    std::ofstream(at(name), std::ios::binary) << text;
  }

  std::string dir;
};

TEST_F(FilesTest, CreateWriteSeekTruncateRead) {
  FileHandle f = fileCreate(at("data.bin"));
  ASSERT_NE(f, kNoFile);
  EXPECT_EQ(fileWrite(f, "0123456789", 10), 10);
  // Seeks return the new position from the start: 10 bytes less 3 is 7. The truncation below cuts
  // at that position and leaves "0123456".
  EXPECT_EQ(fileSeek(f, -3, SeekFrom::End), 7);
  ASSERT_TRUE(fileTruncate(f));
  EXPECT_EQ(fileSeek(f, 0, SeekFrom::End), 7);
  EXPECT_EQ(fileSeek(f, 2, SeekFrom::Start), 2);
  // The position was 2, so one step on gives 3. Of the 7 bytes left in the file, the read that
  // follows can get only the four from 3 to 6, though it asks for 16.
  EXPECT_EQ(fileSeek(f, 1, SeekFrom::Current), 3);
  char buffer[16] = {};
  EXPECT_EQ(fileRead(f, buffer, sizeof buffer), 4);  // a short read at the end is no error
  EXPECT_EQ(std::string(buffer, 4), "3456");
  EXPECT_EQ(fileLastError(), kFileOk);
  // At the end of the file a read gives 0, which callers can tell from the -1 of a failed read.
  EXPECT_EQ(fileRead(f, buffer, sizeof buffer), 0);
  EXPECT_TRUE(fileClose(f));
  EXPECT_EQ(fileSizeOf(at("data.bin")), 7);

  // Creating again empties the file.
  f = fileCreate(at("data.bin"));
  ASSERT_NE(f, kNoFile);
  EXPECT_TRUE(fileClose(f));
  EXPECT_EQ(fileSizeOf(at("data.bin")), 0);
}

TEST_F(FilesTest, FailedCallsGiveDosCodes) {
  write("exists.txt", "x");
  ASSERT_EQ(mkdir(at("sub").c_str(), 0755), 0);

  EXPECT_EQ(fileOpen(at("missing.txt"), FileAccess::Read), kNoFile);
  EXPECT_EQ(fileLastError(), kFileNotFound);
  EXPECT_EQ(fileOpen(at("nodir/missing.txt"), FileAccess::Read), kNoFile);
  EXPECT_EQ(fileLastError(), kPathNotFound);
  // A plain file used as a directory counts as a missing path, not as a missing file.
  EXPECT_EQ(fileOpen(at("exists.txt/x"), FileAccess::Read), kNoFile);
  EXPECT_EQ(fileLastError(), kPathNotFound);
  EXPECT_EQ(fileOpen(at("sub"), FileAccess::Read), kNoFile);
  EXPECT_EQ(fileLastError(), kAccessDenied);
  EXPECT_EQ(fileCreateNew(at("exists.txt")), kNoFile);
  EXPECT_EQ(fileLastError(), kFileExists);
  // 300 characters exceed the 255-byte limit that common file systems set on one name.
  EXPECT_EQ(fileOpen(at(std::string(300, 'n')), FileAccess::Read), kNoFile);
  EXPECT_EQ(fileLastError(), kInvalidName);
  // The explicit length of 3 carries the zero byte into the call; as a plain C string the name
  // would end after "a" and look valid.
  EXPECT_EQ(fileOpen(std::string_view("a\0b", 3), FileAccess::Read), kNoFile);
  EXPECT_EQ(fileLastError(), kInvalidName);
  EXPECT_FALSE(fileDelete(at("missing.txt")));
  EXPECT_EQ(fileLastError(), kFileNotFound);

  // Handles that are not ours, and the wrong direction on ours.
  char c = 0;
  // 0 is the process's standard input on POSIX, but fileOpen did not hand it out, so it has to be
  // refused like any unknown handle.
  EXPECT_EQ(fileRead(0, &c, 1), -1);
  EXPECT_EQ(fileLastError(), kInvalidHandle);
  FileHandle f = fileOpen(at("exists.txt"), FileAccess::Read);
  ASSERT_NE(f, kNoFile);
  EXPECT_EQ(fileWrite(f, "y", 1), -1);
  EXPECT_EQ(fileLastError(), kAccessDenied);
  EXPECT_FALSE(fileTruncate(f));
  EXPECT_EQ(fileLastError(), kAccessDenied);
  EXPECT_EQ(fileRead(f, &c, -1), -1);
  EXPECT_TRUE(fileClose(f));
  // A second close of the same handle must fail and not pass silently; the seek after it shows
  // that the stale handle is refused there too.
  EXPECT_FALSE(fileClose(f));
  EXPECT_EQ(fileLastError(), kInvalidHandle);
  EXPECT_EQ(fileSeek(f, 0, SeekFrom::Start), -1);

  // None of these is a disk fault.
  EXPECT_TRUE(handlerCalls.empty());
  EXPECT_FALSE(criticalErrorFlag());
}

// POSIX rename silently replaces an existing target, so the refusal is behaviour that a change to
// fileRename could easily lose. The size of 1 proves that b.txt still holds its own byte and not
// the three of a.txt.
TEST_F(FilesTest, RenameRefusesToReplaceAndDeleteRemoves) {
  write("a.txt", "aaa");
  write("b.txt", "b");
  EXPECT_FALSE(fileRename(at("a.txt"), at("b.txt")));
  EXPECT_EQ(fileLastError(), kFileExists);
  EXPECT_EQ(fileSizeOf(at("b.txt")), 1);
  EXPECT_FALSE(fileRename(at("none.txt"), at("c.txt")));
  EXPECT_EQ(fileLastError(), kFileNotFound);

  ASSERT_TRUE(fileRename(at("a.txt"), at("c.txt")));
  EXPECT_FALSE(fileExists(at("a.txt")));
  EXPECT_EQ(fileSizeOf(at("c.txt")), 3);
  ASSERT_TRUE(fileDelete(at("c.txt")));
  EXPECT_FALSE(fileExists(at("c.txt")));
  // -1 marks a missing file, as 0 is the size of an empty one.
  EXPECT_EQ(fileSizeOf(at("c.txt")), -1);
  EXPECT_TRUE(directoryExists(dir));
  EXPECT_FALSE(fileExists(dir));
}

// One pair of opens of the same file. The first is expected to succeed in every row; conflict
// speaks of the second.
struct ShareCase {
  FileAccess firstAccess;
  FileShare firstShare;
  FileAccess secondAccess;
  FileShare secondShare;
  bool conflict;
};

// A conflict arises when one open asks for an access that the other denies: in the second row the
// first open denies writing and the second wants ReadWrite. The last two rows show that DenyNone
// and Compat do not clash even with DenyAll on the other side.
TEST_F(FilesTest, ShareModesConflictAsSharingViolation) {
  const ShareCase cases[] = {
      {FileAccess::Read, FileShare::DenyWrite, FileAccess::Read, FileShare::DenyWrite, false},
      {FileAccess::Read, FileShare::DenyWrite, FileAccess::ReadWrite, FileShare::DenyWrite, true},
      {FileAccess::Read, FileShare::DenyAll, FileAccess::Read, FileShare::DenyWrite, true},
      {FileAccess::Read, FileShare::DenyAll, FileAccess::Read, FileShare::DenyRead, true},
      {FileAccess::Write, FileShare::DenyRead, FileAccess::Read, FileShare::DenyWrite, true},
      {FileAccess::Read, FileShare::DenyAll, FileAccess::Read, FileShare::DenyNone, false},
      {FileAccess::ReadWrite, FileShare::Compat, FileAccess::ReadWrite, FileShare::DenyAll, false},
  };
  write("shared.wk1", "data");
  for (const ShareCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "first share " << int(c.firstShare) << ", second share "
                                      << int(c.secondShare));
    handlerCalls.clear();
    clearCriticalErrorFlag();
    FileHandle first = fileOpen(at("shared.wk1"), c.firstAccess, c.firstShare);
    ASSERT_NE(first, kNoFile);
    FileHandle second = fileOpen(at("shared.wk1"), c.secondAccess, c.secondShare);
    if (c.conflict) {
      EXPECT_EQ(second, kNoFile);
      EXPECT_EQ(fileLastError(), kSharingViolation);
      // The handler must run exactly once per refused open, with the sharing code.
      EXPECT_EQ(handlerCalls, std::vector<int>{kCriticalSharing});
      EXPECT_TRUE(criticalErrorFlag());
      // Only the first handle counts; the refused open must not leave an entry behind.
      EXPECT_EQ(fileOpenCount(), 1);
    } else {
      EXPECT_NE(second, kNoFile);
      EXPECT_TRUE(handlerCalls.empty());
      fileClose(second);
    }
    // Without this the first handle's share mode would still hold in the next row and change its
    // result.
    fileClose(first);
  }

  // The lock goes with the handle, and creating over a held file is refused.
  FileHandle holder = fileOpen(at("shared.wk1"), FileAccess::Read, FileShare::DenyWrite);
  ASSERT_NE(holder, kNoFile);
  EXPECT_EQ(fileCreate(at("shared.wk1")), kNoFile);
  EXPECT_EQ(fileLastError(), kSharingViolation);
  // The refusal has to come before the file is emptied: the 4 bytes of "data" are still there.
  EXPECT_EQ(fileSizeOf(at("shared.wk1")), 4);
  fileClose(holder);
  FileHandle writer = fileOpen(at("shared.wk1"), FileAccess::ReadWrite, FileShare::DenyAll);
  EXPECT_NE(writer, kNoFile);
}

TEST_F(FilesTest, CloseAllClosesEveryHandle) {
  fileCloseAll();
  write("one", "1");
  std::vector<FileHandle> handles;
  for (int i = 0; i < 3; ++i) handles.push_back(fileOpen(at("one"), FileAccess::Read));
  handles.push_back(fileCreate(at("two")));
  EXPECT_EQ(fileOpenCount(), 4);
  fileCloseAll();
  EXPECT_EQ(fileOpenCount(), 0);
  for (FileHandle f : handles) {
    EXPECT_NE(f, kNoFile);
    EXPECT_FALSE(fileClose(f));
  }
}

// The names probe the edges of *.WK?: "a.wk" has no character for the question mark, "x.wk12" has
// one too many, and OLD.WK1 matches but is a directory, which is left out unless the third
// argument asks for it. Upper-case letters sort before lower-case ones, hence BUDGET, Sales, a.wk.
TEST_F(FilesTest, FindWalksMatchesInNameOrder) {
  for (const char* name : {"Sales.wk1", "BUDGET.WK3", "notes.txt", "a.wk", "x.wk12"}) write(name, name);
  ASSERT_EQ(mkdir(at("OLD.WK1").c_str(), 0755), 0);

  FileFind find;
  std::vector<std::string> seen;
  for (bool more = fileFindFirst(find, at("*.WK?")); more; more = fileFindNext(find)) {
    seen.push_back(find.name);
    EXPECT_FALSE(find.isDirectory);
    EXPECT_EQ(find.size, static_cast<long long>(find.name.size()));  // each file holds its name
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"BUDGET.WK3", "Sales.wk1"}));
  EXPECT_EQ(fileLastError(), kNoMoreFiles);
  EXPECT_EQ(find.directory, dir + "/");

  ASSERT_TRUE(fileFindFirst(find, at("o*"), true));
  EXPECT_EQ(find.name, "OLD.WK1");
  EXPECT_TRUE(find.isDirectory);

  // A file deleted during the walk is passed over.
  ASSERT_TRUE(fileFindFirst(find, at("*.*")));
  EXPECT_EQ(find.name, "BUDGET.WK3");
  ASSERT_TRUE(fileDelete(at("Sales.wk1")));
  ASSERT_TRUE(fileFindNext(find));
  EXPECT_EQ(find.name, "a.wk");

  // No match in an existing directory and a missing directory give different codes, so a caller
  // can tell them apart.
  EXPECT_FALSE(fileFindFirst(find, at("*.DIF")));
  EXPECT_EQ(fileLastError(), kNoMoreFiles);
  EXPECT_FALSE(fileFindFirst(find, at("nodir/*.*")));
  EXPECT_EQ(fileLastError(), kPathNotFound);
}

// Case is ignored and the dot has special rules: "*.*" also takes names without a dot, and "*."
// takes only those. A star must be able to stretch again after a first fit: "*s*i" matches
// "mississippi" only if the second star runs past the earlier i's to the last one.
TEST(FilePattern, DosWildcards) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.WK?", "sales.wk1", true},   {"*.WK?", "sales.wk", false},   {"*.WK?", "sales.wk12", false},
      {"*.*", "README", true},        {"*.*", "a.b.c", true},         {"REP*.*", "report", true},
      {"*.", "README", true},         {"*.", "a.b", false},           {"A?C", "abc", true},
      {"A?C", "ac", false},           {"*", "", true},                {"?", "", false},
      {"*.TXT", "a.txt.bak", false},  {"*s*s", "mississippi", false}, {"*s*i", "mississippi", true},
      {"DATA", "data", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(filePatternMatch(c.pattern, c.name), c.match) << c.pattern << " against " << c.name;
}

// DATA.WK1 and data.wk1 must be two files here, so the test needs a file system that tells case
// apart.
TEST_F(FilesTest, CaselessLookupPrefersExactName) {
  write("DATA.WK1", "");
  write("data.wk1", "");
  write("Other.wk1", "");
  ASSERT_EQ(mkdir(at("Sub").c_str(), 0755), 0);
  std::ofstream(at("Sub/Inner.txt")) << "";

  EXPECT_EQ(fileFindCaseless(at("data.wk1")), at("data.wk1"));
  EXPECT_EQ(fileFindCaseless(at("DATA.WK1")), at("DATA.WK1"));
  EXPECT_EQ(fileFindCaseless(at("Data.Wk1")), at("DATA.WK1"));  // the first in name order
  EXPECT_EQ(fileFindCaseless(at("OTHER.WK1")), at("Other.wk1"));
  // Directory parts are matched without case too, not just the last name.
  EXPECT_EQ(fileFindCaseless(at("SUB/INNER.TXT")), at("Sub/Inner.txt"));
  EXPECT_EQ(fileFindCaseless(at("missing.wk1")), "");
  EXPECT_EQ(fileFindCaseless(""), "");
}

TEST_F(FilesTest, FullPathIsAbsoluteAndNormal) {
  const std::string start = currentDirectory();
  ASSERT_FALSE(start.empty());
  ASSERT_TRUE(changeDirectory(dir));
  const std::string here = currentDirectory();  // dir with any links resolved
  // Neither a nor b exists in the scratch directory, so the path is worked out from its text
  // alone: "b/.." cancels out and "." drops.
  EXPECT_EQ(fullPath("a/./b/../c.wk1"), here + "/a/c.wk1");
  EXPECT_EQ(fullPath(""), here);
  EXPECT_EQ(fullPath("../x"), std::string(pathDirectory(here)) + "x");
  EXPECT_EQ(fullPath("/a/./b//../c/"), "/a/c");
  // Steps above the root stay at the root.
  EXPECT_EQ(fullPath("/../.."), "/");
  EXPECT_FALSE(changeDirectory("no-such-dir"));
  EXPECT_EQ(fileLastError(), kPathNotFound);
  // The working directory belongs to the whole process, so it has to leave the scratch directory
  // before TearDown removes that.
  ASSERT_TRUE(changeDirectory(start));
}

// The directory part keeps its final slash, so in every row directory and name put together give
// the path again. The extension comes without its dot, and pathJoin lets an absolute second part
// replace the first.
TEST(PathParts, SplitAndJoin) {
  struct Case {
    const char* path;
    const char* directory;
    const char* name;
    const char* extension;
  };
  const Case cases[] = {
      {"dir/name.ext", "dir/", "name.ext", "ext"},
      {"a.b/c", "a.b/", "c", ""},
      {"/x/y.tar.gz", "/x/", "y.tar.gz", "gz"},
      {".hidden", "", ".hidden", ""},  // a leading dot is part of the name
      {"..", "", "..", ""},
      {"..a.b", "", "..a.b", "b"},
      {"name.", "", "name.", ""},
      {"dir/", "dir/", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pathDirectory(c.path), c.directory) << c.path;
    EXPECT_EQ(pathName(c.path), c.name) << c.path;
    EXPECT_EQ(pathExtension(c.path), c.extension) << c.path;
  }
  EXPECT_EQ(pathJoin("a", "b.wk1"), "a/b.wk1");
  EXPECT_EQ(pathJoin("a/", "b.wk1"), "a/b.wk1");
  EXPECT_EQ(pathJoin("", "b.wk1"), "b.wk1");
  EXPECT_EQ(pathJoin("a", "/abs"), "/abs");
}

TEST_F(FilesTest, UniqueTempFilesAreNewAndDistinct) {
  const std::string first = uniqueTempFile(dir, "TXS");
  const std::string second = uniqueTempFile(dir, "TXS");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  for (const std::string& path : {first, second}) {
    EXPECT_EQ(path.front(), '/');
    EXPECT_EQ(pathName(path).substr(0, 3), "TXS");
    EXPECT_GT(pathName(path).size(), 3u);
    // The file already exists, empty, when the name is returned, which keeps a second call from
    // giving the same name.
    EXPECT_EQ(fileSizeOf(path), 0);
  }
  EXPECT_EQ(uniqueTempFile(at("nodir"), "TXS"), "");
  EXPECT_EQ(uniqueTempFile(dir, "a/b"), "");
}

TEST_F(FilesTest, DiskFreeBytesForExistingAndFutureFiles) {
  long long free = diskFreeBytes(dir);
  EXPECT_GE(free, 0);
  // A file not yet made is on the disk of its directory. Other programs
  // write to the same disk meanwhile, so the two readings agree only
  // roughly.
  long long future = diskFreeBytes(at("not-yet.swp"));
  EXPECT_GE(future, 0);
  // The tolerance is 1 GiB in either direction.
  EXPECT_LT(std::llabs(future - free), 1LL << 30);
  EXPECT_EQ(diskFreeBytes(at("nodir/not-yet.swp")), -1);
}

TEST_F(FilesTest, WholeInputsAreFilesOrPipesWithAWriter) {
  std::vector<uint8_t> bytes;
  std::string why;
  write("a.txt", "abc");
  ASSERT_TRUE(readInputFile(at("a.txt"), &bytes, &why)) << why;
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "abc");
  EXPECT_FALSE(readInputFile(dir, &bytes, &why));
  EXPECT_EQ(why, "is a directory, not a file");
  EXPECT_FALSE(readInputFile(at("none"), &bytes, &why));
  EXPECT_EQ(why, "no such file");
  // A FIFO that nobody writes to is given up rather than waited for.
  ASSERT_EQ(mkfifo(at("fifo").c_str(), 0600), 0);
  EXPECT_FALSE(readInputFile(at("fifo"), &bytes, &why, 50));
  // rfind with position 0 tests for a prefix only, so the message may go on after these words.
  EXPECT_EQ(why.rfind("nothing writes to this FIFO", 0), 0u) << why;
  // The vector held "abc" from the first read, so this shows that a failed read does not leave old
  // bytes behind.
  EXPECT_TRUE(bytes.empty());
}

// This test runs without the fixture, so it installs the handler and removes it itself. Each errno
// that counts as a disk fault gives a nonzero result, one handler call and the flag; a missing
// file, a refused access or a full disk gives 0 and touches neither.
TEST(CriticalErrors, DiskFaultsCallTheHandler) {
  struct Case {
    int err;
    int handlerCode;  // -1: the handler is not called
    int result;
  };
  const Case cases[] = {
      {EROFS, kCriticalWriteProtect, 19}, {ENOMEDIUM, kCriticalNotReady, 21}, {ENXIO, kCriticalNotReady, 21},
      {ENODEV, kCriticalNotReady, 21},    {EIO, kCriticalGeneral, 31},        {EAGAIN, kCriticalSharing, 32},
      {ENOENT, -1, 0},                    {EACCES, -1, 0},                    {ENOSPC, -1, 0},
  };
  setCriticalErrorHandler(recordCriticalCode);
  for (const Case& c : cases) {
    handlerCalls.clear();
    clearCriticalErrorFlag();
    EXPECT_EQ(criticalErrorFromErrno(c.err), c.result) << c.err;
    EXPECT_EQ(handlerCalls, c.handlerCode < 0 ? std::vector<int>{} : std::vector<int>{c.handlerCode}) << c.err;
    EXPECT_EQ(criticalErrorFlag(), c.handlerCode >= 0) << c.err;
  }
  // Without a handler the fault still fails the call and sets the flag.
  setCriticalErrorHandler(nullptr);
  clearCriticalErrorFlag();
  EXPECT_EQ(criticalErrorFromErrno(EIO), 31);
  EXPECT_TRUE(criticalErrorFlag());
  clearCriticalErrorFlag();
}

}  // namespace
