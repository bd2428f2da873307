// Recalculation tests: a formula fixture whose recalculation state starts
// fresh, inputs changed in place (so the program stays resolved), and the
// number of units a recalculation evaluated.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "formula_fixture.h"
#include "formula/recalc.h"

namespace formulatest {

class RecalcTest : public FormulaTest {
 public:
  void SetUp() override {
    FormulaTest::SetUp();   // a fresh engine
    setAutoRecalcByItem(1002);
  }

  // A new value in an existing number cell, noted as a change.
  static void change(std::string_view name, double value) {
    CellAddress a = cellNamed(name);
    ASSERT_TRUE(findCell(a.column, a.row)) << name;
    ASSERT_TRUE(setReal(value));
    noteChangedCell(a.column, a.row);
  }

  // Units evaluated by one recalculation.
  static int evaluatedBy(void (*action)()) {
    uint64_t before = recalcStats.unitsEvaluated;
    action();
    return int(recalcStats.unitsEvaluated - before);
  }
  static int recalculateCounting() { return evaluatedBy(recalculate); }

  // Builds the program over formula cells that exist and runs the first
  // full recalculation, as the application start does.
  static void start(std::vector<FormulaRecord> records, CellAddress switchOver = {0, 0}) {
    for (const FormulaRecord& r : records) {
      if (!findCell(r.column, r.row)) {
        ASSERT_TRUE(createCells(r.column, r.row, r.column, r.row,
                                CellHeader(kKindReal | kValueEmpty | kFormulaMark)));
      }
    }
    FormulaList list;
    list.records = std::move(records);
    ASSERT_EQ(startRecalculation(list, switchOver).result, BuildResult::kBuilt);
    recalculate();
    ASSERT_EQ(changedCells.count, 0);
  }
};

}  // namespace formulatest
