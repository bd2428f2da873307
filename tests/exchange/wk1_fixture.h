// A running store on a small virtual memory, a directory of its own for
// data files, and helpers that make cells and hand-made record bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/wk1.h"
#include "platform/ems.h"
#include "platform/memory.h"
#include "startup/reset.h"
#include "store/cellentry.h"
#include "store/cellfunc.h"
#include "store/settings.h"
#include "vm/vm.h"

namespace wk1test {

using Bytes = std::vector<uint8_t>;

// Record bytes by hand, for files no writer of ours would make.
inline void put16(Bytes& b, int v) {
  b.push_back(uint8_t(v & 0xFF));
  b.push_back(uint8_t((v >> 8) & 0xFF));
}
inline Bytes record(int type, const Bytes& body) {
  Bytes out;
  put16(out, type);
  put16(out, int(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
// The five cell bytes (column and row from 0) followed by `rest`.
inline Bytes cellBody(int column, int row, const Bytes& rest = {}) {
  Bytes b{kWk1FormatByte};
  put16(b, column);
  put16(b, row);
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}
inline Bytes doubleBytes(double v) {
  Bytes b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}
inline Bytes textBytes(std::string_view text) {
  Bytes b(text.begin(), text.end());
  b.push_back(0);
  return b;
}
inline Bytes bof() { return record(kWk1Bof, {0x04, 0x04}); }
inline Bytes eof() { return record(kWk1Eof, {}); }
// BOF, the given records, EOF.
inline Bytes file(std::initializer_list<Bytes> records) {
  Bytes out = bof();
  for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
  Bytes e = eof();
  out.insert(out.end(), e.begin(), e.end());
  return out;
}

// Every worksheet record with its text, for "nothing changed" checks.
inline std::string worksheetDump() {
  std::string out;
  WorksheetCellVisit visit;
  visitWorksheetCellsStart(visit);
  while (visitWorksheetCellsNext(visit)) {
    CellValue v = cellValueOf(visit.record);
    out += addressText({int16_t(visit.column), int16_t(visit.row)}) + ":" +
           std::to_string(visit.record.header) + ":" + std::to_string(v.real) + ":" +
           std::to_string(v.integer) + ":" + v.text + "\n";
  }
  return out;
}

class StoreFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "wk1testXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    resetEngine();
    dosMemoryReset(4096);
    emsReset(0);
    VmSettings settings;
    settings.noEms = true;
    settings.swapDirectory = dir_;
    ASSERT_TRUE(vmStart(settings));
    ASSERT_TRUE(storeStart());
    appSettings = defaultSettings();
    clearStoreError();
    openAtStart_ = fileOpenCount();
  }

  void TearDown() override {
    resetEngine();
    emsReset(0);
    dosMemoryReset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Files opened since the test began (the swap file may be open before).
  int openFiles() const { return fileOpenCount() - openAtStart_; }

  std::string path(std::string_view name) const { return dir_ + "/" + std::string(name); }

  std::string writeBytes(std::string_view name, const Bytes& bytes) const {
    std::string p = path(name);
    FileHandle f = fileCreate(p);
    EXPECT_NE(f, kNoFile);
    EXPECT_EQ(fileWrite(f, bytes.data(), long(bytes.size())), long(bytes.size()));
    fileClose(f);
    return p;
  }

  // A record for the cell with that header (a zero payload), made current.
  static void makeCell(int column, int row, CellHeader header) {
    ASSERT_TRUE(createCells(column, row, column, row, header));
    ASSERT_TRUE(findCell(column, row));
  }
  static void makeReal(int column, int row, double v, int style, CellHeader marks = 0) {
    makeCell(column, row, CellHeader(kKindReal | style | marks));
    ASSERT_TRUE(setReal(v));
  }
  static void makeStyledLabel(int column, int row, std::string_view text, int style) {
    makeCell(column, row, CellHeader(kKindStyledLabel | style));
    ASSERT_TRUE(setCellText(text));
  }
  static void makePlainLabel(int column, int row, std::string_view text, CellHeader bits = 0) {
    makeCell(column, row, CellHeader(kKindPlainLabel | bits));
    ASSERT_TRUE(setCellText(text));
  }
  static void makeRun(int column, int row, int count, std::string_view text) {
    makeCell(column, row, CellHeader(kKindPlainLabel | kLabelRunMark));
    ASSERT_TRUE(setCellText(text, count));
  }

  static bool exists(int column, int row) { return findCell(column, row); }
  static CellHeader headerAt(int column, int row) {
    return findCell(column, row) ? store.currentHeader : CellHeader(0xFFFF);
  }
  static CellValue valueAt(int column, int row) {
    if (!findCell(column, row)) return {};
    return currentCellValue();
  }

  std::string dir_;
  int openAtStart_ = 0;
};

}  // namespace wk1test
