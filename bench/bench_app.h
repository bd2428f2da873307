// What the benchmarks that run a whole application share: an application
// file loaded as the engine loads it, and the screen and keyboard of a
// headless run with a key script.
#pragma once

#include <string>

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

}  // namespace benchapp
