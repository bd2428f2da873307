// The engine program running an application's macros: the auto-start
// macros in their order, READY mode when there are none, Esc's macro,
// the error trap with the application's own message texts, and a
// malformed macro that stops with its message while the engine goes on.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/engine_files.h"
#include "compiler/builder.h"
#include "store/cellentry.h"

namespace {

using enginetest::readAll;

struct Macro {
  const char* name;   // its range name
  int row;            // its cell in column H
  const char* text;
};

struct EngineResult {
  int exitCode = -1;
  std::string cells, screen, err;
};

class MacroEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/talyx-macro-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // Input cells A1..A5 and J1 (open to the user), the macros in column H
  // under their names, and the interpreter's messages in the table.
  void writeApplication(const std::vector<Macro>& macros) {
    ApplicationDescription d;
    d.styles.push_back(StyleSpec{});
    for (int row = 1; row <= 5; ++row) d.cells.push_back(realCell(1, row, 0, kValueEmpty));
    d.cells.push_back(realCell(10, 1, 0, kValueEmpty));
    for (const Macro& m : macros) {
      d.cells.push_back(plainLabelCell(8, m.row, m.text));
      d.rangeNames.push_back({m.name, CellRange{8, int16_t(m.row), 8, int16_t(m.row)}});
    }
    d.rangeNames.push_back({"MSG", CellRange{10, 1, 10, 1}});
    d.worksheet.lastColumnInUse = 10;
    d.worksheet.lastRowInUse = 40;
    d.settings = defaultSettings();
    setDataFileExtensionSetting(d.settings, "WK1");
    d.messages = {{252, "Too many nested macros", true},
                  {255, "Bad location", true},
                  {278, "Bad macro command", true},
                  {333, "No such routine", true}};
    std::string error;
    ASSERT_TRUE(writeApplicationFile(d, dir_ + "/APP.OVR", &error)) << error;
  }

  EngineResult runEngine(const std::string& keys) {
    std::string cmd = "cd '" + dir_ + "' && '" TALYX_BINARY "' --headless --keys '" + keys +
                      "' --dump-cells cells.txt --dump-screen screen.txt APP >out.txt 2>err.txt </dev/null";
    int status = std::system(cmd.c_str());
    EngineResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.cells = readAll(dir_ + "/cells.txt");
    r.screen = readAll(dir_ + "/screen.txt");
    r.err = readAll(dir_ + "/err.txt");
    return r;
  }

  // The lines of the cell dump for column A and J.
  static std::string entered(const std::string& cells) {
    std::istringstream in(cells);
    std::string line, out;
    while (std::getline(in, line))
      if (line[0] == 'A' || line[0] == 'J') out += line + "\n";
    return out;
  }

  std::string dir_;
};

TEST_F(MacroEngine, AutoStartMacrosRunDeepestFirstThenReadyTakesTheKeys) {
  writeApplication({{"\\1", 1, "one~{D}"}, {"\\0", 3, "zero~{D}"}, {"\\@", 5, "at~{D}"}});
  EngineResult r = runEngine("typed~");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(entered(r.cells),
            "A1\tlabel\t'at\n"
            "A2\tlabel\t'zero\n"
            "A3\tlabel\t'one\n"
            "A4\tlabel\t'typed\n"
            "A5\tempty\t\n"
            "J1\tempty\t\n");
}

TEST_F(MacroEngine, WithoutAutoStartMacrosTheEngineStartsInReadyAndEscRunsTheEscapeMacro) {
  writeApplication({{"\\1", 1, "{D}esc~"}});
  // "\1" runs first at the start; typed keys then go to READY mode, and
  // Esc runs "\1" again.
  EngineResult r = runEngine("{UP}5~{ESC}");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(entered(r.cells).rfind("A1\tlong\t5\nA2\tlabel\t'esc\nA3\tempty\t\n", 0), 0u) << r.cells;

  writeApplication({{"GO", 1, "x~"}});
  r = runEngine("5~{D}6~");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(entered(r.cells).rfind("A1\tlong\t5\nA2\tlong\t6\n", 0), 0u) << r.cells;
}

TEST_F(MacroEngine, TheErrorTrapTakesTheMessageInTheApplicationsWords) {
  writeApplication({{"\\0", 1, "{ONERROR TRAP,MSG}{CALL \"xyz\"}no~"}, {"TRAP", 10, "trapped~"}});
  EngineResult r = runEngine("");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.cells.find("A1\tlabel\t'trapped\n"), std::string::npos) << r.cells;
  EXPECT_NE(r.cells.find("J1\tlabel\t'No such routine: XYZ     \n"), std::string::npos) << r.cells;
}

TEST_F(MacroEngine, AMalformedMacroStopsAndTheUserGoesOn) {
  // The first Enter is typed while the macro runs: it waits in the key
  // ring, which the error empties. The second closes the message box,
  // which reads the keyboard itself; then READY mode takes the entry.
  const char* macros[] = {"{FOR A1}no~", "{BRANCH NOWHERE}no~", "{GETLABEL \"Name:\",A1"};
  for (const char* m : macros) {
    SCOPED_TRACE(m);
    writeApplication({{"\\0", 1, m}});
    EngineResult r = runEngine("~~k~");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.cells.find("A1\tlabel\t'k\n"), std::string::npos) << r.cells;
    EXPECT_EQ(r.cells.find("'no"), std::string::npos) << r.cells;
  }
}

TEST_F(MacroEngine, EndlessRecursionEndsAtTheNestingLimit) {
  writeApplication({{"\\0", 1, "a{\\0}"}});
  // Enter acknowledges the message; the macro has stopped, leaving the
  // entry it typed on the edit line: Esc empties the line, a second Esc
  // leaves it.
  EngineResult r = runEngine("~{ESC}{ESC}");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.cells.find("A1\tempty\t\n"), std::string::npos) << r.cells;
  EXPECT_EQ(r.err, "talyx: Too many nested macros\n");
  // Without the Enter the message still waits when the keys run out: the
  // run says so and fails, and the screen dump shows the message.
  EngineResult waiting = runEngine("");
  EXPECT_EQ(waiting.exitCode, 1);
  EXPECT_EQ(waiting.err,
            "talyx: Too many nested macros\n"
            "talyx: the keys ran out while a message waited\n");
  EXPECT_EQ(waiting.screen.rfind("Too many nested macros", 0), 0u) << waiting.screen;
}

}  // namespace
