// The application start's order: an application built with the builder,
// its initial data file written beside it, the application loaded, then
// the data file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "compiler/app_fixture.h"
#include "compiler/builder.h"
#include "exchange/wk1.h"
#include "formula/formulalist.h"
#include "functions/addins.h"
#include "menus/resource.h"
#include "platform/ems.h"
#include "platform/memory.h"
#include "startup/appfile.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "store/cellentry.h"
#include "store/cellfunc.h"
#include "store/settings.h"
#include "vm/vm.h"
#include "wk1_fixture.h"

namespace {

// The application-file fixture, with the held data file closed around it.
class Wk1App : public apptest::AppFileTest {
 protected:
  void SetUp() override {
    AppFileTest::SetUp();
    closeDataFile();
  }
  void TearDown() override {
    closeDataFile();
    AppFileTest::TearDown();
  }

  void loadApp(const ApplicationDescription& d) {
    std::string error;
    run.appPath = dir_ + "/APP.OVR";
    ASSERT_TRUE(writeApplicationFile(d, run.appPath, &error)) << error;
    ASSERT_EQ(openApplicationChecked(false), AppResult::kOk);
    ASSERT_EQ(loadApplicationChecked(), AppResult::kOk);
  }
};

ApplicationDescription sample() {
  ApplicationDescription d;
  d.styles = {{0, 0x0100, 2}, {0x2000, 0x0100, 0}};
  d.cells = {
      realCell(1, 1, 1),                          // input cell
      realCell(1, 2, 0, kFormulaMark),            // its formula
      styledLabelCell(2, 1, 1),
      plainLabelCell(2, 2, "Total", kAlignRight),
      labelRunCell(3, 1, 4, "----", kAlignRepeat),
  };
  return d;
}

TEST_F(Wk1App, InitialDataFileFillsTheApplicationsCells) {
  ApplicationDescription d = sample();
  loadApp(d);
  std::vector<DataCell> cells = {
      {1, 1, realEntry(12.5), false},
      {1, 2, realEntry(25), false},
      {2, 1, textEntry("name", kAlignCentre), false},
      {2, 2, textEntry("Sum", kAlignCentre), false},
      {3, 3, textEntry("==", kAlignRepeat), false},
      {4, 4, longEntry(9), false},              // no cell there: created
  };
  std::string data = dir_ + "/APP.WK1";
  ASSERT_EQ(writeDataFile(data, cells, {1, 1, 4, 4}), kFileOk);
  ASSERT_TRUE(loaded(loadDataFile(data, kLoadRetrieve)));

  auto at = [](int c, int r) {
    EXPECT_TRUE(findCell(c, r));
    return std::pair{store.currentHeader, currentCellValue()};
  };
  EXPECT_EQ(at(1, 1).second.real, 12.5);
  EXPECT_EQ(styleIndex(at(1, 1).first), 1);
  // A formula cell takes the saved value as its result; 25 was saved as
  // an INTEGER, which gives a long result.
  EXPECT_EQ(at(1, 2).first, CellHeader(kFormulaMark | kKindLong));
  EXPECT_EQ(at(1, 2).second.integer, 25);
  // The input cell's label comes back centred: its style's words with the
  // alignment of the saved prefix.
  EXPECT_EQ(at(2, 1).second.text, "name");
  int style = styleIndex(at(2, 1).first);
  EXPECT_EQ(cellKind(at(2, 1).first), kKindStyledLabel);
  EXPECT_EQ(store.attrWord[style], 0x2000 | kAlignCentre);
  EXPECT_EQ(store.styleWord[style], 0x0100);
  EXPECT_EQ(store.numberWord[style], 0);
  EXPECT_EQ(at(2, 2).first, CellHeader(kKindPlainLabel | kAlignCentre));
  EXPECT_EQ(at(2, 2).second.text, "Sum");
  EXPECT_EQ(at(3, 3).second.text, "==");
  for (int row : {1, 2, 4}) EXPECT_EQ(at(3, row).second.text, "----") << row;
  EXPECT_EQ(at(4, 4).second.integer, 9);
  std::string problem;
  EXPECT_TRUE(storeCheck(&problem)) << problem;
}

TEST_F(Wk1App, DamagedDataFileLeavesTheWorksheetAsTheApplicationMadeIt) {
  ApplicationDescription d = sample();
  setEditLocks(d.settings, 1 << kLockCreateCells);
  loadApp(d);
  const std::string made = wk1test::worksheetDump();

  std::vector<DataCell> cells = {{1, 1, realEntry(1), false}, {2, 1, textEntry("x"), false}};
  std::vector<uint8_t> image = dataFileImage(cells, {1, 1, 2, 1});
  image.resize(image.size() - 2);   // EOF cut short
  std::string data = dir_ + "/APP.WK1";
  FileHandle f = fileCreate(data);
  ASSERT_NE(f, kNoFile);
  ASSERT_EQ(fileWrite(f, image.data(), long(image.size())), long(image.size()));
  fileClose(f);
  DataFileResult r = loadDataFile(data, kLoadRetrieve);
  EXPECT_EQ(r.message, kWk1MsgNotValid);
  EXPECT_EQ(wk1test::worksheetDump(), made);

  // The application's lock on creating cells holds for its data file.
  cells.push_back({5, 5, realEntry(3), false});
  ASSERT_EQ(writeDataFile(data, cells, {1, 1, 5, 5}), kFileOk);
  ASSERT_TRUE(loaded(loadDataFile(data, kLoadRetrieve)));
  EXPECT_FALSE(findCell(5, 5));
}

// An application that compresses and scrambles its data files gets its
// initial data file in that form, and the engine reads it.
TEST_F(Wk1App, InitialDataFileIsFramedAsTheApplicationSaysAndLoads) {
  ApplicationDescription d = sample();
  setDataFileExtensionSetting(d.settings, "DAT");
  setSavingSwitches(d.settings, kSaveCompressed | kSaveScrambled);
  setSettingsPassword(d.settings, "secret");
  d.initialValues = {{1, 1, realEntry(12.5), false}, {4, 4, longEntry(9), false}};
  loadApp(d);
  std::string data = dir_ + "/APP.DAT";
  ASSERT_TRUE(fileExists(data));
  std::vector<uint8_t> bytes = apptest::readBytes(data);
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4),
            std::vector<uint8_t>(kWk1CompressedHeader, kWk1CompressedHeader + 4));
  ASSERT_TRUE(loaded(loadDataFile(data, kLoadRetrieve)));
  ASSERT_TRUE(findCell(1, 1));
  EXPECT_EQ(currentCellValue().real, 12.5);
  ASSERT_TRUE(findCell(4, 4));
  EXPECT_EQ(currentCellValue().integer, 9);
}

}  // namespace
