// The engine recalculates an application's formulas after loading its
// data file; a damaged formula unit refuses the application.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/engine_files.h"
#include "compiler/builder.h"
#include "formula/asm.h"
#include "store/cellentry.h"

// The test assembler is built into this program as well.
#include "formula/asm.cpp"

namespace {

using enginetest::readAll;

class RecalcEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/talyx-recalc-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // Runs the engine headless on APP.OVR; gives the exit code.
  int runEngine() {
    std::string cmd = "cd '" + dir_ + "' && '" TALYX_BINARY "' --headless --dump-cells cells.txt APP" +
                      " >out.txt 2>err.txt </dev/null";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string cells() { return readAll(dir_ + "/cells.txt"); }
  std::string err() { return readAll(dir_ + "/err.txt"); }

  static FormulaRecord formula(int column, int row, std::vector<uint8_t> code) {
    return FormulaRecord{int16_t(column), int16_t(row), std::move(code)};
  }

  // Inputs B5 (real) and B6 (long) from the data file; formulas in C1..C4.
  void writeApplication(int16_t recalcAutomatic, std::vector<uint8_t> damagedCode = {}) {
    using formulatest::singleReferenceUnit;
    using formulatest::unitCode;
    ApplicationDescription d;
    d.styles.push_back(StyleSpec{});
    d.cells.push_back(realCell(2, 5));
    d.cells.push_back(longCell(2, 6));
    for (int row = 1; row <= 4; ++row) d.cells.push_back(realCell(3, row, 0, kFormulaMark | kValueEmpty));
    d.worksheet.lastColumnInUse = 3;
    d.worksheet.lastRowInUse = 6;
    d.worksheet.recalcAutomatic = recalcAutomatic;
    d.settings = defaultSettings();
    setDataFileExtensionSetting(d.settings, "WK1");
    d.initialValues = {{2, 5, realEntry(2.5)}, {2, 6, longEntry(42)}};
    d.formulas = {
        formula(3, 1, unitCode("C1", "Cell B5 IntMultiply 2")),
        formula(3, 2, unitCode("C2", "Cell C1 CellAdd B6")),
        formula(3, 3, singleReferenceUnit("C3", "C2")),
        formula(3, 4, unitCode("C4", "Cell B5", true)),   // integer mode: 2.5 becomes 3
    };
    if (!damagedCode.empty()) d.formulas.push_back(formula(4, 1, damagedCode));
    std::string error;
    ASSERT_TRUE(writeApplicationFile(d, dir_ + "/APP.OVR", &error)) << error;
  }

  std::string dir_;
};

TEST_F(RecalcEngine, FormulasShowTheirResultsAfterTheStart) {
  writeApplication(1);
  ASSERT_EQ(runEngine(), 0) << err();
  EXPECT_EQ(cells(),
            "B5\treal\t2.5\n"
            "B6\tlong\t42\n"
            "C1\treal\t5\n"
            "C2\treal\t47\n"
            "C3\treal\t47\n"
            "C4\tlong\t3\n");
}

TEST_F(RecalcEngine, ManualRecalculationLeavesTheFormulasForLater) {
  writeApplication(0);
  ASSERT_EQ(runEngine(), 0) << err();
  EXPECT_NE(cells().find("C1\tempty\t"), std::string::npos) << cells();
  EXPECT_NE(cells().find("C4\tempty\t"), std::string::npos) << cells();
}

TEST_F(RecalcEngine, ADamagedFormulaUnitRefusesTheApplication) {
  // A unit header whose length runs past the record.
  writeApplication(1, {1, 1, 2, 1, 0, 0xFF, 0x0F});
  EXPECT_EQ(runEngine(), 1);
  EXPECT_NE(err().find("Not a valid input file"), std::string::npos) << err();
}

}  // namespace
