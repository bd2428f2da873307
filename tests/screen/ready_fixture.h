// READY-mode tests: a small application on the 25-line screen, keys typed
// through the scripted keyboard (with a shift state the test holds), the
// numbered messages the pointer shows recorded instead of shown, and the
// READY hooks cleared around each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/app_fixture.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/format.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "screen_app_fixture.h"
#include "store/cellfunc.h"

namespace readytest {

// Style entries of the test applications.
constexpr int kGeneral = 0;
constexpr int kFixed2 = 1;
constexpr int kInput = 2;   // attrWord marks an input cell

inline uint8_t& heldShift() {
  static uint8_t shift = 0;
  return shift;
}
inline bool scriptHasKey() { return kScriptSource.hasKey(); }
inline bool scriptRead(BiosKey* key) { return kScriptSource.read(key); }
inline uint8_t testShift() { return heldShift(); }
// The scripted keys with a shift state of the test's choosing.
inline const KeySource kTestKeys{"test", scriptHasKey, scriptRead, testShift};

inline std::vector<int>& shownNumbers() {
  static std::vector<int> numbers;
  return numbers;
}
inline void recordMessage(int number) { shownNumbers().push_back(number); }

// While it lives, the display is a recorder: each time the screen goes out
// to it, the text of screen row `row` (0-based) is kept in `shown`. The
// in-memory display comes back when it ends.
class PresentedRows {
 public:
  explicit PresentedRows(int row) {
    row_ = row;
    shown.clear();
    screenOpen(&kRecorder);
  }
  ~PresentedRows() { screenOpen(&kHeadlessBackend); }
  PresentedRows(const PresentedRows&) = delete;
  PresentedRows& operator=(const PresentedRows&) = delete;

  static inline std::vector<std::string> shown;

 private:
  static inline int row_ = 0;
  static void present(TextScreen&) { shown.push_back(screenRowText(row_)); }
  static constexpr DisplayBackend kRecorder{"recorder", nullptr, nullptr, present, nullptr, nullptr, nullptr, nullptr, nullptr};
};

class ReadyTest : public ScreenAppTest {
 protected:
  void SetUp() override {
    ScreenAppTest::SetUp();   // a fresh engine
    heldShift() = 0;
    keyboardUseSource(&kTestKeys);
    scriptKeysClear();
    shownNumbers().clear();
    setPanelMessagePath(recordMessage);
    soundLogReset();
    clearStoreError();
  }
  void TearDown() override {
    keyboardUseSource(&kScriptSource);
    scriptKeysClear();
    ScreenAppTest::TearDown();
  }

  static ApplicationDescription application(std::vector<CellSpec> cells = {}) {
    ApplicationDescription d;
    StyleWords general, fixed, input;
    setFormat(&general, kFormatGeneral, 0);
    setFormat(&fixed, kFormatFixed, 2);
    input.attrWord = kAttrInputCell;
    d.styles = {{general.attrWord, general.styleWord, general.numberWord},
                {fixed.attrWord, fixed.styleWord, fixed.numberWord},
                {input.attrWord, input.styleWord, input.numberWord}};
    d.cells = std::move(cells);
    return d;
  }

  // Loads the application, lays out the 25-line screen, paints it, and
  // puts the pointer on `at`.
  void startApp(const ApplicationDescription& d, const char* at = "A1") {
    // A table of cases loads one application after the other, each into
    // a new store and under a name of its own.
    if (loads_ > 0) {
      freshStore();
      resetWindows();
      resetPointerState();
    }
    load(d, "APP" + std::to_string(++loads_) + ".OVR");
    activateColourSet(appSettings, ColourSet::kNormal);
    screenSetMode(25);
    layoutScreen();
    place(at);
  }
  void start(std::vector<CellSpec> cells = {}, const char* at = "A1") { startApp(application(std::move(cells)), at); }

  static CellAddress cell(const char* text) {
    CellAddress a{};
    EXPECT_TRUE(parseAddress(text, true, &a, true)) << text;
    return a;
  }
  static CellRange range(const char* first, const char* last) {
    CellAddress a = cell(first), b = cell(last);
    return CellRange{a.column, a.row, b.column, b.row};
  }
  // Pointer on `at`, in view, everything painted.
  static void place(const char* at) {
    setWindowPointer(windows.current, cell(at));
    keepPointerInView(windows.current);
    repaintAll();
  }
  static std::string pointerText() { return addressText(currentWindow().pointer); }
  static std::string firstShown() {
    const WorksheetWindow& w = currentWindow();
    return addressText(CellAddress{w.firstColumn, w.firstRow});
  }

  static void type(const std::vector<int>& codes) {
    std::vector<BiosKey> keys;
    for (int code : codes) {
      BiosKey key = 0;
      ASSERT_TRUE(biosForKey(code, &key)) << code;
      keys.push_back(key);
    }
    scriptKeysAppend(keys);
  }
  // Each key through the READY dispatch, one after the other.
  static void press(const std::vector<int>& codes) {
    for (int code : codes) readyKey(code);
  }
  static int beeps() { return soundLog().tones; }

  int loads_ = 0;
};

}  // namespace readytest
