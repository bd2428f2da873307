// A small worksheet for the graph tests: a fresh store, and helpers that
// put numbers and labels into cells and make a graph record over them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/draw.h"
#include "codec/graphrecord.h"
#include "store/cellfunc.h"
#include "store/intl.h"
#include "store/store_fixture.h"

class GraphFixture : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    resetInternationalSettings();
  }

  static void number(int column, int row, double value) {
    ASSERT_TRUE(createCells(column, row, column, row, kKindReal));
    ASSERT_TRUE(findCell(column, row));
    ASSERT_TRUE(setReal(value));
  }
  static void label(int column, int row, const std::string& text) {
    ASSERT_TRUE(createCells(column, row, column, row, kKindPlainLabel));
    ASSERT_TRUE(findCell(column, row));
    ASSERT_TRUE(setCellText(text));
  }
  // A column of numbers from `row` down.
  static void numbers(int column, int row, const std::vector<double>& values) {
    for (size_t i = 0; i < values.size(); ++i) number(column, row + int(i), values[i]);
  }
  static void labels(int column, int row, const std::vector<std::string>& texts) {
    for (size_t i = 0; i < texts.size(); ++i) label(column, row + int(i), texts[i]);
  }
  static CellRange column(int c, int first, int last) {
    return CellRange{int16_t(c), int16_t(first), int16_t(c), int16_t(last)};
  }

  // The budget sheet: months in A2..A7, three series in B..D, slice codes
  // in E.
  static void budgetSheet() {
    labels(1, 2, {"Jan", "Feb", "Mar", "Apr", "May", "Jun"});
    numbers(2, 2, {120, 135, 150, 110, 160, 175});
    numbers(3, 2, {80, 95, 70, 100, 90, 85});
    numbers(4, 2, {40, -20, 55, 30, -10, 60});
    numbers(5, 2, {0, 103, 2, 4, 5, 6});
  }
  static GraphRecord budgetGraph(int type, int series = 3) {
    GraphRecord r;
    resetGraphRecord(&r);
    r.type = int16_t(type);
    r.options3 |= kOptColour;
    r.xRange = column(1, 2, 7);
    for (int s = 0; s < series; ++s) r.data[size_t(s)] = column(2 + s, 2, 7);
    r.styles.fill(3);
    r.placements.fill(kPlaceNone);
    r.firstTitle = "Budget 1990";
    r.secondTitle = "First half";
    r.xTitle = "Month";
    r.valueTitle = "Dollars";
    r.legends = {"Sales", "Costs", "Profit", "", "", ""};
    return r;
  }
};
