// The READY-mode dispatch: which key reaches which part, the beeps of keys
// whose part is not there yet, Goto, Del and erasing, F9, Enter and Esc
// with input ranges and drill-down, and the mouse.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "formula/parser.h"
#include "formula/recalc.h"
#include "ready_fixture.h"
#include "screen/entry.h"
#include "store/cellentry.h"

namespace {

using namespace readytest;

// How often each hook was called, by name.
std::map<std::string, int>& calls() {
  static std::map<std::string, int> counts;
  return counts;
}
int lastMenuKey = 0;

class ReadyKeyTest : public ReadyTest {
 protected:
  void SetUp() override {
    ReadyTest::SetUp();
    calls().clear();
    lastMenuKey = 0;
  }
  static void installHooks() {
    readyHooks.openMenu = +[](int key) {
      ++calls()["menu"];
      lastMenuKey = key;
    };
    readyHooks.repeatQuery = +[] { ++calls()["query"]; };
    readyHooks.repeatDataTable = +[] { ++calls()["table"]; };
    readyHooks.drawGraph = +[] { ++calls()["graph"]; };
    readyHooks.runMacroPrompt = +[] { ++calls()["macro"]; };
    readyHooks.runEscapeMacro = +[] { ++calls()["escape macro"]; };
    readyHooks.drillDown = +[] { ++calls()["drill down"]; };
    readyHooks.drillUp = +[] { ++calls()["drill up"]; };
    readyHooks.endDrillView = +[] { ++calls()["end drill view"]; };
  }
  // Whether the edit line has landed: a typed answer comes back.
  static bool editLineWorks() {
    type({'x', kKeyEnter});
    std::string text;
    bool works = askTextWithPrompt("", EditKind::kAnswer, &text) && text == "x";
    scriptKeysClear();
    resetKeyFetch();
    return works;
  }
};

TEST_F(ReadyKeyTest, KeysReachTheirParts) {
  struct Route {
    int key;
    const char* hook;
  };
  const Route routes[] = {
      {'/', "menu"},     {'<', "menu"},  {kKeyF7, "query"}, {kKeyF8, "table"},
      {kKeyF10, "graph"}, {kKeyAltF3, "macro"}, {kKeyEsc, "escape macro"},
  };
  start();
  // Without the parts the keys only beep.
  for (const Route& r : routes) {
    soundLogReset();
    readyKey(r.key);
    EXPECT_EQ(beeps(), 1) << r.hook;
  }
  installHooks();
  for (const Route& r : routes) {
    soundLogReset();
    int before = calls()[r.hook];
    readyKey(r.key);
    EXPECT_EQ(calls()[r.hook], before + 1) << r.hook;
    EXPECT_EQ(beeps(), 0) << r.hook;
  }
  EXPECT_EQ(lastMenuKey, '<');
}

TEST_F(ReadyKeyTest, OtherKeysBeepButBreakDoesNot) {
  const int keys[] = {kKeyF1, kKeyF4, kKeyShiftF1, kKeyIns, kFirstCommandCode, kKeyF11};
  start();
  for (int key : keys) {
    soundLogReset();
    readyKey(key);
    EXPECT_EQ(beeps(), 1) << key;
  }
  soundLogReset();
  readyKey(kKeyBreakRequest);
  EXPECT_EQ(beeps(), 0);
  EXPECT_EQ(pointerText(), "A1");
}

TEST_F(ReadyKeyTest, TheMenuKeyClearsOverwrite) {
  start();
  installHooks();
  panelState.status.overwrite = true;
  readyKey('/');
  EXPECT_FALSE(panelState.status.overwrite);
}

TEST_F(ReadyKeyTest, DirectionKeysMoveThePointer) {
  start();
  press({kKeyRight, kKeyDown, kKeyDown, kKeyTab, kKeyPgDn});
  EXPECT_EQ(pointerText(), "J23");
}

TEST_F(ReadyKeyTest, PrintableKeysStartAnEntryAndF2EditsTheCell) {
  auto number = [](int column, int row) {
    if (!findCell(column, row)) return -1.0;
    CellValue v = currentCellValue();
    return v.kind == CellValueKind::kLong ? double(v.integer) : v.kind == CellValueKind::kReal ? v.real : -2.0;
  };
  ParserHooks saved = parserHooks;
  installParser();
  start({realCell(2, 2, kGeneral)}, "B2");
  type({'2', kKeyEnter});
  readyKey('1');
  EXPECT_EQ(number(2, 2), 12);
  EXPECT_EQ(pointerText(), "B2");
  // An edit ended by a direction key moves the pointer on.
  type({'5', kKeyDown});
  readyKey(kKeyF2);
  EXPECT_EQ(number(2, 2), 125);
  EXPECT_EQ(pointerText(), "B3");
  parserHooks = saved;
}

TEST_F(ReadyKeyTest, GotoByPointing) {
  start({}, "B2");
  type({kKeyDown, kKeyDown, kKeyRight, kKeyEnter});
  readyKey(kKeyF5);
  EXPECT_EQ(pointerText(), "C4");
  EXPECT_EQ(panelState.mode, kModeReady);
  // Cancelled: nothing moves.
  type({kKeyEsc});
  readyKey(kKeyF5);
  EXPECT_EQ(pointerText(), "C4");
}

TEST_F(ReadyKeyTest, GotoOutsideTheLimitsOrInAnInputRangeBeeps) {
  start({realCell(3, 3, kGeneral)}, "B2");
  pointerState.limits[0] = PointerLimits{2, 5, 2, 10};
  // The answer is a name chosen from the list: K20, outside the limits.
  readyHooks.chooseRangeName = +[](std::string* name) {
    *name = "K20";
    return true;
  };
  type({kKeyF3});
  readyKey(kKeyF5);
  EXPECT_EQ(pointerText(), "B2");
  EXPECT_EQ(beeps(), 1);
  // A macro may go there.
  setMacroRunning(true);
  type({kKeyF3});
  readyKey(kKeyF5);
  setMacroRunning(false);
  EXPECT_EQ(pointerText(), "K20");
  // In an input range Goto only beeps.
  ASSERT_TRUE(startInputRange(range("C3", "C3")));
  soundLogReset();
  type({kKeyF3});
  readyKey(kKeyF5);
  EXPECT_EQ(beeps(), 1);
  EXPECT_EQ(pointerText(), "C3");
  EXPECT_EQ(scriptKeysLeft(), 1u);
}

TEST_F(ReadyKeyTest, GotoATypedAddress) {
  start();
  if (!editLineWorks()) GTEST_SKIP() << "the edit line is not there yet";
  struct Jump {
    const char* typed;
    const char* to;
    const char* firstShown;
  };
  const Jump jumps[] = {
      {"C30", "C30", "C30"},       // out of view: the first cell shown
      {"D35", "D35", "C30"},       // in view: only the pointer moves
      {"b2..c4", "B2", "B2"},      // a range: its first cell
  };
  for (const Jump& j : jumps) {
    std::vector<int> keys(j.typed, j.typed + std::string(j.typed).size());
    keys.push_back(kKeyEnter);
    type(keys);
    readyKey(kKeyF5);
    EXPECT_EQ(pointerText(), j.to) << j.typed;
    EXPECT_EQ(firstShown(), j.firstShown) << j.typed;
  }
  // Not a range: the error, and the prompt goes on until Esc.
  type({'q', '!', kKeyEnter, kKeyEsc});
  readyKey(kKeyF5);
  EXPECT_EQ(lastStoreError(), kErrBadAddress);
  EXPECT_EQ(pointerText(), "B2");
}

TEST_F(ReadyKeyTest, DelErasesAnOpenCellAndKeepsItsStyle) {
  start({realCell(2, 2, kFixed2), realCell(3, 2, kFixed2, kProtectedMark)}, "B2");
  ASSERT_TRUE(findCell(2, 2));
  ASSERT_TRUE(setReal(12.5));
  panelState.globalProtection = true;
  readyKey(kKeyDel);
  ASSERT_TRUE(findCell(2, 2));
  EXPECT_EQ(valueState(store.currentHeader), kValueEmpty);
  EXPECT_EQ(styleIndex(store.currentHeader), kFixed2);
  EXPECT_EQ(store.currentHeader & kProtectedMark, 0);
  EXPECT_EQ(beeps(), 0);
  // A protected cell stays as it is while protection is on.
  place("C2");
  readyKey(kKeyDel);
  EXPECT_EQ(beeps(), 1);
  ASSERT_TRUE(findCell(3, 2));
  EXPECT_EQ(valueState(store.currentHeader), kValuePresent);
}

TEST_F(ReadyKeyTest, EraseRangeEmptiesEveryCellAndKeepsStylesAndMarks) {
  struct Kept {
    int column, row;
    CellHeader kept;      // header bits that stay
    bool emptied;
  };
  start({realCell(1, 1, kFixed2, kProtectedMark), longCell(1, 2, kFixed2), styledLabelCell(1, 3, kInput),
         plainLabelCell(1, 4, "fixed text", kAlignRight, kLabelColourMark),
         realCell(2, 1, kGeneral, kFormulaMark | kProtectedMark),
         labelRunCell(2, 3, 4, "run"),       // B3..B6: B3 and B4 inside, B5 and B6 below
         realCell(3, 1, kFixed2), realCell(3, 9, kFixed2)});
  ASSERT_TRUE(findCell(1, 3));
  ASSERT_TRUE(setCellText("label text"));
  eraseRange(range("C4", "A1"));   // corners in any order
  const Kept cells[] = {
      {1, 1, CellHeader(kKindReal | kFixed2 | kProtectedMark), true},
      {1, 2, CellHeader(kFixed2), true},
      {1, 3, CellHeader(kKindStyledLabel | kInput), true},
      {1, 4, CellHeader(kKindPlainLabel | kAlignRight | kLabelColourMark), true},
      // Erasing a formula's cell detaches the formula.
      {2, 1, CellHeader(kFormulaMark | kFormulaDetached | kProtectedMark), true},
      {2, 3, CellHeader(kKindPlainLabel), true},
      {2, 4, CellHeader(kKindPlainLabel), true},
      {2, 5, CellHeader(kKindPlainLabel), false},
      {3, 1, CellHeader(kFixed2), true},
      {3, 9, CellHeader(kFixed2), false},
  };
  for (const Kept& k : cells) {
    SCOPED_TRACE(addressText(CellAddress{int16_t(k.column), int16_t(k.row)}));
    ASSERT_TRUE(findCell(k.column, k.row));
    CellHeader h = store.currentHeader;
    EXPECT_EQ(h & k.kept, k.kept);
    EXPECT_EQ(valueState(h) == kValueEmpty, k.emptied);
    if (isLabel(h) && k.emptied) {
      std::string text = "?";
      ASSERT_TRUE(cellText(&text));
      EXPECT_EQ(text, "");
    }
  }
  ASSERT_TRUE(findCell(2, 6));
  std::string text;
  ASSERT_TRUE(cellText(&text));
  EXPECT_EQ(text, "run");
  // Nothing is created where there was no cell.
  EXPECT_FALSE(findCell(2, 2));
  std::string problem;
  EXPECT_TRUE(storeCheck(&problem)) << problem;
}

TEST_F(ReadyKeyTest, EraseRangeOfAnInvalidatedOrOpenEndedRange) {
  start({realCell(2, 5, kGeneral), realCell(2, 700, kGeneral)});
  sheet.lastRowInUse = 800;
  eraseRange(CellRange{2, 0, 2, 800});   // row deletion invalidated it
  ASSERT_TRUE(findCell(2, 5));
  EXPECT_EQ(valueState(store.currentHeader), kValuePresent);
  eraseRange(CellRange{2, 6, 2, -1});    // through the last row in use
  ASSERT_TRUE(findCell(2, 5));
  EXPECT_EQ(valueState(store.currentHeader), kValuePresent);
  ASSERT_TRUE(findCell(2, 700));
  EXPECT_EQ(valueState(store.currentHeader), kValueEmpty);
}

TEST_F(ReadyKeyTest, F9RecalculatesInWaitModeAndReturnsToReady) {
  start();
  recalcState.pending = true;
  uint64_t passes = recalcStats.passes;
  readyKey(kKeyF9);
  EXPECT_EQ(recalcStats.passes, passes + 1);
  EXPECT_FALSE(recalcState.pending);
  EXPECT_EQ(panelState.mode, kModeReady);
}

TEST_F(ReadyKeyTest, EnterAndEscEndAnInputRange) {
  start({realCell(2, 2, kGeneral), realCell(3, 2, kGeneral)});
  installHooks();
  for (int key : {kKeyEnter, kKeyEsc}) {
    ASSERT_TRUE(startInputRange(range("B2", "C2")));
    readyKey(key);
    EXPECT_FALSE(pointerState.inputRangeOn) << key;
  }
  EXPECT_EQ(calls()["escape macro"], 0);
  // Esc runs the "\1" macro only when no macro runs.
  readyKey(kKeyEsc);
  setMacroRunning(true);
  readyKey(kKeyEsc);
  setMacroRunning(false);
  EXPECT_EQ(calls()["escape macro"], 1);
}

TEST_F(ReadyKeyTest, DrillDownKeys) {
  struct DrillCase {
    const char* name;
    int key;
    bool enabled, view;
    int level;
    const char* at;
    const char* hook;   // the hook called, or nullptr
  };
  const DrillCase cases[] = {
      {"Enter on a marked cell", kKeyEnter, true, false, 0, "B2", "drill down"},
      {"Enter with drilling off", kKeyEnter, false, false, 0, "B2", nullptr},
      {"Enter on an unmarked cell", kKeyEnter, true, false, 0, "C2", nullptr},
      {"PgDn in the drill view", kKeyPgDn, true, true, 1, "B2", "drill down"},
      {"PgDn outside the drill view", kKeyPgDn, true, false, 0, "B2", nullptr},
      {"PgUp in the drill view", kKeyPgUp, true, true, 1, "B2", "end drill view"},
      {"Esc below the top level", kKeyEsc, true, false, 2, "C2", "drill up"},
  };
  static bool enabled, view;
  static int level;
  start({realCell(2, 2, kGeneral, kPointerStopMark), realCell(3, 2, kGeneral)});
  installHooks();
  readyHooks.runEscapeMacro = nullptr;
  readyHooks.drillEnabled = +[] { return enabled; };
  readyHooks.drillViewOn = +[] { return view; };
  readyHooks.drillLevel = +[] { return level; };
  for (const DrillCase& c : cases) {
    SCOPED_TRACE(c.name);
    calls().clear();
    enabled = c.enabled;
    view = c.view;
    level = c.level;
    place(c.at);
    readyKey(c.key);
    int total = 0;
    for (auto& [name, count] : calls()) total += count;
    EXPECT_EQ(total, c.hook ? 1 : 0);
    if (c.hook) {
      EXPECT_EQ(calls()[c.hook], 1);
    }
  }
  // Enter below the top drill level keeps the input range.
  ASSERT_TRUE(startInputRange(range("B2", "B2")));
  level = 1;
  readyKey(kKeyEnter);
  EXPECT_TRUE(pointerState.inputRangeOn);
}

TEST_F(ReadyKeyTest, MouseInReadyMode) {
  static PointerClick click;
  static int heldFor = 0;
  start({realCell(2, 2, kGeneral), realCell(3, 2, kGeneral)}, "B2");
  installHooks();
  readyHooks.readMouse = +[](PointerClick* e) {
    *e = click;
    return true;
  };
  readyHooks.mouseHeld = +[](PointerClick* now) {
    if (heldFor <= 0) return false;
    --heldFor;
    *now = click;
    return true;
  };
  struct Click {
    const char* name;
    int row, column;
    int held;
    const char* to;
    const char* hook;
  };
  // B2 is at screen row 5, columns 13..21.
  const Click clicks[] = {
      {"on the panel", 1, 30, 0, "B2", "menu"},
      {"on a cell", 8, 35, 0, "D5", nullptr},
      {"on the right button, held twice", 4, 78, 2, "G5", nullptr},
      {"on the down button beside it", 6, 77, 0, "G6", nullptr},
      {"on the frame", 10, 1, 0, "G6", nullptr},
  };
  for (const Click& c : clicks) {
    SCOPED_TRACE(c.name);
    calls().clear();
    click = PointerClick{kMouseLeftButton, c.row, c.column};
    heldFor = c.held;
    panelState.mouseButtons = true;
    readyKey(kKeyMouse);
    EXPECT_EQ(pointerText(), c.to);
    if (c.hook) {
      EXPECT_EQ(calls()[c.hook], 1);
    }
  }
  // The "?" button stands for F1, which READY mode leaves to help.
  soundLogReset();
  click = PointerClick{kMouseLeftButton, 7, 78};
  readyKey(kKeyMouse);
  EXPECT_EQ(beeps(), 1);
  // A click on the current cell is Enter: it ends an input range.
  place("B2");
  ASSERT_TRUE(startInputRange(range("B2", "C2")));
  click = PointerClick{kMouseLeftButton, 5, 15};
  readyKey(kKeyMouse);
  EXPECT_FALSE(pointerState.inputRangeOn);
  // While a macro runs, clicks do nothing but open the menu.
  setMacroRunning(true);
  click = PointerClick{kMouseLeftButton, 10, 40};
  readyKey(kKeyMouse);
  setMacroRunning(false);
  EXPECT_EQ(pointerText(), "B2");
}

TEST_F(ReadyKeyTest, MouseFollowsWhileHeldAndSwitchesWindows) {
  static std::vector<PointerClick> positions;
  static size_t next = 0;
  start({}, "A1");
  readyHooks.readMouse = +[](PointerClick* e) {
    *e = positions[0];
    return true;
  };
  readyHooks.mouseHeld = +[](PointerClick* now) {
    if (next >= positions.size()) return false;
    *now = positions[next++];
    return true;
  };
  // Pressed on C1, dragged down to C3, released there: each step is on
  // the screen (the cell line names the pointer's cell) while the button
  // is held.
  positions = {{kMouseLeftButton, 4, 22}, {kMouseLeftButton, 4, 22}, {kMouseLeftButton, 6, 22},
               {kMouseLeftButton, 6, 22}, {kMouseLeftButton, 6, 22}};
  next = 1;
  {
    PresentedRows cellLine(0);
    readyKey(kKeyMouse);
    std::vector<std::string> cells;
    for (const std::string& s : cellLine.shown) cells.push_back(s.substr(0, s.find(':')));
    EXPECT_EQ(cells, (std::vector<std::string>{"B1", "C1", "C2", "C3"}));
  }
  EXPECT_EQ(pointerText(), "C3");
  // Two windows one above the other: a click in the other one makes it current.
  ASSERT_TRUE(splitWindows(WindowSplit::kAboveBelow, 14, false));
  repaintAll();
  positions = {{kMouseLeftButton, 16, 30}};
  next = 1;
  readyKey(kKeyMouse);
  EXPECT_EQ(windows.current, 1);
  EXPECT_EQ(pointerText(), "C3");
}

}  // namespace
