// Files and directories: the engine's only way to the file system.
//
// Owns the table of open handles (so that the fatal exit can close them
// all), the DOS-style error code of the last failed call, and the mapping
// from DOS habits to Linux: share modes become advisory locks, "*.WK?"
// patterns are matched case-insensitively, and a name that a DOS rule
// upper-cased is found by an exact match first, then by a case-insensitive
// match in the same directory.
//
// Disk and device faults (read-only file system, missing medium, I/O error,
// a lock held by another program) go through the critical-error handler
// (platform/critical.h) before the call fails. Nothing above this layer
// includes a system header for files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A handle of an open file; -1 is no file.
using FileHandle = int;
constexpr FileHandle kNoFile = -1;

// DOS extended error codes that callers test after a failed call.
enum FileError : int {
  kFileOk = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kNoMoreFiles = 18,
  kSharingViolation = 32,
  kLockViolation = 33,
  kDiskFull = 39,       // a write wrote fewer bytes than asked
  kFileExists = 80,
  kInvalidName = 123,
  // a critical error gives its code plus 19 (19 write-protected, 21 not ready, ...)
  kCriticalErrorBase = 19,
};

enum class FileAccess : uint8_t { Read, Write, ReadWrite };

// Share modes of DOS open: what other programs may do while we hold the file.
// On Linux they become advisory locks on the whole file (flock, so that two
// opens in one process see each other): DenyAll takes an exclusive lock;
// DenyWrite and DenyRead take an exclusive lock for writers and a shared one
// for readers; Compat and DenyNone take none. A conflict fails the open with
// kSharingViolation.
enum class FileShare : uint8_t { Compat, DenyAll, DenyWrite, DenyRead, DenyNone };

enum class SeekFrom : uint8_t { Start, Current, End };

// The error code of the last failed call (kFileOk after a success).
int fileLastError();

FileHandle fileOpen(std::string_view path, FileAccess access, FileShare share = FileShare::Compat);
// Creates or truncates; the file is opened for reading and writing.
FileHandle fileCreate(std::string_view path);
// Creates only when no file of that name exists (kFileExists otherwise).
FileHandle fileCreateNew(std::string_view path);
// Bytes read or written, or -1. A short write sets kDiskFull.
long fileRead(FileHandle f, void* buffer, long count);
long fileWrite(FileHandle f, const void* buffer, long count);
// The new position from the start, or -1.
long long fileSeek(FileHandle f, long long offset, SeekFrom from);
// Cuts the file at the current position.
bool fileTruncate(FileHandle f);
bool fileClose(FileHandle f);
// Closes every handle still open (the fatal exit does this).
void fileCloseAll();
int fileOpenCount();

bool fileDelete(std::string_view path);
bool fileRename(std::string_view from, std::string_view to);
bool fileExists(std::string_view path);      // a regular file
bool directoryExists(std::string_view path);
long long fileSizeOf(std::string_view path); // -1 when missing

// Finds an existing file for a name as written: the exact name when it
// exists, else the one entry of its directory whose name matches without
// regard to ASCII case (the alphabetically first when several do). Gives
// the empty string when there is none.
std::string fileFindCaseless(std::string_view path);

// DOS-style pattern match: "*" any run, "?" any one character, letters
// without regard to case. "*.*" also matches names without a dot.
bool filePatternMatch(std::string_view pattern, std::string_view name);

// Find first / find next over one directory. The pattern is a path whose
// last component may hold "*" and "?". Entries come in name order; "." and
// ".." are never given. Directories are given only when asked for.
struct FileFind {
  std::string directory;              // as written, "" for the current one
  std::vector<std::string> names;     // matches, sorted
  size_t next = 0;
  std::string name;                   // the current match (name only)
  long long size = 0;
  bool isDirectory = false;
};
bool fileFindFirst(FileFind& find, std::string_view pattern, bool withDirectories = false);
bool fileFindNext(FileFind& find);

// Current directory; change gives false (and an error code) on failure.
std::string currentDirectory();
bool changeDirectory(std::string_view path);

// Makes a path absolute against the current directory and removes "." and
// ".." components; the file need not exist.
std::string fullPath(std::string_view path);
// Splits "dir/name.ext": the directory part with its trailing "/" (may be
// empty), the name with extension, the extension without the dot.
std::string_view pathDirectory(std::string_view path);
std::string_view pathName(std::string_view path);
std::string_view pathExtension(std::string_view path);
std::string pathJoin(std::string_view directory, std::string_view name);

// A new, empty file in `directory` whose name is `prefix` followed by
// unique characters ("TXS" gives names like TXSa8Kq2z). Gives its full
// path, or "" when the file cannot be made.
std::string uniqueTempFile(std::string_view directory, std::string_view prefix);

// Free bytes on the file system that holds `path`, or -1.
long long diskFreeBytes(std::string_view path);

// The whole contents of an input that a program reads once from start to
// end: a regular file, or a pipe or FIFO read until its writer closes it
// (so that "<(command)" and /dev/stdin work). A FIFO that no program opens
// for writing within `writerWaitMs` milliseconds is refused rather than
// waited for without end. False with *why ("is a directory", "no such
// file", "permission denied", ...) for anything else.
bool readInputFile(std::string_view path, std::vector<uint8_t>* out, std::string* why, int writerWaitMs = 10000);
