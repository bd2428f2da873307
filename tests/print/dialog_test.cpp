// The print dialog's side of the dialog engine: each kind of variable
// fetched from its setting when a dialog opens and given back after OK
// (kept to its bounds), the display texts, and the validations by their
// numbers.
#include <gtest/gtest.h>

#include <string>

#include "codec/printdialog.h"
#include "menus/dialog.h"
#include "menus/dialogvars.h"
#include "menus/resource.h"
#include "platform/files.h"
#include "print_fixture.h"

namespace printtest {
namespace {

// Drives the print dialog's variables by hand, without opening a dialog. A test adds a control
// record to menuResource, then passes it to fetchDialogVariable, storeDialogVariable or
// runValidation, and compares the dialog's own values with the print settings. Variables are found
// by name through the registered print dialog, so registration has to come first. The resource and
// the dialog variables are global, so both are cleared before and after each test.
class PrintDialogTest : public PrintTest {
 protected:
  // The registration is asserted because the helpers below dereference variableNamed unchecked; a
  // fatal failure here keeps the test body from running.
  void SetUp() override {
    PrintTest::SetUp();
    start(ApplicationDescription{});
    ASSERT_TRUE(registerPrintDialog());
    resetDialogVariables();
    menuResource.items.clear();
  }
  // Storing a file name can leave a print file open, so the destination is closed before the base
  // fixture is taken down.
  void TearDown() override {
    menuResource.items.clear();
    resetDialogVariables();
    closePrintDestination();
    PrintTest::TearDown();
  }
  // A control of `type` on the variable named `name`, as a record of the
  // resource (validations find their control there).
  static int32_t control(int16_t type, std::string_view name, int16_t callback = 0) {
    // Value-initialised, so the fields not set here are zero. The control refers to its variable
    // by index, not by name. The record's number is returned, since a reference would dangle once
    // a later push_back moves the vector.
    MenuItem c{};
    c.type = type;
    c.value = int16_t(printdialog::variableNamed(name)->index);
    c.callback = callback;
    menuResource.items.push_back(c);
    return int32_t(menuResource.items.size() - 1);
  }
  // The reference holds only until the next control() call; keep the record number instead.
  static const MenuItem& at(int32_t record) { return menuResource.items[size_t(record)]; }
  static int index(std::string_view name) { return printdialog::variableNamed(name)->index; }
};

TEST_F(PrintDialogTest, VariablesComeFromTheSettingsAndGoBackKeptToTheirBounds) {
  word(PrintWord::kLeftMargin, 7);
  word(PrintWord::kPort, 3);
  text(PrintText::kHeader, "Orders|#");
  range(PrintRangeField::kPrintRange, 1, 1, 3, 9);
  // Arguments run first column, first row, last column, last row: this is B4..E6. A border rows
  // text shows only the rows, with column A filled in, hence A4..A6 below; border columns likewise
  // show row 1.
  range(PrintRangeField::kBorderRows, 2, 4, 5, 6);
  range(PrintRangeField::kBorderColumns, 2, 3, 4, 8);
  int32_t left = control(kDialogNumber, "print-left-margin"), port = control(kDialogRadio, "print-port");
  int32_t header = control(kDialogTextLabelled, "print-header"), area = control(kDialogCustom, "print-range");
  int32_t rows = control(kDialogTextLabelled, "print-border-rows");
  int32_t columns = control(kDialogTextLabelled, "print-border-columns");
  for (int32_t c : {left, port, header, area, rows, columns}) fetchDialogVariable(at(c));
  EXPECT_EQ(dialogWord(index("print-left-margin")), 7);
  EXPECT_EQ(dialogWord(index("print-port")), 3);
  EXPECT_EQ(dialogText(index("print-header")), "Orders|#");
  EXPECT_EQ(rangeText(dialogRange(index("print-range"))), "A1..C9");
  EXPECT_EQ(dialogText(index("print-border-rows")), "A4..A6");
  EXPECT_EQ(dialogText(index("print-border-columns")), "B1..D1");

  // Back: numbers kept to their bounds, texts cut to their field, an
  // empty border text clears that border.
  int32_t length = control(kDialogNumber, "print-page-length"), setup = control(kDialogTextLabelled, "print-setup");
  // Both values lie outside their bounds: 250 comes back as 240, and a page length of 0 as 1.
  setDialogWord(index("print-left-margin"), 250);
  setDialogWord(index("print-page-length"), 0);
  setDialogWord(index("print-port"), 5);
  setDialogText(index("print-header"), "Sales");
  // 60 characters against a field that keeps 39.
  setDialogText(index("print-setup"), std::string(60, 'x'));
  setDialogText(index("print-border-rows"), "");
  // Only columns C to E are taken from this text. Rows 3 to 8 stay from the setting made above, so
  // the range becomes C3..E8 while its display text reads C1..E1.
  setDialogText(index("print-border-columns"), "C2..E2");
  for (int32_t c : {left, length, port, header, setup, rows, columns}) storeDialogVariable(at(c));
  EXPECT_EQ(printWord(appSettings, PrintWord::kLeftMargin), 240);
  EXPECT_EQ(printWord(appSettings, PrintWord::kPageLength), 1);
  EXPECT_EQ(printWord(appSettings, PrintWord::kPort), 5);
  EXPECT_EQ(printText(appSettings, PrintText::kHeader), "Sales");
  EXPECT_EQ(printText(appSettings, PrintText::kSetupString), std::string(39, 'x'));
  EXPECT_FALSE(printRangeIsSet(printRangeSetting(appSettings, PrintRangeField::kBorderRows)));
  EXPECT_EQ(printState.borderRowsText, "");
  CellRange c = printRangeSetting(appSettings, PrintRangeField::kBorderColumns);
  EXPECT_EQ(rangeText(c), "C3..E8") << "the columns from the text, the rows kept";
  EXPECT_EQ(printState.borderColumnsText, "C1..E1");
}

TEST_F(PrintDialogTest, AFileNameOtherThanTheOpenFilesOpensThatPrintFile) {
  int32_t name = control(kDialogTextLabelled, "print-file-name");
  fetchDialogVariable(at(name));
  EXPECT_EQ(dialogText(index("print-file-name")), "");
  setDialogText(index("print-file-name"), path("REPORT.PRN"));
  storeDialogVariable(at(name));
  EXPECT_EQ(printState.destination, PrintDestination::kFile);
  EXPECT_EQ(printState.printFileName, path("REPORT.PRN"));
  // Closed before looking for the file, and the close itself has to succeed.
  EXPECT_TRUE(closePrintDestination());
  EXPECT_TRUE(fileExists(path("REPORT.PRN")));
}

TEST_F(PrintDialogTest, TheValidationsCheckAndRewriteTheirTexts) {
  struct Case {
    int validation;
    const char* variable;
    const char* typed;
    int accepted;
    const char* kept;
  } cases[] = {
      {29, "print-file-name", "report", 1, "REPORT.PRN"},
      {29, "print-file-name", "list.txt", 1, "LIST.TXT"},
      {29, "print-file-name", "", 1, ""},
      {30, "print-border-columns", "b7..d9", 1, "B1..D1"},
      {31, "print-border-rows", "C3..E5", 1, "A3..A5"},
      {31, "print-border-rows", "no range", 0, "no range"},
      {30, "print-border-columns", "", 1, ""},
  };
  // Each case adds a fresh record, even for a variable used before; runValidation gets the record
  // number and finds the variable through it.
  for (const Case& c : cases) {
    int32_t record = control(kDialogTextLabelled, c.variable, int16_t(c.validation));
    setDialogText(at(record).value, c.typed);
    EXPECT_EQ(runValidation(c.validation, record), c.accepted) << c.typed;
    // An accepted text is rewritten in place, as b7..d9 becomes B1..D1; a refused one stays as
    // typed.
    EXPECT_EQ(dialogText(at(record).value), c.kept) << c.typed;
  }
  // The path check refuses a name.
  printHooks.pathValid = [](const std::string&) { return false; };
  int32_t record = control(kDialogTextLabelled, "print-file-name", 29);
  setDialogText(at(record).value, "other");
  EXPECT_EQ(runValidation(29, record), 0);
  // The hook is global, so the refusing check is removed before anything else runs.
  printHooks.pathValid = nullptr;
  // 23..26: the current margin takes the default just typed.
  const char* margins[][2] = {{"print-left-margin", "print-default-left-margin"},
                              {"print-right-margin", "print-default-right-margin"},
                              {"print-top-margin", "print-default-top-margin"},
                              {"print-bottom-margin", "print-default-bottom-margin"}};
  // Each validation gets its own value, 33 for 23 up to 36 for 26, so a margin copied to the wrong
  // side would show.
  for (int v = 23; v <= 26; ++v) {
    setDialogWord(index(margins[v - 23][1]), 10 + v);
    // The control sits on the default margin, yet the value checked next is that of the current
    // margin.
    EXPECT_EQ(runValidation(v, control(kDialogNumber, margins[v - 23][1], int16_t(v))), 1);
    EXPECT_EQ(dialogWord(index(margins[v - 23][0])), 10 + v) << v;
  }
}

}  // namespace
}  // namespace printtest
