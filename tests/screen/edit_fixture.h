// Edit-line and cell-entry tests: a small application on the headless
// screen, keys typed through a key source that photographs the screen each
// time a key is read (so a test sees what the edit line showed while it
// was open), the parser installed, and shown messages and beeps recorded.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/app_fixture.h"
#include "formula/parser.h"
#include "formula/recalc.h"
#include "functions/functions.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/entry.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "screen_app_fixture.h"
#include "store/cellentry.h"
#include "store/cellfunc.h"

namespace edittest {

// What the screen showed when a key was about to be read.
struct Snapshot {
  std::string line2;        // control panel line 2
  std::string screen;       // every row
  std::string bottom;       // the bottom line
  int mode = 0;
  int cursorRow = 0, cursorColumn = 0;
  bool overwrite = false;
};

// Row `row` of a snapshot's screen (trailing blanks removed).
inline std::string snapshotRow(const Snapshot& s, int row) {
  size_t from = 0;
  for (int r = 0; r < row && from != std::string::npos; ++r) {
    from = s.screen.find('\n', from);
    if (from != std::string::npos) ++from;
  }
  if (from == std::string::npos) return {};
  return s.screen.substr(from, s.screen.find('\n', from) - from);
}

inline std::deque<BiosKey>& queuedKeys() {
  static std::deque<BiosKey> keys;
  return keys;
}
inline std::vector<Snapshot>& snapshots() {
  static std::vector<Snapshot> shots;
  return shots;
}
inline std::vector<int>& shownNumbers() {
  static std::vector<int> shown;
  return shown;
}
inline std::vector<int>& helpScreens() {
  static std::vector<int> shown;
  return shown;
}

inline bool recordingHasKey() { return !queuedKeys().empty(); }
inline bool recordingRead(BiosKey* key) {
  if (queuedKeys().empty()) return false;
  Snapshot s;
  s.line2 = screenRowText(1);
  s.screen = screenText();
  s.bottom = screenRowText(screenRows() - 1);
  s.mode = panelState.mode;
  s.cursorRow = textScreen.cursorRow;
  s.cursorColumn = textScreen.cursorColumn;
  s.overwrite = panelState.status.overwrite;
  snapshots().push_back(s);
  *key = queuedKeys().front();
  queuedKeys().pop_front();
  return true;
}
inline uint8_t recordingShift() { return 0; }
inline const KeySource kRecordingSource{"recording", recordingHasKey, recordingRead, recordingShift};

inline CellValue cellAt(int column, int row) {
  if (!findCell(column, row)) return CellValue{};
  return currentCellValue();
}

inline void recordMessage(int number) { shownNumbers().push_back(number); }
inline void recordHelpScreen(int number) { helpScreens().push_back(number); }

class EditTest : public ScreenAppTest {
 protected:
  void SetUp() override {
    ScreenAppTest::SetUp();   // a fresh engine
    installParser();
    registerAllFunctions();
    queuedKeys().clear();
    snapshots().clear();
    shownNumbers().clear();
    helpScreens().clear();
    keyboardUseSource(&kRecordingSource);
    setPanelMessagePath(recordMessage);
    setTemplateHelpHook(recordHelpScreen);
    soundLogReset();
  }
  void TearDown() override {
    keyboardUseSource(&kScriptSource);
    ScreenAppTest::TearDown();
  }

  // Loads, builds the recalculation program, lays out 25 lines and paints.
  void start(const ApplicationDescription& d) {
    load(d);
    ASSERT_EQ(startRecalculation(formulaList).result, BuildResult::kBuilt);
    recalculate();
    activateColourSet(appSettings, ColourSet::kNormal);
    screenSetMode(25);
    layoutScreen();
    repaintAll();
    panelState.applicationLoaded = true;
  }

  static void type(std::string_view text) {
    for (char c : text) queuedKeys().push_back(keystrokeForChar(uint8_t(c)));
  }
  static void press(int code) {
    BiosKey key = 0;
    ASSERT_TRUE(biosForKey(code, &key)) << code;
    queuedKeys().push_back(key);
  }
  // Characters as themselves, "~" Enter, and brace names for other keys:
  // {LEFT} {RIGHT} {UP} {DOWN} {HOME} {END} {PGUP} {PGDN} {TAB} {BTAB}
  // {BS} {DEL} {INS} {ESC} {F2} {F6} {F9} {F10}.
  static void keys(std::string_view script) {
    struct Named {
      std::string_view name;
      int code;
    };
    static const Named kNames[] = {
        {"LEFT", kKeyLeft}, {"RIGHT", kKeyRight}, {"UP", kKeyUp},     {"DOWN", kKeyDown},
        {"HOME", kKeyHome}, {"END", kKeyEnd},     {"PGUP", kKeyPgUp}, {"PGDN", kKeyPgDn},
        {"TAB", kKeyTab},   {"BTAB", kKeyBigLeft}, {"BS", kKeyBackspace}, {"DEL", kKeyDel},
        {"INS", kKeyIns},   {"ESC", kKeyEsc},     {"F2", kKeyF2},     {"F6", kKeyF6},
        {"F9", kKeyF9},     {"F10", kKeyF10},
    };
    for (size_t i = 0; i < script.size(); ++i) {
      if (script[i] == '~') {
        press(kKeyEnter);
        continue;
      }
      size_t close = script.find('}', i);
      if (script[i] != '{' || close == std::string_view::npos || close == i + 1) {
        type(script.substr(i, 1));
        continue;
      }
      std::string_view name = script.substr(i + 1, close - i - 1);
      bool found = false;
      for (const Named& n : kNames) {
        if (n.name == name) {
          press(n.code);
          found = true;
        }
      }
      ASSERT_TRUE(found) << name;
      i = close;
    }
  }
  static void pointTo(int column, int row) {
    setWindowPointer(windows.current, CellAddress{int16_t(column), int16_t(row)});
  }
  static int beeps() { return soundLog().tones; }
  static const Snapshot& lastSnapshot() { return snapshots().back(); }

  static bool exists(int column, int row) { return findCell(column, row); }
  // A number into an existing cell, whatever kind of record it is now.
  static void setNumber(int column, int row, double value) {
    ASSERT_TRUE(findCell(column, row));
    ASSERT_EQ(storeCellValue(column, row, realEntry(value)), EntryResult::kStored);
  }
};

}  // namespace edittest
