// The decompiler and the dump: formula code back to text that compiles to
// the same code, and whole application files back to source that compiles
// to the same file.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "compiler/decompile.h"
#include "compiler/dump.h"
#include "compiler/output.h"
#include "formula/code.h"
#include "talyxc_fixture.h"

namespace {

using talyxctest::compileText;
using talyxctest::formulaAt;
using talyxctest::problems;

struct TextCase {
  const char* typed;     // as the source has it, in C1
  const char* shown;     // what the decompiler gives back
};

class Decompiler : public ::testing::TestWithParam<TextCase> {};

TEST_P(Decompiler, GivesTextThatCompilesToTheSameCode) {
  const TextCase& c = GetParam();
  const char* setup = "[addins]\n\"@SPREAD\" = 160\n[names]\nPARTS = \"A1..A4\"\n[cells]\nC1 = ";
  auto escape = [](const std::string& t) {
    std::string out;
    for (char ch : t) out += ch == '"' ? std::string("\\\"") : std::string(1, ch);
    return out;
  };
  auto first = compileText(std::string(setup) + "{ formula = \"" + escape(c.typed) + "\" }\n");
  ASSERT_TRUE(first.ok) << problems(first.errors);
  const FormulaRecord* f = formulaAt(first.description, "C1");
  ASSERT_NE(f, nullptr);
  std::string text, problem;
  bool integer = false;
  ASSERT_TRUE(decompileUnit(f->code, first.description.addIns, &text, &integer, &problem)) << problem;
  EXPECT_EQ(text, c.shown);

  auto second = compileText(std::string(setup) + "{ formula = \"" + escape(text) + "\" }\n");
  ASSERT_TRUE(second.ok) << problems(second.errors) << text;
  EXPECT_EQ(formulaAt(second.description, "C1")->code, f->code) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Talyxc, Decompiler,
    ::testing::Values(
        TextCase{"+A1+B1*C2", "B1*C2+A1"}, TextCase{"(A1+B1)*C2", "(A1+B1)*C2"},
        // The parser computes the operand that needs more of the stack first;
        // the text keeps the order that gives the same code.
        TextCase{"A1-(B1-C2)", "A1-(B1-C2)"}, TextCase{"A1+(B1+C2)", "B1+C2+A1"},
        TextCase{"A1<=B1*2", "B1*2>=A1"}, TextCase{"2^3^2", "2^3^2"}, TextCase{"2^(3^2)", "2^(3^2)"},
        TextCase{"-A1^2", "-A1^2"}, TextCase{"-(A1^2)", "-(A1^2)"}, TextCase{"-A1&B1", "-A1&B1"},
        TextCase{"(-A1)&B1", "(-A1)&B1"}, TextCase{"#NOT#A1=B1", "#NOT#A1=B1"},
        TextCase{"(#NOT#A1)=B1", "(#NOT#A1)=B1"}, TextCase{"A1=1#AND#B1>2#OR#C2<>3", "A1=1#AND#B1>2#OR#C2<>3"},
        TextCase{"A1+(#NOT#B1)", "A1+(#NOT#B1)"}, TextCase{"--A1", "--A1"},
        TextCase{"1.5+0.1+1E+20+70000", "1.5+0.1+1E+20+70000"},
        TextCase{"\"say \"\"hi\"\"\"&A1", "\"say \"\"hi\"\"\"&A1"},
        TextCase{"@SUM(A1..A3,B1,5)", "@SUM(A1..A3,B1,5)"}, TextCase{"@AVG(PARTS)", "@AVG(A1..A4)"},
        TextCase{"@MAX(A1..A3)-@MIN(A1..A3)", "@MAX(A1..A3)-@MIN(A1..A3)"}, TextCase{"@COUNT(A1..B4)", "@COUNT(A1..B4)"},
        TextCase{"@IF(A1>0,\"yes\",\"no\")", "@IF(A1>0,\"yes\",\"no\")"},
        TextCase{"@CHOOSE(A1,10,20,30)", "@CHOOSE(A1,10,20,30)"},
        TextCase{"@VLOOKUP(A1,B1..D9,2)", "@VLOOKUP(A1,B1..D9,2)"}, TextCase{"@INDEX(B1..D9,1,2)", "@INDEX(B1..D9,1,2)"},
        TextCase{"@DSUM(A1..D9,1,F1..F2)", "@DSUM(A1..D9,1,F1..F2)"}, TextCase{"@NPV(0.1,B1..B5)", "@NPV(0.1,B1..B5)"},
        TextCase{"@ROWS(B1..B5)+@COLS(B1..D1)", "@ROWS(B1..B5)+@COLS(B1..D1)"},
        TextCase{"@PMT(A1,A2/12,A3*12)", "@PMT(A1,A2/12,A3*12)"}, TextCase{"@@(A1)+1", "@@(A1)+1"},
        TextCase{"@SUM(@@(A1))", "@SUM(@@(A1))"}, TextCase{"@PI*@TRUE+@NOW", "@PI*@TRUE+@NOW"},
        TextCase{"@SPREAD(A1..B2,3)", "@SPREAD(A1..B2,3)"}, TextCase{"@SPREAD()", "@SPREAD()"},
        TextCase{"@APP(A1,\"AAADUMMY\")", "@APP(A1,\"AAADUMMY\")"}, TextCase{"+A1", "A1"},
        TextCase{"@MID(@UPPER(A1),2,@LENGTH(B1)-1)", "@MID(@UPPER(A1),2,@LENGTH(B1)-1)"}));

TEST(TalyxcDecompiler, RefusesCodeThatNoTextGives) {
  // A short-circuit jump, which the parser never lays out.
  std::vector<uint8_t> code = {1, 0, 0, 1, 0, 217, 1, 0, 0, 5, 0, 1, 0};
  std::string text, problem;
  EXPECT_FALSE(decompileExpression(code.data(), int(code.size()), {}, &text, &problem));
  EXPECT_FALSE(problem.empty());
}

class Dump : public talyxctest::FileTest {};

// Everything the named fields do not say must survive the trip as well.
TEST_F(Dump, CompilesBackToTheSameFile) {
  const char* source = R"src(
[settings]
data_file_extension = "DAT"
edit_locks = { create_cells = "keyboard" }
colours = { mono = [7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7,7] }
frameless = true
# A screen the engine cannot show, and a wait for a key at no place,
# which the named fields refuse.
raw = [{ offset = 400, bytes = [1, 2, 3] }, { offset = 34, bytes = [132, 0] }, { offset = 40, bytes = [30, 0] },
       { offset = 164, bytes = [2, 0] }]

[worksheet]
used_area = "K90"
label_prefix = "^"
recalculation = "manual"
default_width = [9, 10, 11]
help_file = "APP.HLP"
texts = ["long", "", "mid"]
raw = [{ offset = 6500, bytes = [9] }]
default_format = { format = "fixed", decimals = 1 }

[[styles]]
name = "plain"
[[styles]]
name = "odd"
words = [8192, 1, 65535]
[[styles]]
name = "date"
format = "date-time"
kind = 4
[[styles]]
name = "money"
format = "currency"
sign = "parentheses"
blank_zero = true

[names]
"!HIDDEN" = "A1..B2"
OPEN = "C3..D*"

[cells]
A1 = "centred by default"
A2 = "'left"
A3 = "\\-"
A4 = { value = "'run", rows = 3, hidden = true, colour_mark = true }
A8 = "'+5"
B1 = { value = 1.25, style = "money", input = true }
B2 = { kind = "integer", state = "na" }
B3 = { label = "Name", style = "odd" }
B4 = { style = "date", pointer_stop = true }
C1 = "+B1*2"
C2 = { formula = "+C1/2", arithmetic = "integer" }
C3 = { formula = "7", detached = true }
C4 = "@SUM(B1..B4)"

[title]
lines = ["", "{1}Welcome"]

[application]
menu_state = [0, 2, 3]

[[menu]]
name = "&Data"
help = "Data file commands"
[[menu.items]]
name = "&Save"
command = "save-data"
class = 2
[[menu.items]]
name = "&Other"
command = 1020
x = 10
y = 3
height = 1
[[menu]]
name = "&Open"
macro = "C3"
[[menu]]
name = "Ä&nd"
macro = "!hidden"

[messages]
19 = "Geht nicht"
400 = { text = "Hint", resident = true }
)src";
  std::string text;
  roundTrip(source, &text);
  EXPECT_EQ(text.find("# Note"), std::string::npos) << text;
  // The starting values come back from the data file.
  EXPECT_NE(text.find("B1 = { value = 1.25, style = \"currency2\", input = true }"), std::string::npos) << text;
  EXPECT_NE(text.find("arithmetic = \"integer\""), std::string::npos) << text;
  // Macro items name the range that starts at their cell.
  EXPECT_NE(text.find("[[menu]]\nname = \"&Open\"\nmacro = \"OPEN\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[[menu.items]]\nname = \"&Save\"\nclass = 2\ncommand = \"save-data\"\n"), std::string::npos)
      << text;
}

// Dialogs with every control type, a group, a nested dialog and a named
// dialog: the dump places the controls from their dialog's corner and
// compiles back to the same file.
TEST_F(Dump, DialogsCompileBackToTheSameFile) {
  const char* source = R"src(
[names]
RATE = "B3"

[[menu]]
name = "&Edit"
help = "Every control"
x = 5
y = 3
width = 60
height = 18
validation = 36
[[menu.controls]]
type = "text"
name = "&Name"
x = 2
y = 1
width = 20
height = 12
cell = "B1"
validation = 13
[[menu.controls]]
type = "bare-text"
x = 30
y = 1
width = 8
chars = "digits"
secret = true
[[menu.controls]]
type = "number"
name = "&Count"
y = 2
width = 4
variable = 7
[[menu.controls]]
type = "real"
name = "&Rate"
y = 3
width = 12
cell = "rate"
[[menu.controls]]
type = "range"
name = "&Area"
y = 4
width = 12
[[menu.controls]]
type = "integer"
name = "&Term"
y = 5
width = 6
[[menu.controls]]
type = "custom"
name = "&Own"
y = 6
validation = 5
[[menu.controls]]
type = "radio"
name = "&Monthly"
x = 2
y = 7
value = 1
[[menu.controls]]
type = "radio-opens"
name = "&Yearly"
x = 20
y = 7
value = 2
class = 2
[[menu.controls.controls]]
type = "check-too"
name = "&Leap"
x = 22
y = 8
bit = 3
[[menu.controls]]
type = "radio-text"
name = "Paid:"
x = 40
y = 7
[[menu.controls]]
type = "check"
name = "Roun&d"
y = 9
bit = 16
[[menu.controls]]
type = "static"
name = "Value"
help = "text"
x = -2
y = 10
[[menu.controls]]
type = "frame"
x = 28
y = 10
width = 20
height = 4
[[menu.controls]]
type = "line"
x = 29
y = 12
width = 18
[[menu.controls]]
type = "group"
name = "&Group"
y = 11
controls = [{ type = "label", name = "Inside", x = 2, y = 12 }, { type = "button", name = "&Go", x = 10, y = 12, value = 9 }]
[[menu.controls]]
type = "nested"
name = "&More"
y = 13
chars = 300
[[menu.controls.controls]]
type = "dialog"
x = 4
y = 2
width = 30
height = 8
[[menu.controls.controls.controls]]
type = "level"
name = "&Deeper"
x = 1
y = 1

[[menu]]
name = "&Quit"
command = "quit"

[[named_menus]]
name = "ASK"
[[named_menus.items]]
name = "&Sure?"
x = 20
y = 8
width = 30
height = 6
controls = []
)src";
  std::string text;
  roundTrip(source, &text);
  // Places count from the dialog's corner, a nested dialog's controls
  // from its own; variables are written out, shared by a radio group.
  for (const char* part :
       {"[[menu.controls]]\ntype = \"radio-opens\"\nname = \"&Yearly\"\nx = 20\ny = 7\nvalue = 2\nclass = 2\nvariable = 262\n",
        "type = \"radio-text\"\nname = \"Paid:\"\nx = 40\ny = 7\nvariable = 262\n",
        "[[menu.controls.controls.controls]]\ntype = \"level\"\nname = \"&Deeper\"\nx = 1\ny = 1\n",
        "type = \"bare-text\"\nx = 30\ny = 1\nwidth = 8\nvariable = 257\nchars = \"digits\"\nsecret = true\n",
        "cell = \"rate\"", "x = -2\n", "validation = 36\n", "controls = []\n"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

// A plain label has no style: when the first style opens its cells, the
// labels stay closed all the same, in [cells] as under [[macros]], and the
// dump says so in the same words.
TEST_F(Dump, PlainLabelsStayClosedWhenTheFirstStyleIsAnInputStyle) {
  const char* source = R"src(
[[styles]]
name = "entry"
input = true
[cells]
A1 = "Heading"
B1 = { value = 5 }
C1 = { value = "open label", input = true }
[[macros]]
name = "\\C"
at = "F20"
lines = ["{GOTO}NOWHERE~"]
)src";
  auto compiled = compileText(source);
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  auto marks = [&](const char* cell) {
    const CellSpec* c = talyxctest::cellAt(compiled.description, cell);
    return c == nullptr ? -1 : int(c->header & kProtectedMark);
  };
  EXPECT_GT(marks("A1"), 0) << "a plain label is closed";
  EXPECT_EQ(marks("B1"), 0) << "a cell of the input style is open";
  EXPECT_EQ(marks("C1"), 0) << "a plain label that says so is open";
  EXPECT_GT(marks("F20"), 0) << "a macro line is closed";
  std::string text;
  roundTrip(compiled, &text);
  EXPECT_EQ(text.find("# Note"), std::string::npos) << text;
}

// The drill-down option: on unless the settings turn it off; only off
// travels through the dump, and the file compiles back byte for byte.
TEST_F(Dump, TheDrillDownOptionTravelsAndIsOnByDefault) {
  const struct {
    const char* settings;
    bool on;
    int length;   // the block's length: only off grows it
  } cases[] = {
      {"", true, kSettingsBlockBytes},
      {"[settings]\ndrill_down = true\n", true, kSettingsBlockBytes},
      {"[settings]\ndrill_down = false\n", false, kSetDrillDownOff + 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    auto compiled = compileText(c.settings);
    ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
    EXPECT_EQ(drillDownOption(compiled.description.settings), c.on);
    EXPECT_EQ(settingsLength(compiled.description.settings), c.length);
    std::string text;
    talyxctest::Compiled back;
    roundTrip(compiled, &text, &back);
    EXPECT_EQ(text.find("drill_down = false") != std::string::npos, !c.on) << text;
    EXPECT_EQ(drillDownOption(back.description.settings), c.on);
  }
  auto wrong = compileText("[settings]\ndrill_down = 1\n");
  EXPECT_FALSE(wrong.ok);
}

TEST_F(Dump, RefusesMenusTheSourceCannotSay) {
  auto compiled = compileText("[[menu]]\nname = \"&Options\"\ncommand = 1138\n");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  compiled.description.menuRecords[2].type = 9;   // a type the source has no word for
  std::string app = dir_ + "/APP.OVR", error, text;
  ASSERT_TRUE(writeCompiledApplication(compiled.description, app, &error)) << error;
  EXPECT_FALSE(dumpApplicationFile(app, &text, &error));
  EXPECT_NE(error.find("menus have no source form: menu record 2 is of type 9"), std::string::npos) << error;
}

TEST_F(Dump, RefusesWhatIsNoApplicationFile) {
  std::ofstream(dir_ + "/JUNK.OVR") << "not an application";
  std::string text, error;
  EXPECT_FALSE(dumpApplicationFile(dir_ + "/JUNK.OVR", &text, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(dumpApplicationFile(dir_ + "/MISSING.OVR", &text, &error));
}

}  // namespace
