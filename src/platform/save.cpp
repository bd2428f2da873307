// Saves through a temporary file, a flush and one rename. See save.h.
#include "platform/save.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "platform/files_internal.h"

namespace {

long systemWrite(int fd, const void* bytes, size_t count) { return static_cast<long>(::write(fd, bytes, count)); }
int systemFsync(int fd) { return ::fsync(fd); }
int systemRename(const char* from, const char* to) { return ::rename(from, to); }
int systemLink(const char* from, const char* to) { return ::link(from, to); }

constexpr std::string_view kTempPrefix = "TY";
constexpr std::string_view kTempSuffix = ".$$$";
constexpr int kTempRandomChars = 6;
constexpr std::string_view kTempAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int kMaxLinkDepth = 40;

SaveError errorFromErrno(int err) {
  switch (err) {
    case ENOSPC:
    case EDQUOT:
      return SaveError::DiskFull;
    case EACCES:
    case EPERM:
      return SaveError::NoPermission;
    case EROFS:
      return SaveError::ReadOnly;
    case EISDIR:
      return SaveError::IsDirectory;
    case ENOENT:
    case ENOTDIR:
      return SaveError::NoDirectory;
    case EIO:
      return SaveError::DeviceFault;
    default:
      return SaveError::Other;
  }
}

SaveResult failure(int err, std::string path) { return {errorFromErrno(err), std::move(path)}; }

std::string directoryOf(const std::string& path) {
  std::string dir(pathDirectory(path));
  return dir.empty() ? std::string(".") : dir;
}

// The file that a save of `path` replaces: symbolic links followed to the
// end (the end may not exist yet). False for a loop of links.
bool resolveTarget(std::string_view path, std::string* out) {
  std::string p(path);
  for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *out = std::move(p);
      return true;
    }
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
    if (n < 0) return false;
    link.resize(static_cast<size_t>(n));
    p = link.starts_with('/') ? link : std::string(pathDirectory(p)) + link;
  }
  errno = ELOOP;
  return false;
}

std::string randomTempName(const std::string& directory) {
  static std::mt19937 random{std::random_device{}()};
  std::string name(kTempPrefix);
  std::uniform_int_distribution<size_t> pick(0, kTempAlphabet.size() - 1);
  for (int i = 0; i < kTempRandomChars; ++i) name += kTempAlphabet[pick(random)];
  name += kTempSuffix;
  return pathJoin(directory, name);
}

bool samePlace(int fd, const std::string& path) {
  struct stat a, b;
  return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A new temporary file in `directory`, open and locked (so that a sweep of
// another save leaves it alone); -1 with errno set.
int createTemp(const std::string& directory, std::string* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = randomTempName(directory);
    int fd;
    do fd = ::open(name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    int rc;
    do rc = ::flock(fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    // A sweep may have taken the file away between the open and the lock.
    if (samePlace(fd, *name)) return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

// Removes the temporary files of saves that ended before their rename.
void sweepLeftovers(const std::string& directory) {
  DIR* d = ::opendir(directory.c_str());
  if (d == nullptr) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d))
    if (isSaveTempName(e->d_name)) names.emplace_back(e->d_name);
  ::closedir(d);
  for (const std::string& name : names) {
    std::string path = pathJoin(directory, name);
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && samePlace(fd, path))
      ::unlink(path.c_str());
    ::close(fd);
  }
}

void flushDirectory(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // The new file already stands; a file system that cannot flush a
  // directory (or fails to) changes nothing about that.
  saveCalls.fsync(fd);
  ::close(fd);
}

void dropFile(SaveFile& f) {
  if (f.handle != kNoFile) fileClose(f.handle);
  f.handle = kNoFile;
  if (!f.temp.empty()) ::unlink(f.temp.c_str());
  f.temp.clear();
  for (std::string* link : {&f.rollback, &f.backup}) {
    if (!link->empty()) ::unlink(link->c_str());
    link->clear();
  }
}

bool abandonWith(SaveSet* set, SaveResult result) {
  if (saved(set->result)) set->result = std::move(result);
  saveSetAbandon(set);
  return false;
}

// The permission bits (and owner) of the replaced file, or of a new file.
bool setPermissions(const SaveFile& f, int fd) {
  struct stat st;
  mode_t mode;
  if (f.targetExisted && ::stat(f.target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
    // Only root can give a file to someone else; that is fine to miss.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  } else {
    if (::fstat(fd, &st) != 0) return false;
    mode = st.st_mode & 07777;   // 0666 less the umask
  }
  if (f.options.executable) mode |= (mode & 0444) >> 2;
  return ::fchmod(fd, mode) == 0;
}

// A hard link to the file at `path` under a new temporary name.
bool linkAside(const std::string& path, std::string* name) {
  std::string directory = directoryOf(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = randomTempName(directory);
    if (saveCalls.link(path.c_str(), name->c_str()) == 0) return true;
    if (errno != EEXIST) break;
  }
  name->clear();
  return false;
}

// A file system without hard links: the file is replaced without a way back.
bool noHardLinks(int err) { return err == EPERM || err == EOPNOTSUPP || err == EMLINK; }

}  // namespace

const SaveCalls kSystemSaveCalls = {systemWrite, systemFsync, systemRename, systemLink};
SaveCalls saveCalls = kSystemSaveCalls;

bool isSaveTempName(std::string_view name) {
  if (name.size() != kTempPrefix.size() + kTempRandomChars + kTempSuffix.size()) return false;
  if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return false;
  std::string_view middle = name.substr(kTempPrefix.size(), kTempRandomChars);
  return middle.find_first_not_of(kTempAlphabet) == std::string_view::npos;
}

const char* saveErrorText(SaveError error) {
  switch (error) {
    case SaveError::None: return "no error";
    case SaveError::DiskFull: return "the disk is full";
    case SaveError::NoPermission: return "permission denied";
    case SaveError::ReadOnly: return "the file system is read-only";
    case SaveError::IsDirectory: return "it is a directory";
    case SaveError::NoDirectory: return "the directory does not exist";
    case SaveError::DeviceFault: return "an input/output error";
    case SaveError::Other: break;
  }
  return "the file cannot be written";
}

std::string saveFailureText(const SaveResult& result) {
  return "cannot write " + result.path + ": " + saveErrorText(result.error);
}

int saveErrorCode(SaveError error) {
  switch (error) {
    case SaveError::None: return kFileOk;
    case SaveError::DiskFull: return kDiskFull;
    case SaveError::ReadOnly: return kCriticalErrorBase + 0;   // write-protected
    case SaveError::NoDirectory: return kPathNotFound;
    case SaveError::DeviceFault: return kCriticalErrorBase + 12;   // general failure
    case SaveError::NoPermission:
    case SaveError::IsDirectory:
    case SaveError::Other: break;
  }
  return kAccessDenied;
}

int saveSetAdd(SaveSet* set, std::string_view path, const SaveOptions& options) {
  SaveFile f;
  f.options = options;
  f.path = path;
  const std::string& shown = f.path;
  if (path.empty() || path.find('\0') != std::string_view::npos) {
    abandonWith(set, {SaveError::Other, shown});
    return -1;
  }
  if (!resolveTarget(path, &f.target)) {
    abandonWith(set, failure(errno, shown));
    return -1;
  }
  struct stat st;
  if (::stat(f.target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      abandonWith(set, {SaveError::IsDirectory, shown});
      return -1;
    }
    // A file the user may not write is not replaced, though the directory
    // would allow it.
    if (!S_ISREG(st.st_mode) || ::faccessat(AT_FDCWD, f.target.c_str(), W_OK, AT_EACCESS) != 0) {
      abandonWith(set, failure(S_ISREG(st.st_mode) ? errno : EACCES, shown));
      return -1;
    }
    f.targetExisted = true;
  }
  std::string directory = directoryOf(f.target);
  sweepLeftovers(directory);
  int fd = createTemp(directory, &f.temp);
  if (fd < 0) {
    f.temp.clear();
    abandonWith(set, failure(errno, shown));
    return -1;
  }
  f.handle = fileAdoptDescriptor(fd, FileAccess::ReadWrite);
  set->files.push_back(std::move(f));
  if (!setPermissions(set->files.back(), fd)) {
    abandonWith(set, failure(errno, set->files.back().path));
    return -1;
  }
  return static_cast<int>(set->files.size()) - 1;
}

FileHandle saveSetHandle(const SaveSet* set, int index) {
  if (index < 0 || static_cast<size_t>(index) >= set->files.size()) return kNoFile;
  return set->files[static_cast<size_t>(index)].handle;
}

bool saveSetWrite(SaveSet* set, int index, const void* bytes, size_t count) {
  FileHandle fd = saveSetHandle(set, index);
  if (fd == kNoFile) return abandonWith(set, {SaveError::Other, {}});
  const SaveFile& f = set->files[static_cast<size_t>(index)];
  const char* in = static_cast<const char*>(bytes);
  size_t done = 0;
  while (done < count) {
    long n = saveCalls.write(fd, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return abandonWith(set, failure(errno, f.path));
    if (n == 0) return abandonWith(set, failure(ENOSPC, f.path));
    done += static_cast<size_t>(n);
  }
  return true;
}

SaveResult saveSetCommit(SaveSet* set) {
  if (!saved(set->result)) return set->result;
  for (SaveFile& f : set->files) {
    if (f.handle == kNoFile) {
      abandonWith(set, {SaveError::Other, f.path});
      return set->result;
    }
    if (saveCalls.fsync(f.handle) != 0) {
      abandonWith(set, failure(errno, f.path));
      return set->result;
    }
  }
  // Links to the old contents: the kept backups, and (in a set of several
  // files) the way back when a later file's rename fails.
  for (SaveFile& f : set->files) {
    if (!f.targetExisted) continue;
    if (!f.options.backupPath.empty() && !linkAside(f.target, &f.backup)) {
      abandonWith(set, failure(errno, f.options.backupPath));
      return set->result;
    }
    if (set->files.size() > 1 && !linkAside(f.target, &f.rollback) && !noHardLinks(errno)) {
      abandonWith(set, failure(errno, f.path));
      return set->result;
    }
  }
  for (size_t i = 0; i < set->files.size(); ++i) {
    SaveFile& f = set->files[i];
    if (saveCalls.rename(f.temp.c_str(), f.target.c_str()) == 0) {
      f.temp.clear();   // nothing left under that name
      continue;
    }
    SaveResult result = failure(errno, f.path);
    for (size_t j = 0; j < i; ++j) {
      SaveFile& back = set->files[j];
      if (!back.rollback.empty()) {
        // When even that fails, the file stays new and whole, and the old
        // contents stay under the link's name until the next save sweeps.
        (void)saveCalls.rename(back.rollback.c_str(), back.target.c_str());
        back.rollback.clear();
      } else if (!back.targetExisted) {
        ::unlink(back.target.c_str());
      }
    }
    abandonWith(set, result);
    return set->result;
  }
  // The new files stand; a backup that cannot take its name is dropped
  // (the one from before stays).
  for (SaveFile& f : set->files)
    if (!f.backup.empty() && saveCalls.rename(f.backup.c_str(), f.options.backupPath.c_str()) == 0) f.backup.clear();
  std::vector<std::string> directories;
  for (SaveFile& f : set->files) {
    std::string directory = directoryOf(f.target);
    if (std::find(directories.begin(), directories.end(), directory) == directories.end())
      directories.push_back(directory);
  }
  for (const std::string& directory : directories) flushDirectory(directory);
  for (SaveFile& f : set->files) dropFile(f);
  return set->result;
}

void saveSetAbandon(SaveSet* set) {
  for (SaveFile& f : set->files) dropFile(f);
  set->files.clear();
}

SaveResult saveFileWhole(std::string_view path, const void* bytes, size_t count, const SaveOptions& options) {
  SaveSet set;
  int index = saveSetAdd(&set, path, options);
  if (index < 0 || !saveSetWrite(&set, index, bytes, count)) return set.result;
  return saveSetCommit(&set);
}
