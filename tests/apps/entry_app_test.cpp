// A user at the keyboard of a small application: numbers typed into its
// open cells recalculate the formulas that depend on them, a protected
// cell refuses the entry, and the pointer moves as the keys say.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/engine_files.h"
#include "compiler/builder.h"
#include "formula/asm.h"
#include "screen/format.h"
#include "store/cellentry.h"

namespace {

using enginetest::quote;
using enginetest::readAll;

struct EngineRun {
  int exitCode = -1;
  std::string cells, screen, err;
};

class EntryEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/talyx-entry-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    writeApplication([](ApplicationSettings&) {});
  }
  void TearDown() override { std::system(("rm -rf " + quote(dir_)).c_str()); }

  EngineRun typeKeys(const std::string& keys) {
    std::string cmd = "cd " + quote(dir_) + " && " + quote(TALYX_BINARY) +
                      " --headless --keys " + quote(keys) +
                      " --dump-cells cells.txt --dump-screen screen.txt APP >out.txt 2>err.txt </dev/null";
    int status = std::system(cmd.c_str());
    EngineRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.cells = readAll(dir_ + "/cells.txt");
    r.screen = readAll(dir_ + "/screen.txt");
    r.err = readAll(dir_ + "/err.txt");
    return r;
  }

  // Price in B1 and quantity in B2 are open input cells; the total in B3
  // is a protected formula B1 * B2. The pointer starts on B1.
  template <typename Settings>
  void writeApplication(Settings adjust, char defaultLabelPrefix = '\'') {
    ApplicationDescription d;
    d.styles.push_back(StyleSpec{});
    d.styles.push_back(StyleSpec{kAttrInputCell, kStyleGeneral, 0});
    d.cells.push_back(plainLabelCell(1, 1, "Price", kAlignLeft, 0, kProtectedMark));
    d.cells.push_back(realCell(2, 1, 1));
    d.cells.push_back(plainLabelCell(1, 2, "Qty", kAlignLeft, 0, kProtectedMark));
    d.cells.push_back(longCell(2, 2, 1));
    d.cells.push_back(plainLabelCell(1, 3, "Total", kAlignLeft, 0, kProtectedMark));
    d.cells.push_back(realCell(2, 3, 0, kFormulaMark | kProtectedMark | kValueEmpty));
    d.worksheet.lastColumnInUse = 2;
    d.worksheet.lastRowInUse = 3;
    d.worksheet.cellPointerColumn = 2;
    d.worksheet.cellPointerRow = 1;
    d.worksheet.defaultLabelPrefix = defaultLabelPrefix;
    d.settings = defaultSettings();
    setDataFileExtensionSetting(d.settings, "WK1");
    adjust(d.settings);
    d.initialValues = {{2, 1, realEntry(2.5)}, {2, 2, longEntry(4)}};
    d.formulas = {FormulaRecord{2, 3, formulatest::unitCode("B3", "Cell B1 CellMultiply B2")}};
    std::string error;
    ASSERT_TRUE(writeApplicationFile(d, dir_ + "/APP.OVR", &error)) << error;
  }

  std::string dir_;
};

// The line of a cell in the --dump-cells text.
std::string cellLine(const std::string& cells, const std::string& address) {
  size_t at = cells.find(address + "\t");
  while (at != std::string::npos && at != 0 && cells[at - 1] != '\n') at = cells.find(address + "\t", at + 1);
  if (at == std::string::npos) return "";
  return cells.substr(at, cells.find('\n', at) - at);
}

TEST_F(EntryEngine, ANumberTypedIntoAnInputCellRecalculatesTheTotal) {
  EngineRun r = typeKeys("12~");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(cellLine(r.cells, "B1"), "B1\tlong\t12") << r.cells;
  EXPECT_EQ(cellLine(r.cells, "B3"), "B3\tlong\t48") << r.cells;
  EXPECT_NE(r.screen.find("48"), std::string::npos) << r.screen;
}

TEST_F(EntryEngine, AProtectedCellRefusesTheEntryAndKeepsItsValue) {
  EngineRun r = typeKeys("{D}{D}99~{U}3~");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // The entry into B3 was refused; the pointer stayed there, so Up went
  // to B2 and 3 replaced the quantity.
  EXPECT_EQ(cellLine(r.cells, "B2"), "B2\tlong\t3") << r.cells;
  EXPECT_EQ(cellLine(r.cells, "B3"), "B3\treal\t7.5") << r.cells;
}

TEST_F(EntryEngine, AnEntryEndedByADirectionKeyMovesOnAndFormulasAndLabelsAreTyped) {
  // 3 then Down: B1 takes 3 and the pointer goes to B2, which takes a
  // formula typed by the user.
  EngineRun r = typeKeys("3{D}+B1*2~");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(cellLine(r.cells, "B1"), "B1\tlong\t3") << r.cells;
  EXPECT_EQ(cellLine(r.cells, "B2"), "B2\tlong\t6") << r.cells;
  EXPECT_EQ(cellLine(r.cells, "B3"), "B3\tlong\t18") << r.cells;
}

TEST_F(EntryEngine, ColumnsTheApplicationHidesTakeNoRoomAndThePointerSkipsThem) {
  // Column A (the labels) hidden: B is the first column on the screen, and
  // Left from B1 has nowhere to go.
  writeApplication([](ApplicationSettings& s) { setSettingsWord(s, kSetHiddenColumns, 0x0001); });
  EngineRun r = typeKeys("{L}5~");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(cellLine(r.cells, "B1"), "B1\tlong\t5") << r.cells;
  EXPECT_EQ(r.screen.find("Price"), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("        B        C"), std::string::npos) << r.screen;
}

TEST_F(EntryEngine, NumbersKeepTheKindTheNumberReaderOrTheFormulaGives) {
  // Only the number reader makes a whole number a long, and only below
  // 2147483647; a formula's or a fraction's real result stays a real.
  struct Case {
    const char* typed;
    const char* stored;
  };
  Case cases[] = {
      {"2147483647", "real\t2147483647"}, {"-2147483647", "real\t-2147483647"},
      {"3/1", "real\t3"},                 {"+1.5*2", "real\t3"},
      {"100000", "long\t100000"},         {"+2*3", "long\t6"},
  };
  for (const Case& c : cases) {
    EngineRun r = typeKeys(std::string(c.typed) + "~");
    ASSERT_EQ(r.exitCode, 0) << c.typed << r.err;
    EXPECT_EQ(cellLine(r.cells, "B1"), std::string("B1\t") + c.stored) << c.typed;
  }
}

TEST_F(EntryEngine, ALabelsPrefixAlignsItInAStyledCell) {
  // B1 is an input cell with a style; a typed prefix, or the default one,
  // gives the label its alignment there as in a plain label.
  struct Case {
    const char* typed;
    char defaultPrefix;
    const char* stored;
    const char* shown;   // column B of row 1 on the screen
  };
  Case cases[] = {
      {"^Hi", '\'', "^Hi", "   Hi    "},
      {"\"Hi", '\'', "\"Hi", "      Hi "},
      {"'Hi", '^', "'Hi", "Hi       "},
      {"\\-", '\'', "\\-", "---------"},
      {"Hi", '"', "\"Hi", "      Hi "},
      {"Hi", '^', "^Hi", "   Hi    "},
  };
  for (const Case& c : cases) {
    writeApplication([](ApplicationSettings&) {}, c.defaultPrefix);
    EngineRun r = typeKeys(std::string(c.typed) + "~");
    ASSERT_EQ(r.exitCode, 0) << c.typed << r.err;
    EXPECT_EQ(cellLine(r.cells, "B1"), std::string("B1\tlabel\t") + c.stored) << c.typed;
    std::vector<std::string> rows = enginetest::lines(r.screen);
    auto row1 = std::find_if(rows.begin(), rows.end(), [](const std::string& l) { return l.rfind("1   Price", 0) == 0; });
    ASSERT_NE(row1, rows.end()) << r.screen;
    EXPECT_EQ((*row1 + std::string(22, ' ')).substr(13, 9), c.shown) << c.typed << "\n" << r.screen;
  }
}

}  // namespace
