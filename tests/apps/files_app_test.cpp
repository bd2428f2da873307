// The file commands on the loan calculator as its user meets them: the
// values changed, saved over the data file (the replace question
// answered), changed again, the saved file retrieved; an extract, a save
// scope, a combine and a save refused while the data file is released.
// The commands run by number, as a menu item runs them.
#include <gtest/gtest.h>


#include "apps/engine_files.h"
#include "compiler/app_fixture.h"
#include "exchange/wk1.h"
#include "formula/recalc.h"
#include "macro/keyscript.h"
#include "platform/keyboard.h"
#include "screen/window.h"
#include "startup/commands.h"
#include "startup/dumpcells.h"
#include "store/cellentry.h"

namespace {

using namespace apptest;
using enginetest::readAll;

class LoanFiles : public RunningAppTest {
 protected:
  void SetUp() override {
    RunningAppTest::SetUp();
    enginetest::copyExample(dir_, "LOAN");
    startApplication(path("LOAN.OVR"));
  }
  // What the user types into an input cell, then the recalculation.
  static void enter(int column, int row, double value) {
    ASSERT_EQ(storeCellValue(column, row, numberEntry(value)), EntryResult::kStored);
    noteChangedCell(column, row);
    recalcAfterChange();
  }
  static double number(int column, int row) {
    if (!findCell(column, row)) return -1;
    CellValue v = currentCellValue();
    return v.kind == CellValueKind::kLong ? v.integer : v.real;
  }
};

TEST_F(LoanFiles, SaveChangeRetrieve) {
  EXPECT_EQ(run.dataPath, path("LOAN.LND"));
  EXPECT_EQ(number(2, 4), 10000);
  double payment = number(2, 9);
  ASSERT_GT(payment, 0);

  // 20000 borrowed: saved over the data file (Enter takes the data file's
  // name, "R" chooses Replace in the application's "FER" menu).
  enter(2, 4, 20000);
  EXPECT_NEAR(number(2, 9), 2 * payment, 1e-9);
  type("~R");
  EXPECT_EQ(runBuiltInCommand(1029), kResultClose);
  EXPECT_EQ(scriptKeysLeft(), 0u);
  EXPECT_EQ(changedCells.count, kChangedAfterLoad);
  EXPECT_FALSE(recalcState.recalculatedSinceSave);
  EXPECT_NE(dataFile.handle, kNoFile);

  // Changed again, then the saved file retrieved: 20000 and its payment.
  enter(2, 4, 5000);
  EXPECT_NEAR(number(2, 9), payment / 2, 1e-9);
  type("LOAN~");
  EXPECT_EQ(runBuiltInCommand(1028), kResultClose);
  EXPECT_EQ(number(2, 4), 20000);
  EXPECT_NEAR(number(2, 9), 2 * payment, 1e-9);
  EXPECT_EQ(run.dataPath, path("LOAN.LND"));

  // A save over an existing file that the user declines (Esc in "FER")
  // changes nothing.
  std::string before = readAll(path("LOAN.LND"));
  enter(2, 4, 1);
  type("~{ESC}");
  EXPECT_EQ(runBuiltInCommand(1029), 2);
  EXPECT_EQ(readAll(path("LOAN.LND")), before);
  // Esc at the name: nothing either.
  type("{ESC}{ESC}");
  EXPECT_EQ(runBuiltInCommand(1029), 2);
  EXPECT_EQ(readAll(path("LOAN.LND")), before);
}

TEST_F(LoanFiles, ExtractScopeCombineAndARefusedSave) {
  // The save scope that also saves formula values, then an extract of the
  // inputs and the payment: B4..B9 from the corner.
  EXPECT_EQ(runBuiltInCommand(1040), 1);
  EXPECT_EQ(saveScope(), 1);
  type("PART~B4..B9~");
  EXPECT_EQ(runBuiltInCommand(1033), kResultClose);
  ASSERT_TRUE(fileExists(path("PART.LND")));
  EXPECT_EQ(dataFile.path, path("LOAN.LND"));   // an extract is no data file

  // Added into the inputs at B4: every input doubles, the payment with them.
  EXPECT_EQ(runBuiltInCommand(1031), 2);
  EXPECT_EQ(combineMode(), 1);
  type("PART~");
  CellAddress at{2, 4};
  setWindowPointer(0, at);
  EXPECT_EQ(runBuiltInCommand(1042), kResultClose);
  EXPECT_EQ(combineMode(), 0);
  EXPECT_EQ(number(2, 4), 20000);
  EXPECT_EQ(number(2, 6), 30);

  // Released, the data file cannot be saved over.
  EXPECT_EQ(runBuiltInCommand(2002), kResultClose);
  shownMessages().clear();
  type("~R");
  EXPECT_EQ(runBuiltInCommand(1029), kResultClose);
  ASSERT_FALSE(shownMessages().empty());
  EXPECT_EQ(shownMessages().back(), messageText(51));
}

}  // namespace
