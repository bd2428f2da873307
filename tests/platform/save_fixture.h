// A scratch directory for save tests, with readers of what a save left,
// and a fault plan for the save module's call table.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/save.h"

class SaveDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "talyx-save-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    saveCalls = kSystemSaveCalls;
    fileCloseAll();
    std::filesystem::remove_all(dir);
  }

 public:
  std::string at(const std::string& name) const { return dir + "/" + name; }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static void write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  // The names of the saves' temporary files left in `directory`.
  static std::vector<std::string> tempsIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(directory))
      if (isSaveTempName(e.path().filename().string())) names.push_back(e.path().filename().string());
    return names;
  }

  std::string dir;
};

// A fault at one call of the save module's table: the call numbered
// `failAt` (counting every write, fsync, rename and link from 0), or the
// call numbered `failNth` among those of kind `failKind`, fails with
// `err`; a short fault makes that write write half, and with `thenErr`
// the next write fails with it.
namespace fault {

enum class Kind { Write, Fsync, Rename, Link };

struct Plan {
  int failAt = -1;
  Kind failKind = Kind::Write;
  int failNth = -1;
  int err = 0;
  bool shortWrite = false;
  int thenErr = 0;
  // filled in by the calls
  int calls = 0;
  bool shortDone = false;
  std::vector<Kind> kinds;
};

inline Plan plan;

inline bool strike() {
  int n = plan.calls++;
  Kind kind = plan.kinds.back();
  long nth = std::count(plan.kinds.begin(), plan.kinds.end(), kind) - 1;
  bool chosen = n == plan.failAt || (kind == plan.failKind && nth == plan.failNth);
  if (!chosen || plan.shortWrite) return false;
  errno = plan.err;
  return true;
}

inline long write(int fd, const void* bytes, size_t count) {
  plan.kinds.push_back(Kind::Write);
  int n = plan.calls;
  if (plan.shortWrite && n == plan.failAt && count > 1) {
    ++plan.calls;
    plan.shortDone = true;
    return kSystemSaveCalls.write(fd, bytes, count / 2);
  }
  if (plan.shortDone && plan.thenErr != 0) {
    ++plan.calls;
    errno = plan.thenErr;
    return -1;
  }
  if (strike()) return -1;
  return kSystemSaveCalls.write(fd, bytes, count);
}
inline int fsync(int fd) {
  plan.kinds.push_back(Kind::Fsync);
  return strike() ? -1 : kSystemSaveCalls.fsync(fd);
}
inline int rename(const char* from, const char* to) {
  plan.kinds.push_back(Kind::Rename);
  return strike() ? -1 : kSystemSaveCalls.rename(from, to);
}
inline int link(const char* from, const char* to) {
  plan.kinds.push_back(Kind::Link);
  return strike() ? -1 : kSystemSaveCalls.link(from, to);
}

// Installs `p` (a fresh count) in the call table.
inline void install(Plan p) {
  plan = std::move(p);
  saveCalls = {fault::write, fault::fsync, fault::rename, fault::link};
}

}  // namespace fault
