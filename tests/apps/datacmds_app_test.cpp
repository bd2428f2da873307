// The engine program running the data and file commands of a compiled
// application: text files written and read back in code page 437 in the
// user's directory, and shell commands that fail, that do not exist, and
// the interactive shell, with the engine's screen and keys taken back
// after each.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "apps/engine_files.h"

namespace {

using enginetest::readAll;
using enginetest::writeAll;

struct EngineResult {
  int exitCode = -1;
  std::string cells, screen, out, err;
};

class DataCommandEngine : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/talyx-datacmds-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // An application compiled from its source, with its initial data file:
  // the auto-start macro is `lines`, from H1 down; TRAP at H20 is for the
  // error trap, MSG (J1) its message cell.
  void writeApplication(const std::string& lines, const std::string& trap = "\"{QUIT}\"") {
    std::string source = R"([application]
name = "FILES"

[worksheet]
used_area = "J40"

[[styles]]
name = "default"

[names]
MSG = "J1"

[[macros]]
name = "\\0"
at = "H1"
lines = [)" + lines + R"(]

[[macros]]
name = "TRAP"
at = "H20"
lines = [)" + trap + "]\n";
    ASSERT_TRUE(enginetest::compileApp(dir_, source));
  }

  EngineResult runEngine() {
    std::string cmd = "cd '" + dir_ + "' && '" TALYX_BINARY
                      "' --headless --dump-cells cells.txt --dump-screen screen.txt APP >stdout.txt 2>err.txt </dev/null";
    int status = std::system(cmd.c_str());
    EngineResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.cells = readAll(dir_ + "/cells.txt");
    r.screen = readAll(dir_ + "/screen.txt");
    r.out = readAll(dir_ + "/stdout.txt");
    r.err = readAll(dir_ + "/err.txt");
    return r;
  }

  static bool has(const std::string& cells, const std::string& line) {
    return cells.find(line + "\n") != std::string::npos;
  }

  std::string dir_;
};

TEST_F(DataCommandEngine, TextFilesRoundTripInCodePage437) {
  // IN.TXT ends without a line end; the macro names both files in other
  // cases than they have on the disk.
  writeAll(dir_ + "/in.txt", "first\r\n\x82t\xE9\r\nno end");
  writeApplication(R"(
  "{OPEN \"Out.Txt\",\"W\"}",
  "{WRITELN \"café ╔═╗\"}",
  "{WRITE \"tail\"}",
  "{CLOSE}",
  "{OPEN \"OUT.TXT\",\"R\"}",
  "{READLN A1}",
  "{READLN A2}",
  "{FILESIZE A3}",
  "{OPEN \"IN.TXT\",\"r\"}",
  "{READLN B1}",
  "{READLN B2}",
  "{READLN B3}",
  "{READLN B4}{LET B5,\"eof\"}",
  "{CLOSE}")");
  EngineResult r = runEngine();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readAll(dir_ + "/Out.Txt"), "caf\x82 \xC9\xCD\xBB\r\ntail");
  EXPECT_TRUE(has(r.cells, "A1\tlabel\t'café ╔═╗")) << r.cells;
  EXPECT_TRUE(has(r.cells, "A2\tlabel\t'tail")) << r.cells;
  EXPECT_TRUE(has(r.cells, "A3\tlong\t14")) << r.cells;
  EXPECT_TRUE(has(r.cells, "B1\tlabel\t'first")) << r.cells;
  EXPECT_TRUE(has(r.cells, "B2\tlabel\t'étΘ")) << r.cells;
  EXPECT_TRUE(has(r.cells, "B3\tlabel\t'no end")) << r.cells;
  EXPECT_TRUE(has(r.cells, "B5\tlabel\t'eof")) << r.cells;
  EXPECT_EQ(r.cells.find("B4\t"), std::string::npos) << r.cells;
}

TEST_F(DataCommandEngine, SystemCommandsFailingMissingAndInteractive) {
  writeApplication(R"(
  "{SYSTEM \"pwd >where.txt; exit 7\"}{LET A1,\"after a failure\"}",
  "{ONERROR TRAP,MSG}{SYSTEM \"talyx-no-such-program --now\"}{LET A2,\"not here\"}")",
                   R"("{LET A3,\"trapped\"}{SYSTEM}{LET A4,\"after the shell\"}")");
  EngineResult r = runEngine();
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(readAll(dir_ + "/where.txt"), dir_ + "\n");
  EXPECT_TRUE(has(r.cells, "A1\tlabel\t'after a failure")) << r.cells;
  EXPECT_TRUE(has(r.cells, "J1\tlabel\t'Program not found: talyx-no-such-program")) << r.cells;
  EXPECT_EQ(r.cells.find("A2\t"), std::string::npos) << r.cells;
  EXPECT_TRUE(has(r.cells, "A3\tlabel\t'trapped")) << r.cells;
  EXPECT_TRUE(has(r.cells, "A4\tlabel\t'after the shell")) << r.cells;
  // The shell, given no input, ended at once; the banner is for a
  // terminal only.
  EXPECT_EQ(r.out.find("Type EXIT to return to "), std::string::npos) << r.out;
}

}  // namespace
