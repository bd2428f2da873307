// Cells that are not plain numbers: labels of every alignment, ERR and NA,
// hidden cells, placeholders of empty input cells, the zero display and
// zero label, window default styles and the colour of each cell.
#include <string>

#include "format_fixture.h"
#include "store/store_fixture.h"

namespace {

// Checks the text and the colour that a cell's record yields once its style, its window and the
// global settings are applied. Most tests build a CellRecord in memory, put style words into the
// table at kStyle and compare the padded text from shown(); realShown() takes the value and the
// words in one call. Plain labels carry alignment and marks in their own header, which this helper
// builds as protected, while styled cells get theirs through the table entry. The zero display,
// the zero label and the window default styles outlast a single call, so later checks in a test
// depend on earlier settings. The last test reads its labels through the cell store instead.
CellHeader plainLabel(int alignment, CellHeader marks = 0) {
  return CellHeader(kKindPlainLabel | kProtectedMark | alignment | marks);
}

// A right-aligned label keeps one blank behind it: "abc" in 9 columns is 5 blanks, the text and 1
// blank. That blank is given up when the text alone fills the width, as with "abcdef" in 6.
// Centring puts the odd blank on the right: "abcd" in 9 leaves 5, split into 2 and 3.
TEST_F(FormatTest, LabelsOfEveryAlignment) {
  struct Case {
    const char* what;
    CellHeader header;
    std::string_view text;
    int width;
    const char* expected;
  } cases[] = {
      {"left", plainLabel(kAlignLeft), "abc", 9, "abc      "},
      {"vertical bar", plainLabel(kAlignBar), "abc", 9, "abc      "},
      {"right", plainLabel(kAlignRight), "abc", 9, "     abc "},
      {"unused code shows right", plainLabel(0x50), "abc", 9, "     abc "},
      {"centred", plainLabel(kAlignCentre), "abc", 9, "   abc   "},
      {"centred, odd room", plainLabel(kAlignCentre), "abcd", 9, "  abcd   "},
      {"right, filling the field", plainLabel(kAlignRight), "abcdef", 7, "abcdef "},
      {"as wide as the column spills", plainLabel(kAlignRight), "abcdef", 6, "abcdef"},
      {"repeat", plainLabel(kAlignRepeat), "-=", 9, "-=-=-=-=-"},
      {"repeat longer than the column", plainLabel(kAlignRepeat), "abcdef", 4, "abcd"},
      {"repeat empty", plainLabel(kAlignRepeat), "", 5, "     "},
      {"empty left", plainLabel(kAlignLeft), "", 3, "   "},
      {"hidden", plainLabel(kAlignLeft, kLabelHidden), "abc", 5, "     "},
  };
  for (const Case& c : cases) {
    CellRecord r = labelCell(c.header, c.text);
    EXPECT_EQ(shown(&r, c.width), c.expected) << c.what;
  }
}

// The view supplies only the alignment here, since the text is passed separately from the empty
// record. Twelve characters in a width of 9 come back as all twelve, so the width is a minimum for
// labels; "right 8c" has 8 and still gets its trailing blank.
TEST_F(FormatTest, LongerLabelsAreNeverCut) {
  CellRecord r = labelCell(plainLabel(kAlignRight), "");
  CellView view = loadCellView(&r, 0);
  DisplayText out;
  viewDisplayText(view, r, "twelve chars", 9, &out);
  EXPECT_EQ(out.view(), "twelve chars");
  viewDisplayText(view, r, "right 8c", 9, &out);
  EXPECT_EQ(out.view(), "right 8c ");
}

TEST_F(FormatTest, StyledLabelsTakeTheirAlignmentFromTheStyle) {
  setEntry(kStyle, {kAlignCentre, 0, 0});
  CellRecord r = labelCell(CellHeader(kKindStyledLabel | kProtectedMark | kStyle), "abc");
  EXPECT_EQ(shown(&r, 9), "   abc   ");
  // Only the table entry changes; the record is reused as it is, because the style is looked up
  // again for each display.
  setEntry(kStyle, {kAlignRight | kAttrHidden, 0, 0});
  EXPECT_EQ(shown(&r, 9), "         ");
}

// The error words need their letters plus a trailing blank, so ERR takes 4 columns and NA takes 3;
// anything narrower fills with asterisks, as a number does. The fixed format with two decimals has
// no effect on them.
TEST_F(FormatTest, ErrAndNa) {
  CellRecord r = realCell(0, kProtectedMark | kValueErr);
  setEntry(kStyle, formats({{kFormatFixed, 2}}));
  EXPECT_EQ(shown(&r, 3), "***");
  EXPECT_EQ(shown(&r, 4), "ERR ");
  EXPECT_EQ(shown(&r, 9), "     ERR ");
  r = realCell(0, kProtectedMark | kValueNa);
  EXPECT_EQ(shown(&r, 2), "**");
  EXPECT_EQ(shown(&r, 3), "NA ");
  // A label whose formula failed shows the same.
  CellRecord label = labelCell(CellHeader(kKindStyledLabel | kValueErr | kStyle), "");
  EXPECT_EQ(shown(&label, 5), " ERR ");
}

TEST_F(FormatTest, AbsentAndHiddenCellsShowBlank) {
  EXPECT_EQ(shown(nullptr, 6), "      ");
  EXPECT_EQ(realShown(5, {kAttrHidden, 0, 0}, 4), "    ");
  EXPECT_EQ(realShown(5, {kAttrHidden2, kStyleGeneral, kNumTrimZeros}, 4), "    ");
  // The hidden format is applied on top of a fixed one and still blanks the cell.
  EXPECT_EQ(realShown(5, formats({{kFormatFixed, 0}, {kFormatHidden, 0}}), 4), "    ");
}

// The placeholder fills the width less one blank at each side: 4 marks in 6 columns, none in 2 or
// 1. It needs an empty value and an unprotected cell as well as the attribute.
TEST_F(FormatTest, PlaceholdersOfEmptyInputCells) {
  struct Case {
    uint16_t attrWord;
    CellHeader marks;
    int width;
    const char* expected;
  } cases[] = {
      {kAttrPlaceholderUnderscore, 0, 6, " ____ "},
      {kAttrPlaceholderStop, 0, 6, " .... "},
      {0x2000, 0, 6, "      "},
      {0, 0, 6, "      "},
      {kAttrPlaceholderUnderscore, 0, 2, "  "},
      {kAttrPlaceholderUnderscore, 0, 1, " "},
      // A protected empty cell waits for nothing.
      {kAttrPlaceholderUnderscore, kProtectedMark, 6, "      "},
  };
  for (const Case& c : cases) {
    setEntry(kStyle, {c.attrWord, kStyleGeneral, kNumTrimZeros});
    // The record holds the number 0, yet no zero may appear: the empty mark decides before the
    // value does.
    CellRecord r = realCell(0, CellHeader(kValueEmpty | c.marks));
    EXPECT_EQ(shown(&r, c.width), c.expected) << c.attrWord << " " << c.width;
  }
}

// Negative zero counts as zero, and other values keep their format whatever the setting. The zero
// label follows label rules: its prefix picks the alignment, and a 19-character label overruns the
// 9 columns uncut.
TEST_F(FormatTest, ZeroDisplayAndZeroLabel) {
  StyleWords fixed2 = formats({{kFormatFixed, 2}});
  struct Case {
    int zeroDisplay;
    const char* zeroLabel;
    double value;
    const char* expected;
  } cases[] = {
      {kZerosShown, "", 0, "    0.00 "},
      {kZerosBlank, "", 0, "         "},
      {kZerosBlank, "", -0.0, "         "},
      {kZerosBlank, "", 1, "    1.00 "},
      {kZerosLabel, "^none", 0, "  none   "},
      {kZerosLabel, "\"zero", 0, "    zero "},
      {kZerosLabel, "nil", 0, "nil      "},
      {kZerosLabel, "\\*", 0, "*********"},
      {kZerosLabel, "a much longer label", 0, "a much longer label"},
      {kZerosLabel, "", 0, "         "},
      {kZerosLabel, "^none", 2, "    2.00 "},
  };
  // The last case leaves the label display with "^none" in force, and both checks after the loop
  // rely on it. A case added at the end must keep that state.
  for (const Case& c : cases) {
    ASSERT_TRUE(setZeroDisplay(c.zeroDisplay));
    setZeroLabel(c.zeroLabel);
    EXPECT_EQ(realShown(c.value, fixed2, 9), c.expected) << c.zeroLabel << " " << c.value;
  }
  // The blank-zero bit wins over the zero label.
  EXPECT_EQ(realShown(0, formats({{kFormatFixed, 2}, {kFormatBlankZero, 0}}), 9), "         ");
  // Integer zeros too.
  setEntry(kStyle, fixed2);
  CellRecord r = longCell(0);
  EXPECT_EQ(shown(&r, 9), "  none   ");
}

// One record and one table entry serve several windows; only the window index passed to shown()
// selects the default words.
TEST_F(FormatTest, WindowDefaultStyles) {
  StyleWords useDefault = formats({{kFormatReset, 0}});
  ASSERT_EQ(useDefault.styleWord, kStyleUseDefault);
  setWindowDefaultStyle(0, {0, kStyleGeneral, kNumTrimZeros});
  setWindowDefaultStyle(1, formats({{kFormatFixed, 2}}));
  setEntry(kStyle, useDefault);
  CellRecord r = realCell(1234.5);
  EXPECT_EQ(shown(&r, 9, 0), "  1234.5 ");
  EXPECT_EQ(shown(&r, 9, 1), " 1234.50 ");

  // The window's hide mark inverts the cell's own hiding.
  setWindowDefaultStyle(2, {kAttrHidden, kStyleGeneral, kNumTrimZeros});
  EXPECT_EQ(shown(&r, 9, 2), "         ");
  // Cell and window now both carry the hide mark, so the two cancel and the number shows again.
  setEntry(kStyle, {kAttrHidden, kStyleUseDefault, 0});
  EXPECT_EQ(shown(&r, 9, 2), "  1234.5 ");
  // A cell with words of its own ignores the window's hiding.
  setEntry(kStyle, formats({{kFormatFixed, 1}}));
  EXPECT_EQ(shown(&r, 9, 2), "  1234.5 ");
}

TEST_F(FormatTest, ParenthesesBitIsDroppedWhileTheSignStyleIsOn) {
  setEntry(kStyle, formats({{kFormatComma, 2}}));
  CellRecord r = realCell(-1);
  // The comma format does set the parentheses bit, as the second check proves; loading the view
  // strips it until negativeParens is on. The setting is read at each load, so the same record
  // gives both results.
  EXPECT_EQ(loadCellView(&r, 0).numberWord & kNumParentheses, 0);
  international.negativeParens = true;
  EXPECT_NE(loadCellView(&r, 0).numberWord & kNumParentheses, 0);
}

// The special marks outrank protection: a pointer stop gives 16 although protected, and a detached
// formula gives 14 although unprotected. Hiding a plain label cancels its colour mark, giving 0
// instead of 1.
TEST_F(FormatTest, CellColours) {
  setEntry(kStyle, formats({{kFormatGeneral, 0}}));
  setEntry(2, {kAttrColour15, kStyleGeneral, kNumTrimZeros});
  struct Case {
    const char* what;
    CellRecord record;
    int colour;
  } cases[] = {
      {"protected", realCell(1), 0},
      {"unprotected", realCell(1, 0), 1},
      {"pointer stop", realCell(1, kProtectedMark | kPointerStopMark), 16},
      {"detached formula", realCell(1, kFormulaMark | kFormulaDetached), 14},
      {"plain label", labelCell(plainLabel(kAlignLeft), "a"), 0},
      {"plain label with colour mark", labelCell(plainLabel(kAlignLeft, kLabelColourMark), "a"), 1},
      {"hidden label", labelCell(plainLabel(kAlignLeft, kLabelHidden | kLabelColourMark), "a"), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(colourOf(c.record), c.colour) << c.what;
  CellRecord marked = realCell(1, 0);
  // The old style index must be cleared before 2 is put in, or the bits of both would mix. Entry 2
  // names colour 15, which replaces the 1 of an unprotected cell.
  marked.header = CellHeader((marked.header & ~kStyleIndexMask) | 2);
  EXPECT_EQ(colourOf(marked), 15);
}

// A plain label has no table entry, so its header marks are turned into attribute bits and the
// other two words stay 0. A null record loads as a view that is not present.
TEST_F(FormatTest, PlainLabelMarksLoadIntoTheView) {
  CellRecord r = labelCell(plainLabel(kAlignCentre, kLabelAttributeMark | kLabelHidden), "x");
  CellView view = loadCellView(&r, 0);
  EXPECT_TRUE(view.hidden);
  EXPECT_EQ(view.attrWord, kAttrInputCell | kAttrHidden2);
  EXPECT_EQ(view.styleWord, 0);
  EXPECT_EQ(view.numberWord, 0);
  EXPECT_FALSE(loadCellView(nullptr, 0).present);
}

// Labels longer than the record holds come from the store's text chunks.
class FormatStoreTest : public StoreFixture {
 protected:
  // This fixture does not derive from FormatTest, so it resets the international settings itself;
  // other tests change them.
  void SetUp() override {
    StoreFixture::SetUp();
    resetInternationalSettings();
  }
};

TEST_F(FormatStoreTest, LabelTextsFromTheStore) {
  ASSERT_TRUE(createCells(2, 3, 2, 4, CellHeader(kKindPlainLabel | kAlignCentre)));
  ASSERT_TRUE(findCell(2, 3));
  ASSERT_TRUE(setCellText("abcdefg"));
  ASSERT_TRUE(findCell(2, 4));
  ASSERT_TRUE(setCellText("a label of some length"));

  DisplayText out;
  // findCell makes a cell current, and store.current follows it, so each cell has to be found
  // again before it is displayed.
  ASSERT_TRUE(findCell(2, 3));
  cellDisplayText(store.current, 9, 0, &out);
  EXPECT_EQ(out.view(), " abcdefg ");
  ASSERT_TRUE(findCell(2, 4));
  cellDisplayText(store.current, 9, 0, &out);
  EXPECT_EQ(out.view(), "a label of some length");
}

}  // namespace
