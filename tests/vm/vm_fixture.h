// A virtual memory on a small arena, a small EMS manager and a swap
// directory of its own, fresh for every test.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ems.h"
#include "platform/memory.h"
#include "vm/vm.h"

namespace vmtest {

// Arena sizes in 16 KB blocks, with `extraKb` more for a leftover block.
constexpr uint32_t blocks(uint32_t count, uint32_t extraKb = 0) { return count * 16 + extraKb; }
constexpr long emsPages(int count) { return count * 16L; }

struct Layout {
  uint32_t dosKb = 1024;
  long emsKb = 0;
  bool noEms = false;
};

class VmFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "vmtestXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    setStoreErrorHandler(nullptr);
  }

  void TearDown() override {
    vmRelease();
    emsReset(0);
    dosMemoryReset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  void start(Layout layout, std::string swapDirectory = "") {
    vmRelease();
    dosMemoryReset(layout.dosKb);
    emsReset(layout.emsKb);
    VmSettings settings;
    settings.noEms = layout.noEms;
    settings.swapDirectory = swapDirectory.empty() ? dir_ : swapDirectory;
    ASSERT_TRUE(vmStart(settings));
    clearStoreError();
  }

  // Names of the swap files left in the test's directory.
  std::vector<std::string> swapFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("TXS", 0) == 0) names.push_back(name);
    }
    return names;
  }

  static uint8_t storageOf(int number) {
    return vmTable[number].flags & (kBufferResident | kBufferEms | kBufferSwap);
  }

  static uint8_t patternByte(int number, int offset, int seed) {
    return static_cast<uint8_t>(number * 131 + offset * 7 + seed * 29 + (offset >> 8));
  }

  // Fills the whole buffer; false when it cannot be made addressable.
  static bool writePattern(int number, int seed) {
    uint8_t* p = bufferAddress(number);
    if (p == nullptr) return false;
    for (int i = 0; i < kBufferBytes; ++i) p[i] = patternByte(number, i, seed);
    return true;
  }

  static ::testing::AssertionResult hasPattern(int number, int seed, bool readOnly = true) {
    const uint8_t* p = readOnly ? bufferAddressReadOnly(number) : bufferAddress(number);
    if (p == nullptr) return ::testing::AssertionFailure() << "buffer " << number << " unreachable";
    for (int i = 0; i < kBufferBytes; ++i)
      if (p[i] != patternByte(number, i, seed))
        return ::testing::AssertionFailure()
               << "buffer " << number << " byte " << i << " is " << int{p[i]};
    return ::testing::AssertionSuccess();
  }

  std::string dir_;
};

}  // namespace vmtest
