// The source reader: what cells, styles and settings become, and the
// errors a faulty source gives, each with its place.
#include "talyxc_fixture.h"

#include "store/stylewords.h"
#include "store/settings.h"

namespace {

using talyxctest::cellAt;
using talyxctest::compileText;
using talyxctest::problems;

struct ErrorCase {
  // Becomes the suffix of the test's name through the generator at the end of the list, so it must
  // be unique and hold only letters, digits and underscores, or GoogleTest rejects it.
  const char* name;
  const char* source;
  // Both count from 1, and the column counts characters, not bytes: in AccentedLetterOutsideQuotes
  // the stray sign is at 12, though two accented letters of two bytes each before it put it at
  // byte 14.
  int line, column;
  // An empty string is found in any message, so TomlSyntax checks the place alone.
  const char* says;   // a part of the message
};

class SourceErrors : public ::testing::TestWithParam<ErrorCase> {};

// Only the first problem is compared and others may follow it. Problems are listed in source
// order, so a case has to put the fault it is about before any other.
TEST_P(SourceErrors, NameTheirPlaceAndWhatIsWrong) {
  const ErrorCase& c = GetParam();
  auto compiled = compileText(c.source);
  ASSERT_FALSE(compiled.ok);
  // ASSERT because front() on an empty vector is undefined.
  ASSERT_FALSE(compiled.errors.empty());
  const SourceProblem& first = compiled.errors.front();
  EXPECT_EQ(first.where.file, "app.toml");
  EXPECT_EQ(first.where.line, c.line) << problems(compiled.errors);
  EXPECT_EQ(first.where.column, c.column) << problems(compiled.errors);
  EXPECT_NE(first.message.find(c.says), std::string::npos) << problems(compiled.errors);
}

// The place tells what is at fault: an unknown field is reported at its key, a bad value at the
// value (A1 = "+B1*" at column 6), and a menu item without a name or with two actions at its
// [[menu]] header. Names collide without regard to case, as TOTAL and total do. A control's place
// adds up with its dialog's: x = 251 in a dialog at x = 5 gives 256. The cells of a row count on
// from its first, so the third of a row at A1 is C1, beyond a used area that ends at B9.
INSTANTIATE_TEST_SUITE_P(
    Talyxc, SourceErrors,
    ::testing::Values(
        ErrorCase{"UnknownCellAddress", "[cells]\nA1 = 1\nIW3 = 2\n", 3, 1, "\"IW3\" is no cell address"},
        ErrorCase{"RowZero", "[cells]\nB0 = 2\n", 2, 1, "no cell address"},
        ErrorCase{"BadFormula", "[cells]\nA1 = \"+B1*\"\n", 2, 6, "bad formula in A1"},
        ErrorCase{"UnknownFunction", "[cells]\nA1 = \"@NOSUCH(1)\"\n", 2, 6,
                  "refused at character 7: an unknown function name"},
        ErrorCase{"DuplicateName", "[names]\nTOTAL = \"A1\"\n[[macros]]\nname = \"total\"\nat = \"B1\"\nlines = []\n", 4,
                  8, "\"TOTAL\" is given twice (first at line 2"},
        ErrorCase{"UnknownField", "[settings]\nquit_confirm = true\n", 2, 1, "unknown field \"quit_confirm\""},
        ErrorCase{"UnknownTable", "[cell]\nA1 = 1\n", 1, 2, "unknown field \"cell\""},
        ErrorCase{"UnknownCellField", "[cells]\nA1 = { value = 1, styl = \"x\" }\n", 2, 19, "unknown field \"styl\""},
        ErrorCase{"UnknownStyle", "[cells]\nA1 = { value = 1, style = \"money\" }\n", 2, 27,
                  "no style is named \"money\""},
        ErrorCase{"CellTwice", "[cells]\nA1 = 1\n[[rows]]\nat = \"A1\"\ncells = [2]\n", 5, 10, "A1 is given twice"},
        ErrorCase{"WrongType", "[settings]\nquit_confirmation = 1\n", 2, 21, "must be true or false"},
        ErrorCase{"BadChoice", "[worksheet]\nrecalculation = \"sometimes\"\n", 2, 17, "one of \"automatic\""},
        ErrorCase{"TomlSyntax", "[cells]\nA1 = \n", 2, 6, ""},
        // A name may lie outside the used area (a macro's does); a formula
        // may not read there through it.
        ErrorCase{"FormulaReadsOutsideThroughAName",
                  "[worksheet]\nused_area = \"C5\"\n[names]\nFAR = \"Z9\"\n[cells]\nA1 = \"+FAR*2\"\n", 6, 6,
                  "reads Z9, outside the used area C5"},
        // Characters outside ASCII stand only inside strings and comments
        // (an accented letter inside a string is fine: "\xC3\xA9t\xC3\xA9").
        ErrorCase{"AccentedLetterOutsideQuotes", "[cells]\nA1 = \"\xC3\xA9t\xC3\xA9\" \xC2\xA1\n# \xC3\xA9\n", 2, 12,
                  "not ASCII stands outside quotes"},
        ErrorCase{"AccentedLetterAsEscape", "[cells]\nA1 = \"\"\"a\\\xC3\xA9\"\"\"\n", 2, 11,
                  "a backslash in a string is followed by a character that is not ASCII"},
        ErrorCase{"AccentedLetterAfterContinuation", "[cells]\nA1 = \"\"\"a \\\n  \xCE\xB1\"\"\"\n", 3, 3,
                  "a line continued with a backslash"},
        // Keys that start with no key character: the parser's own checks
        // report them, none of its assertions is reached.
        ErrorCase{"TableKeyStartsBadly", "[?a]", 1, 2, "saw '?'"},
        ErrorCase{"DottedKeyStartsBadly", "a.?b = 1\n", 1, 3, "saw '?'"},
        ErrorCase{"ArrayTableKeyStartsBadly", "[[?]]\n", 1, 3, "saw '?'"},
        ErrorCase{"StyleOnPlainLabel", "[[styles]]\nname = \"x\"\n[cells]\nA1 = { value = \"'a\", style = \"x\" }\n", 4,
                  6, "a plain label has no style"},
        ErrorCase{"UnknownCommandName", "[[menu]]\nname = \"&Quit\"\ncommand = \"leave\"\n", 3, 11,
                  "unknown command name \"leave\""},
        ErrorCase{"CommandNumberOutOfRange", "[[menu]]\nname = \"&Quit\"\ncommand = 999\n", 3, 11,
                  "from 1000 to 5999"},
        ErrorCase{"MenuItemWithoutName", "[[menu]]\nhelp = \"no name\"\ncommand = \"quit\"\n", 1, 1,
                  "a menu item needs a \"name\""},
        ErrorCase{"MacroItemNamingNoRange", "[[menu]]\nname = \"&Go\"\nmacro = \"\\\\G\"\n", 3, 9,
                  "no range is named \"\\G\""},
        ErrorCase{"MenuItemWithTwoActions", "[[menu]]\nname = \"&Go\"\ncommand = 1138\nmacro = \"A1\"\n", 1, 1,
                  "one of \"command\", \"macro\", \"items\" and \"controls\""},
        ErrorCase{"AcceleratorMarksNothing", "[[menu]]\nname = \"Go&\"\ncommand = 1138\n", 2, 8,
                  "one \"&\" marks the accelerator"},
        ErrorCase{"EmptySubmenu", "[[menu]]\nname = \"&File\"\nitems = []\n", 3, 9, "at least one item"},
        ErrorCase{"UnknownMenuField", "[[menu]]\nname = \"&Go\"\ncommand = 1138\nhint = \"x\"\n", 4, 1,
                  "unknown field \"hint\" in a menu item"},
        ErrorCase{"MenuNotAnArray", "menu = \"Quit\"\n", 1, 8, "a menu is an array of items"},
        ErrorCase{"DialogBoxTooSmall", "[[menu]]\nname = \"&D\"\nwidth = 10\nheight = 10\ncontrols = []\n", 5, 12,
                  "24 to 80 columns wide"},
        ErrorCase{"DialogOffTheScreen", "[[menu]]\nname = \"&D\"\nx = 60\nwidth = 30\nheight = 10\ncontrols = []\n", 6, 12,
                  "lies on the screen"},
        ErrorCase{"UnknownControlType", "[[menu]]\nname = \"&D\"\nx = 5\ny = 3\nwidth = 40\nheight = 10\n[[menu.controls]]\ntype = \"slider\"\n", 8, 8,
                  "unknown control type \"slider\" (known: range, real"},
        ErrorCase{"ControlWithoutType", "[[menu]]\nname = \"&D\"\nx = 5\ny = 3\nwidth = 40\nheight = 10\n[[menu.controls]]\nname = \"&A\"\n", 7, 1,
                  "a control needs a \"type\""},
        ErrorCase{"ControlCellNamesNothing", "[[menu]]\nname = \"&D\"\nx = 5\ny = 3\nwidth = 40\nheight = 10\n[[menu.controls]]\ntype = \"text\"\ncell = \"NOWHERE\"\n", 9, 8,
                  "\"NOWHERE\" is neither"},
        ErrorCase{"ControlWithHelpAndCell", "[[menu]]\nname = \"&D\"\nx = 5\ny = 3\nwidth = 40\nheight = 10\n[[menu.controls]]\ntype = \"text\"\nhelp = \"x\"\ncell = \"B2\"\n", 10, 8,
                  "not both"},
        ErrorCase{"ControlOffTheScreen", "[[menu]]\nname = \"&D\"\nx = 5\ny = 3\nwidth = 40\nheight = 10\n[[menu.controls]]\ntype = \"label\"\nx = 251\n", 9, 5,
                  "at 256 on the screen"},
        ErrorCase{"CheckBoxBitOutOfRange", "[[menu]]\nname = \"&D\"\nx = 5\ny = 3\nwidth = 40\nheight = 10\n[[menu.controls]]\ntype = \"check\"\nbit = 17\n", 9, 7,
                  "from 1 to 16"},
        ErrorCase{"CustomControlWithValidation", "[[menu]]\nname = \"&D\"\nx = 5\ny = 3\nwidth = 40\nheight = 10\n[[menu.controls]]\ntype = \"real\"\nvalidation = 3\n", 9, 14,
                  "the routine of its type"},
        ErrorCase{"ValidationOfAPlainItem", "[[menu]]\nname = \"&Q\"\ncommand = \"quit\"\nvalidation = 1\n", 4, 14,
                  "only a dialog"},
        ErrorCase{"UnknownCharacterClass", "[[menu]]\nname = \"&D\"\nx = 5\ny = 3\nwidth = 40\nheight = 10\n[[menu.controls]]\ntype = \"text\"\nchars = \"hex\"\n", 9, 9,
                  "\"chars\" is any, file"},
        ErrorCase{"PunctuationOutOfRange", "[international]\npunctuation = 9\n", 2, 15, "from 1 to 8"},
        ErrorCase{"CurrencyTooLong", "[international]\ncurrency = \"DOLLARS AND CENTS\"\n", 2, 12,
                  "1 to 15 characters"},
        ErrorCase{"UnknownZeroDisplay", "[international]\nzeros = \"dashes\"\n", 2, 9, "one of \"shown\""},
        ErrorCase{"CellOutsideTheUsedArea", "[worksheet]\nused_area = \"H60\"\n[cells]\nA60 = 1\nA61 = 2\n", 5, 7,
                  "A61 lies outside the used area A1..H60 (used_area at line 2, column 13)"},
        ErrorCase{"FormulaOutsideTheUsedArea", "[worksheet]\nused_area = \"H60\"\n[cells]\nI1 = \"+A1\"\n", 4, 6,
                  "I1 lies outside the used area"},
        ErrorCase{"RowRunsOutOfTheUsedArea",
                  "[worksheet]\nused_area = \"B9\"\n[[rows]]\nat = \"A1\"\ncells = [1, 2, { label = \"x\" }]\n", 5, 16,
                  "C1 lies outside the used area A1..B9"},
        ErrorCase{"ScreenLinesTheEngineCannotShow", "[settings]\nscreen_lines = 30\n", 2, 16, "24, 42 or 49"},
        ErrorCase{"ScreenColumnsTheEngineCannotShow", "[settings]\nscreen_columns = 132\n", 2, 18,
                  "\"screen_columns\" is 80"},
        ErrorCase{"WaitForKeyAtNoPlace",
                  "[settings]\ntitle_mode = \"wait-for-key\"\nloading_message = { column = 0, row = 0 }\n", 3, 19,
                  "needs column 1 to 80 and row 1 to 25"},
        ErrorCase{"MessageTooLong",
                  "[messages]\n19 = "
                  "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\"\n",
                  2, 6, "longer than 80"}),
    [](const auto& test) { return std::string(test.param.name); });

// The reader goes on after a fault: the bad address, the unknown cell field and the unknown
// setting each give one problem. The exact count also shows that A1, left without a usable value,
// brings no second complaint.
TEST(TalyxcSource, ReportsEveryErrorNotOnlyTheFirst) {
  auto compiled = compileText("[cells]\nZZZ1 = 1\nA1 = { valu = 2 }\n[settings]\nbogus = 1\n");
  EXPECT_EQ(compiled.errors.size(), 3u) << problems(compiled.errors);
}

TEST(TalyxcSource, FormulaErrorsComeInTheSameRunInSourceOrder) {
  auto compiled =
      compileText("[cells]\nA1 = \"+B1*\"\nA2 = { valu = 2 }\nA3 = \"@NOSUCH(1)\"\n[settings]\nbogus = 1\n");
  EXPECT_FALSE(compiled.ok);
  std::vector<int> lines;
  for (const SourceProblem& p : compiled.errors) lines.push_back(p.where.line);
  EXPECT_EQ(lines, (std::vector<int>{2, 3, 4, 6})) << problems(compiled.errors);
}

// Column E lies beyond the used area A1..C5, where a number or a formula is refused
// (CellOutsideTheUsedArea, FormulaOutsideTheUsedArea); a plain label, a macro's name and its lines
// are accepted there.
TEST(TalyxcSource, PlainLabelsAndNamesMayStandOutsideTheUsedArea) {
  // Macros sit beside the worksheet: their lines live in the application
  // file, not in the data file that holds the used area.
  auto compiled = compileText(
      "[worksheet]\nused_area = \"C5\"\n[cells]\nE3 = \"a note\"\n[[macros]]\nname = \"\\\\G\"\nat = \"E1\"\n"
      "lines = [\"{GOTO}B2~\"]\n");
  EXPECT_TRUE(compiled.ok) << problems(compiled.errors);
}

TEST(TalyxcSource, WaitingForAKeyAloneShowsItsMessageAtTheDefaultPlace) {
  auto compiled = compileText("[settings]\ntitle_mode = \"wait-for-key\"\n");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  const ApplicationSettings& s = compiled.description.settings;
  EXPECT_EQ(titleMode(s), kTitleModeWaitForKey);
  // Without loading_message the compiler fills in column 28, row 20. Writing the place as 0, 0
  // does not ask for that default: WaitForKeyAtNoPlace shows it refused.
  EXPECT_TRUE(loadingPositionValid(s));
  EXPECT_EQ(loadingColumn(s), 28);
  EXPECT_EQ(loadingRow(s), 20);
}

// What a cell's value in the source becomes in the application file.
struct CellCase {
  // Pasted in behind "B2 = ", so it has to be one complete TOML value: a number, a quoted string
  // or an inline table.
  const char* value;          // TOML for cell B2
  // Compared whole: kind, alignment, marks and, for a styled cell, the style's index in the low
  // bits.
  CellHeader header;          // the record's header
  // Empty for a styled label: its text is a starting value, not part of the record.
  const char* text;           // plain labels: the stored text
  EntryKind initial;          // the data file's starting value (kEmpty: none)
};

class SourceCells : public ::testing::TestWithParam<CellCase> {};

TEST_P(SourceCells, BecomeRecordsAndStartingValues) {
  const CellCase& c = GetParam();
  // "in" is the second style and so has index 1, the "| 1" in the headers of the cases; a style
  // added before it would break them. B2 is the only cell in the source, so one starting value is
  // the most that can appear.
  auto compiled = compileText(std::string("[[styles]]\nname = \"plain\"\n[[styles]]\nname = \"in\"\ninput = true\n"
                                          "[cells]\nB2 = ") + c.value + "\n");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  const CellSpec* cell = cellAt(compiled.description, "B2");
  // ASSERT, since the lines below go through the pointer.
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->header, c.header) << std::hex << cell->header;
  EXPECT_EQ(cell->text, c.text);
  const auto& values = compiled.description.initialValues;
  // kEmpty asks for no entry at all, not for an entry of that kind: plain labels, formulas and the
  // cell with only a style put nothing in the starting values.
  if (c.initial == EntryKind::kEmpty) {
    EXPECT_TRUE(values.empty());
  } else {
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].value.kind, c.initial);
  }
}

// Cells are protected unless an input style opens them, so most rows carry the mark; input = false
// on the cell wins over its style and brings the mark back.
constexpr CellHeader P = kProtectedMark;

INSTANTIATE_TEST_SUITE_P(
    Talyxc, SourceCells,
    ::testing::Values(
        CellCase{"42", kKindLong | P, "", EntryKind::kLong},
        CellCase{"2.5", kKindReal | P, "", EntryKind::kReal},
        CellCase{"\"1,200\"", kKindLong | P, "", EntryKind::kLong},   // typed numbers are numbers
        CellCase{"\"Total\"", kKindPlainLabel | kAlignLeft | P, "Total", EntryKind::kEmpty},
        CellCase{"\"^Total\"", kKindPlainLabel | kAlignCentre | P, "Total", EntryKind::kEmpty},
        CellCase{"\"\\\"Total\"", kKindPlainLabel | kAlignRight | P, "Total", EntryKind::kEmpty},
        CellCase{"\"\\\\-\"", kKindPlainLabel | kAlignRepeat | P, "-", EntryKind::kEmpty},
        CellCase{"\"+A1*2\"", kKindReal | kFormulaMark | kValueEmpty | P, "", EntryKind::kEmpty},
        CellCase{"{ formula = \"5\" }", kKindReal | kFormulaMark | kValueEmpty | P, "", EntryKind::kEmpty},
        CellCase{"{ value = 3, style = \"in\" }", kKindLong | 1, "", EntryKind::kLong},   // input style: open
        CellCase{"{ value = 3, style = \"in\", input = false }", kKindLong | 1 | P, "", EntryKind::kLong},
        CellCase{"{ style = \"in\" }", kKindReal | 1 | kValueEmpty, "", EntryKind::kEmpty},
        CellCase{"{ label = \"Name\", style = \"in\" }", kKindStyledLabel | 1, "", EntryKind::kText},
        CellCase{"{ kind = \"integer\", state = \"na\" }", kKindLong | kValueNa | P, "", EntryKind::kNa},
        CellCase{"{ value = \"'secret\", hidden = true }", kKindPlainLabel | kLabelHidden | P, "secret",
                 EntryKind::kEmpty},
        CellCase{"{ value = \"=\", rows = 3 }", kKindPlainLabel | kLabelRunMark | P, "=", EntryKind::kEmpty}));

TEST(TalyxcSource, StylesAreTheirFormatWordsInTableOrder) {
  auto compiled = compileText(
      "[[styles]]\nname = \"plain\"\n"
      "[[styles]]\nname = \"money\"\nformat = \"currency\"\ndecimals = 2\n"
      "[[styles]]\nname = \"entry\"\nformat = \"fixed\"\ndecimals = 0\ninput = true\nplaceholder = \"underscore\"\n"
      "align = \"right\"\n"
      "[[styles]]\nname = \"raw\"\nwords = [1, 2, 3]\n");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  const auto& s = compiled.description.styles;
  // Table order is what a cell's style index refers to, so s[0] is "plain" and s[1] "money".
  ASSERT_EQ(s.size(), 4u);
  // The expected format words come from setFormat, so the test does not repeat their layout.
  // Input, placeholder and alignment are flags of attrWord instead, and that word is compared
  // whole.
  StyleWords money{}, entry{};
  setFormat(&money, kFormatCurrency, 2);
  setFormat(&entry, kFormatFixed, 0);
  EXPECT_EQ(s[1].numberWord, money.numberWord);
  EXPECT_EQ(s[1].styleWord, money.styleWord);
  EXPECT_EQ(s[2].numberWord, entry.numberWord);
  EXPECT_EQ(s[2].attrWord, kAttrInputCell | kAttrPlaceholderUnderscore | kAlignRight);
  // words = [1, 2, 3] gives the attribute, style and number word, in that order; the style needs
  // no other field than its name.
  EXPECT_EQ(s[3].attrWord, 1);
  EXPECT_EQ(s[3].styleWord, 2);
  EXPECT_EQ(s[3].numberWord, 3);
}

TEST(TalyxcSource, AStyledLabelStartsWithThePrefixOfItsStylesAlignment) {
  // The data file's LABEL carries the prefix the engine aligns the cell by
  // when it loads it.
  auto compiled = compileText(
      "[[styles]]\nname = \"plain\"\n[[styles]]\nname = \"mid\"\nalign = \"centre\"\ninput = true\n"
      "[cells]\nB2 = { label = \"Hi\", style = \"mid\" }\nB3 = { label = \"Lo\", style = \"plain\" }\n");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  const auto& values = compiled.description.initialValues;
  ASSERT_EQ(values.size(), 2u);
  // The text is kept without a prefix sign; the alignment stands in its own field. A style that
  // names no align gives left, as B3 shows.
  EXPECT_EQ(values[0].value.text, "Hi");
  EXPECT_EQ(values[0].value.alignment, kAlignCentre);
  EXPECT_EQ(values[1].value.alignment, kAlignLeft);
}

TEST(TalyxcSource, SettingsFieldsLandInTheSettingsBlock) {
  auto compiled = compileText(
      "[settings]\ntitle_mode = \"wait-for-key\"\nloading_message = { column = 30, row = 12 }\n"
      "application_screen = true\nquit_confirmation = true\ndata_file_extension = \"LND\"\n"
      "compression = true\nedit_locks = { create_cells = \"always\", replace_plain_labels = \"keyboard\" }\n"
      "password = \"open\"\nfile_fixed = true\nraw = [{ offset = 300, bytes = [7, 8] }]\n");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  const ApplicationSettings& s = compiled.description.settings;
  EXPECT_EQ(titleMode(s), kTitleModeWaitForKey);
  EXPECT_EQ(loadingColumn(s), 30);
  EXPECT_EQ(loadingRow(s), 12);
  EXPECT_TRUE(applicationScreenLayout(s));
  EXPECT_TRUE(quitConfirmation(s));
  EXPECT_EQ(dataFileExtensionSetting(s), "LND");
  // Equality, not a bit test: compression must be the only saving switch set.
  EXPECT_EQ(savingSwitches(s), kSaveCompressed);
  // One bit for each lock and level: "always" sets the bit of the lock's own number, "keyboard"
  // the one four places higher. Locks the source does not mention stay 0.
  EXPECT_EQ(editLocks(s), (1 << kLockCreateCells) | (1 << (kLockReplaceLabel + 4)));
  EXPECT_EQ(settingsPassword(s), "open");
  EXPECT_TRUE(applicationFileFixed(s));
  // raw writes its bytes one after the other from offset: 7 at 300, 8 at 301.
  EXPECT_EQ(settingsByte(s, 300), 7);
  EXPECT_EQ(settingsByte(s, 301), 8);
  EXPECT_EQ(settingsLength(s), kSettingsBlockBytes);
}

// After the C++ and TOML escapes the name is a backslash and a 0. The lines go down the column
// from at, the first at H1 and the second at H2, and the macro's name joins the range names, the
// only one here.
TEST(TalyxcSource, MacrosAreLabelsUnderTheirName) {
  auto compiled = compileText("[[macros]]\nname = \"\\\\0\"\nat = \"H1\"\nlines = [\"{GOTO}B3~\", \"+5\"]\n");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  const auto& d = compiled.description;
  ASSERT_EQ(d.rangeNames.size(), 1u);
  EXPECT_EQ(d.rangeNames[0].name, "\\0");
  // Macro lines are kept as written: "+5" stays a label.
  ASSERT_NE(cellAt(d, "H2"), nullptr);
  EXPECT_EQ(cellAt(d, "H2")->text, "+5");
  EXPECT_TRUE(isPlainLabel(cellAt(d, "H2")->header));
}

TEST(TalyxcSource, MessagesOverrideTheCatalogue) {
  auto compiled = compileText("[messages]\n19 = \"Nicht erlaubt\"\n39 = { text = \"Taste\", resident = true }\n");
  ASSERT_TRUE(compiled.ok) << problems(compiled.errors);
  // Number 364 is not in the source, so finding it shows that the catalogue's messages stay beside
  // the overrides. Each flag keeps the verdict on the last message with its number, so a catalogue
  // text listed after its override would fail the test.
  bool found19 = false, found39 = false, found364 = false;
  for (const MessageSpec& m : compiled.description.messages) {
    // A bare string leaves resident off; the table form can set it.
    if (m.number == 19) found19 = m.text == "Nicht erlaubt" && !m.resident;
    if (m.number == 39) found39 = m.text == "Taste" && m.resident;
    if (m.number == 364) found364 = m.text == "File not found";
  }
  EXPECT_TRUE(found19);
  EXPECT_TRUE(found39);
  EXPECT_TRUE(found364);
}

// Twelve levels open; an item on the thirteenth could never be reached.
TEST(TalyxcSource, MenusNestAtMostTwelveLevels) {
  // Builds one chain: the header grows by .items on each round, giving [[menu]], [[menu.items]],
  // [[menu.items.items]] and so on. Only the innermost item gets a command; the others open the
  // level below them, and a command there would be a second action.
  auto nested = [](int levels) {
    std::string text, header = "menu";
    for (int i = 1; i <= levels; ++i, header += ".items")
      text += "[[" + header + "]]\nname = \"&L" + std::to_string(i) + "\"\n" + (i == levels ? "command = 1138\n" : "");
    return text;
  };
  auto twelve = compileText(nested(12));
  EXPECT_TRUE(twelve.ok) << problems(twelve.errors);
  auto thirteen = compileText(nested(13));
  // The exact count shows that the twelve levels above draw no complaint of their own once the
  // thirteenth is refused.
  ASSERT_EQ(thirteen.errors.size(), 1u) << problems(thirteen.errors);
  EXPECT_NE(thirteen.errors[0].message.find("at most 12 levels"), std::string::npos);
  // Each level takes two lines, a header and a name, so the thirteenth begins at 12 * 2 + 1 = 25.
  EXPECT_EQ(thirteen.errors[0].where.line, 25) << problems(thirteen.errors);   // the thirteenth item's header
}

}  // namespace
