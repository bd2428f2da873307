// Saving a user's file: the new contents whole, or the old file as it was.
//
// Every writer of a file that belongs to the user (the compiler's outputs,
// data files, the application saved back, and later worksheets, print,
// picture and colour files) goes through here. A save writes a temporary
// file in the target's directory, flushes it to the disk, renames it over
// the target in one step and flushes the directory. The target exists at
// every moment: a kept backup is a hard link to the old file, made before
// the rename and renamed to the backup's name after it.
// On any failure the temporary file is removed, the old file stays, and the
// result says why, for the caller's message.
//
// Files that belong together (an application and its data file) are one
// save set: every temporary file is complete before the first rename, and
// when a later rename fails, the files already renamed get their old
// contents back. A process killed during the renames may leave some files
// of a set new and the others old, each of them whole.
//
// Temporary files are named "TY" plus six letters and digits plus ".$$$"
// and are locked while their save runs. A save killed before its rename
// leaves its temporary file; the next save into the same directory removes
// every such file that no running save holds.
//
// A target that is a symbolic link is written through: the file the link
// leads to is replaced and the link stays. A replaced file keeps its
// permission bits (and its owner, where the system allows that).
//
// Owns the table of system calls that saves make (the test seam below).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

// Why a save failed.
enum class SaveError : uint8_t {
  None,
  DiskFull,       // no space left, or over the quota
  NoPermission,   // the file or its directory may not be written
  ReadOnly,       // a read-only file system
  IsDirectory,    // the target is a directory
  NoDirectory,    // the target's directory does not exist
  DeviceFault,    // an input/output error
  Other,
};

struct SaveResult {
  SaveError error = SaveError::None;
  std::string path;   // the file the failing step was about
};

inline bool saved(const SaveResult& r) { return r.error == SaveError::None; }

// The reason in words for a message: "the disk is full", ...
const char* saveErrorText(SaveError error);
// "cannot write PATH: REASON".
std::string saveFailureText(const SaveResult& result);
// The DOS error code that stands for the reason, for callers that report one.
int saveErrorCode(SaveError error);

struct SaveOptions {
  bool executable = false;   // execute permission wherever there is read permission
  std::string backupPath;    // "": none; else the old file is kept under this name
};

struct SaveFile {
  std::string path;     // as the caller gave it (for messages)
  std::string target;   // the file that is replaced (a link's final target)
  std::string temp;     // the temporary file beside it
  FileHandle handle = kNoFile;   // open for writing while the save runs
  SaveOptions options;
  bool targetExisted = false;
  // during a commit: links to the old contents
  std::string backup;     // to become options.backupPath
  std::string rollback;   // put back when a later file of the set fails
};

struct SaveSet {
  std::vector<SaveFile> files;
  SaveResult result;   // the first failure
};

// Starts one file of the set: checks the target and makes its temporary
// file. Gives the file's index, or -1 with set->result saying why (the set
// is then abandoned: its temporary files are gone).
int saveSetAdd(SaveSet* set, std::string_view path, const SaveOptions& options = {});
// Appends bytes to file `index`; false after a failure (set abandoned).
bool saveSetWrite(SaveSet* set, int index, const void* bytes, size_t count);
// The open handle of file `index`, for writers that seek (fileWrite,
// fileSeek). A writer that sees a failure calls saveSetAbandon.
FileHandle saveSetHandle(const SaveSet* set, int index);
// Flushes every file, then renames them all over their targets. On a
// failure every target keeps its old contents and no temporary file stays.
SaveResult saveSetCommit(SaveSet* set);
// Removes the temporary files; the targets stay as they were.
void saveSetAbandon(SaveSet* set);

// One file in one call.
SaveResult saveFileWhole(std::string_view path, const void* bytes, size_t count, const SaveOptions& options = {});

// Whether a name is one of the saves' temporary names.
bool isSaveTempName(std::string_view name);

// ---- Test seam ----
// The calls that write, flush and rename; tests replace entries to inject
// faults and put the table back afterwards.
struct SaveCalls {
  long (*write)(int fd, const void* bytes, size_t count);
  int (*fsync)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*link)(const char* from, const char* to);
};
extern SaveCalls saveCalls;
extern const SaveCalls kSystemSaveCalls;
