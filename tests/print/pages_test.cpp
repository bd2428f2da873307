// Golden pages: a range over three pages with border rows, a header and a
// footer with "#" and "@", a "::" page end, a "|" setup row and a silent
// row; a wide range in strips; the page frame's line counts; highlights
// around unprotected cells; setup strings kept from print files.
#include <gtest/gtest.h>

#include <string>

#include "print_fixture.h"
#include "sales_sheet.h"
#include "platform/process.h"
#include "screen/window.h"
#include "store/stylewords.h"

namespace printtest {
namespace {

class PagesTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    start(salesSheet(), salesValues());
    salesPageSettings();
  }
};

TEST_F(PagesTest, ARangeOverThreePagesWithBordersHeaderAndFooter) {
  // The last page is ended by the page command, into the same file.
  ASSERT_TRUE(choosePrintFile(path("SALES2.PRN")));
  ASSERT_TRUE(printGo());
  ASSERT_TRUE(printPage());
  ASSERT_TRUE(closePrintDestination());
  std::vector<uint8_t> bytes = apptest::readBytes(path("SALES2.PRN"));
  EXPECT_EQ(lines(std::string(bytes.begin(), bytes.end())), kThreePages);
  EXPECT_TRUE(messages().empty());
}

TEST_F(PagesTest, MarginsThatLeaveNoRoomAreRefusedUnlessUnformatted) {
  word(PrintWord::kPageLength, 10);
  std::string out = captured([] { EXPECT_FALSE(printGo()); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(messages(), std::vector<std::string>{"290"});
  word(PrintWord::kUnformatted, 1);
  range(PrintRangeField::kBorderRows, 0, 0, 0, 0);
  range(PrintRangeField::kPrintRange, 1, 2, 2, 3);
  out = captured([] { EXPECT_TRUE(printGo()); });
  EXPECT_EQ(lines(out), "  Item 2        2.50 \n  Item 3        3.75 \n");
  // The page command only pads the page, and the page number stays.
  out = captured([] { EXPECT_TRUE(printPage()); });
  EXPECT_EQ(lines(out), std::string(8, '\n'));
  EXPECT_EQ(printState.pageNumber, 1);
  EXPECT_EQ(printState.lineNumber, 1);
}

TEST_F(PagesTest, NoRangeIsMessage220) {
  range(PrintRangeField::kPrintRange, 0, 0, 0, 0);
  EXPECT_FALSE(printGo());
  EXPECT_EQ(messages(), std::vector<std::string>{"220"});
}

TEST_F(PagesTest, LineAndPageNumbersSurviveBetweenCommandsUntilAlign) {
  range(PrintRangeField::kBorderRows, 0, 0, 0, 0);
  range(PrintRangeField::kPrintRange, 1, 2, 2, 3);
  text(PrintText::kHeader, "p#");
  std::string first = captured([] { EXPECT_TRUE(printGo()); });
  EXPECT_EQ(printState.lineNumber, 8);
  std::string second = captured([] { EXPECT_TRUE(printGo()); });
  // The second range goes on the same page, without another header.
  EXPECT_EQ(lines(second), "  Item 2        2.50 \n  Item 3        3.75 \n");
  EXPECT_EQ(printState.lineNumber, 10);
  captured([] { EXPECT_TRUE(printPage()); });
  EXPECT_EQ(printState.pageNumber, 2);
  // A line on line 1 brings the header alone.
  std::string line = captured([] { EXPECT_TRUE(printLine()); });
  EXPECT_EQ(lines(line), "  p2\n\n");
  EXPECT_EQ(printState.lineNumber, 3);
  EXPECT_EQ(runPrintCommand(5142), 2);
  EXPECT_EQ(printState.lineNumber, 1);
  EXPECT_EQ(printState.pageNumber, 1);
}

TEST_F(PagesTest, LineEndsFollowCrLfAndDoubleSpacing) {
  range(PrintRangeField::kBorderRows, 0, 0, 0, 0);
  range(PrintRangeField::kPrintRange, 1, 2, 1, 3);
  word(PrintWord::kUnformatted, 1);
  word(PrintWord::kCrLf, 0);
  EXPECT_EQ(captured([] { printGo(); }), "  Item 2    \r  Item 3    \r");
  word(PrintWord::kCrLf, 1);
  word(PrintWord::kDoubleSpacing, 1);
  EXPECT_EQ(captured([] { printGo(); }), "  Item 2    \r\n\n  Item 3    \r\n\n");
  EXPECT_EQ(printState.lineNumber, 7);
}

TEST_F(PagesTest, ABreakStopsPrintingAtTheNextLine) {
  range(PrintRangeField::kBorderRows, 0, 0, 0, 0);
  word(PrintWord::kUnformatted, 1);
  setBreakFlag(-1);
  std::string out = captured([] { EXPECT_FALSE(printGo()); });
  EXPECT_EQ(out, "");
  EXPECT_EQ(breakFlag(), 0);
  EXPECT_TRUE(captured([] { EXPECT_TRUE(printGo()); }).size() > 0);
}

// Setup strings go to a printer and never into a print file, except the
// setup rows of the range; highlights mark runs of unprotected cells.
class StringsTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    ApplicationDescription d;
    d.cells = {plainLabelCell(1, 1, "A"), realCell(2, 1, 0), realCell(3, 1, 0), plainLabelCell(4, 1, "D"),
               plainLabelCell(1, 2, "|\\027E", kAlignBar), plainLabelCell(1, 3, "B"), realCell(2, 3, 0, kProtectedMark)};
    start(d, {{2, 1, 1}, {3, 1, 2}, {2, 3, 3}});
    range(PrintRangeField::kPrintRange, 1, 1, 4, 3);
    word(PrintWord::kPageLength, 12);
    word(PrintWord::kTopMargin, 0);
    word(PrintWord::kBottomMargin, 0);
    word(PrintWord::kLeftMargin, 0);
    word(PrintWord::kRightMargin, 40);
    text(PrintText::kSetupString, "<S\\065>");
    text(PrintText::kPageStartString, "<P>");
    text(PrintText::kAfterHeaderString, "<H>");
    text(PrintText::kPageEndString, "<E>");
    text(PrintText::kHighlightOn, "[");
    text(PrintText::kHighlightOff, "]");
    text(PrintText::kHeader, "top");
    text(PrintText::kFooter, "end");
  }
};

const char* const kDevicePage =
    "<SA><P>top\n"
    "<H>\n"
    "\n"
    "A        [       1        2 ]D        \n"
    "\x1b" "E"
    "B               3                   \n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "<E>end\n";

const char* const kFilePage =
    "top\n"
    "\n"
    "\n"
    "A               1        2 D        \n"
    "\x1b" "E"
    "B               3                   \n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "end\n";

TEST_F(StringsTest, APrinterGetsTheStringsAndThePrintFileOnlyTheSetupRows) {
  std::string device = captured([] {
    EXPECT_TRUE(printGo());
    EXPECT_TRUE(printPage());
  });
  EXPECT_EQ(lines(device), kDevicePage);
  runPrintCommand(5142);
  ASSERT_TRUE(choosePrintFile(path("s")));
  EXPECT_EQ(printState.printFileName, path("S.PRN"));
  ASSERT_TRUE(printGo());
  ASSERT_TRUE(printPage());
  ASSERT_TRUE(closePrintDestination());
  std::vector<uint8_t> bytes = apptest::readBytes(path("S.PRN"));
  EXPECT_EQ(lines(std::string(bytes.begin(), bytes.end())), kFilePage);
}

TEST(SetupStringTest, EscapesAreThreeDigitCodes) {
  struct Case {
    const char* text;
    const char* sent;
  } cases[] = {
      {"\\027E", "\x1b" "E"},
      {"a\\065b", "aAb"},
      {"\\x41", "\\x41"},       // not three digits: as it is
      {"\\12", "\\12"},         // among the last three: the rest as it stands
      {"ab\\", "ab\\"},
      {"\\027\\02", "\x1b\\02"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(expandSetupString(c.text), c.sent) << c.text;
}

// A range wider than the margins prints in strips, each after all rows of
// the one before, from a new page.
TEST_F(PrintTest, AWideRangePrintsInStripsOnNewPages) {
  ApplicationDescription d;
  for (int c = 1; c <= 5; ++c)
    for (int r = 1; r <= 2; ++r) d.cells.push_back(plainLabelCell(c, r, std::string(1, char('A' + c - 1)) + std::to_string(r)));
  start(d);
  range(PrintRangeField::kPrintRange, 2, 1, 5, 2);
  range(PrintRangeField::kBorderColumns, 1, 1, 1, 1);
  word(PrintWord::kPageLength, 12);
  word(PrintWord::kTopMargin, 0);
  word(PrintWord::kBottomMargin, 0);
  word(PrintWord::kLeftMargin, 1);
  word(PrintWord::kRightMargin, 31);
  word(PrintWord::kColumnGap, 1);
  text(PrintText::kFooter, "#");
  std::string out = captured([] {
    EXPECT_TRUE(printGo());
    EXPECT_TRUE(printPage());
  });
  const char* const expected =
      "\n\n\n"
      " A1        B1        C1       \n"
      " A2        B2        C2       \n"
      "\n\n\n\n\n\n"
      " 1\n"
      "\n\n\n"
      " A1        D1        E1       \n"
      " A2        D2        E2       \n"
      "\n\n\n\n\n\n"
      " 2\n";
  EXPECT_EQ(lines(out), expected);
}

// Settings the print commands change are the application's: a save and a
// new load keep them.
TEST_F(PagesTest, PrintSettingsAreSavedWithTheApplication) {
  EXPECT_EQ(runPrintCommand(5158), 1);
  EXPECT_EQ(runPrintCommand(5276), 1);
  text(PrintText::kFooter, "saved #");
  ASSERT_TRUE(saveApplication()) << lastShown();
  std::string p = run.appPath;
  freshStore();
  ASSERT_EQ(openAndLoad(p), AppResult::kOk) << lastShown();
  EXPECT_EQ(printWord(appSettings, PrintWord::kUnformatted), 1);
  EXPECT_EQ(printWord(appSettings, PrintWord::kPrintManagerOptions), kPmLandscape);
  EXPECT_EQ(printText(appSettings, PrintText::kFooter), "saved #");
  EXPECT_EQ(printRangeSetting(appSettings, PrintRangeField::kPrintRange).lastRow, 25);
}

// Numbers a damaged settings block holds are kept to their bounds: the
// range still prints, and nothing breaks.
TEST_F(PagesTest, DamagedNumbersPrintWithinTheirBounds) {
  struct Case {
    PrintWord field;
    int value;
  } cases[] = {{PrintWord::kLeftMargin, -5},   {PrintWord::kRightMargin, 30000}, {PrintWord::kColumnGap, -1},
               {PrintWord::kPageLength, -20},  {PrintWord::kTopMargin, 999},     {PrintWord::kLeftMargin, 200}};
  word(PrintWord::kUnformatted, 1);
  for (const Case& c : cases) {
    word(c.field, c.value);
    std::string out = captured([] { printGo(); });
    EXPECT_FALSE(out.empty()) << int(c.field) << " " << c.value;
  }
}

}  // namespace
}  // namespace printtest
