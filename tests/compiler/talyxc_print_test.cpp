// The [print] table of the source: each field sets its print setting, bad
// values are reported, and a dump gives the table back so that compiling
// it gives the same file byte for byte. A print menu and the print dialog
// written with names: the print commands', the print dialog's variables'
// and validations'; the dump writes the names back.
#include "compiler/dump.h"
#include "compiler/output.h"
#include "store/settings_print.h"
#include "talyxc_fixture.h"

namespace {

using talyxctest::compileText;
using talyxctest::problems;

constexpr const char* kPrintSource =
    "[print]\n"
    "range = \"A1..C20\"\nborder_columns = \"A1..A1\"\nborder_rows = \"A1..C2\"\n"
    "left_margin = 2\nright_margin = 70\ntop_margin = 1\nbottom_margin = 3\npage_length = 60\ncolumn_gap = 1\n"
    "default_left_margin = 5\ndefault_right_margin = 75\ndefault_top_margin = 4\ndefault_bottom_margin = 0\n"
    "default_page_length = 72\n"
    "double_spacing = true\nunformatted = true\nprint_manager = true\ncrlf = false\npause_per_page = true\n"
    "header = \"Orders|#|@\"\nfooter = \"|- # -|\"\nsetup = \"\\\\027E\"\npage_start = \"<P>\"\n"
    "after_header = \"<H>\"\npage_end = \"<E>\"\nhighlight_on = \"[\"\nhighlight_off = \"]\"\n"
    "default_setup = \"\\\\027@\"\nprint_manager_program = \"pmgr\"\n"
    "port = \"COM2:\"\nbaud = \"2400\"\nparity = \"even\"\ndata_bits = 7\nstop_bits = 2\n"
    "orientation = \"landscape\"\nno_form_feed = true\ndirection = \"fit\"\nqueues = [\"office\", \"\", \"lab\"]\n";

TEST(TalyxcPrint, EveryFieldSetsItsSetting) {
  auto compiled = compileText(kPrintSource);
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  const ApplicationSettings& s = compiled.description.settings;
  CellRange r = printRangeSetting(s, PrintRangeField::kBorderRows);
  // A1..C2 ends in column 3, row 2: columns and rows count from 1.
  EXPECT_EQ(r.lastColumn, 3);
  EXPECT_EQ(r.lastRow, 2);
  EXPECT_EQ(printWord(s, PrintWord::kRightMargin), 70);
  EXPECT_EQ(printWord(s, PrintWord::kDefaultPageLength), 72);
  EXPECT_EQ(printWord(s, PrintWord::kCrLf), 0);
  EXPECT_EQ(printWord(s, PrintWord::kUsePrintManager), 1);
  // Port, baud, parity, data bits and stop bits are stored as codes, not as the figures of the
  // source: COM2: becomes 3, 2400 becomes 5, 7 data bits become 2 and 2 stop bits become 4. A
  // figure copied over unchanged would fail here.
  EXPECT_EQ(printWord(s, PrintWord::kPort), 3);
  EXPECT_EQ(printWord(s, PrintWord::kBaud), 5);
  EXPECT_EQ(printWord(s, PrintWord::kParity), 24);
  EXPECT_EQ(printWord(s, PrintWord::kWordLength), 2);
  EXPECT_EQ(printWord(s, PrintWord::kStopBits), 4);
  // The direction "fit" sets both the horizontal and the vertical flag; landscape and the
  // suppressed form feed add one each. The comparison is exact, so a stray flag fails as well.
  EXPECT_EQ(printWord(s, PrintWord::kPrintManagerOptions), kPmLandscape | kPmNoFormFeed | kPmHorizontal | kPmVertical);
  EXPECT_EQ(printText(s, PrintText::kSetupString), "\\027E");
  EXPECT_EQ(printText(s, PrintText::kHeader), "Orders|#|@");
  // The empty second queue keeps its place, so "lab" is queue 3 and not 2.
  EXPECT_EQ(printText(s, PrintText::kQueue1), "office");
  EXPECT_EQ(printText(s, PrintText::kQueue3), "lab");
}

// The table header alone creates the print region with its defaults, here a page length of 66.
// Leaving the table out is a different state, in which the region is absent.
TEST(TalyxcPrint, AnEmptyTableGivesTheRegionAndNoTableNone) {
  auto empty = compileText("[print]\n");
  ASSERT_TRUE(empty.ok) << problems(empty.errors);
  EXPECT_TRUE(printRegionPresent(empty.description.settings));
  EXPECT_EQ(printWord(empty.description.settings, PrintWord::kPageLength), 66);
  auto none = compileText("[settings]\nquit_confirmation = true\n");
  ASSERT_TRUE(none.ok);
  EXPECT_FALSE(printRegionPresent(none.description.settings));
}

// Each source holds one fault: a number out of range, a range name that is not defined, an unknown
// port or baud rate, a setup string of 40 characters, a fifth queue, an unknown field. A second
// fault in a source would hide that the first is no longer caught.
TEST(TalyxcPrint, BadValuesAreReported) {
  const char* cases[] = {
      "[print]\npage_length = 0\n",           "[print]\nleft_margin = 241\n",
      "[print]\nrange = \"nowhere\"\n",        "[print]\nport = \"LPT5\"\n",
      "[print]\nbaud = \"9601\"\n",            "[print]\nsetup = \"0123456789012345678901234567890123456789\"\n",
      "[print]\nqueues = [\"a\", \"b\", \"c\", \"d\", \"e\"]\n", "[print]\ncolour = 1\n",
  };
  for (const char* source : cases) EXPECT_FALSE(compileText(source).ok) << source;
}

class PrintDump : public talyxctest::FileTest {};

TEST_F(PrintDump, TheDumpGivesTheTableBackAndTheSameFile) {
  std::string text;
  roundTrip(kPrintSource, &text);
  // The newline between header and range ties the order: range has to be the first field of the
  // table.
  EXPECT_NE(text.find("[print]\nrange = \"A1..C20\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("queues = [\"office\", \"\", \"lab\"]\n"), std::string::npos) << text;
  // A plain substring search: the letters raw anywhere in the dump fail it, so kPrintSource must
  // not use them in a text of its own.
  EXPECT_EQ(text.find("raw"), std::string::npos) << "the named fields say it all\n" << text;
}

// A print menu by names and a print dialog on the engine's variables.
constexpr const char* kPrintMenuSource = R"src(
[[menu]]
name = "&Print"
[[menu.items]]
name = "&Go"
command = "print-go"
[[menu.items]]
name = "&File"
command = "print-to-file"
[[menu.items]]
name = "&Other"
command = 5117
[[menu.items]]
name = "&Settings"
x = 10
y = 4
width = 50
height = 12
validation = "print-file-name"
[[menu.items.controls]]
type = "text"
name = "&Header"
x = 2
y = 1
width = 30
variable = "print-header"
[[menu.items.controls]]
type = "number"
name = "&Default left"
x = 2
y = 2
width = 3
variable = "print-default-left-margin"
validation = "print-left-margin-from-default"
[[menu.items.controls]]
type = "text"
name = "Border &rows"
x = 2
y = 3
width = 12
variable = "print-border-rows"
validation = "print-border-rows"
[[menu.items.controls]]
type = "range"
name = "R&ange"
x = 2
y = 4
width = 12
variable = "print-range"
[[menu.items.controls]]
type = "radio"
name = "LPT&1:"
x = 2
y = 5
value = 0
variable = "print-port"
[[menu.items.controls]]
type = "radio"
name = "COM&2:"
x = 12
y = 5
value = 3
variable = "print-port"
[[menu.items.controls]]
type = "text"
name = "&Text"
x = 2
y = 6
width = 8
variable = 107
validation = 30
)src";

// The last control, &Text, is written with 107 and 30 and comes back as print-header with
// print-border-columns. No other control pairs these two, so the last part searched for can only
// come from it.
TEST_F(PrintDump, APrintMenuAndDialogByNameGoBackByName) {
  std::string text;
  roundTrip(kPrintMenuSource, &text);
  // Numbers without a name stay numbers; a number that has one is written
  // by name.
  for (const char* part :
       {"command = \"print-go\"\n", "command = \"print-to-file\"\n", "command = 5117\n",
        "validation = \"print-file-name\"\n", "variable = \"print-header\"\n",
        "variable = \"print-default-left-margin\"\nvalidation = \"print-left-margin-from-default\"\n",
        "variable = \"print-border-rows\"\nvalidation = \"print-border-rows\"\n",
        "type = \"range\"\nname = \"R&ange\"\nx = 2\ny = 4\nwidth = 12\nvariable = \"print-range\"\n",
        "value = 3\nvariable = \"print-port\"\n", "variable = \"print-header\"\nvalidation = \"print-border-columns\"\n"})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\n" << text;
}

TEST(TalyxcPrint, PrintNamesTheSourceDoesNotKnowOrMisusesAreReported) {
  // Puts one control in a dialog that is the same for each case. The added fields land at the end,
  // under [[menu.controls]], so a case writes only the control's type and the field it gets wrong.
  auto control = [](const std::string& fields) {
    return "[[menu]]\nname = \"&D\"\nx = 10\ny = 4\nwidth = 40\nheight = 10\n[[menu.controls]]\nname = \"&X\"\n" +
           fields;
  };
  // Besides unknown names, the cases bind a known variable to a control of the wrong type: a
  // margin needs a "number" control, a header a "text" one, the print range a "range" one. The
  // message has to name the type that fits.
  struct Case {
    std::string source;
    const char* says;
  } cases[] = {
      {"[[menu]]\nname = \"&P\"\ncommand = \"print-everything\"\n", "unknown command name"},
      {control("type = \"text\"\nvariable = \"print-nothing\"\n"), "unknown dialog variable"},
      {control("type = \"text\"\nvariable = \"print-left-margin\"\n"), "is edited by a \"number\" control"},
      {control("type = \"check\"\nvariable = \"print-header\"\n"), "is edited by a \"text\""},
      {control("type = \"number\"\nvariable = \"print-range\"\n"), "is edited by a \"range\" control"},
      {control("type = \"text\"\nvalidation = \"print-everything\"\n"), "unknown validation"},
  };
  for (const Case& c : cases) {
    auto compiled = compileText(c.source);
    EXPECT_FALSE(compiled.ok) << c.source;
    // The whole error text is searched, so the message need not be the first one reported.
    EXPECT_NE(problems(compiled.errors).find(c.says), std::string::npos) << problems(compiled.errors);
  }
}

}  // namespace
