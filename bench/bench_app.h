// What the benchmarks that run a whole application share: an application
// file loaded as the engine loads it, and the screen and keyboard of a
// headless run with a key script.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "compiler/builder.h"
#include "formula/code.h"
#include "macro/interp.h"
#include "macro/nextkey.h"

#include "formula/parser.h"
#include "functions/functions.h"
#include "macro/keycodes.h"
#include "platform/ems.h"
#include "platform/keyboard.h"
#include "platform/memory.h"
#include "platform/screen.h"
#include "screen/colours.h"
#include "screen/layout.h"
#include "screen/paint.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "startup/appfile.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "startup/reset.h"
#include "store/cellfunc.h"
#include "store/settings.h"
#include "vm/vm.h"

namespace benchapp {

inline void quietBox(const std::string&) {}

// Writes the application `d` into a new temporary directory as `name`
// (for example "TABLE.OVR") and gives its path; a benchmark that cannot
// build its application stops.
inline std::string writeBenchApplication(const ApplicationDescription& d, const std::string& name) {
  char pattern[] = "/tmp/talyx-bench-XXXXXX";
  if (!mkdtemp(pattern)) std::abort();
  std::string path = std::string(pattern) + "/" + name;
  std::string error;
  if (!writeApplicationFile(d, path, &error)) {
    std::fprintf(stderr, "cannot build %s: %s\n", name.c_str(), error.c_str());
    std::abort();
  }
  return path;
}

// A fresh engine, memory, store, functions and parser, then the application at
// `path`; messages are swallowed. False when it did not load.
inline bool loadApplicationAt(const std::string& path) {
  resetEngine();
  dosMemoryReset();
  emsReset(0);
  VmSettings settings;
  settings.noEms = true;
  if (!vmStart(settings) || !storeStart()) return false;
  registerAllFunctions();
  installParser();
  setMessageBoxHook(quietBox);
  run.appPath = path;
  return openApplicationChecked(false) == AppResult::kOk && loadApplicationChecked() == AppResult::kOk;
}

// The 25-row screen with the application painted, the pointer at A100,
// sound off, and keys read from the script.
inline void showScreen() {
  appSettings = defaultSettings();
  activateColourSet(appSettings, ColourSet::kNormal);
  screenSetMode(25);
  layoutScreen();
  panelState.applicationLoaded = true;
  keyInput.soundOff = true;
  keyboardUseSource(&kScriptSource);
  setWindowPointer(0, CellAddress{1, 100});
  repaintAll();
}

// A formula unit of the cell (column, row) that reads (inputColumn,
// inputRow): input * 2 + 1, in integer arithmetic.
inline FormulaRecord doubledPlusOneUnit(int column, int row, int inputColumn, int inputRow) {
  auto word = [](std::vector<uint8_t>& b, int v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  };
  std::vector<uint8_t> body;
  word(body, kOpCell);
  body.push_back(uint8_t(inputColumn - 1));
  word(body, inputRow);
  word(body, kOpIntMultiply);
  word(body, 2);
  word(body, kOpIntAdd);
  word(body, 1);
  std::vector<uint8_t> code;
  word(code, kOpRealUnit);
  code.push_back(uint8_t(column - 1));
  word(code, row);
  word(code, int(body.size()));
  code.insert(code.end(), body.begin(), body.end());
  return FormulaRecord{int16_t(column), int16_t(row), code};
}

// The main loop's part: keys to READY mode until the keyboard is wanted
// and the script is used up.
inline void runMainLoop() {
  for (;;) {
    setBreakRequest(kBreakNone);
    int key = nextKeyForMainLoop();
    if (key == kKeyScriptEnd) return;
    if (key != kKeyNone) readyKey(key);
  }
}

}  // namespace benchapp
