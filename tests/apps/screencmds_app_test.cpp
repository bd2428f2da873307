// The engine program running the screen and keyboard commands of an
// application's "\0" macro: the screen dump shows the indicator, the
// bottom line, titles and boxes they set, a function key runs its macro,
// and bad arguments stop the macro with the application's message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/engine_files.h"
#include "compiler/builder.h"
#include "store/cellentry.h"

namespace {

using enginetest::EngineResult;

class ScreenCommandEngine : public enginetest::TempDirTest {
 protected:
  // The macro in column H from row 1 down, started at once as "\0";
  // AUTOSAVE at H10 stores a label into A1.
  void write(const std::vector<std::string>& macro) {
    ApplicationDescription d;
    d.styles.push_back(StyleSpec{});
    for (size_t i = 0; i < macro.size(); ++i) d.cells.push_back(plainLabelCell(8, int(i) + 1, macro[i]));
    d.cells.push_back(plainLabelCell(8, 10, "{LET A1,\"saved\"}"));
    d.rangeNames.push_back({"\\0", CellRange{8, 1, 8, 1}});
    d.rangeNames.push_back({"AUTOSAVE", CellRange{8, 10, 8, 10}});
    d.worksheet.lastColumnInUse = 10;
    d.worksheet.lastRowInUse = 40;
    d.settings = defaultSettings();
    setDataFileExtensionSetting(d.settings, "WK1");
    d.messages = {{255, "Bad location", true}, {278, "Bad macro command", true}};
    std::string error;
    ASSERT_TRUE(writeApplicationFile(d, dir_ + "/APP.OVR", &error)) << error;
  }
};

TEST_F(ScreenCommandEngine, TheScreenShowsWhatTheMacroSet) {
  struct Case {
    const char* macro;
    const char* keys;
    const char* shown;   // somewhere on the screen
  };
  const Case cases[] = {
      {"{INDICATE \"Working\"}", "", "Working"},
      {"{SETBOTLINE \"F3 Save  F10 Quit\"}", "", "F3 Save  F10 Quit"},
      {"{SETTITLE 1,\"Monthly budget\"}", "", "Monthly budget"},
      {"{WINDOWSOFF}{DISPLAY \"Hello there\",10,8}", "", "Hello there"},
      {"{FDO 3,AUTOSAVE}", "{F3}", "saved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.macro);
    write({c.macro});
    EngineResult r = enginetest::runHeadless(dir_, c.keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.screen.find(c.shown), std::string::npos) << r.screen;
  }
}

TEST_F(ScreenCommandEngine, BadArgumentsStopTheMacroWithTheirMessage) {
  const char* cases[] = {"{FDO 13,AUTOSAVE}", "{FDO 3,NOSUCHNAME}", "{COLOR 34,31}", "{SETTITLE 4,x}",
                         "{DISPLAY}"};
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    write({std::string(c) + "{LET A2,\"went on\"}"});
    EngineResult r = enginetest::runHeadless(dir_, "~");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.rfind("talyx: Bad macro command H1: ", 0), 0u) << r.err;
    EXPECT_EQ(enginetest::dumpedCell(r.cells, "A2"), "(none)") << r.cells;
  }
}

}  // namespace
