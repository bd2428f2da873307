// The budget example prints its report as the screen shows it: the lines
// of a printed range are the screen's rows cell for cell, and its report
// settings give three pages of strips, to a print file and to a printer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apps/engine_files.h"
#include "exchange/wk1.h"
#include "formula/formulalist.h"
#include "formula/recalc.h"
#include "formula/parser.h"
#include "functions/functions.h"
#include "platform/screen.h"
#include "print_fixture.h"
#include "screen/colours.h"
#include "screen/layout.h"
#include "screen/paint.h"

namespace printtest {
namespace {

class BudgetTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    installParser();
    registerAllFunctions();
    enginetest::copyExample(dir_, "BUDGET");
    ASSERT_EQ(openAndLoad(path("BUDGET.OVR")), AppResult::kOk) << lastShown();
    ASSERT_TRUE(loaded(loadDataFile(path("BUDGET.BGT"), kLoadRetrieve)));
    ASSERT_EQ(startRecalculation(formulaList).result, BuildResult::kBuilt);
    recalculate();
    hookMessages();
  }
  void TearDown() override {
    screenSetMode(25);
    PrintTest::TearDown();
  }
};

TEST_F(BudgetTest, PrintedLinesAreTheScreensRows) {
  activateColourSet(appSettings, ColourSet::kNormal);
  screenSetMode(25);
  layoutScreen();
  scrollWindowTo(0, 1, 1);
  repaintAll();
  // The screen's rows 1 to 8 below the heading, after the 4-column frame,
  // and the same cells printed with a left margin as wide as the frame.
  range(PrintRangeField::kPrintRange, 1, 1, 7, 8);
  range(PrintRangeField::kBorderColumns, 0, 0, 0, 0);
  word(PrintWord::kUnformatted, 1);
  word(PrintWord::kLeftMargin, 4);
  word(PrintWord::kRightMargin, 78);
  std::string out = lines(captured([] { EXPECT_TRUE(printGo()); }));
  size_t at = 0;
  for (int row = 1; row <= 8; ++row) {
    size_t end = out.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    std::string printed = out.substr(at, end - at);
    at = end + 1;
    // Both without trailing blanks (the screen's text comes so).
    std::string shown = screenRowText(3 + row).substr(0, 78);
    shown.replace(0, std::min<size_t>(4, shown.size()), std::string(std::min<size_t>(4, shown.size()), ' '));
    printed.erase(printed.find_last_not_of(' ') + 1);
    shown.erase(shown.find_last_not_of(' ') + 1);
    EXPECT_EQ(printed, shown) << "row " << row;
  }
}

TEST_F(BudgetTest, TheReportPrintsInThreeStripsToAFileAndToThePrinter) {
  ASSERT_TRUE(choosePrintFile(path("budget")));
  EXPECT_EQ(runPrintCommand(5143), 2);
  EXPECT_EQ(runPrintCommand(5141), 2);
  EXPECT_EQ(runPrintCommand(5144), 0);
  std::vector<uint8_t> bytes = apptest::readBytes(path("BUDGET.PRN"));
  std::string file = lines(std::string(bytes.begin(), bytes.end()));
  EXPECT_TRUE(messages().empty());
  // 66 lines a page, three pages: one strip of months each.
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3 * 66);
  EXPECT_NE(file.find("\n\n    Household budget                 Page 1                       05-Mar-91 \n\n\n"),
            std::string::npos)
      << file;
  EXPECT_NE(file.find("    Salary                 3,200    3,200    3,200    3,200    3,200"), std::string::npos) << file;
  EXPECT_NE(file.find("    Category               Jun      Jul      Aug      Sep      Oct"), std::string::npos) << file;
  EXPECT_NE(file.find("Page 3"), std::string::npos);
  // The printer gets the same pages (its job as the spooler would).
  runPrintCommand(5142);
  std::string printer = lines(captured([] {
    EXPECT_EQ(runPrintCommand(5143), 2);
    EXPECT_EQ(runPrintCommand(5141), 2);
  }));
  EXPECT_EQ(printer, file);
}

}  // namespace
}  // namespace printtest
