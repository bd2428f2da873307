// The engine reset: records of every layer, dirtied as a run leaves them,
// are back at their start, and the hooks that start-up installs are gone.
#include <gtest/gtest.h>

#include "exchange/wk1.h"
#include "formula/evaluator.h"
#include "formula/recalc.h"
#include "macro/commands.h"
#include "macro/interp.h"
#include "platform/process.h"
#include "screen/entry.h"
#include "screen/panel.h"
#include "screen/ready.h"
#include "screen/window.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "startup/reset.h"
#include "startup/wiring.h"
#include "store/intl.h"
#include "store/model.h"
#include "store/settings.h"

namespace {

int noKey() { return kNoKey; }
int flowless(const CommandCall&) { return kKeyDone; }

// Each record dirtied here gets a value other than its start value, so a layer that the reset
// skips fails its own check. The label prefix, for example, is '^' before and must be an
// apostrophe afterwards.
TEST(ResetEngine, EveryLayerIsBackAtItsStart) {
  run.appName = "OLD";
  run.started = true;
  runHooks.nextKey = noKey;
  installMacroInterpreter();
  // The handler goes in after the interpreter is installed, and the assertion makes sure that
  // there is a registration for the reset to undo.
  ASSERT_TRUE(setCommandHandler(256, flowless));
  macro.level = 3;
  macro.breakOff = true;
  panelState.mode = kModeEdit;
  pointerState.inputRangeOn = true;
  windows.current = 1;
  templateTable.set = true;
  international.decimalChar = ',';
  sheet.defaultLabelPrefix = '^';
  sharedErrorFlag = 1;
  // The start state is no settings at all, not the defaults: the reset must leave the bytes empty.
  appSettings = defaultSettings();
  recalcState.pending = true;
  evaluatorHooks.interruptRequested = [] { return true; };
  setBreakFlag(1);

  resetEngine();

  EXPECT_EQ(run.appName, "");
  EXPECT_FALSE(run.started);
  EXPECT_EQ(runHooks.nextKey, nullptr);
  EXPECT_EQ(macroHooks.messageText, nullptr);
  // A number without a handler answers with commandNotBuilt and not with a null pointer, so that
  // function marks an empty entry.
  EXPECT_EQ(commandHandler(256), commandNotBuilt);
  EXPECT_EQ(commandHandler(277), commandNotBuilt) << "the families register again at start-up";
  EXPECT_EQ(macro.level, 0);
  EXPECT_FALSE(macro.breakOff);
  EXPECT_EQ(panelState.mode, kModeReady);
  EXPECT_FALSE(pointerState.inputRangeOn);
  EXPECT_EQ(windows.current, 0);
  EXPECT_FALSE(templateTable.set);
  EXPECT_EQ(international.decimalChar, '.');
  EXPECT_EQ(sheet.defaultLabelPrefix, '\'');
  EXPECT_EQ(sharedErrorFlag, 0);
  EXPECT_TRUE(appSettings.bytes.empty());
  EXPECT_FALSE(recalcState.pending);
  EXPECT_EQ(evaluatorHooks.interruptRequested, nullptr);
  EXPECT_EQ(breakFlag(), 0);
  EXPECT_EQ(dataFile.handle, kNoFile);
}

}  // namespace
