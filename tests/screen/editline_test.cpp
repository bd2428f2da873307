// The line editor on its own: its keys in each kind of edit, the length
// limit, templates while typing, what the panel line shows (prompt,
// scrolled text, the password mask, the cursor) and F9's replacement of a
// typed formula by its value.
#include <gtest/gtest.h>

#include <string>

#include "edit_fixture.h"
#include "screen/entry.h"
#include "screen/format.h"
#include "screen/template.h"
#include "store/intl.h"

namespace {

using namespace edittest;

// These tests call the editor directly and do not go through start(), so no application is loaded.
// The class therefore repeats the screen steps of start() itself: colours, 25 lines and layout.
class EditLineTest : public EditTest {
 protected:
  void SetUp() override {
    // Must come first: it clears the recorded keys, snapshots and beeps and installs the key
    // source that editLine reads from.
    EditTest::SetUp();
    activateColourSet(appSettings, ColourSet::kNormal);
    screenSetMode(25);
    layoutScreen();
  }
};

const char* kindName(EditKind kind) {
  switch (kind) {
    case EditKind::kEntry: return "entry";
    case EditKind::kEdit: return "edit";
    case EditKind::kAnswer: return "answer";
    case EditKind::kSecret: return "secret";
    case EditKind::kQuestion: return "question";
  }
  // The switch has no default, so a compiler that warns about unhandled enumerators can point out
  // a new EditKind. This line answers for a value outside the list.
  return "?";
}

// Each row types a script into a fresh edit and compares the outcome. An initial text opens with
// the cursor at its end: in "abcdefgh" Shift-Tab goes from position 8 to 3, so X lands after
// "abc".
TEST_F(EditLineTest, KeysDependOnTheKindOfEdit) {
  struct Case {
    const char* what;
    EditKind kind;
    const char* initial;
    const char* script;
    bool accepted;
    const char* text;
    // The 0 in the cancelled rows is a filler, as the end key is compared for accepted edits
    // alone.
    int endKey;
    int beeps;
  };
  // A script without a closing key runs the queue dry, recordingRead then returns false and the
  // edit cancels; the "abc" row relies on this. In the last row the four beeps are one each for
  // Left, Home, F2 and Del, and both typed letters still arrive.
  const Case cases[] = {
      {"Enter accepts", EditKind::kAnswer, "", "abc~", true, "abc", kKeyEnter, 0},
      {"insert at the cursor", EditKind::kEdit, "", "ac{LEFT}b~", true, "abc", kKeyEnter, 0},
      {"overwrite after Ins", EditKind::kEdit, "abc", "{HOME}{INS}XY~", true, "XYc", kKeyEnter, 0},
      {"overwrite past the end appends", EditKind::kEdit, "ab", "{INS}cd~", true, "abcd", kKeyEnter, 0},
      {"Del at the cursor", EditKind::kEdit, "abc", "{HOME}{DEL}~", true, "bc", kKeyEnter, 0},
      {"Del at the end beeps", EditKind::kEdit, "abc", "{DEL}~", true, "abc", kKeyEnter, 1},
      {"Backspace left of the cursor", EditKind::kEdit, "abc", "{LEFT}{BS}~", true, "ac", kKeyEnter, 0},
      {"Tab is five Right", EditKind::kEdit, "abcdefgh", "{HOME}{TAB}X~", true, "abcdeXfgh", kKeyEnter, 0},
      {"Shift-Tab is five Left", EditKind::kEdit, "abcdefgh", "{BTAB}X~", true, "abcXdefgh", kKeyEnter, 0},
      {"Home and End", EditKind::kEdit, "bc", "{HOME}a{END}d~", true, "abcd", kKeyEnter, 0},
      {"Right stops at the end", EditKind::kEdit, "ab", "{RIGHT}c~", true, "abc", kKeyEnter, 0},
      {"Esc clears, a second Esc cancels", EditKind::kEntry, "", "ab{ESC}{ESC}", false, "", 0, 0},
      {"Esc clears the old text of an edit", EditKind::kEdit, "old", "{ESC}new~", true, "new", kKeyEnter, 0},
      {"Backspace on an empty answer cancels", EditKind::kAnswer, "", "a{BS}{BS}", false, "", 0, 0},
      {"Backspace on an empty entry beeps", EditKind::kEntry, "", "{BS}x~", true, "x", kKeyEnter, 1},
      {"entry: Down accepts", EditKind::kEntry, "", "5{DOWN}", true, "5", kKeyDown, 0},
      {"entry: Left accepts", EditKind::kEntry, "", "5{LEFT}", true, "5", kKeyLeft, 0},
      {"entry: Tab accepts", EditKind::kEntry, "", "5{TAB}", true, "5", kKeyTab, 0},
      {"entry: F6 accepts", EditKind::kEntry, "", "5{F6}", true, "5", kKeyF6, 0},
      {"edit: Left moves, Up accepts", EditKind::kEdit, "ab", "{LEFT}X{UP}", true, "aXb", kKeyUp, 0},
      {"edit: PgDn accepts", EditKind::kEdit, "ab", "{PGDN}", true, "ab", kKeyPgDn, 0},
      {"edit: F6 accepts", EditKind::kEdit, "ab", "{F6}", true, "ab", kKeyF6, 0},
      {"answer: Left ends as Enter", EditKind::kAnswer, "x", "{LEFT}", true, "x", kKeyLeft, 0},
      {"answer: Home ends as Enter", EditKind::kAnswer, "x", "{HOME}", true, "x", kKeyHome, 0},
      {"F2 beeps in an answer", EditKind::kAnswer, "", "{F2}a~", true, "a", kKeyEnter, 1},
      {"F9 beeps outside an entry", EditKind::kEdit, "1+1", "{F9}~", true, "1+1", kKeyEnter, 1},
      {"a key without meaning beeps", EditKind::kAnswer, "", "{F10}a~", true, "a", kKeyEnter, 1},
      {"the end of the keys cancels", EditKind::kAnswer, "", "abc", false, "", 0, 0},
      {"question: Esc gives the empty answer at once", EditKind::kQuestion, "", "ab{ESC}", false, "", 0, 0},
      {"question: Backspace takes back, never cancels", EditKind::kQuestion, "", "ab{BS}{BS}{BS}c~", true, "c", kKeyEnter, 0},
      {"question: cursor and function keys beep", EditKind::kQuestion, "", "a{LEFT}{HOME}{F2}{DEL}b~", true, "ab", kKeyEnter, 4},
  };
  for (const Case& c : cases) {
    soundLogReset();
    // An edit may end before its script is used up, and keys left in the queue would be read by
    // the next row.
    queuedKeys().clear();
    keys(c.script);
    EditResult r = editLine(c.kind, c.initial);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(r.accepted, c.accepted);
    EXPECT_EQ(r.text, c.text);
    if (c.accepted) {
      EXPECT_EQ(r.endKey, c.endKey);
    }
    EXPECT_EQ(beeps(), c.beeps);
  }
}

TEST_F(EditLineTest, F2SwitchesBetweenEntryAndEditKinds) {
  // F2 turns the entry into an edit, so Left moves between a and b instead of accepting, and X
  // gives "aXb". The second F2 turns it back, and Down then ends an entry.
  keys("ab{F2}{LEFT}X{F2}{DOWN}");
  EditResult r = editLine(EditKind::kEntry, "");
  EXPECT_TRUE(r.accepted);
  EXPECT_EQ(r.text, "aXb");
  EXPECT_EQ(r.endKey, kKeyDown);
  EXPECT_EQ(r.kind, EditKind::kEntry) << kindName(r.kind);

  // With a single F2 the edit is never switched back, so the result reports the kind in force at
  // the end, not the one passed in.
  keys("{F2}{LEFT}~");
  r = editLine(EditKind::kEntry, "");
  EXPECT_EQ(r.kind, EditKind::kEdit) << kindName(r.kind);
  EXPECT_EQ(r.endKey, kKeyEnter) << "Left moves the cursor once the entry became an edit";
}

TEST_F(EditLineTest, TextStopsAt240CharactersWithABeep) {
  // One character more than the limit: the last one is refused with the single beep expected
  // below, and the text before it stays whole.
  keys(std::string(kMaxEditLength + 1, 'a') + "~");
  EditResult r = editLine(EditKind::kAnswer, "");
  EXPECT_EQ(r.text, std::string(kMaxEditLength, 'a'));
  EXPECT_EQ(beeps(), 1);

  // Overwriting inside a full line is no growth.
  soundLogReset();
  keys("{HOME}{INS}b~");
  r = editLine(EditKind::kEdit, std::string(kMaxEditLength, 'a'));
  EXPECT_EQ(r.text, "b" + std::string(kMaxEditLength - 1, 'a'));
  EXPECT_EQ(beeps(), 0);
  // A longer initial text is cut to the limit.
  keys("~");
  r = editLine(EditKind::kEdit, std::string(300, 'c'));
  EXPECT_EQ(r.text.size(), size_t(kMaxEditLength));
}

TEST_F(EditLineTest, InsShowsOverwriteOnTheBottomLineUntilTheEditEnds) {
  keys("a{INS}b~");
  EditResult r = editLine(EditKind::kEntry, "");
  EXPECT_EQ(r.text, "ab");
  ASSERT_EQ(snapshots().size(), 4u);   // before a, Ins, b and Enter
  // A snapshot is taken before its key is handed over. Number 1 was taken with Ins still waiting,
  // so it shows insert mode; the effect of Ins is first seen in number 2.
  EXPECT_FALSE(snapshots()[1].overwrite);
  EXPECT_TRUE(snapshots()[2].overwrite);
  EXPECT_EQ(snapshots()[2].bottom.substr(0, 5), "  OVR");
  EXPECT_FALSE(panelState.status.overwrite) << "every edit ends in insert mode";
  // Rows count from 0, so 24 is the bottom one of 25 lines. This checks that the indicator has
  // left the screen as well as the flag.
  EXPECT_EQ(screenRowText(24).find("OVR"), std::string::npos);
}

TEST_F(EditLineTest, PromptAndTextOnLineTwoWithTheCursorAndEditMode) {
  setPanelTitle(2, "Second title");
  keys("Bob~");
  std::string answer;
  ASSERT_TRUE(askTextWithPrompt("Name: ", EditKind::kAnswer, &answer));
  EXPECT_EQ(answer, "Bob");
  // The last picture was taken when Enter was about to be read, so it holds the complete answer
  // with the prompt still open.
  const Snapshot& open = lastSnapshot();
  EXPECT_EQ(open.line2, "Name: Bob");
  EXPECT_EQ(open.cursorRow, 1);
  // The prompt fills columns 0 to 5 and "Bob" 6 to 8, which puts the cursor on column 9.
  EXPECT_EQ(open.cursorColumn, 9);
  EXPECT_EQ(open.mode, kModeEdit);
  // Snapshots keep text but no attributes, so the colours are read from the live screen, after the
  // prompt has returned.
  for (int column = 0; column < kScreenColumns; ++column)
    EXPECT_EQ(screenCell(1, column).attr, colourAttribute(kColourEntryRange)) << column;
  // Afterwards the panel has its line back and the mode is what it was.
  EXPECT_EQ(panelState.mode, kModeReady);
  EXPECT_EQ(screenRowText(1), "Second title");
}

TEST_F(EditLineTest, PromptMessageAndPasswordMask) {
  setPanelMessageLookup([](int n) { return n == 12 ? std::string("Password: ") : std::string(); });
  keys("abcdefgh~");
  std::string answer;
  ASSERT_TRUE(askText(12, EditKind::kSecret, &answer));
  setPanelMessageLookup(nullptr);
  EXPECT_EQ(answer, "abcdefgh");
  // One X stands for each of the eight characters typed; the mask affects the display and not the
  // answer handed back.
  EXPECT_EQ(lastSnapshot().line2, "Password: XXXXXXXX");

  keys("{ESC}");
  // A marker value: a cancelled prompt must leave the caller's string as it was. One Esc is enough
  // here because the answer is still empty.
  answer = "untouched";
  EXPECT_FALSE(askTextWithPrompt("Name: ", EditKind::kAnswer, &answer));
  EXPECT_EQ(answer, "untouched");
}

TEST_F(EditLineTest, TheLineScrollsToKeepTheCursorInView) {
  std::string text;
  // Running digits make a wrong scroll offset visible, unless it is off by a multiple of ten,
  // where the length of the shown text tells.
  for (int i = 0; i < 100; ++i) text += char('0' + i % 10);
  keys("{HOME}{RIGHT}{END}~");
  ASSERT_TRUE(editLine(EditKind::kEdit, text).accepted);
  ASSERT_EQ(snapshots().size(), 4u);
  // At the end: the last 79 characters and the cursor just after them.
  EXPECT_EQ(snapshots()[0].line2, text.substr(21));
  // The cursor is at position 100 and the first character shown is number 21, so it stands on 100
  // - 21 = 79, the last of the 80 columns.
  EXPECT_EQ(snapshots()[0].cursorColumn, 79);
  // Home shows the start; moving right within the field does not scroll.
  EXPECT_EQ(snapshots()[1].line2, text.substr(0, 80));
  EXPECT_EQ(snapshots()[1].cursorColumn, 0);
  EXPECT_EQ(snapshots()[2].line2, text.substr(0, 80));
  EXPECT_EQ(snapshots()[2].cursorColumn, 1);
  // End returns to the same scroll offset that the edit opened with.
  EXPECT_EQ(snapshots()[3].line2, text.substr(21));
}

TEST_F(EditLineTest, ACallersBoxHoldsTheLineAndScrollsWithinIt) {
  setPanelTitle(2, "Second title");
  repaintPanel();
  // Row 10, starting at column 20, five columns wide. After seven letters the cursor needs the
  // fifth column, 24, which leaves four for text: "defg".
  EditArea box{10, 20, 5};
  EditRequest request;
  request.kind = EditKind::kAnswer;
  // The request holds a pointer, so the box has to live until editLineWith returns.
  request.area = &box;
  keys("abcdefg~");
  EditResult r = editLineWith(request);
  EXPECT_EQ(r.text, "abcdefg");
  const Snapshot& open = lastSnapshot();
  EXPECT_EQ(open.line2, "Second title");
  EXPECT_EQ(snapshotRow(open, 10), std::string(20, ' ') + "defg");   // the cursor stands on the fifth column
  EXPECT_EQ(open.cursorRow, 10);
  EXPECT_EQ(open.cursorColumn, 24);
}

// Typed characters fill placeholders, and the result is the template with its literals and without
// trailing blanks. With "a5" the a is refused with a beep and the 5 takes the first place, giving
// "(5  )    -".
TEST_F(EditLineTest, TemplatesAcceptTheirCharacterClassesAndSkipLiterals) {
  struct Case {
    const char* templ;
    const char* initial;
    const char* script;
    const char* text;
    int beeps;
  };
  // A template in which no placeholder was filled gives an empty text, not its bare literals, as
  // the lone "/" row shows. In the row with four Left keys, six digits are in; four steps back
  // reach the third, which the 9 replaces.
  const Case cases[] = {
      {"(999) 999-9999", "", "5551234567~", "(555) 123-4567", 0},
      {"(999) 999-9999", "", "a5~", "(5  )    -", 1},
      {"(99)", "", "123~", "(12)", 1},                  // full
      {"!!!", "", "abc~", "ABC", 0},
      {"L", "", "t~", "T", 0},
      {"L", "", "x~", "", 1},
      {"Y", "", "t~", "", 1},
      {"Y", "", "n~", "N", 0},
      {"#99", "", " 12~", " 12", 0},
      {"#99", "", "-1a2~", "-12", 1},
      {"AAA", "", "a1b~", "ab", 1},
      {"NNN", "", "a1-~", "a1", 1},
      {"PPPPPP", "", "c:\\x y~", "c:\\xy", 1},
      {"XXX", "", "a b~", "a b", 0},
      // The decimal point right-aligns what was typed before it.
      {"9,999.99", "", "12.5~", " , 12.5", 0},
      {"9,999.99", "", "1234.56~", "1,234.56", 0},
      // A separator typed early pads the group with a zero.
      {"99/99/999", "", "5/3/91~", "05/03/91", 0},
      {"99/99/999", "", "/~", "", 1},
      // Left and Right step between placeholders.
      {"(999) 999-9999", "", "555123{LEFT}{LEFT}{LEFT}{LEFT}9~", "(559) 123-", 0},
      {"(999) 999-9999", "", "55{LEFT}{RIGHT}{RIGHT}7~", "(55 ) 7  -", 0},
      // Backspace and Esc blank placeholders; literals stay.
      {"(999)", "", "12{BS}3~", "(13 )", 0},
      {"99", "", "1{ESC}2~", "2", 0},
      {"99", "", "1{ESC}{ESC}", "", 0},
  };
  for (const Case& c : cases) {
    soundLogReset();
    queuedKeys().clear();
    keys(c.script);
    EditResult r = editLine(EditKind::kEntry, c.initial, c.templ);
    // Several rows share a template, so the script is needed to tell them apart in a failure.
    SCOPED_TRACE(std::string(c.templ) + " typed " + c.script);
    EXPECT_EQ(r.text, c.text);
    EXPECT_EQ(beeps(), c.beeps);
  }
}

TEST_F(EditLineTest, AnExistingTextIsLaidIntoTheTemplate) {
  struct Case {
    const char* templ;
    const char* initial;
    const char* shown;   // line 2 while editing
  };
  // In the first row the label's leading apostrophe is dropped and its literals fall onto those of
  // the template; the second row reaches the same line from bare digits. "-3" shows the decimal
  // point although none was in the text.
  const Case cases[] = {
      {"(999) 999-9999", "'(555) 123-4567", "(555) 123-4567"},
      {"(999) 999-9999", "5551234567", "(555) 123-4567"},
      {"9,999.99", "12.5", " , 12.5"},
      {"9,999.99", "-3", " ,  3."},   // no "9" place takes the sign
      {"#,##9.99", "-3", " , -3."},
      {"99-AAA-999", "05-Mar-91", "05-Mar-91"},
  };
  for (const Case& c : cases) {
    snapshots().clear();
    keys("~");
    EditResult r = editLine(EditKind::kEdit, c.initial, c.templ);
    SCOPED_TRACE(c.initial);
    EXPECT_TRUE(r.accepted);
    // Enter is the sole key, so the one snapshot shows the text as laid out, before any typing
    // could change it.
    ASSERT_EQ(snapshots().size(), 1u);
    EXPECT_EQ(snapshots()[0].line2, c.shown);
  }
}

TEST_F(EditLineTest, BuiltInTemplatesFollowTheInternationalLayouts) {
  struct Case {
    uint16_t styleWord, numberWord;
    int dateIntl, timeIntl;
    const char* templ;
  };
  // The date setting changes the separators of the numeric dates (formats 4 and 5 here), and the
  // time setting those of times 8 and 9. The yes/no row is decided by the style word alone. The
  // last two rows have no built-in template and give an empty text.
  const Case cases[] = {
      {kStyleYesNo, 0, 1, 1, "L"},
      {0, kNumDateTime | 1, 1, 1, "99-AAA-999"},
      {0, kNumDateTime | 2, 1, 1, "99-AAA"},
      {0, kNumDateTime | 3, 1, 1, "AAA-999"},
      {0, kNumDateTime | 4, 1, 1, "99/99/999"},
      {0, kNumDateTime | 4, 3, 1, "99.99.999"},
      {0, kNumDateTime | 4, 4, 1, "99-99-999"},
      {0, kNumDateTime | 5, 2, 1, "99/999"},
      {0, kNumDateTime | 6, 1, 1, "99:99:99 AM"},
      {0, kNumDateTime | 7, 1, 1, "99:99 AM"},
      {0, kNumDateTime | 8, 1, 2, "99.99.99"},
      {0, kNumDateTime | 9, 1, 3, "99,99"},
      {0, kNumDateTime | 8, 1, 4, "99h99m99s"},
      {0, kNumDateTime | 9, 1, 4, "99h99m"},
      {0, kNumDateTime | 0, 1, 1, ""},
      {kStyleGeneral, 2, 1, 1, ""},
  };
  for (const Case& c : cases) {
    // These settings are shared globals, so each row sets both and does not depend on the row
    // before it.
    international.dateIntl = c.dateIntl;
    international.timeIntl = c.timeIntl;
    EXPECT_EQ(builtInTemplate(c.styleWord, c.numberWord), c.templ) << c.numberWord;
  }
  EXPECT_TRUE(isNumericTemplate("9,999.99"));
  EXPECT_TRUE(isNumericTemplate("###"));
  // Separators alone do not make a numeric template; at least one digit place is needed. The next
  // line shows that a dash rules a template out.
  EXPECT_FALSE(isNumericTemplate(".,"));
  EXPECT_FALSE(isNumericTemplate("99-99"));
}

TEST_F(EditLineTest, F9ReplacesAnEntryByItsValue) {
  struct Case {
    const char* script;
    const char* shown;   // line 2 after F9
    int beeps;
  };
  // A text result comes back with a label apostrophe, and a division by zero counts as a value, so
  // it is replaced without a beep. The unfinished "1+" cannot be evaluated: it stays as typed and
  // beeps.
  const Case cases[] = {
      {"1/2{F9}", "0.5", 0},
      {"+2*3{F9}", "6", 0},
      {"+\"ab\"&\"c\"{F9}", "'abc", 0},
      {"1/0{F9}", "@ERR", 0},
      {"1+{F9}", "1+", 1},
  };
  for (const Case& c : cases) {
    soundLogReset();
    snapshots().clear();
    // The added Enter ends the edit and also causes the snapshot taken after F9 has done its work,
    // which is the one compared below.
    keys(std::string(c.script) + "~");
    EditResult r = editLine(EditKind::kEntry, "");
    SCOPED_TRACE(c.script);
    EXPECT_EQ(r.text, c.shown);
    EXPECT_EQ(lastSnapshot().line2, c.shown);
    EXPECT_EQ(beeps(), c.beeps);
  }
}

}  // namespace
