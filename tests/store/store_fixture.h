// A fresh cell store on a fresh virtual memory, for the store's tests: a
// directory of its own for the swap file, and memory sizes that a test can
// shrink to send pages to EMS and the swap file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ems.h"
#include "platform/memory.h"
#include "store/cellfunc.h"
#include "store/model.h"
#include "vm/vm.h"

class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override { start(8192, 0); }

  void TearDown() override {
    vmRelease();
    storeReset();
    emsReset(0);
    dosMemoryReset();
    resetWorksheetValues();
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  // Starts anew with `dosKb` of conventional and `emsKb` of expanded
  // memory; without `swapPossible` the swap file's directory does not exist.
  void start(uint32_t dosKb, long emsKb, bool swapPossible = true) {
    if (dir_.empty()) {
      std::string pattern = (std::filesystem::temp_directory_path() / "storeXXXXXX").string();
      ASSERT_NE(mkdtemp(pattern.data()), nullptr);
      dir_ = pattern;
    }
    vmRelease();
    storeReset();
    dosMemoryReset(dosKb);
    emsReset(emsKb);
    setStoreErrorHandler(nullptr);
    VmSettings settings;
    settings.swapDirectory = swapPossible ? dir_ : dir_ + "/missing";
    ASSERT_TRUE(vmStart(settings));
    ASSERT_TRUE(storeStart());
    clearStoreError();
  }

  std::string dir_;
};
