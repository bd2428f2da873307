// The print commands through their handlers: what each code sets and the
// result it gives the menu, the number, text and range prompts answered
// by typed keys, and the clear commands.
#include <gtest/gtest.h>

#include <string>

#include "print/print.h"
#include "screen/edit_fixture.h"
#include "store/settings_print.h"

namespace {

using edittest::EditTest;

// Runs print commands by their numeric codes and checks both the returned result and the settings
// left behind. Prompts read typed keys, so a test queues its keys before it runs the command. The
// fixture loads a one-cell application and paints the screen, and the commands then work on the
// shared appSettings and printState. Steps inside a test build on each other, since a prompt
// starts from the value stored by the step before. The last test calls the text setters directly,
// without prompts.
class PrintCommandsTest : public EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    ApplicationDescription d;
    d.cells = {plainLabelCell(1, 1, "x")};
    load(d);   // no formulas: nothing to recalculate
    activateColourSet(appSettings, ColourSet::kNormal);
    screenSetMode(25);
    layoutScreen();
    repaintAll();
    panelState.applicationLoaded = true;
  }
  static int get(PrintWord f) { return printWord(appSettings, f); }
  static std::string text(PrintText f) { return printText(appSettings, f); }
  static CellRange range(PrintRangeField f) { return printRangeSetting(appSettings, f); }
};

TEST_F(PrintCommandsTest, SettingCodesSetTheirFieldAndGiveTheirResult) {
  struct Case {
    int code;
    PrintWord field;
    int value, result;
  } cases[] = {
      {5031, PrintWord::kPort, 0, 1},        {5034, PrintWord::kPort, 3, 1},
      {5038, PrintWord::kPort, 7, 1},        {5104, PrintWord::kCrLf, 1, 1},
      {5105, PrintWord::kCrLf, 0, 1},        {5111, PrintWord::kPausePerPage, 1, 1},
      {5112, PrintWord::kPausePerPage, 0, 1}, {5118, PrintWord::kBaud, 0, 3},
      {5126, PrintWord::kBaud, 8, 3},        {5127, PrintWord::kParity, 0, 1},
      {5128, PrintWord::kParity, 8, 1},      {5129, PrintWord::kParity, 24, 1},
      {5130, PrintWord::kParity, 40, 1},     {5131, PrintWord::kParity, 56, 1},
      {5132, PrintWord::kWordLength, 0, 1},  {5135, PrintWord::kWordLength, 3, 1},
      {5137, PrintWord::kStopBits, 4, 1},    {5136, PrintWord::kStopBits, 0, 1},
      {5138, PrintWord::kStopBits, 4, 1},    {5158, PrintWord::kUnformatted, 1, 1},
      {5157, PrintWord::kUnformatted, 0, 1}, {5160, PrintWord::kDoubleSpacing, 1, 3},
      {5161, PrintWord::kDoubleSpacing, 0, 3}, {5168, PrintWord::kUsePrintManager, 1, 1},
      {5167, PrintWord::kUsePrintManager, 0, 1},
  };
  // Each field is read straight after its code has run, because later entries set the same field
  // again, as 5031 and 5034 do with the port.
  for (const Case& c : cases) {
    EXPECT_EQ(runPrintCommand(c.code), c.result) << c.code;
    EXPECT_EQ(get(c.field), c.value) << c.code;
  }
  EXPECT_EQ(runPrintCommand(5117), 1);
  EXPECT_EQ(runPrintCommand(5142), 2);
  EXPECT_EQ(runPrintCommand(5169), -1);
  EXPECT_EQ(runPrintCommand(5100), -1);
  // One command opens up the whole page: three margins go to 0 and the right one to 240.
  EXPECT_EQ(runPrintCommand(5151), 1);
  EXPECT_EQ(get(PrintWord::kLeftMargin), 0);
  EXPECT_EQ(get(PrintWord::kTopMargin), 0);
  EXPECT_EQ(get(PrintWord::kBottomMargin), 0);
  EXPECT_EQ(get(PrintWord::kRightMargin), 240);
}

TEST_F(PrintCommandsTest, NumberPromptsKeepToTheirBounds) {
  // The backspace removes the offered digit. 300 is over the limit, so the first ~ brings a beep
  // and the value 240, and the second accepts it. The page length below is held at its lower bound
  // in the same way, 0 becoming 1.
  keys("{BS}300~~");
  EXPECT_EQ(runPrintCommand(5147), 1);
  EXPECT_EQ(get(PrintWord::kLeftMargin), 240);
  EXPECT_GE(beeps(), 1);
  EXPECT_NE(edittest::snapshots().front().line2.find("(0-240)"), std::string::npos);
  keys("{BS}{BS}0~~");
  EXPECT_EQ(runPrintCommand(5156), 2);
  EXPECT_EQ(get(PrintWord::kPageLength), 1);
  // Esc keeps the value.
  keys("{ESC}");
  EXPECT_EQ(runPrintCommand(5149), 1);
  EXPECT_EQ(get(PrintWord::kTopMargin), 2);
  // The default's commands set the default and the value in force.
  keys("{BS}{BS}60~");
  EXPECT_EQ(runPrintCommand(5110), 2);
  EXPECT_EQ(get(PrintWord::kDefaultPageLength), 60);
  EXPECT_EQ(get(PrintWord::kPageLength), 60);
  keys("{BS}7~");
  EXPECT_EQ(runPrintCommand(5159), 1);
  EXPECT_EQ(get(PrintWord::kColumnGap), 7);
  // Left lowers the shown value by one, another movement key raises it,
  // and the prompt is shown again; the bounds hold there too.
  keys("{LEFT}{LEFT}~");
  runPrintCommand(5159);
  EXPECT_EQ(get(PrintWord::kColumnGap), 5);
  // All three keys raise the value, so the 5 stored by the previous prompt becomes 8.
  keys("{RIGHT}{UP}{DOWN}~");
  runPrintCommand(5159);
  EXPECT_EQ(get(PrintWord::kColumnGap), 8);
  // Left at 0 would give -1; the lower bound keeps it at 0.
  keys("{BS}0{LEFT}~");
  runPrintCommand(5159);
  EXPECT_EQ(get(PrintWord::kColumnGap), 0);
}

TEST_F(PrintCommandsTest, TextPromptsOfferTheTextAndCutLongAnswers) {
  keys("Sales|#~");
  EXPECT_EQ(runPrintCommand(5145), 2);
  EXPECT_EQ(text(PrintText::kHeader), "Sales|#");
  // The current text is offered: typing goes on after it.
  keys("!~");
  runPrintCommand(5145);
  EXPECT_EQ(text(PrintText::kHeader), "Sales|#!");
  // Only 39 of the 50 characters are kept, and the beep count must rise to show that the rest was
  // refused.
  keys(std::string(50, 'z') + "~");
  int before = beeps();
  EXPECT_EQ(runPrintCommand(5155), 2);
  EXPECT_EQ(text(PrintText::kSetupString), std::string(39, 'z'));
  EXPECT_GT(beeps(), before);
  // The typed text is a backslash, 027 and E, and it is stored just like that, not turned into an
  // escape character. The default's command also changes the string in force.
  keys("\\027E~");
  EXPECT_EQ(runPrintCommand(5113), 2);
  EXPECT_EQ(text(PrintText::kDefaultSetupString), "\\027E");
  EXPECT_EQ(text(PrintText::kSetupString), "\\027E");
  struct Case {
    int code;
    PrintText field;
  } cases[] = {{5146, PrintText::kFooter},         {5162, PrintText::kHighlightOn},
               {5163, PrintText::kHighlightOff},   {5164, PrintText::kPageStartString},
               {5165, PrintText::kAfterHeaderString}, {5166, PrintText::kPageEndString}};
  for (const Case& c : cases) {
    // Typing adds to the offered text, so getting exactly "t" back relies on these fields being
    // empty at the start.
    keys("t~");
    EXPECT_EQ(runPrintCommand(c.code), 2) << c.code;
    EXPECT_EQ(text(c.field), "t") << c.code;
  }
}

TEST_F(PrintCommandsTest, RangePromptsSetTheRangeAndTheBorderTexts) {
  keys("A1..C4~");
  EXPECT_EQ(runPrintCommand(5139), 2);
  CellRange r = range(PrintRangeField::kPrintRange);
  EXPECT_EQ(r.firstColumn, 1);
  EXPECT_EQ(r.lastColumn, 3);
  EXPECT_EQ(r.lastRow, 4);
  // Leaving the prompt gives 0, where an answered one gave 2.
  keys("{ESC}{ESC}");
  EXPECT_EQ(runPrintCommand(5139), 0);
  keys("B1..C1~");
  EXPECT_EQ(runPrintCommand(5152), 1);
  keys("A3..A5~");
  EXPECT_EQ(runPrintCommand(5153), 1);
  EXPECT_EQ(printState.borderColumnsText, "B1..C1");
  EXPECT_EQ(printState.borderRowsText, "A3..A5");
  EXPECT_EQ(range(PrintRangeField::kBorderColumns).firstColumn, 2);
  EXPECT_EQ(range(PrintRangeField::kBorderRows).lastRow, 5);
  // Clearing: the borders, then everything.
  EXPECT_EQ(runPrintCommand(5172), 1);
  EXPECT_FALSE(printRangeIsSet(range(PrintRangeField::kBorderColumns)));
  EXPECT_EQ(printState.borderRowsText, "");
}

TEST_F(PrintCommandsTest, ClearCommandsRestoreTheDefaults) {
  setPrintWord(appSettings, PrintWord::kDefaultLeftMargin, 8);
  setPrintText(appSettings, PrintText::kDefaultSetupString, "init");
  setPrintWord(appSettings, PrintWord::kLeftMargin, 1);
  setPrintWord(appSettings, PrintWord::kDoubleSpacing, 1);
  setPrintWord(appSettings, PrintWord::kColumnGap, 3);
  setPrintText(appSettings, PrintText::kHeader, "h");
  setPrintRangeSetting(appSettings, PrintRangeField::kPrintRange, CellRange{1, 1, 2, 2});
  // This command brings back the defaults: the left margin goes from 1 to 8, the setup string
  // becomes "init", and spacing and gap return to 0. The header is not part of it and stays.
  EXPECT_EQ(runPrintCommand(5173), 1);
  EXPECT_EQ(get(PrintWord::kLeftMargin), 8);
  EXPECT_EQ(text(PrintText::kSetupString), "init");
  EXPECT_EQ(get(PrintWord::kDoubleSpacing), 0);
  EXPECT_EQ(get(PrintWord::kColumnGap), 0);
  EXPECT_EQ(text(PrintText::kHeader), "h");
  EXPECT_EQ(runPrintCommand(5171), 1);
  EXPECT_FALSE(printRangeIsSet(range(PrintRangeField::kPrintRange)));
  // The range was cleared by the command before, so it is set again; without this the check after
  // 5170 would pass even if that command left ranges alone.
  setPrintRangeSetting(appSettings, PrintRangeField::kPrintRange, CellRange{1, 1, 2, 2});
  EXPECT_EQ(runPrintCommand(5170), 1);
  EXPECT_FALSE(printRangeIsSet(range(PrintRangeField::kPrintRange)));
  EXPECT_EQ(text(PrintText::kHeader), "");
}

TEST_F(PrintCommandsTest, APrintFileIsChosenByNameAndClosedByQuit) {
  keys(path("report") + "~");
  EXPECT_EQ(runPrintCommand(5116), 2);
  EXPECT_EQ(printState.printFileName, path("REPORT.PRN"));
  setPrintRangeSetting(appSettings, PrintRangeField::kPrintRange, CellRange{1, 1, 1, 1});
  setPrintWord(appSettings, PrintWord::kUnformatted, 1);
  EXPECT_EQ(runPrintCommand(5143), 2);
  // Quit has to come before the file is read, because a print file is put in place only when it is
  // closed.
  EXPECT_EQ(runPrintCommand(5144), 0);
  std::vector<uint8_t> bytes = apptest::readBytes(path("REPORT.PRN"));
  // Four blanks, then the x filled out to nine characters, then the line end: trailing blanks are
  // kept in the file.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "    x        \r\n");
  EXPECT_EQ(runPrintCommand(5114), 2);
  EXPECT_EQ(printState.printFileName, "");
  // An empty answer chooses nothing.
  keys("~");
  EXPECT_EQ(runPrintCommand(5116), 0);
}

}  // namespace

namespace {

TEST_F(PrintCommandsTest, TheDialogsFieldsReadRangesAndFileNames) {
  // Only the rows of the answer count for border rows, so C3..E5 is stored as A3..A5. Border
  // columns work the other way round: B7..D9 becomes B1..D1, with last column 4.
  EXPECT_TRUE(setBorderRowsText("C3..E5"));
  EXPECT_EQ(printState.borderRowsText, "A3..A5");
  CellRange rows = printRangeSetting(appSettings, PrintRangeField::kBorderRows);
  EXPECT_EQ(rows.firstRow, 3);
  EXPECT_EQ(rows.lastRow, 5);
  EXPECT_TRUE(setBorderColumnsText("B7..D9"));
  EXPECT_EQ(printState.borderColumnsText, "B1..D1");
  EXPECT_EQ(printRangeSetting(appSettings, PrintRangeField::kBorderColumns).lastColumn, 4);
  // A text that is no range is refused and leaves the earlier setting in place.
  EXPECT_FALSE(setBorderRowsText("no range"));
  EXPECT_EQ(printState.borderRowsText, "A3..A5");
  EXPECT_TRUE(setPrintFileNameText("report"));
  EXPECT_EQ(printState.printFileName, "REPORT.PRN");
  EXPECT_TRUE(setPrintFileNameText("list.txt"));
  EXPECT_EQ(printState.printFileName, "LIST.TXT");
  // With every path declared invalid, the new name must be refused and the old one kept.
  printHooks.pathValid = [](const std::string&) { return false; };
  EXPECT_FALSE(setPrintFileNameText("other"));
  EXPECT_EQ(printState.printFileName, "LIST.TXT");
}

}  // namespace
