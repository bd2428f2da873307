// The command groups on a running engine: switching to another
// application, releasing and holding the data file again, letting go of
// the run's own files before they are deleted, and the quit command's
// confirmation and exit hook.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "exchange/wk1.h"
#include "formula/recalc.h"
#include "platform/keyboard.h"
#include "macro/keyscript.h"
#include "menus/engine.h"
#include "startup/commands.h"
#include "startup/runcommands.h"
#include "formula/recalc.h"
#include "store/settings.h"
#include "startup/dumpcells.h"
#include "startup/menuwiring.h"
#include "startup/messages.h"

namespace {

using namespace apptest;

class CommandGroupTest : public RunningAppTest {
 protected:
  void SetUp() override {
    RunningAppTest::SetUp();
    writeApp("A.OVR", "First");
    writeApp("B.OVR", "Second");
    startApplication(path("A.OVR"));
  }
  void writeApp(const std::string& name, const std::string& heading) {
    ApplicationDescription d;
    d.styles.push_back(StyleSpec{});
    d.cells.push_back(plainLabelCell(1, 1, heading));
    d.cells.push_back(realCell(1, 2));
    setDataFileExtensionSetting(d.settings, "WK1");
    d.initialValues = {{1, 2, realEntry(static_cast<double>(heading.size()))}};
    std::string error;
    ASSERT_TRUE(writeApplicationFile(d, path(name), &error)) << error;
  }
};

TEST_F(CommandGroupTest, SwitchingLoadsTheOtherApplicationAndItsDataFile) {
  EXPECT_EQ(cellDumpText(), "A1\tplain-label\t'First\nA2\tlong\t5\n");
  type(path("B") + "~");
  EXPECT_EQ(runBuiltInCommand(2000), kResultClose);
  ASSERT_EQ(run.commandResult, kResultRestart);
  restartApplication();
  EXPECT_EQ(run.appPath, path("B.OVR"));
  EXPECT_EQ(run.dataPath, path("B.WK1"));
  EXPECT_EQ(cellDumpText(), "A1\tplain-label\t'Second\nA2\tlong\t6\n");
  // The engine was reset in between: the process part of the run stayed,
  // the hooks are installed again.
  EXPECT_EQ(run.swapPath, dir_);
  EXPECT_TRUE(run.started);
  EXPECT_NE(runHooks.nextKey, nullptr);
  EXPECT_NE(runHooks.readyKey, nullptr);
}

TEST_F(CommandGroupTest, SwitchingToAMissingFileChangesNothing) {
  type("nothere~");
  EXPECT_EQ(runBuiltInCommand(2000), kResultClose);
  ASSERT_FALSE(shownMessages().empty());
  EXPECT_EQ(shownMessages().back(), "File not found: nothere");
  EXPECT_EQ(run.appPath, path("A.OVR"));
  EXPECT_EQ(cellDumpText(), "A1\tplain-label\t'First\nA2\tlong\t5\n");
  type("{ESC}");  // an empty answer does nothing at all
  shownMessages().clear();
  EXPECT_EQ(runBuiltInCommand(2000), kResultClose);
  EXPECT_TRUE(shownMessages().empty());
}

TEST_F(CommandGroupTest, ReleaseAndHoldTheDataFile) {
  ASSERT_NE(dataFile.handle, kNoFile);
  runBuiltInCommand(2002);
  EXPECT_EQ(dataFile.handle, kNoFile);
  EXPECT_EQ(appFile.file, kNoFile);
  shownMessages().clear();
  runBuiltInCommand(2002);           // nothing held: message 51
  EXPECT_EQ(shownMessages().size(), 1u);
  runBuiltInCommand(2001);
  EXPECT_NE(dataFile.handle, kNoFile);
  EXPECT_NE(appFile.file, kNoFile);
  shownMessages().clear();
  runBuiltInCommand(2001);           // held already: message 114
  EXPECT_EQ(shownMessages().size(), 1u);
}

// Menu items reach the command tables through the menu's own entry: a
// number without a handler (1143, past the first group's last) shows
// message 278 and the menu stays; the
// plain result codes go back to the menu as they are; the application
// switch abandons the menu.
TEST_F(CommandGroupTest, MenuItemsRunCommandsThroughTheTables) {
  shownMessages().clear();
  EXPECT_EQ(runMenuCommand(1143), kMenuResultStay);
  ASSERT_EQ(shownMessages().size(), 1u);
  EXPECT_EQ(shownMessages().back().rfind(messageText(278), 0), 0u) << shownMessages().back();
  EXPECT_EQ(runMenuCommand(1141), kMenuResultBack);
  EXPECT_EQ(runMenuCommand(1142), kMenuResultBackTwo);
  EXPECT_EQ(runMenuCommand(1139), kMenuResultClose);
  EXPECT_EQ(runMenuCommand(9999), kMenuResultStay);
  type(path("B") + "~");
  EXPECT_EQ(runMenuCommand(2000), kMenuResultAbandon);
  EXPECT_EQ(run.commandResult, kResultRestart);
  restartApplication();
}

TEST_F(CommandGroupTest, UnsavedWorkIsAChangeOrARecalculationSinceLoading) {
  recalcState.recalculatedSinceSave = false;
  changedCells.count = kChangedAfterLoad;
  EXPECT_FALSE(unsavedWork());
  changedCells.count = 0;
  EXPECT_FALSE(unsavedWork());
  changedCells.count = 2;
  EXPECT_TRUE(unsavedWork());
  changedCells.count = 0;
  recalcState.recalculatedSinceSave = true;
  EXPECT_TRUE(unsavedWork());
}

TEST_F(CommandGroupTest, TheRunsOwnFilesAreLetGoBeforeTheyAreDeleted) {
  EXPECT_TRUE(letGoOfRunFile(path("OTHER.TXT")));   // not one of the run's
  ASSERT_NE(dataFile.handle, kNoFile);
  EXPECT_TRUE(letGoOfRunFile(run.dataPath));
  EXPECT_EQ(dataFile.handle, kNoFile);
  shownMessages().clear();
  EXPECT_FALSE(letGoOfRunFile(run.dataPath));       // no longer held: message 51
  EXPECT_EQ(shownMessages().size(), 1u);
  ASSERT_NE(appFile.file, kNoFile);
  EXPECT_TRUE(letGoOfRunFile(run.appPath));
  EXPECT_EQ(appFile.file, kNoFile);
}

// The quit confirmation is asked only with the setting on and work
// unsaved; Esc stays in the menu, "do not quit" closes it, "quit" goes on
// to the exit hook, which here keeps the engine running so that the test
// sees the result.
TEST_F(CommandGroupTest, QuitAsksOnlyWhenWorkWouldBeLost) {
  static int choice = 0, asked = 0, exitHooks = 0;
  runCommandHooks.quitConfirmation = [] {
    ++asked;
    return choice;
  };
  runCommandHooks.exitHook = [](int* flag) {
    ++exitHooks;
    *flag = 1;
  };
  struct Case {
    bool setting, unsaved;
    int choice, result;
    bool asks, exits;
  } cases[] = {
      {true, true, 0, kResultStay, true, false},      // Esc
      {true, true, 1140, kResultClose, true, false},  // do not quit
      {true, true, 1139, kResultStay, true, true},    // quit (the hook holds it)
      {true, false, 0, kResultStay, false, true},     // nothing to lose: no question
      {false, true, 0, kResultStay, false, true},     // no confirmation wanted
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    setQuitConfirmation(appSettings, c.setting);
    changedCells.count = kChangedAfterLoad;
    recalcState.recalculatedSinceSave = c.unsaved;
    EXPECT_EQ(unsavedWork(), c.unsaved);
    choice = c.choice;
    asked = exitHooks = 0;
    EXPECT_EQ(runBuiltInCommand(1138), c.result);
    EXPECT_EQ(asked, c.asks ? 1 : 0);
    EXPECT_EQ(exitHooks, c.exits ? 1 : 0);
  }
  runCommandHooks = RunCommandHooks{};
}

}  // namespace
