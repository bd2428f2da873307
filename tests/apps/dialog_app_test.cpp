// The engine program with dialogs compiled from source: every control
// type drawn, edited and then cancelled (the values come back) or
// accepted (the cells take them), validations that keep the user in a
// control with and without "Invalid input!", a key script that runs out
// in a dialog or in one of its fields, the dialog switch, and the
// sixteen boxes of the window stack met by nested dialogs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/engine_files.h"
#include "apps/menu_fixture.h"
#include "compiler/compile.h"
#include "compiler/output.h"
#include "compiler/source.h"

namespace {

using menutest::EngineResult;

// Cells B1..B9 and a dialog "Edit" (in the ring menu) with a control of
// every type, each bound to one of them.
const char* const kDialogSource = R"([application]
name = "DLG"

[settings]
data_file_extension = "WK1"

[worksheet]
used_area = "H30"

[names]
NAME = "B1"
COUNT = "B2"
RATE = "B3"
KIND = "B4"
FLAGS = "B5"
AREA = "B6"
TERM = "B7"
CODE = "B8"
DECIMALS = "B9"

[cells]
A1 = "Name"
B1 = "Smith"
A2 = "Count"
B2 = 7
B3 = 0.05
B4 = 2
B5 = 1
B6 = "A1..B2"
B7 = 30
B8 = "1234"
B9 = 2

[[menu]]
name = "&Edit"
help = "All the controls"
x = 5
y = 3
width = 60
height = 18

[[menu.controls]]
type = "text"
name = "&Name"
x = 2
y = 1
width = 20
cell = "NAME"

[[menu.controls]]
type = "number"
name = "&Count"
x = 2
y = 2
width = 4
cell = "COUNT"

[[menu.controls]]
type = "real"
name = "&Rate"
x = 2
y = 3
width = 12
cell = "RATE"

[[menu.controls]]
type = "radio"
name = "&Monthly"
x = 2
y = 5
value = 1
cell = "KIND"

[[menu.controls]]
type = "radio"
name = "&Yearly"
x = 20
y = 5
value = 2
cell = "KIND"

[[menu.controls]]
type = "check"
name = "Roun&d"
x = 2
y = 6
bit = 1
cell = "FLAGS"

[[menu.controls]]
type = "range"
name = "&Area"
x = 2
y = 7
width = 12
cell = "AREA"

[[menu.controls]]
type = "integer"
name = "&Term"
x = 2
y = 8
width = 6
cell = "TERM"

[[menu.controls]]
type = "bare-text"
x = 30
y = 1
width = 8
chars = "digits"
secret = true
cell = "CODE"

[[menu.controls]]
type = "number"
name = "D&ecimals"
x = 30
y = 2
width = 3
validation = 33
cell = "DECIMALS"

[[menu.controls]]
type = "static"
name = "Chosen:"
help = "see below"
x = 30
y = 3

[[menu.controls]]
type = "radio-text"
name = "Kind:"
x = 30
y = 4

[[menu.controls]]
type = "frame"
x = 28
y = 6
width = 20
height = 4

[[menu.controls]]
type = "line"
x = 29
y = 8
width = 18

[[menu.controls]]
type = "label"
name = "Inside"
x = 30
y = 7

)";

class DialogProgram : public menutest::MenuProgramTest {
 protected:
  void compile(const std::string& source) {
    SourceApplication app;
    ApplicationDescription d;
    std::vector<SourceProblem> errors, warnings;
    std::string text;
    ASSERT_TRUE(compileSourceText(source, "app.toml", &app, &d, &errors, &warnings)) << problemsOf(errors);
    std::string error;
    ASSERT_TRUE(writeCompiledApplication(d, dir_ + "/APP.OVR", &error)) << error;
  }
  static std::string problemsOf(const std::vector<SourceProblem>& list) {
    std::string out;
    for (const SourceProblem& p : list) out += problemText(p) + "\n";
    return out;
  }
  static std::string columnB(const std::string& cells) {
    std::string out;
    for (const std::string& line : enginetest::lines(cells))
      if (line[0] == 'B') out += line + "\n";
    return out;
  }
  static bool screenHas(const EngineResult& r, const std::string& text) { return r.screen.find(text) != std::string::npos; }
};

const char* const kUntouched =
    "B1\tplain-label\t'Smith\nB2\tlong\t7\nB3\treal\t0.050000000000000003\nB4\tlong\t2\nB5\tlong\t1\n"
    "B6\tplain-label\t'A1..B2\nB7\tlong\t30\nB8\tlong\t1234\nB9\tlong\t2\n";

TEST_F(DialogProgram, EveryControlTypeIsDrawnInTheBox) {
  compile(kDialogSource);
  EngineResult r = runEngine("/E");
  ASSERT_EQ(r.exitCode, menutest::kEndedInAMenu) << r.err;
  ASSERT_GE(r.rows.size(), 21u);
  const std::vector<std::string> want = {
      "     ┌──────────────────────────────────────────────────────────┐      H",
      "1   N│ Name [Smith···············] [XXXX····]                   │",
      "2   C│ Count [7···]                Decimals [2··]               │",
      "3    │ Rate [0.05········]         Chosen: see below            │",
      "4    │                             Kind: Yearly                 │",
      "5    │ ( ) Monthly       (*) Yearly                             │",
      "6    │ [X] Round                 ┌──────────────────┐           │",
      "7    │ Area [A1..B2······]       │ Inside           │           │",
      "8    │ Term [30····]             │──────────────────│           │",
      "9    │                           └──────────────────┘           │",
  };
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(r.rows[3 + i], want[i]) << "row " << 3 + i;
  // The line three rows above the bottom, the automatic buttons below it.
  EXPECT_EQ(r.rows[18], "15   ├──────────────────────────────────────────────────────────┤");
  EXPECT_NE(r.rows[19].find("   OK      CANCEL   │"), std::string::npos) << r.rows[19];
  EXPECT_EQ(r.rows[1], "Edit");   // the ring menu stays under the dialog
}

TEST_F(DialogProgram, EditedValuesGoBackOnCancelAndIntoTheCellsOnOk) {
  compile(kDialogSource);
  // Every control by its letter (the secret field by Tab from Term), the
  // number of decimals refused at 20 until it is 5.
  const std::string edit =
      "/EN{BS 5}Jones~C{BS}12~R{BS 4}2/100~MDA{BS 6}C3..D4~T{BS 2}45.9~{TAB}~9~E{BS}20~{BS 2}5~";
  EngineResult r = runEngine(edit);
  ASSERT_EQ(r.exitCode, menutest::kEndedInAMenu) << r.err;
  EXPECT_EQ(r.rows[4], "1   N│ Name [Jones···············] [XXXXX···]                   │");
  EXPECT_EQ(r.rows[5], "2   C│ Count [12··]                Decimals [5··]               │");
  EXPECT_EQ(r.rows[7], "4    │                             Kind: Monthly                │");
  EXPECT_EQ(r.rows[8], "5    │ (*) Monthly       ( ) Yearly                             │");
  EXPECT_EQ(r.rows[9].rfind("6    │ [ ] Round", 0), 0u) << r.rows[9];
  struct Case {
    const char* ending;
    const char* cells;
  } cases[] = {
      {"{ESC}{ESC}", kUntouched},               // Esc is CANCEL
      {"{HOME}{TAB}~{ESC}", kUntouched},        // the CANCEL button
      {"{HOME}~{ESC}",                          // OK
       "B1\tplain-label\t'Jones\nB2\tlong\t12\nB3\treal\t0.02\nB4\tlong\t1\nB5\tlong\t0\n"
       "B6\tplain-label\t'C3..D4\nB7\tlong\t45\nB8\tlabel\t'12349\nB9\tlong\t5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ending);
    r = runEngine(edit + c.ending);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(columnB(r.cells), c.cells);
  }
  // What OK does not change keeps its value and kind.
  r = runEngine("/EN{BS}h~{HOME}~{ESC}");
  EXPECT_EQ(columnB(r.cells).substr(0, 40), "B1\tplain-label\t'Smith\nB2\tlong\t7\nB3\treal\t");
}

TEST_F(DialogProgram, ARefusedValueKeepsTheUserInTheControl) {
  compile(kDialogSource);
  // The real-number control: a text that is no number says so in a box.
  EngineResult r = runEngine("/ERabc~");
  EXPECT_NE(r.err.find("the keys ran out while a message waited"), std::string::npos) << r.err;
  ASSERT_GE(r.rows.size(), 13u);
  EXPECT_NE(r.rows[11].find("Invalid input!"), std::string::npos) << r.screen;
  // Any key, and the control is edited again.
  r = runEngine("/ERabc~x{BS 4}0.07~{HOME}~{ESC}");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(columnB(r.cells).find("B3\treal\t0.070000000000000007\n"), std::string::npos) << r.cells;
  // The decimals field's validation refuses 20 without a message: the
  // field stays open with the text (the field editor shows blanks after
  // it).
  r = runEngine("/EE{BS}20~");
  EXPECT_EQ(r.exitCode, menutest::kEndedInAMenu);
  EXPECT_FALSE(screenHas(r, "Invalid input!"));
  EXPECT_NE(r.rows[5].find("Decimals [20 ]"), std::string::npos) << r.rows[5];
  // A letter the digits class refuses beeps and changes nothing.
  r = runEngine("/E{HOME}{SHIFT-TAB}{SHIFT-TAB}~x7~{HOME}~{ESC}");
  EXPECT_NE(columnB(r.cells).find("B8\tlabel\t'12347\n"), std::string::npos) << r.cells;
}

TEST_F(DialogProgram, KeysThatRunOutInAFieldEndTheRunThere) {
  compile(kDialogSource);
  EngineResult r = runEngine("/EN{BS 5}Jo");
  EXPECT_EQ(r.exitCode, menutest::kEndedInAMenu);
  EXPECT_NE(r.err.find("the keys ran out while the engine waited for a key"), std::string::npos) << r.err;
  EXPECT_NE(r.rows[4].find("Name [Jo"), std::string::npos) << r.rows[4];
  EXPECT_EQ(columnB(r.cells), kUntouched);
}

TEST_F(DialogProgram, DialogOffLeavesTheDialogShut) {
  std::string source = kDialogSource;
  source += "\n[[macros]]\nname = \"\\\\0\"\nat = \"F20\"\nlines = [\"{DIALOGOFF}\"]\n";
  compile(source);
  EngineResult r = runEngine("/E");
  EXPECT_EQ(r.exitCode, menutest::kEndedInAMenu);
  EXPECT_FALSE(screenHas(r, "Round"));
  EXPECT_EQ(r.rows[1], "Edit");
}

// A pull-down menu `depth` levels deep whose last item is a dialog with
// `nested` dialogs inside one another.
std::string nestedBoxes(int depth, int nested) {
  std::string dialog = "controls = [{ type = \"label\", name = \"Innermost\", x = 2, y = 1 }]";
  for (int i = 0; i < nested; ++i)
    dialog = "controls = [{ type = \"nested\", name = \"&N\", x = 2, y = 1, controls = [{ type = \"dialog\", x = 1, "
             "y = 1, width = 40, height = 8, " + dialog + " }] }]";
  std::string out =
      "[settings]\ndata_file_extension = \"WK1\"\napplication_screen = true\n[worksheet]\nused_area = \"H30\"\n";
  std::string header = "menu";
  for (int i = 1; i < depth; ++i) {
    out += "[[" + header + "]]\nname = \"&A\"\n";
    header += ".items";
  }
  return out + "[[" + header + "]]\nname = \"&D\"\nx = 5\ny = 5\nwidth = 50\nheight = 10\n" + dialog + "\n";
}

TEST_F(DialogProgram, TheSixteenthBoxOpensAndTheSeventeenthEndsTheEngine) {
  // The bar and ten dropped levels (ten boxes), the dialog and five
  // nested ones: sixteen boxes.
  compile(nestedBoxes(11, 5));
  EngineResult r = runEngine("/" + std::string(10, 'A') + "D" + std::string(5, 'N'));
  EXPECT_EQ(r.exitCode, menutest::kEndedInAMenu) << r.err;
  EXPECT_TRUE(screenHas(r, "Innermost")) << r.screen;
  // One level more: the last dialog cannot be shown.
  compile(nestedBoxes(12, 5));
  r = runEngine("/" + std::string(11, 'A') + "D" + std::string(5, 'N'));
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("talyx: Out of memory"), std::string::npos) << r.err;
  EXPECT_FALSE(screenHas(r, "Innermost"));
}

TEST_F(DialogProgram, TheLoanCalculatorTakesItsTermsInADialog) {
  enginetest::copyExample(dir_, "LOAN");
  // The values OK writes are unsaved work: Quit asks first.
  EngineResult r = runEngine("/TA{BS 5}25000~R{BS 5}5/100~Y{BS 2}20~{HOME}~{ESC}/QY", "LOAN.OVR");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  for (const char* cell : {"B4\tlong\t25000\n", "B5\treal\t0.050000000000000003\n", "B6\tlong\t20\n",
                           "B9\treal\t164.98893480416436\n"})
    EXPECT_NE(r.cells.find(cell), std::string::npos) << cell << r.cells;
}

}  // namespace
