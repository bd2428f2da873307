// What the fuzz targets share: the check that stops a run, a scratch
// directory of the process's own, and a fresh engine over it.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "exchange/wk1.h"
#include "platform/ems.h"
#include "platform/memory.h"
#include "startup/appfile.h"
#include "startup/reset.h"
#include "store/cellfunc.h"
#include "vm/vm.h"

namespace fuzzsupport {

// A broken promise of the code under test: libFuzzer reports it with the
// input that broke it.
inline void require(bool condition) {
  if (!condition) __builtin_trap();
}

namespace detail {
inline std::string& scratch() {
  static std::string dir;
  return dir;
}
// Whatever the engine holds open in the directory goes first.
inline void removeScratch() {
  closeApplication();
  closeDataFile();
  vmRelease();
  std::error_code ignored;
  std::filesystem::remove_all(scratch(), ignored);
}
}  // namespace detail

// A directory under /tmp named from `prefix`, made on the first call and
// removed when the process ends (libFuzzer's fork and job children each
// make and remove their own).
inline const std::string& scratchDirectory(const char* prefix) {
  std::string& dir = detail::scratch();
  if (dir.empty()) {
    std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
    require(mkdtemp(pattern.data()) != nullptr);
    dir = pattern;
    std::atexit(detail::removeScratch);
  }
  return dir;
}

// Every record at its start, `kilobytes` of simulated conventional memory,
// no expanded memory, the virtual memory swapping into `swapDirectory`,
// and an empty cell store.
inline void freshEngine(const std::string& swapDirectory, uint32_t kilobytes = 4096) {
  resetEngine();
  dosMemoryReset(kilobytes);
  emsReset(0);
  VmSettings settings;
  settings.noEms = true;
  settings.swapDirectory = swapDirectory;
  require(vmStart(settings));
  require(storeStart());
}

}  // namespace fuzzsupport
