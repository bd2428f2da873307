// Cell entry: what a typed entry stores (numbers, formulas' results,
// labels and their prefixes, yes/no, dates and times through the built-in
// masks), what refuses it (protection, edit locks, an unreadable text),
// the edit text that F2 starts from, in-cell editing, the recalculation
// and the move that follow, and the template table's masks and validation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edit_fixture.h"
#include "formula/asm.h"
#include "functions/datetime.h"
#include "screen/entry.h"
#include "screen/format.h"
#include "store/cellentry.h"
#include "store/intl.h"
#include "store/settings.h"

// The test assembler is built into this program as well.
#include "formula/asm.cpp"

namespace {

using namespace edittest;
using formulatest::unitCode;

constexpr int kGeneral = 0;
constexpr int kYesNo = 1;
constexpr int kDate1 = 2;    // 05-Mar-91
constexpr int kTime7 = 3;    // 01:30 PM
constexpr int kFixed2 = 4;
constexpr int kDate4 = 5;    // 03/05/91

StyleSpec styleOf(int code, int decimals = 0) {
  StyleWords w;
  setFormat(&w, code, decimals);
  return StyleSpec{w.attrWord, w.styleWord, w.numberWord};
}

int32_t serialOf(int year, int month, int day) {
  int32_t serial = 0;
  EXPECT_TRUE(dateSerial(year, month, day, &serial));
  return serial;
}

class EntryTest : public EditTest {
 protected:
  // Row 1: a number, a yes/no, a date and a time cell, a protected number
  // and a formula (twice the number). Row 2: cells of every kind for F2.
  static ApplicationDescription application() {
    ApplicationDescription d;
    d.styles = {styleOf(kFormatGeneral),
                styleOf(kFormatYesNo),
                styleOf(kFormatFirstDateTime),        // kind 1
                styleOf(kFormatFirstDateTime + 6),    // kind 7
                styleOf(kFormatFixed, 2),
                styleOf(kFormatFirstDateTime + 3)};   // kind 4
    d.cells = {
        realCell(1, 1, kGeneral),
        realCell(2, 1, kYesNo),
        realCell(3, 1, kDate1),
        realCell(4, 1, kTime7),
        realCell(5, 1, kGeneral, kProtectedMark),
        realCell(6, 1, kGeneral, kProtectedMark | kFormulaMark | kValueEmpty),
        realCell(7, 1, kDate4),
        plainLabelCell(1, 2, "right", kAlignRight),
        realCell(2, 2, kGeneral, kValueErr),
        longCell(3, 2, kGeneral, kValueNa),
        realCell(4, 2, kFixed2),
        longCell(5, 2, kGeneral),
    };
    d.formulas = {{6, 1, unitCode("F1", "Cell A1 Int 2 Multiply")}};
    return d;
  }

  void SetUp() override {
    EditTest::SetUp();
    start(application());
    setNumber(1, 1, 5);
    setNumber(5, 1, 5);
    setNumber(4, 2, 1234.5);
    ASSERT_TRUE(findCell(5, 2));
    ASSERT_TRUE(setLong(42));
  }

  // Types the first key through READY mode's entry, then the rest.
  static void enter(int column, int row, std::string_view script) {
    pointTo(column, row);
    keys(script.substr(1));
    startEntry(uint8_t(script[0]));
  }
  static void edit(int column, int row, std::string_view script) {
    pointTo(column, row);
    keys(script);
    editCell();
  }
};

struct Expected {
  CellValueKind kind;
  double number;
  std::string text;
};
Expected number(double value) { return Expected{CellValueKind::kReal, value, {}}; }
Expected label(std::string text) { return Expected{CellValueKind::kLabel, 0, std::move(text)}; }
Expected plainLabel(std::string text) { return Expected{CellValueKind::kPlainLabel, 0, std::move(text)}; }
Expected error() { return Expected{CellValueKind::kErr, 0, {}}; }

::testing::AssertionResult holds(int column, int row, const Expected& e) {
  CellValue v = cellAt(column, row);
  auto numeric = [](CellValueKind k) { return k == CellValueKind::kReal || k == CellValueKind::kLong; };
  // Numbers compare by value, whichever record kind holds them.
  bool same = v.kind == e.kind || (numeric(v.kind) && numeric(e.kind));
  if (same && numeric(e.kind)) same = (v.kind == CellValueKind::kLong ? double(v.integer) : v.real) == e.number;
  if (same && (e.kind == CellValueKind::kLabel || e.kind == CellValueKind::kPlainLabel)) same = v.text == e.text;
  if (same) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "kind " << int(v.kind) << " real " << v.real << " long " << v.integer
                                       << " text \"" << v.text << "\"";
}

TEST_F(EntryTest, TypedTextBecomesANumberAFormulasResultOrALabel) {
  struct Case {
    const char* typed;
    Expected stored;
  };
  const Case cases[] = {
      {"1/2~", number(0.5)},
      {"12~", number(12)},
      {"-3.25~", number(-3.25)},
      {".5~", number(0.5)},
      {"+2*3~", number(6)},
      {"1/0~", error()},
      {"a+b~", label("a+b")},
      {"'123~", label("123")},
      {"Total~", label("Total")},
      {"+\"ab\"&\"c\"~", label("abc")},   // a text result is a label
  };
  for (const Case& c : cases) {
    enter(1, 1, c.typed);
    EXPECT_TRUE(holds(1, 1, c.stored)) << c.typed;
  }
  EXPECT_EQ(beeps(), 0);
}

TEST_F(EntryTest, APrefixOrTheDefaultPrefixGivesAPlainLabelItsAlignment) {
  struct Case {
    char defaultPrefix;
    const char* typed;
    LabelAlignment alignment;
    const char* text;
  };
  const Case cases[] = {
      {'\'', "Total~", kAlignLeft, "Total"},
      {'^', "Total~", kAlignCentre, "Total"},
      {'"', "Total~", kAlignRight, "Total"},
      {'^', "'Total~", kAlignLeft, "Total"},
      {'\'', "\\-~", kAlignRepeat, "-"},
      {'\'', "|x~", kAlignBar, "x"},
  };
  for (const Case& c : cases) {
    sheet.defaultLabelPrefix = c.defaultPrefix;
    enter(1, 2, c.typed);
    ASSERT_TRUE(findCell(1, 2));
    EXPECT_TRUE(isPlainLabel(store.currentHeader)) << c.typed;
    EXPECT_EQ(labelAlignment(store.currentHeader), c.alignment) << c.typed;
    EXPECT_TRUE(holds(1, 2, plainLabel(c.text))) << c.typed;
  }
}

TEST_F(EntryTest, AnUnreadableFormulaKeepsTheLineOpenInEditKind) {
  // End would accept in entry kind; in edit kind it goes to the end.
  enter(1, 1, "+(1~{END})~");
  EXPECT_TRUE(holds(1, 1, number(1)));
  EXPECT_EQ(beeps(), 1);
  ASSERT_EQ(snapshots().size(), 6u);
  EXPECT_EQ(snapshots()[3].line2, "+(1");
  EXPECT_EQ(snapshots()[3].mode, kModeEdit);

  soundLogReset();
  enter(1, 1, "+(~");   // the keys end: the entry is cancelled
  EXPECT_TRUE(holds(1, 1, number(1)));
  EXPECT_EQ(beeps(), 1);
}

TEST_F(EntryTest, YesNoCellsTakeTheFirstLetter) {
  struct Case {
    const char* typed;
    int stored;
  };
  const Case cases[] = {{"t~", 1}, {"N~", 0}, {"y~", 1}, {"f~", 0}};
  for (const Case& c : cases) {
    enter(2, 1, c.typed);
    EXPECT_TRUE(holds(2, 1, number(double(c.stored)))) << c.typed;
  }
  // The built-in mask takes nothing else.
  enter(2, 1, "x5~");
  EXPECT_EQ(beeps(), 2);
  EXPECT_TRUE(holds(2, 1, number(0)));
}

TEST_F(EntryTest, DatesAndTimesAreReadThroughTheBuiltInMasks) {
  struct Case {
    int column;
    const char* typed;
    Expected stored;
  };
  const Case cases[] = {
      {3, "05mar91~", number(double(serialOf(91, 3, 5)))},
      {3, "5-Mar-091~", number(double(serialOf(91, 3, 5)))},   // padded, three-place year
      {3, "01jan101~", number(double(serialOf(101, 1, 1)))},
      {7, "3/5/91~", number(double(serialOf(91, 3, 5)))},     // month first
      {4, "0130P~", number((13 * 60 + 30) / 1440.0)},
      {4, "1215a~", number(15 / 1440.0)},
  };
  for (const Case& c : cases) {
    enter(c.column, 1, c.typed);
    EXPECT_TRUE(holds(c.column, 1, c.stored)) << c.typed;
  }
  EXPECT_EQ(beeps(), 0);

  // An impossible date beeps and stays in the line; the keys then run out.
  enter(3, 1, "32jan91~");
  EXPECT_EQ(beeps(), 1);
  EXPECT_TRUE(holds(3, 1, number(double(serialOf(101, 1, 1)))));
}

TEST_F(EntryTest, EscClearsTheLineThenCancelsTheEntry) {
  enter(1, 1, "12{ESC}{ESC}");
  ASSERT_EQ(snapshots().size(), 3u);
  EXPECT_EQ(snapshots()[1].line2, "12");
  EXPECT_EQ(snapshots()[2].line2, "");
  EXPECT_EQ(snapshots()[2].mode, kModeEdit);
  EXPECT_TRUE(holds(1, 1, number(5)));
  EXPECT_EQ(panelState.mode, kModeReady);
}

TEST_F(EntryTest, ProtectionAndEditLocksRefuseTheEntryWithABeep) {
  struct Case {
    const char* what;
    bool protection;
    int locks;
    int column, row;
    bool changes;
  };
  const Case cases[] = {
      {"protected cell, protection on", true, 0, 5, 1, false},
      {"protected cell, protection off", false, 0, 5, 1, true},
      {"unprotected cell, protection on", true, 0, 1, 1, true},
      {"missing cell, protection on", true, 0, 9, 9, false},
      {"missing cell, creating locked", false, 1 << kLockCreateCells, 9, 9, false},
      {"missing cell, locked only at the keyboard", false, 1 << (kLockCreateCells + 4), 9, 9, false},
      {"unstyled cell, changing locked", false, 1 << kLockUnstyledChange, 1, 1, false},
  };
  for (const Case& c : cases) {
    soundLogReset();
    snapshots().clear();
    queuedKeys().clear();
    if (exists(9, 9)) {
      ASSERT_TRUE(deleteCells(9, 9, 9, 9));
    }
    panelState.globalProtection = c.protection;
    setEditLocks(appSettings, c.locks);
    if (c.column != 9) setNumber(c.column, c.row, 5);
    enter(c.column, c.row, "77~");
    SCOPED_TRACE(c.what);
    if (c.changes) {
      EXPECT_TRUE(holds(c.column, c.row, number(77)));
      EXPECT_EQ(beeps(), 0);
    } else {
      if (c.column == 9) {
        EXPECT_FALSE(exists(9, 9));
      } else {
        EXPECT_TRUE(holds(c.column, c.row, number(5)));
      }
      EXPECT_EQ(beeps(), 1);
      EXPECT_TRUE(snapshots().empty()) << "no edit line opens";
    }
  }
  // F2 is refused the same way.
  panelState.globalProtection = true;
  setEditLocks(appSettings, 0);
  setNumber(5, 1, 5);
  soundLogReset();
  edit(5, 1, "{ESC}0~");
  EXPECT_EQ(beeps(), 1);
  EXPECT_TRUE(holds(5, 1, number(5)));
}

TEST_F(EntryTest, ALockedPlainLabelTakesOnlyText) {
  setEditLocks(appSettings, 1 << kLockReplaceLabel);
  enter(1, 2, "5~");
  EXPECT_EQ(beeps(), 1);
  EXPECT_TRUE(holds(1, 2, plainLabel("right")));
  enter(1, 2, "left~");
  EXPECT_TRUE(holds(1, 2, plainLabel("left")));
  EXPECT_EQ(beeps(), 1);
}

TEST_F(EntryTest, F2StartsFromTheCellsEditText) {
  setNumber(2, 1, 1);
  ASSERT_EQ(storeCellValue(3, 1, longEntry(serialOf(91, 3, 5))), EntryResult::kStored);
  setNumber(4, 1, (13 * 60 + 30) / 1440.0);
  struct Case {
    int column, row;
    const char* shown;
  };
  const Case cases[] = {
      {1, 2, "\"right"},     // a label behind the prefix of its alignment
      {2, 2, "@ERR"},
      {3, 2, "@NA"},
      {4, 2, "1234.5"},      // raw, not the cell's format
      {5, 2, "42"},
      {1, 1, "5"},
      {2, 1, "Y"},           // through the built-in masks
      {3, 1, "05-Mar-91"},
      {4, 1, "01:30 PM"},
      {9, 9, ""},
  };
  for (const Case& c : cases) {
    snapshots().clear();
    edit(c.column, c.row, "~");
    ASSERT_EQ(snapshots().size(), 1u);
    EXPECT_EQ(snapshots()[0].line2, c.shown) << c.column << "," << c.row;
    EXPECT_EQ(snapshots()[0].mode, kModeEdit);
  }
  // Accepting the edit text unchanged keeps the values.
  EXPECT_TRUE(holds(1, 2, plainLabel("right")));
  EXPECT_TRUE(holds(2, 2, error()));
  EXPECT_TRUE(holds(4, 2, number(1234.5)));
  EXPECT_TRUE(holds(3, 1, number(double(serialOf(91, 3, 5)))));
  EXPECT_TRUE(holds(4, 1, number((13 * 60 + 30) / 1440.0)));
  EXPECT_FALSE(exists(9, 9));
  EXPECT_EQ(beeps(), 0);

  // In edit kind Left moves; Up accepts.
  edit(5, 2, "{LEFT}1{UP}");
  EXPECT_TRUE(holds(5, 2, number(412)));
}

TEST_F(EntryTest, F9ShowsTheValueAndEnterStoresIt) {
  enter(1, 1, "1/2{F9}~");
  EXPECT_EQ(lastSnapshot().line2, "0.5");
  EXPECT_TRUE(holds(1, 1, number(0.5)));
}

TEST_F(EntryTest, AnEntryStopsAt240Characters) {
  enter(1, 1, std::string(kMaxEditLength + 1, 'x') + "~");
  EXPECT_TRUE(holds(1, 1, label(std::string(kMaxEditLength, 'x'))));
  EXPECT_EQ(beeps(), 1);
}

TEST_F(EntryTest, TheEntryRecalculatesAndADirectionKeyMovesThePointer) {
  enter(1, 1, "21{DOWN}");
  EXPECT_TRUE(holds(1, 1, number(21)));
  EXPECT_TRUE(holds(6, 1, number(42)));
  EXPECT_EQ(currentWindow().pointer.column, 1);
  EXPECT_EQ(currentWindow().pointer.row, 2);
  // The window shows the new values and the cell line the new contents.
  EXPECT_NE(screenRowText(4).find("21"), std::string::npos);
  EXPECT_NE(screenRowText(4).find("42"), std::string::npos);

  // Enter stays on the cell.
  enter(1, 1, "3~");
  EXPECT_EQ(currentWindow().pointer.row, 1);
  EXPECT_TRUE(holds(6, 1, number(6)));
}

TEST_F(EntryTest, InCellEditingDrawsOnTheCellAndOverTheEmptyCellsBeside) {
  editSettings.inCell = true;
  setPanelTitle(2, "Title two");
  repaintPanel();
  enter(1, 5, "abcdefghijkl~");
  const Snapshot& open = lastSnapshot();
  // Sheet row 5 is screen row 8; column A starts after the row frame.
  EXPECT_EQ(snapshotRow(open, 8), "5   abcdefghijkl");
  EXPECT_EQ(open.cursorRow, 8);
  EXPECT_EQ(open.cursorColumn, 16);
  EXPECT_EQ(open.line2, "Title two");
  // The field is two longer than the text; the rest of the extent is blank.
  EXPECT_TRUE(holds(1, 5, label("abcdefghijkl")));
  EXPECT_EQ(screenRowText(8), "5   abcdefghijkl");

  // A filled neighbour ends the extent: the field scrolls inside the cell.
  snapshots().clear();
  enter(1, 1, "abcdefghijkl~");
  EXPECT_EQ(snapshotRow(lastSnapshot(), 4).substr(4, 9), "efghijkl ");
}

TEST_F(EntryTest, InCellFieldColours) {
  editSettings.inCell = true;
  keys("~");
  pointTo(1, 5);
  // Read the attributes while the line is open: the accept check sees them.
  static std::vector<uint8_t> seen;
  seen.clear();
  EditRequest request;
  request.kind = EditKind::kEntry;
  request.inCell = true;
  request.cell = CellAddress{1, 5};
  request.initialText = "abc";
  request.accept = [](void*, const std::string&, int, EditKind*) {
    for (int c = 0; c < kScreenColumns; ++c) seen.push_back(screenCell(8, c).attr);
    return true;
  };
  EditResult r = editLineWith(request);
  EXPECT_TRUE(r.accepted);
  ASSERT_EQ(seen.size(), size_t(kScreenColumns));
  for (int c = 4; c < 13; ++c) EXPECT_EQ(seen[size_t(c)], colourAttribute(kColourEntryRange)) << c;
  for (int c = 13; c < kScreenColumns; ++c) EXPECT_EQ(seen[size_t(c)], colourAttribute(kColourWorksheet)) << c;
}

// ---------------------------------------------------------------------------
// The template table

class TemplateTableTest : public EditTest {
 protected:
  // The table D10..G21: column E names the cells of each row, F holds the
  // mask, G the validation, D the help screen. D9 is its input cell.
  static ApplicationDescription application() {
    ApplicationDescription d;
    d.styles = {styleOf(kFormatGeneral)};
    for (int row = 2; row <= 12; ++row) d.cells.push_back(realCell(2, row, kGeneral));
    d.cells.push_back(realCell(3, 2, kGeneral));
    d.cells.push_back(realCell(3, 3, kGeneral));
    auto label = [&](int column, int row, const char* text) {
      d.cells.push_back(plainLabelCell(column, row, text));
    };
    auto formula = [&](int column, int row, const char* name, const char* code) {
      d.cells.push_back(realCell(column, row, kGeneral, kFormulaMark | kValueEmpty));
      d.formulas.push_back({int16_t(column), int16_t(row), unitCode(name, code)});
    };
    d.cells.push_back(realCell(4, 10, kGeneral));   // help screen 7
    label(5, 10, "B2");
    label(7, 10, "+D9>100");
    label(5, 11, "B3");
    label(7, 11, ":H1..H2");
    label(5, 12, "B4");
    label(7, 12, ":H3");
    label(5, 13, "B5");
    label(7, 13, ":NOSUCH");
    label(5, 14, "B6");
    label(7, 14, "+(");
    label(5, 15, "B7");
    formula(7, 15, "G15", "Cell D9 Int 100 Greater");
    label(5, 16, "B8");
    formula(7, 16, "G16", "Int 1 Int 0 Divide");
    label(5, 17, "B9");
    label(7, 17, "+\"no\"");
    label(5, 18, "B10");
    d.cells.push_back(realCell(7, 18, kGeneral));   // a plain number
    label(5, 19, "B11");
    label(7, 19, "+D9*1000");
    label(5, 20, "B12");
    label(7, 20, "+D9/120");
    label(5, 21, "A1..C30");
    label(6, 21, "X");
    label(5, 22, "C3");
    label(6, 22, "(999) 999-9999");
    d.cells.push_back(realCell(8, 1, kGeneral));
    formula(8, 2, "H2", "Cell D9 Int 100 Greater");
    d.cells.push_back(realCell(8, 3, kGeneral));
    return d;
  }

  void SetUp() override {
    EditTest::SetUp();
    start(application());
    setNumber(4, 10, 7);
    setNumber(7, 18, 5);
    templateTable.range = CellRange{4, 10, 7, 22};
    templateTable.set = true;
  }

  static void enter(int column, int row, std::string_view script) {
    pointTo(column, row);
    keys(script.substr(1));
    startEntry(uint8_t(script[0]));
  }
};

TEST_F(TemplateTableTest, ARefusedEntryStaysInTheLineWithItsValueInTheInputCell) {
  enter(2, 2, "150~");   // refused; then the keys run out
  EXPECT_EQ(beeps(), 1);
  EXPECT_TRUE(holds(2, 2, number(0)));
  EXPECT_TRUE(holds(4, 9, number(150)));
  EXPECT_EQ(helpScreens(), std::vector<int>{7});

  soundLogReset();
  snapshots().clear();
  enter(2, 2, "150~{BS}{BS}{BS}50~");
  ASSERT_EQ(snapshots().size(), 9u);
  EXPECT_EQ(snapshots()[3].line2, "150");
  EXPECT_EQ(snapshots()[3].mode, kModeEdit);
  EXPECT_TRUE(holds(2, 2, number(50)));
  EXPECT_TRUE(holds(4, 9, number(50)));
  EXPECT_EQ(beeps(), 1);
  EXPECT_TRUE(shownNumbers().empty());
}

TEST_F(TemplateTableTest, TheValidationDecidesByItsKind) {
  struct Case {
    const char* what;
    int row;            // of column B
    const char* typed;
    bool stored;
    int message;        // 0: none
  };
  const Case cases[] = {
      {"a range's last formula: false", 3, "50~", true, 0},
      {"a range's last formula: true", 3, "150~", false, 0},
      {"a range that ends in no formula", 4, "50~", false, kMsgBadValidation},
      {"a range that cannot be read", 5, "50~", false, kMsgBadValidation},
      {"a formula text that cannot be read", 6, "50~", false, kMsgBadValidation},
      {"a formula cell: false", 7, "50~", true, 0},
      {"a formula cell: true", 7, "150~", false, 0},
      {"a formula cell giving ERR", 8, "50~", false, kMsgBadValidation},
      {"a text verdict counts as 0", 9, "50~", true, 0},
      {"a plain number", 10, "50~", false, kMsgBadValidation},
      {"a verdict beyond 16 bits", 11, "50~", false, 0},
      {"0.42 rounds to 0", 12, "50~", true, 0},
      {"0.5 rounds to 1", 12, "60~", false, 0},
  };
  for (const Case& c : cases) {
    soundLogReset();
    shownNumbers().clear();
    setNumber(2, c.row, 0);
    enter(2, c.row, c.typed);
    SCOPED_TRACE(c.what);
    std::string typed(c.typed);
    double value = std::stod(typed.substr(0, typed.size() - 1));
    EXPECT_TRUE(holds(2, c.row, number(c.stored ? value : 0)));
    EXPECT_TRUE(holds(4, 9, number(value))) << "the input cell takes the value";
    EXPECT_EQ(beeps() > 0, !c.stored);
    EXPECT_EQ(shownNumbers(), c.message ? std::vector<int>{c.message} : std::vector<int>{});
  }
  EXPECT_TRUE(helpScreens().empty()) << "only row 10 names a help screen";
}

TEST_F(TemplateTableTest, TheSmallestCoveringRangeGivesTheMask) {
  // C2 lies only in A1..C30, whose mask takes one character.
  enter(3, 2, "ab~");
  EXPECT_TRUE(holds(3, 2, label("a")));
  EXPECT_EQ(beeps(), 1);
  // C3 lies in both; its own row's mask wins, and the literals make it no formula.
  soundLogReset();
  enter(3, 3, "5551234567~");
  EXPECT_TRUE(holds(3, 3, label("(555) 123-4567")));
  EXPECT_EQ(beeps(), 0);

  TemplateRowHit hit;
  ASSERT_TRUE(findTemplateRow(3, 3, &hit));
  EXPECT_EQ(hit.row, 22);
  EXPECT_EQ(hit.mask, "(999) 999-9999");
  ASSERT_TRUE(findTemplateRow(2, 2, &hit));
  EXPECT_EQ(hit.row, 10);
  EXPECT_EQ(hit.mask, "");
  EXPECT_FALSE(findTemplateRow(9, 40, &hit));
  templateTable.set = false;
  EXPECT_FALSE(findTemplateRow(2, 2, &hit));
}

TEST_F(TemplateTableTest, ATableInRowOneRefusesEveryValidatedEntry) {
  templateTable.range = CellRange{4, 1, 7, 22};
  enter(2, 2, "50~");
  EXPECT_TRUE(holds(2, 2, number(0)));
  EXPECT_EQ(shownNumbers(), std::vector<int>{kMsgTableInFirstRow});
  EXPECT_GE(beeps(), 1);
  // A row without a validation is not concerned.
  soundLogReset();
  enter(3, 2, "z~");
  EXPECT_TRUE(holds(3, 2, label("z")));
  EXPECT_EQ(beeps(), 0);
}

}  // namespace
