// The engine program running the run-control commands of the first
// command group, delivered by a macro with {CHARCODE} as a menu item would
// deliver them: protection, protected and unprotected ranges, the
// recalculation mode, erasing and clearing, restoring typed-over formulas,
// the result codes, the command shell and quitting. The applications are
// compiled from source by talyxc.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>

#include "apps/engine_files.h"

namespace {

using enginetest::EngineResult;
using enginetest::quote;
using enginetest::readAll;
using enginetest::tomlString;
using enginetest::writeAll;

class RunCommandsEngine : public enginetest::TempDirTest {
 protected:
  // A1 and A2 input cells (A2 starts at 3), B1 = A1*2, B2 = A1*3 typed
  // over, C1 protected (0), D1 no cell at all; the macro "\0" in H1.
  void compile(const std::string& macro, bool quitConfirmation = false) {
    std::string source =
        "[settings]\ndata_file_extension = \"DAT\"\nquit_confirmation = " +
        std::string(quitConfirmation ? "true" : "false") +
        "\n\n[worksheet]\nused_area = \"H20\"\n\n"
        "[[styles]]\nname = \"default\"\n\n"
        "[[styles]]\nname = \"entry\"\ninput = true\nplaceholder = \"underscore\"\n\n"
        "[cells]\n"
        "A1 = { style = \"entry\" }\n"
        "A2 = { value = 3, style = \"entry\" }\n"
        "B1 = \"+A1*2\"\n"
        "B2 = { formula = \"+A1*3\", detached = true }\n"
        "C1 = 0\n\n"
        "[[macros]]\nname = \"\\\\0\"\nat = \"H1\"\nlines = [" +
        tomlString(macro) + "]\n";
    ASSERT_TRUE(enginetest::compileApp(dir_, source));
  }

  EngineResult run(const std::string& keys, const std::string& environment = "") {
    return enginetest::runHeadless(dir_, keys, environment);
  }
  static std::string cell(const std::string& cells, const std::string& address) {
    return enginetest::dumpedCell(cells, address);
  }
};

struct Case {
  const char* what;
  const char* macro;
  const char* keys;
  const char* address;
  const char* expected;
};

TEST_F(RunCommandsEngine, EachCommandChangesWhatItsNumberSays) {
  const Case cases[] = {
      // The engine starts with protection on: C1 takes no typing.
      {"protection on refuses a protected cell", "", "{RIGHT 2}7~", "C1", "long\t0"},
      {"protection off lets it take a value", "{CHARCODE 1005}", "{RIGHT 2}7~", "C1", "long\t7"},
      {"protection on again", "{CHARCODE 1005}{CHARCODE 1004}", "{RIGHT 2}7~", "C1", "long\t0"},
      {"a protected range refuses", "{CHARCODE 1049}", "A1..A2~5~", "A1", "empty\t"},
      {"an unprotected range takes a value", "{CHARCODE 1050}", "C1~{RIGHT 2}6~", "C1", "long\t6"},
      {"an unprotected range makes the missing cells", "{CHARCODE 1050}", "D1~{RIGHT 3}8~", "D1", "long\t8"},
      {"automatic recalculation", "", "4~", "B1", "long\t8"},
      {"manual recalculation waits", "{CHARCODE 1003}", "4~", "B1", "long\t0"},
      {"manual recalculation and Calc", "{CHARCODE 1003}", "4~{CALC}", "B1", "long\t8"},
      {"automatic again", "{CHARCODE 1003}{CHARCODE 1002}", "4~", "B1", "long\t8"},
      {"erasing a range", "{CHARCODE 1048}", "A2~", "A2", "empty\t"},
      {"erasing cancelled stays", "{CHARCODE 1048}", "{ESC}", "A2", "long\t3"},
      {"clearing the input cells", "{CHARCODE 1012}", "", "A2", "empty\t"},
      {"a typed-over formula stays typed over", "4~", "", "B2", "empty\t"},
      {"restoring the formulas of a range", "4~{CHARCODE 2004}", "B1..B2~", "B2", "long\t12"},
      {"a result code changes nothing", "{CHARCODE 1018}ok~", "", "A1", "label\t'ok"},
      {"a number without a command changes nothing", "{CHARCODE 1100}ok~", "", "A1", "label\t'ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    compile(c.macro);
    EngineResult r = run(c.keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(cell(r.cells, c.address), c.expected) << r.cells;
  }
}

TEST_F(RunCommandsEngine, QuitEndsTheEngineAtOnce) {
  // Without the confirmation setting, and with it while nothing has
  // changed since the data file was loaded (nor with changes: there is
  // no quit confirmation to ask with yet), the engine ends there.
  for (bool confirmation : {false, true}) {
    SCOPED_TRACE(confirmation);
    compile("{CHARCODE 1138}no~", confirmation);
    EngineResult r = run("x~");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(cell(r.cells, "A1"), "empty\t");
    compile("5~{CHARCODE 1138}{DOWN}no~", confirmation);
    r = run("");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(cell(r.cells, "A1"), "long\t5");
    EXPECT_EQ(cell(r.cells, "A2"), "long\t3");
  }
}

TEST_F(RunCommandsEngine, TheShellRunsAndTheEngineGoesOn) {
  // A shell that does its work and fails: the engine carries on as before.
  writeAll(dir_ + "/shell.sh", "#!/bin/sh\necho ran >ran.txt\nexit 3\n");
  ASSERT_EQ(std::system(("chmod +x '" + dir_ + "/shell.sh'").c_str()), 0);
  compile("{CHARCODE 1137}ok~");
  EngineResult r = run("", "SHELL=" + quote(dir_ + "/shell.sh"));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(cell(r.cells, "A1"), "label\t'ok");
  EXPECT_EQ(readAll(dir_ + "/ran.txt"), "ran\n");
  EXPECT_EQ(r.err, "");

  // A shell that does not exist: its message with the name; the macro
  // stops, and the user goes on once the message is acknowledged.
  r = run("~typed~", "SHELL=/no/such/shell");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find(": /no/such/shell\n"), std::string::npos) << r.err;
  EXPECT_EQ(cell(r.cells, "A1"), "label\t'typed");
}

// The heading line of the worksheet (column letters) and the first row
// as the screen shows them after a command.
TEST_F(RunCommandsEngine, DisplayCommandsChangeTheScreen) {
  struct Shown {
    const char* what;
    const char* macro;
    const char* keys;
    int line;            // screen line, from 0
    const char* text;    // what that line holds
  } cases[] = {
      {"the start", "", "", 3, "        A        B        C        D        E        F        G        H"},
      {"a hidden column", "{CHARCODE 1010}B1~", "", 3,
       "        A        C        D        E        F        G        H        I"},
      {"hidden and shown again", "{CHARCODE 1010}B1~{CHARCODE 1011}B1~", "", 3,
       "        A        B        C        D        E        F        G        H"},
      {"a wider column", "{CHARCODE 1001}14~", "", 3,
       "          A           B        C        D        E        F        G        H"},
      {"zeros as a label", "{CHARCODE 1009}none~", "", 4,
       "1    _______ none     none                                         {CHARCODE 100"},
      {"zeros blank", "{CHARCODE 1008}", "", 4,
       "1    _______                                                       {CHARCODE 100"},
      {"title rows stay", "{DOWN}{CHARCODE 1015}{PGDN 3}", "", 4,
       "1    _______        0        0                                     {DOWN}{CHARCO"},
      {"title rows cleared", "{DOWN}{CHARCODE 1015}{CHARCODE 1017}{PGDN 3}", "", 4, "61"},
      {"title columns stay", "{RIGHT}{CHARCODE 1016}{RIGHT 12}", "", 3,
       "        A        H        I        J        K        L        M        N"},
      {"the save scope with formula values", "{CHARCODE 1040}", "", 24,
       "          BOTH                                                             READY"},
      {"the save scope with plain labels", "{CHARCODE 1041}", "", 24,
       "          ALL                                                              READY"},
      {"the save scope back to the user's data", "{CHARCODE 1041}{CHARCODE 1039}", "", 24,
       "                                                                           READY"},
      {"zeros shown again", "{CHARCODE 1009}x~{CHARCODE 1007}", "", 4,
       "1    _______        0        0                                     {CHARCODE 100"},
  };
  for (const Shown& c : cases) {
    SCOPED_TRACE(c.what);
    compile(c.macro);
    EngineResult r = run(c.keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(enginetest::screenRow(r.screen, c.line), c.text) << r.screen;
  }
}

TEST_F(RunCommandsEngine, TheDirectoryChangesOrItsMessageSaysWhyNot) {
  std::system(("mkdir '" + dir_ + "/sub'").c_str());
  // The current directory is offered: Esc clears it for another name.
  // {GETFILE} then names a file in the new directory.
  compile("{CHARCODE 1038}{ESC}sub~{GETFILE \"DAT\",\"\",A1}");
  EngineResult r = run("f~");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(cell(r.cells, "A1"), "label\t'" + dir_ + "/sub/f.DAT");

  compile("{CHARCODE 1038}{ESC}nowhere~");
  r = run("~");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find(": nowhere\n"), std::string::npos) << r.err;
}

TEST_F(RunCommandsEngine, AFileIsErasedOnlyWhenTheUserSaysY) {
  struct Erase {
    const char* macro;
    const char* keys;
    const char* file;
    bool gone;
  } cases[] = {
      {"{CHARCODE 1035}", "old~y", "old.prn", true},
      {"{CHARCODE 1035}", "old~n", "old.prn", false},
      {"{CHARCODE 1035}", "{ESC}", "old.prn", false},
      {"{CHARCODE 1034}", "~~Y", "sheet.wk1", true},   // the list of worksheet files, its first
  };
  for (const Erase& e : cases) {
    SCOPED_TRACE(std::string(e.macro) + e.keys);
    writeAll(dir_ + "/" + e.file, "x");
    compile(e.macro);
    EngineResult r = run(e.keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(std::system(("test -e " + quote(dir_ + "/" + e.file)).c_str()) != 0, e.gone);
  }
  // The question names the file.
  writeAll(dir_ + "/old.prn", "x");
  compile("{CHARCODE 1035}");
  EngineResult r = run("old~");
  EXPECT_NE(r.screen.find("Delete " + dir_ + "/old.prn? (Y/N)"), std::string::npos) << r.screen;
}

}  // namespace
