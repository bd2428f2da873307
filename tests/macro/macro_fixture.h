// Macro tests: a small application whose label cells are the macro, run
// through the engine's own key fetch and READY dispatch, with keys typed
// from a script, messages and halt boxes recorded instead of shown, and
// the interpreter wired as start-up wires it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/app_fixture.h"
#include "formula/parser.h"
#include "functions/datetime.h"
#include "functions/functions.h"
#include "macro/commands.h"
#include "macro/extension.h"
#include "macro/interp.h"
#include "macro/keycodes.h"
#include "macro/nextkey.h"
#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "screen/colours.h"
#include "screen/format.h"
#include "screen/layout.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "screen/screen_app_fixture.h"
#include "startup/init.h"
#include "startup/wiring.h"
#include "store/cellentry.h"
#include "store/cellfunc.h"
#include "store/settings.h"

namespace macrotest {

// The application's texts for the interpreter's messages.
constexpr const char* kNestingText = "Too many nested macros";
constexpr const char* kBadLocationText = "Bad location";
constexpr const char* kBadCommandText = "Bad macro command";
constexpr const char* kNoRoutineText = "No such routine";

struct HaltShown {
  std::string text;
  int context = 0;
};
inline std::vector<HaltShown>& haltBoxes() {
  static std::vector<HaltShown> shown;
  return shown;
}
inline void recordHalt(const std::string& text, int context) { haltBoxes().push_back({text, context}); }

// The fetch's passes since the last run: a macro that runs away fails the
// test and is stopped, as Ctrl-Break would stop it, instead of hanging it.
constexpr long kMostPasses = 2000000;
inline long& fetchPasses() {
  static long passes = 0;
  return passes;
}
inline void watchdog(int*) {
  if (++fetchPasses() <= kMostPasses) return;
  ADD_FAILURE() << "the macro ran away";
  fetchPasses() = 0;
  stopAllMacros();
}

// A macro cell or a named cell of a test application.
struct Name {
  const char* name;
  const char* at;   // "A1" or "A1..B2"
};

inline CellAddress cell(const char* text) {
  CellAddress a{};
  EXPECT_TRUE(parseAddress(text, true, &a, true)) << text;
  return a;
}

inline CellRange rangeOf(const char* text) {
  std::string t(text);
  size_t dots = t.find("..");
  CellAddress a = cell(t.substr(0, dots).c_str());
  CellAddress b = dots == std::string::npos ? a : cell(t.substr(dots + 2).c_str());
  return CellRange{a.column, a.row, b.column, b.row};
}

inline CellSpec label(const char* at, std::string_view text) {
  CellAddress a = cell(at);
  return plainLabelCell(a.column, a.row, text);
}
inline CellSpec number(const char* at) {
  CellAddress a = cell(at);
  return realCell(a.column, a.row);
}

class MacroTest : public ScreenAppTest {
 protected:
  void SetUp() override {
    ScreenAppTest::SetUp();   // a fresh engine
    keyboardUseSource(&kScriptSource);
    scriptKeysClear();
    soundLogReset();
    haltBoxes().clear();
    registerAllFunctions();
    installParser();
    installMacroInterpreter();
    macroHooks.haltBox = recordHalt;
    macroHooks.inputHook = watchdog;
    fetchPasses() = 0;
    clearStoreError();
  }

  // An application of the given cells, range names and messages, with the
  // interpreter's messages in its table; loaded, laid out and painted,
  // with the pointer on A1.
  void start(std::vector<CellSpec> cells, std::vector<Name> names = {}, std::vector<MessageSpec> messages = {}) {
    ApplicationDescription d;
    d.messages = std::move(messages);
    StyleWords general;
    setFormat(&general, kFormatGeneral, 0);
    d.styles = {{general.attrWord, general.styleWord, general.numberWord}};
    d.cells = std::move(cells);
    for (const Name& n : names) d.rangeNames.push_back({n.name, rangeOf(n.at)});
    startDescription(std::move(d));
  }

  // The same for an application described elsewhere (compiled from a
  // source, for instance): the interpreter's messages join its table.
  void startDescription(ApplicationDescription d) {
    for (const MessageSpec& m : {MessageSpec{kMsgMacroNesting, kNestingText, true},
                                 MessageSpec{kMsgMacroBadLocation, kBadLocationText, true},
                                 MessageSpec{kMsgMacroBadCommand, kBadCommandText, true},
                                 MessageSpec{kMsgNoSuchRoutine, kNoRoutineText, true}}) {
      bool given = false;
      for (const MessageSpec& own : d.messages) given = given || own.number == m.number;
      if (!given) d.messages.push_back(m);
    }
    if (loads_ > 0) {
      freshStore();
      resetWindows();
      resetPointerState();
    }
    load(d, "MAC" + std::to_string(++loads_) + ".OVR");
    resetKeyFetch();
    apptest::shownMessages().clear();
    activateColourSet(appSettings, ColourSet::kNormal);
    screenSetMode(25);
    layoutScreen();
    setWindowPointer(windows.current, cell("A1"));
    keepPointerInView(windows.current);
  }

  // The main loop: keys to READY mode until the script is used up and the
  // user's key is wanted. A macro that never gives the keyboard back fails
  // the test instead of hanging it.
  void runMainLoop(int mostKeys = 200000) {
    fetchPasses() = 0;
    for (int i = 0; i < mostKeys; ++i) {
      setBreakRequest(kBreakNone);
      int key = nextKeyForMainLoop();
      if (key == kKeyScriptEnd) return;
      if (key == kKeyNone) continue;
      readyKey(key);
    }
    ADD_FAILURE() << "the main loop did not come back to the keyboard";
  }

  // Starts the macro at `location` and runs the main loop.
  void run(const char* location) {
    ASSERT_TRUE(startMacro(location)) << location;
    runMainLoop();
  }

  static void type(const std::vector<BiosKey>& keys) { scriptKeysAppend(keys); }
  static void typeText(std::string_view text) {
    std::vector<BiosKey> keys;
    for (char ch : text) keys.push_back(keystrokeForChar(uint8_t(ch)));
    scriptKeysAppend(keys);
  }
  static BiosKey bios(int code) {
    BiosKey key = 0;
    EXPECT_TRUE(biosForKey(code, &key)) << code;
    return key;
  }

  // A cell's value as the tests write it: 5, 2.5, 'text, empty, ERR, NA,
  // or missing.
  static std::string value(const char* at) {
    CellAddress a = cell(at);
    if (!findCell(a.column, a.row) || store.current == nullptr) return "missing";
    CellValue v = currentCellValue();
    char buffer[32];
    switch (v.kind) {
      case CellValueKind::kReal:
        std::snprintf(buffer, sizeof buffer, "%g", v.real);
        return buffer;
      case CellValueKind::kLong: return std::to_string(v.integer);
      case CellValueKind::kLabel:
      case CellValueKind::kPlainLabel: return "'" + v.text;
      case CellValueKind::kEmpty: return "empty";
      case CellValueKind::kErr: return "ERR";
      case CellValueKind::kNa: return "NA";
    }
    return "?";
  }

  static std::string pointerText() { return addressText(currentWindow().pointer); }
  static const std::vector<std::string>& shown() { return apptest::shownMessages(); }
  static int beeps() { return soundLog().tones; }

  int loads_ = 0;
};

}  // namespace macrotest
