// The second command group on a running engine: switching to another
// application, and releasing and holding the data file again.
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "exchange/wk1.h"
#include "platform/keyboard.h"
#include "macro/keyscript.h"
#include "startup/commands.h"
#include "startup/dumpcells.h"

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
  ASSERT_EQ(runBuiltInCommand(2000), kResultRestart);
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

}  // namespace
