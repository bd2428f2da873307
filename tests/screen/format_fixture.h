// Cells for the display format tests: records built in memory with style
// entries written straight into the store's table, and the international
// settings back at their built-in values for every test.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>

#include "screen/format.h"
#include "startup/reset.h"
#include "store/cellfunc.h"
#include "store/intl.h"
#include "store/model.h"

class FormatTest : public ::testing::Test {
 protected:
  static constexpr int kStyle = 1;

  void SetUp() override { resetEngine(); }
  void TearDown() override { resetEngine(); }

  // The words the named formats give, applied in order to a fresh style.
  static StyleWords formats(std::initializer_list<std::pair<int, int>> codes) {
    StyleWords w;
    for (auto [code, decimals] : codes) EXPECT_TRUE(setFormat(&w, code, decimals));
    return w;
  }

  static void setEntry(int index, StyleWords w) {
    store.attrWord[index] = w.attrWord;
    store.styleWord[index] = w.styleWord;
    store.numberWord[index] = w.numberWord;
  }

  static CellRecord realCell(double value, CellHeader marks = kProtectedMark) {
    CellRecord r{};
    r.header = CellHeader(kKindReal | marks | kStyle);
    r.row = 1;
    setPayloadReal(r, value);
    return r;
  }
  static CellRecord longCell(int32_t value) {
    CellRecord r{};
    r.header = CellHeader(kKindLong | kProtectedMark | kStyle);
    r.row = 1;
    setPayloadLong(r, value);
    return r;
  }
  // A label of at most 6 characters, held in the record itself.
  static CellRecord labelCell(CellHeader header, std::string_view text) {
    CellRecord r{};
    r.header = header;
    r.row = 1;
    setPayloadTextLength(r, uint16_t(text.size()));
    EXPECT_TRUE(setPayloadInlineText(r, text));
    return r;
  }

  static std::string shown(const CellRecord* record, int width, int window = 0) {
    DisplayText out;
    cellDisplayText(record, width, window, &out);
    return std::string(out.view());
  }
  static int colourOf(const CellRecord& record) {
    DisplayText out;
    cellDisplayText(&record, 9, 0, &out);
    return out.colour;
  }
  // A real in style entry kStyle with the given words.
  static std::string realShown(double value, StyleWords w, int width) {
    setEntry(kStyle, w);
    CellRecord r = realCell(value);
    return shown(&r, width);
  }
};
