// Files and directories on POSIX. A FileHandle is the descriptor itself,
// but only descriptors in the table of open handles are accepted, so a
// stale or invented handle fails with kInvalidHandle instead of reaching
// the terminal or another module's descriptor.
//
// Share modes are whole-file flock locks: they belong to the open file, not
// to the process, so two opens in this process conflict as they would
// under DOS, and a child process never inherits them (descriptors are
// opened close-on-exec).
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/critical.h"
#include "platform/files_internal.h"
#include "platform/save.h"

namespace {

struct OpenFile {
  int fd;
  FileAccess access;
};

std::vector<OpenFile> openFiles;
int lastError = kFileOk;

bool succeed() {
  lastError = kFileOk;
  return true;
}

bool fail(int code) {
  lastError = code;
  return false;
}

// The same for calls that give a handle or a count: kNoFile and -1 agree.
int failWith(int code) {
  lastError = code;
  return -1;
}

// A C string for a path, or false for a name no file can have.
bool toCPath(std::string_view path, std::string& out) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  out.assign(path);
  return true;
}

bool isDirectoryPath(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The DOS code for the errno of a failed call on `path`. Device faults go
// through the critical-error handler first.
int dosErrorFromErrno(int err, std::string_view path) {
  if (int critical = criticalErrorFromErrno(err); critical != 0) return critical;
  switch (err) {
    case ENOENT: {
      // DOS tells a missing directory from a missing file.
      std::string_view dir = pathDirectory(path);
      if (!dir.empty() && !isDirectoryPath(std::string(dir))) return kPathNotFound;
      return kFileNotFound;
    }
    case ENOTDIR:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EBADF:
      return kInvalidHandle;
    case EEXIST:
    case ENOTEMPTY:
      return kFileExists;
    case ENAMETOOLONG:
      return kInvalidName;
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    default:
      // EACCES, EPERM, EISDIR, ETXTBSY, EXDEV and the rest: DOS answered
      // "access denied" for everything it had no better word for.
      return kAccessDenied;
  }
}

bool failErrno(std::string_view path) { return fail(dosErrorFromErrno(errno, path)); }

OpenFile* findOpen(FileHandle f) {
  for (OpenFile& o : openFiles)
    if (o.fd == f) return &o;
  return nullptr;
}

FileHandle addOpen(int fd, FileAccess access) {
  openFiles.push_back({fd, access});
  succeed();
  return fd;
}

int openFlags(FileAccess access) {
  switch (access) {
    case FileAccess::Read: return O_RDONLY;
    case FileAccess::Write: return O_WRONLY;
    case FileAccess::ReadWrite: return O_RDWR;
  }
  return O_RDONLY;
}

// Takes the lock of a share mode: 0 when none is needed or the file system
// has no locks (DOS without its sharing support ignored share modes too),
// -1 with the error set on a conflict.
int takeShareLock(int fd, FileAccess access, FileShare share) {
  if (share == FileShare::Compat || share == FileShare::DenyNone) return 0;
  const bool exclusive = share == FileShare::DenyAll || access != FileAccess::Read;
  int rc;
  do rc = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc == 0 || errno != EWOULDBLOCK) return 0;
  fail(criticalErrorFromErrno(EWOULDBLOCK));
  return -1;
}

// True when another open of the file holds a share lock: writing through a
// new handle would break that holder's promise.
bool lockedByOther(int fd) {
  int rc;
  do rc = ::flock(fd, LOCK_EX | LOCK_NB);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) return errno == EWOULDBLOCK;
  ::flock(fd, LOCK_UN);
  return false;
}

void closeDescriptor(int fd) {
  // Linux releases the descriptor even when close reports EINTR.
  ::close(fd);
}

bool nameHasWildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalCaseless(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

bool entryExists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The name in `directory` that equals `name` without regard to case, the
// first in byte order when several do; "" when none does.
std::string caselessEntry(const std::string& directory, std::string_view name) {
  DIR* d = ::opendir(directory.empty() ? "." : directory.c_str());
  if (d == nullptr) return {};
  std::string best;
  while (dirent* e = ::readdir(d)) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    if (equalCaseless(entry, name) && (best.empty() || entry < best)) best = entry;
  }
  ::closedir(d);
  return best;
}

// Plain "*" and "?" matching, letters without regard to case.
bool wildcardMatch(std::string_view pattern, std::string_view name) {
  size_t p = 0, n = 0;
  size_t starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || lowerAscii(pattern[p]) == lowerAscii(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      // Let the last star swallow one more character and try again.
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Fills the current entry of a search from names[index].
bool describeEntry(FileFind& find, size_t index) {
  std::string full = pathJoin(find.directory, find.names[index]);
  struct stat st;
  if (::stat(full.c_str(), &st) != 0) return false;
  find.name = find.names[index];
  find.isDirectory = S_ISDIR(st.st_mode);
  find.size = find.isDirectory ? 0 : static_cast<long long>(st.st_size);
  return true;
}

// Moves a search to the first entry at or after `index` that still exists
// (a caller may delete files while it walks them).
bool advanceFind(FileFind& find, size_t index) {
  for (; index < find.names.size(); ++index) {
    if (describeEntry(find, index)) {
      find.next = index + 1;
      return succeed();
    }
  }
  find.next = find.names.size();
  find.name.clear();
  find.size = 0;
  find.isDirectory = false;
  return fail(kNoMoreFiles);
}

// The current directory without touching the last error, so that making a
// name for a message keeps the error of the call that failed.
bool readCurrentDirectory(std::string& out) {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::strlen(buffer.c_str()));
      out = std::move(buffer);
      return true;
    }
    if (errno != ERANGE || buffer.size() > (1u << 20)) return false;
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

int fileLastError() { return lastError; }

FileHandle fileAdoptDescriptor(int fd, FileAccess access) { return addOpen(fd, access); }

FileHandle fileOpen(std::string_view path, FileAccess access, FileShare share) {
  std::string p;
  if (!toCPath(path, p)) return failWith(kInvalidName);
  int fd;
  do fd = ::open(p.c_str(), openFlags(access) | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return failWith(dosErrorFromErrno(errno, path));
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    // Linux opens a directory for reading; DOS never did.
    closeDescriptor(fd);
    return failWith(kAccessDenied);
  }
  if (takeShareLock(fd, access, share) != 0) {
    closeDescriptor(fd);
    return kNoFile;
  }
  return addOpen(fd, access);
}

FileHandle fileCreate(std::string_view path) {
  std::string p;
  if (!toCPath(path, p)) return failWith(kInvalidName);
  int fd;
  // Truncation waits until we know that no other open holds a share lock.
  do fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return failWith(dosErrorFromErrno(errno, path));
  if (lockedByOther(fd)) {
    closeDescriptor(fd);
    return failWith(criticalErrorFromErrno(EWOULDBLOCK));
  }
  if (::ftruncate(fd, 0) != 0) {
    failErrno(path);
    closeDescriptor(fd);
    return kNoFile;
  }
  return addOpen(fd, FileAccess::ReadWrite);
}

FileHandle fileCreateNew(std::string_view path) {
  std::string p;
  if (!toCPath(path, p)) return failWith(kInvalidName);
  int fd;
  do fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return failWith(dosErrorFromErrno(errno, path));
  return addOpen(fd, FileAccess::ReadWrite);
}

long fileRead(FileHandle f, void* buffer, long count) {
  OpenFile* o = findOpen(f);
  if (o == nullptr) return failWith(kInvalidHandle);
  if (o->access == FileAccess::Write || count < 0 || (buffer == nullptr && count > 0))
    return failWith(kAccessDenied);
  char* out = static_cast<char*>(buffer);
  long done = 0;
  while (done < count) {
    ssize_t n = ::read(f, out + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int code = dosErrorFromErrno(errno, {});
      if (done == 0) return failWith(code);
      break;
    }
    if (n == 0) break;  // end of file: a short read is no error
    done += n;
  }
  succeed();
  return done;
}

long fileWrite(FileHandle f, const void* buffer, long count) {
  OpenFile* o = findOpen(f);
  if (o == nullptr) return failWith(kInvalidHandle);
  if (o->access == FileAccess::Read || count < 0 || (buffer == nullptr && count > 0))
    return failWith(kAccessDenied);
  const char* in = static_cast<const char*>(buffer);
  long done = 0;
  while (done < count) {
    // Through the save module's call table, so that its fault tests reach
    // the writers that write a save's handle with fileWrite.
    long n = saveCalls.write(f, in + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n > 0) {
      done += n;
      continue;
    }
    // A full disk is a short write, as under DOS; a device fault that
    // wrote nothing is a failed call.
    int code = n == 0 ? kDiskFull : dosErrorFromErrno(errno, {});
    if (code == kDiskFull || done > 0) {
      fail(code);
      return done;
    }
    return failWith(code);
  }
  succeed();
  return done;
}

long long fileSeek(FileHandle f, long long offset, SeekFrom from) {
  if (findOpen(f) == nullptr) return failWith(kInvalidHandle);
  int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  off_t pos = ::lseek(f, static_cast<off_t>(offset), whence);
  if (pos < 0) return failWith(dosErrorFromErrno(errno, {}));
  succeed();
  return static_cast<long long>(pos);
}

bool fileTruncate(FileHandle f) {
  OpenFile* o = findOpen(f);
  if (o == nullptr) return fail(kInvalidHandle);
  if (o->access == FileAccess::Read) return fail(kAccessDenied);
  off_t pos = ::lseek(f, 0, SEEK_CUR);
  if (pos < 0) return failErrno({});
  int rc;
  do rc = ::ftruncate(f, pos);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) return failErrno({});
  return succeed();
}

bool fileClose(FileHandle f) {
  auto it = std::find_if(openFiles.begin(), openFiles.end(), [f](const OpenFile& o) { return o.fd == f; });
  if (it == openFiles.end()) return fail(kInvalidHandle);
  openFiles.erase(it);
  closeDescriptor(f);
  return succeed();
}

void fileCloseAll() {
  for (const OpenFile& o : openFiles) closeDescriptor(o.fd);
  openFiles.clear();
}

int fileOpenCount() { return static_cast<int>(openFiles.size()); }

bool fileDelete(std::string_view path) {
  std::string p;
  if (!toCPath(path, p)) return fail(kInvalidName);
  if (::unlink(p.c_str()) != 0) return failErrno(path);
  return succeed();
}

bool fileRename(std::string_view from, std::string_view to) {
  std::string a, b;
  if (!toCPath(from, a) || !toCPath(to, b)) return fail(kInvalidName);
  // DOS refuses to rename onto an existing file; Linux would replace it.
  if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return succeed();
  if (errno != EINVAL && errno != ENOSYS) return failErrno(errno == EEXIST ? to : from);
  // A file system without the no-replace flag: check first, then rename.
  if (entryExists(b)) return fail(kFileExists);
  if (::rename(a.c_str(), b.c_str()) != 0) return failErrno(from);
  return succeed();
}

bool fileExists(std::string_view path) {
  std::string p;
  struct stat st;
  return toCPath(path, p) && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool directoryExists(std::string_view path) {
  std::string p;
  return toCPath(path, p) && isDirectoryPath(p);
}

long long fileSizeOf(std::string_view path) {
  std::string p;
  struct stat st;
  if (!toCPath(path, p) || ::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

std::string fileFindCaseless(std::string_view path) {
  std::string p;
  if (!toCPath(path, p)) return {};
  if (entryExists(p)) return p;
  // Resolve component by component, so that an upper-cased directory part
  // is found too; an exact match wins at every level.
  std::string resolved = path.front() == '/' ? "/" : "";
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    std::string exact = pathJoin(resolved, part);
    if (part == ".." || entryExists(exact)) {
      resolved = std::move(exact);
      continue;
    }
    std::string found = caselessEntry(resolved, part);
    if (found.empty()) return {};
    resolved = pathJoin(resolved, found);
  }
  if (path.back() == '/' && !resolved.empty() && resolved.back() != '/') resolved += '/';
  return resolved.empty() ? std::string(".") : resolved;
}

bool filePatternMatch(std::string_view pattern, std::string_view name) {
  // "X.*" also matches "X" and "X." matches only names without a dot, as
  // DOS treats a name without a dot as one with an empty extension.
  const bool nameHasDot = name.find('.') != std::string_view::npos;
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" && !nameHasDot &&
      wildcardMatch(pattern.substr(0, pattern.size() - 2), name))
    return true;
  if (!pattern.empty() && pattern.back() == '.' && (pattern.size() < 2 || pattern[pattern.size() - 2] != '.'))
    return !nameHasDot && wildcardMatch(pattern.substr(0, pattern.size() - 1), name);
  return wildcardMatch(pattern, name);
}

bool fileFindFirst(FileFind& find, std::string_view pattern, bool withDirectories) {
  find = FileFind{};
  if (pattern.find('\0') != std::string_view::npos) return fail(kInvalidName);
  find.directory = std::string(pathDirectory(pattern));
  std::string_view namePattern = pathName(pattern);
  if (namePattern.empty()) return fail(kFileNotFound);
  DIR* d = ::opendir(find.directory.empty() ? "." : find.directory.c_str());
  if (d == nullptr) {
    int err = errno;
    if (err == ENOENT || err == ENOTDIR) return fail(kPathNotFound);
    return fail(dosErrorFromErrno(err, find.directory));
  }
  while (dirent* e = ::readdir(d)) {
    std::string_view entry = e->d_name;
    if (entry == "." || entry == ".." || !filePatternMatch(namePattern, entry)) continue;
    struct stat st;
    std::string full = pathJoin(find.directory, entry);
    if (::stat(full.c_str(), &st) != 0) continue;  // a dangling link
    if (S_ISREG(st.st_mode) || (withDirectories && S_ISDIR(st.st_mode))) find.names.emplace_back(entry);
  }
  ::closedir(d);
  std::sort(find.names.begin(), find.names.end());
  if (!advanceFind(find, 0)) return fail(nameHasWildcards(namePattern) ? kNoMoreFiles : kFileNotFound);
  return true;
}

bool fileFindNext(FileFind& find) { return advanceFind(find, find.next); }

std::string currentDirectory() {
  std::string dir;
  if (!readCurrentDirectory(dir)) {
    failErrno({});
    return {};
  }
  succeed();
  return dir;
}

bool changeDirectory(std::string_view path) {
  std::string p;
  if (!toCPath(path, p)) return fail(kInvalidName);
  if (::chdir(p.c_str()) != 0) {
    int err = errno;
    if (err == ENOENT || err == ENOTDIR) return fail(kPathNotFound);
    return fail(dosErrorFromErrno(err, path));
  }
  return succeed();
}

std::string fullPath(std::string_view path) {
  std::string base;
  if (path.empty() || path.front() != '/') {
    if (!readCurrentDirectory(base)) return {};  // the current directory is gone
  }
  std::vector<std::string_view> parts;
  auto collect = [&parts](std::string_view text) {
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find('/', start);
      if (end == std::string_view::npos) end = text.size();
      std::string_view part = text.substr(start, end - start);
      start = end + 1;
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();  // ".." of the root is the root
        continue;
      }
      parts.push_back(part);
    }
  };
  collect(base);
  collect(path);
  std::string out;
  for (std::string_view part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? std::string("/") : out;
}

std::string_view pathDirectory(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash + 1);
}

std::string_view pathName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view pathExtension(std::string_view path) {
  // Leading dots belong to the name: ".profile" is a hidden file called
  // that, not a file with an empty name, so adding a default extension to
  // it gives ".profile.OVR".
  std::string_view name = pathName(path);
  size_t first = name.find_first_not_of('.');
  if (first == std::string_view::npos) return {};
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos || dot < first ? std::string_view{} : name.substr(dot + 1);
}

std::string pathJoin(std::string_view directory, std::string_view name) {
  if (directory.empty() || (!name.empty() && name.front() == '/')) return std::string(name);
  std::string out(directory);
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string uniqueTempFile(std::string_view directory, std::string_view prefix) {
  if (prefix.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos ||
      directory.find('\0') != std::string_view::npos) {
    fail(kInvalidName);
    return {};
  }
  std::string dir = fullPath(directory.empty() ? std::string_view(".") : directory);
  if (dir.empty()) {
    failErrno({});
    return {};
  }
  std::string name = pathJoin(dir, prefix);
  name += "XXXXXX";
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    failErrno(name);
    return {};
  }
  closeDescriptor(fd);
  succeed();
  return name;
}

long long diskFreeBytes(std::string_view path) {
  std::string p;
  if (!toCPath(path.empty() ? std::string_view(".") : path, p)) return -1;
  struct statvfs vs;
  if (::statvfs(p.c_str(), &vs) != 0) {
    // A file that is still to be made: ask about its directory.
    std::string_view dir = pathDirectory(path);
    std::string d = dir.empty() ? std::string(".") : std::string(dir);
    if (errno != ENOENT || ::statvfs(d.c_str(), &vs) != 0) return -1;
  }
  unsigned long long bytes = static_cast<unsigned long long>(vs.f_bavail) * vs.f_frsize;
  return bytes > static_cast<unsigned long long>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(bytes);
}

// ---------------------------------------------------------------------------
// Whole inputs

namespace {

std::string errnoText(int e) {
  switch (e) {
    case ENOENT: return "no such file";
    case ENOTDIR: return "a part of the path is no directory";
    case EACCES:
    case EPERM: return "permission denied";
    case EISDIR: return "is a directory";
    case ENAMETOOLONG: return "the name is too long";
    case ELOOP: return "too many symbolic links";
    default: return std::strerror(e);
  }
}

bool readToEnd(int fd, std::vector<uint8_t>* out, std::string* why) {
  uint8_t buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = errnoText(errno);
      return false;
    }
    if (n == 0) return true;
    out->insert(out->end(), buffer, buffer + n);
  }
}

// Opens a FIFO for reading; the open waits for a writer, so it runs beside
// us and is released by a writer of our own when none came in time.
int openFifo(const std::string& p, int waitMs, std::string* why) {
  std::mutex m;
  std::condition_variable done;
  int fd = -2, openErrno = 0;
  std::thread opener([&] {
    int f = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    int e = errno;
    std::lock_guard<std::mutex> lock(m);
    fd = f;
    openErrno = e;
    done.notify_one();
  });
  bool timedOut = false;
  {
    std::unique_lock<std::mutex> lock(m);
    timedOut = !done.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return fd != -2; });
  }
  if (timedOut) {
    for (;;) {
      int w = ::open(p.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (w >= 0) ::close(w);
      std::unique_lock<std::mutex> lock(m);
      if (done.wait_for(lock, std::chrono::milliseconds(10), [&] { return fd != -2; })) break;
    }
  }
  opener.join();
  if (timedOut) {
    if (fd >= 0) ::close(fd);
    std::string waited = waitMs % 1000 == 0 ? std::to_string(waitMs / 1000) + " s" : std::to_string(waitMs) + " ms";
    *why = "nothing writes to this FIFO (waited " + waited + ")";
    return -1;
  }
  if (fd < 0) *why = errnoText(openErrno);
  return fd;
}

}  // namespace

bool readInputFile(std::string_view path, std::vector<uint8_t>* out, std::string* why, int writerWaitMs) {
  out->clear();
  std::string p;
  if (!toCPath(path, p)) {
    *why = "no such file";
    return false;
  }
  struct stat st;
  if (::stat(p.c_str(), &st) != 0) {
    *why = errnoText(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    *why = "is a directory, not a file";
    return false;
  }
  bool fifo = S_ISFIFO(st.st_mode);
  if (!S_ISREG(st.st_mode) && !fifo) {
    *why = "is a device or socket, not a file";
    return false;
  }
  int fd = fifo ? openFifo(p, writerWaitMs, why) : ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (!fifo) *why = errnoText(errno);
    return false;
  }
  bool ok = readToEnd(fd, out, why);
  ::close(fd);
  if (!ok) out->clear();
  return ok;
}
