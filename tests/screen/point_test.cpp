// POINT mode: the range prompt's keys, the anchor and its corners, the
// prompt line and the highlight, typed answers and names, and what the
// prompt puts back when it ends. F3 with a probing name list looks at the
// prompt while it is still open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mouse.h"
#include "ready_fixture.h"
#include "screen/entry.h"

namespace {

using namespace readytest;

// What the probe saw each time F3 was pressed.
struct Seen {
  std::string pointer;
  std::string line2;
  int mode;
};
std::vector<Seen>& seen() {
  static std::vector<Seen> s;
  return s;
}
bool probe(std::string*) {
  seen().push_back(Seen{addressText(currentWindow().pointer), screenRowText(1), panelState.mode});
  return false;
}

class PointTest : public ReadyTest {
 protected:
  void SetUp() override {
    ReadyTest::SetUp();
    seen().clear();
    readyHooks.chooseRangeName = probe;
  }
  // Types the keys, prompts with "Range", and gives the answer's text
  // ("cancelled" when there is none).
  static std::string point(const std::vector<int>& keys, const CellRange* previous = nullptr) {
    type(keys);
    CellRange r{};
    bool ok = promptRangeWithText("Range", &r, previous);
    return ok ? rangeText(r) : "cancelled";
  }
  static std::vector<std::string> pointers() {
    std::vector<std::string> out;
    for (const Seen& s : seen()) out.push_back(s.pointer);
    return out;
  }
};

TEST_F(PointTest, KeysOfThePrompt) {
  struct PointCase {
    const char* name;
    std::vector<int> keys;
    const char* answer;
  };
  const PointCase cases[] = {
      {"Enter at once", {kKeyEnter}, "C3..C3"},
      {"moved", {kKeyDown, kKeyRight, kKeyEnter}, "D4..D4"},
      {"anchored and grown", {'.', kKeyDown, kKeyDown, kKeyLeft, kKeyEnter}, "B3..C5"},
      {"Esc drops the anchor and goes back to it", {kKeyRight, '.', kKeyDown, kKeyEsc, kKeyEnter}, "D3..D3"},
      {"Esc unanchored cancels", {kKeyDown, kKeyEsc}, "cancelled"},
      {"Backspace goes back to the start", {'.', kKeyDown, kKeyBackspace, kKeyRight, kKeyEnter}, "D3..D3"},
      {"break cancels", {'.', kKeyDown, kKeyBreakRequest}, "cancelled"},
      {"other keys beep and change nothing", {kKeyF2, kKeyF9, kKeyEnter}, "C3..C3"},
      {"the keys run out", {kKeyDown}, "cancelled"},
  };
  start({}, "C3");
  for (const PointCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(point(c.keys), c.answer);
    // The pointer, the window and the mode are back as they were.
    EXPECT_EQ(pointerText(), "C3");
    EXPECT_EQ(panelState.mode, kModeReady);
    EXPECT_FALSE(pointerState.pointMode);
    scriptKeysClear();
    resetKeyFetch();
  }
}

TEST_F(PointTest, PeriodMovesThePointerRoundTheCorners) {
  struct Rotation {
    const char* name;
    const char* from;
    std::vector<int> toCorner;
    std::vector<std::string> visits;
    std::vector<std::string> lines;
  };
  const Rotation rotations[] = {
      {"B2..D5",
       "B2",
       {kKeyRight, kKeyRight, kKeyDown, kKeyDown, kKeyDown},
       {"D2", "B2", "B5", "D5"},
       {"Range: B5..D2", "Range: D5..B2", "Range: D2..B5", "Range: B2..D5"}},
      {"B2..B5", "B2", {kKeyDown, kKeyDown, kKeyDown}, {"B2", "B5"}, {"Range: B5..B2", "Range: B2..B5"}},
      {"B2..D2", "B2", {kKeyRight, kKeyRight}, {"B2", "D2"}, {"Range: D2..B2", "Range: B2..D2"}},
  };
  start();
  for (const Rotation& r : rotations) {
    SCOPED_TRACE(r.name);
    seen().clear();
    place(r.from);
    std::vector<int> keys{'.'};
    keys.insert(keys.end(), r.toCorner.begin(), r.toCorner.end());
    for (size_t i = 0; i < r.visits.size(); ++i) {
      keys.push_back('.');
      keys.push_back(kKeyF3);
    }
    keys.push_back(kKeyEnter);
    // The range itself never changes.
    EXPECT_EQ(point(keys), r.name);
    EXPECT_EQ(pointers(), r.visits);
    ASSERT_EQ(seen().size(), r.lines.size());
    for (size_t i = 0; i < r.lines.size(); ++i) EXPECT_EQ(seen()[i].line2, r.lines[i]);
  }
}

TEST_F(PointTest, PromptLineModeAndHighlight) {
  start({}, "B2");
  type({kKeyF3, '.', kKeyRight, kKeyDown, kKeyF3, kKeyEnter});
  // Look at the screen while the range B2..C3 is anchored.
  static std::vector<std::vector<uint8_t>> attrs;
  attrs.clear();
  readyHooks.chooseRangeName = +[](std::string* name) {
    std::vector<uint8_t> row;
    for (int c = 0; c < 40; ++c) row.push_back(screenCell(5, c).attr);
    attrs.push_back(row);
    return probe(name);
  };
  CellRange r{};
  ASSERT_TRUE(promptRangeWithText("Where", &r));
  EXPECT_EQ(rangeText(r), "B2..C3");
  ASSERT_EQ(seen().size(), 2u);
  EXPECT_EQ(seen()[0].line2, "Where: B2");
  EXPECT_EQ(seen()[0].mode, kModePoint);
  EXPECT_EQ(seen()[1].line2, "Where: B2..C3");
  // Screen row 5 shows sheet row 2: B and C highlighted, A and D not.
  const uint8_t highlight = colourAttribute(kColourPointer), plain = colourAttribute(kColourWorksheet);
  EXPECT_EQ(attrs[1][13], highlight);
  EXPECT_EQ(attrs[1][30], highlight);
  EXPECT_EQ(attrs[1][8], plain);
  EXPECT_EQ(attrs[1][31], plain);
  EXPECT_EQ(attrs[0][22], plain);
  // Afterwards the highlight is gone and the pointer is on B2 again.
  EXPECT_EQ(screenCell(5, 22).attr, plain);
  EXPECT_EQ(screenCell(5, 13).attr, highlight);   // the pointer itself
  EXPECT_EQ(panelState.mode, kModeReady);
}

TEST_F(PointTest, ThePromptIsShownBeforeTheFirstKeyAndTakesOneColon) {
  PresentedRows line2(1);
  start({}, "C3");
  struct Case {
    const char* prompt;
    std::vector<int> keys;
    const char* first;   // line 2 when the first key is asked for
    const char* last;
  };
  const Case cases[] = {
      {"Range", {kKeyEnter}, "Range: C3", "Range: C3"},
      {"Go to: ", {kKeyEnter}, "Go to: C3", "Go to: C3"},
      {"Go to:", {'b', '2', kKeyEnter}, "Go to: C3", "Go to: b2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prompt);
    line2.shown.clear();
    type(c.keys);
    CellRange r{};
    promptRangeWithText(c.prompt, &r);
    ASSERT_FALSE(line2.shown.empty());
    EXPECT_EQ(line2.shown.front(), c.first);
    EXPECT_EQ(line2.shown.back(), c.last);
  }
}

TEST_F(PointTest, APreviousRangeStartsAnchored) {
  start({}, "A1");
  CellRange previous = range("D6", "B2");
  EXPECT_EQ(point({kKeyF3, kKeyDown, kKeyEnter}, &previous), "B2..D7");
  EXPECT_EQ(pointers(), std::vector<std::string>{"D6"});
  EXPECT_EQ(seen()[0].line2, "Range: B2..D6");
  // Esc on it drops the anchor: the pointer goes to the anchor cell.
  EXPECT_EQ(point({kKeyEsc, kKeyEnter}, &previous), "B2..B2");
  EXPECT_EQ(pointerText(), "A1");
}

TEST_F(PointTest, TitlesDoNotStopThePointerAndTheWindowIsPutBack) {
  start({}, "C3");
  setWindowTitles(0, cell("C3"), true, true);
  place("C40");
  std::string shownBefore = firstShown();
  EXPECT_EQ(point({kKeyHome, kKeyUp, kKeyLeft, kKeyF3, kKeyEnter}), "B2..B2");
  EXPECT_EQ(pointers(), std::vector<std::string>{"B2"});
  EXPECT_EQ(pointerText(), "C40");
  EXPECT_EQ(firstShown(), shownBefore);
  // READY mode keeps the pointer out of the titles again.
  place("C3");
  EXPECT_FALSE(movePointer(kKeyUp));
}

TEST_F(PointTest, ANameFromTheListIsTheAnswer) {
  ApplicationDescription d = application();
  d.rangeNames = {{"totals", CellRange{2, 10, 4, 12}}};
  startApp(d, "A1");
  readyHooks.chooseRangeName = +[](std::string* name) {
    *name = "TOTALS";
    return true;
  };
  EXPECT_EQ(point({kKeyF3}), "B10..D12");
  readyHooks.chooseRangeName = nullptr;
  soundLogReset();
  EXPECT_EQ(point({kKeyF3, kKeyEnter}), "A1..A1");
  EXPECT_EQ(beeps(), 1);
}

TEST_F(PointTest, ATypedRangeOrName) {
  ApplicationDescription d = application();
  d.rangeNames = {{"totals", CellRange{2, 10, 4, 12}}};
  startApp(d, "A1");
  type({'x', kKeyEnter});
  std::string text;
  bool works = askTextWithPrompt("", EditKind::kAnswer, &text) && text == "x";
  scriptKeysClear();
  resetKeyFetch();
  if (!works) GTEST_SKIP() << "the edit line is not there yet";
  struct Typed {
    const char* text;
    const char* answer;
  };
  const Typed typed[] = {{"c4..a1", "A1..C4"}, {"totals", "B10..D12"}, {"$B$7", "B7..B7"}};
  for (const Typed& t : typed) {
    std::vector<int> keys{'.', kKeyDown};
    for (const char* p = t.text; *p; ++p) keys.push_back(*p);
    keys.push_back(kKeyEnter);
    EXPECT_EQ(point(keys), t.answer) << t.text;
  }
  // A text that is no range: the error, and the prompt stays open.
  EXPECT_EQ(point({'n', 'o', 'n', 'e', kKeyEnter, kKeyDown, kKeyEnter}), "A2..A2");
  EXPECT_EQ(lastStoreError(), kErrBadAddress);
}

TEST_F(PointTest, MouseWhilePointing) {
  // The mouse layer hands clicks over while the prompt is open; F3 stands
  // for the moments the user clicks.
  static std::vector<PointerClick> clicks;
  static std::vector<int> produced;
  static std::vector<std::string> after;
  clicks = {{kMouseLeftButton, 6, 24},    // C3: the pointer walks there
            {kMouseLeftButton, 7, 24},    // C4, the pointer's own cell after Down: Enter
            {kMouseLeftButton, 1, 10}};   // the panel: no menu while pointing
  produced.clear();
  after.clear();
  readyHooks.chooseRangeName = +[](std::string*) {
    PointerClick e = clicks[produced.size()];
    produced.push_back(mouseAction(e));
    after.push_back(addressText(currentWindow().pointer));
    return false;
  };
  start({}, "A1");
  EXPECT_EQ(point({kKeyF3, '.', kKeyDown, kKeyF3, kKeyF3, kKeyEnter}), "C3..C4");
  EXPECT_EQ(produced, (std::vector<int>{kKeyNone, kKeyEnter, kKeyNone}));
  EXPECT_EQ(after, (std::vector<std::string>{"C3", "C4", "C4"}));
}

TEST_F(PointTest, ADragShowsTheRangeGrowAsTheMouseMoves) {
  // Anchored on B2, pressed on C2 and dragged to C4: the prompt line shows
  // each step while the button is held, the answer is where it let go.
  static std::vector<PointerClick> positions;
  static size_t next = 0;
  positions = {{kMouseLeftButton, 5, 22}, {kMouseLeftButton, 6, 22}, {kMouseLeftButton, 7, 22}};
  next = 1;
  readyHooks.readMouse = +[](PointerClick* e) {
    *e = positions[0];
    return true;
  };
  readyHooks.mouseHeld = +[](PointerClick* now) {
    if (next >= positions.size()) return false;
    *now = positions[next++];
    return true;
  };
  start({}, "B2");
  PresentedRows line2(1);
  // The press comes as the mouse's key, before the Enter typed after it.
  setMousePresent(true);
  queueMouseEvent(MouseEvent{23, 6, kMouseLeft, kMouseLeft, true});
  CellRange anchored = range("B2", "B2");
  EXPECT_EQ(point({kKeyEnter}, &anchored), "B2..C4");
  clearMouseEvents();
  setMousePresent(false);
  std::vector<std::string> steps;
  for (const std::string& s : line2.shown)
    if (steps.empty() || steps.back() != s) steps.push_back(s);
  EXPECT_EQ(steps, (std::vector<std::string>{"Range: B2..B2", "Range: B2..C2", "Range: B2..C3", "Range: B2..C4"}));
}

}  // namespace
