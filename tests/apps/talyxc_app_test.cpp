// The application compiler as a program: the examples it builds load in
// the engine and show their start screens, a faulty source writes
// nothing, a bound program runs by itself, and the dump of every example
// compiles back to the same file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/engine_files.h"

namespace {

using enginetest::lines;
using enginetest::readAll;
using enginetest::writeAll;

// Runs the application compiler and the engine as child processes of a shell and judges them by
// exit code, captured output and the files they leave. The tests go through run(), which works in
// a fresh temporary directory and overwrites out.txt and err.txt with each command, so a test must
// read them before it runs the next one. A typical test writes a source, compiles it with
// talyxc(), then starts the engine or dumps the result and compares text. Across the tests the
// compiler's exit code is 1 for a bad source or input, 2 for a wrong command line and 3 for an
// output that cannot be written.
class TalyxcProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/talyxc-app-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array and not a
    // pointer to a literal.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Runs a command in the test directory; gives its exit code.
  int run(const std::string& command) {
    // In a chain joined by && the redirections bind to the last command only, so it is that one
    // whose output is kept. Standard input is /dev/null, so a program that reads it gets end of
    // file instead of waiting for a terminal.
    int status = std::system(("cd '" + dir_ + "' && " + command + " >out.txt 2>err.txt </dev/null").c_str());
    // A shell that did not exit normally gives -1, which matches none of the expected codes.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The quotes keep a binary path with spaces in one piece; args reach the shell as they are, so
  // callers quote their own paths.
  std::string talyxc(const std::string& args) { return std::string("'" TALYXC_BINARY "' ") + args; }
  std::string path(const std::string& name) { return dir_ + "/" + name; }
  bool exists(const std::string& name) { return std::filesystem::exists(path(name)); }
  // The screen the engine shows after starting APP headless.
  std::vector<std::string> startScreen(const std::string& app) {
    // The function returns a value, and ASSERT_EQ only works in void functions; a failed start is
    // therefore recorded and the screen is still read.
    EXPECT_EQ(run("'" TALYX_BINARY "' --headless --dump-screen screen.txt " + app), 0) << readAll(path("err.txt"));
    return lines(readAll(path("screen.txt")));
  }

  std::string dir_;
};

struct ExampleCase {
  const char* name;      // NAME.OVR in the build's examples directory
  const char* source;    // in the source tree's examples directory
  std::vector<std::string> rows;   // the start screen's first rows
};

// The first three rows are the panel and the fourth holds the column letters, so worksheet row n
// stands at index n + 3: "Amount borrowed" in row 4 is rows[7]. The loan totals come from the
// unrounded payment: 180 times 87.11 would be 15,679.80, but the screen shows 15,679.93.
const ExampleCase kExamples[] = {
    {"LOAN",
     "loan.toml",
     {"B4: U Value: 10000", "", "", "                 A                    B        C               D",
      "1         LOAN CALCULATOR                        Type a new amount, rate or term",
      "2   ==========================================   into column B and press Enter.", "3",
      "4   Amount borrowed                 10,000.00    Alt-C clears the three inputs.",
      "5   Interest rate per year               6.50%", "6   Term in years                          15", "7",
      "8   ------------------------------------------", "9   Monthly payment                     87.11",
      "10  Number of payments                    180", "11  Total paid                      15,679.93",
      "12  Total interest                   5,679.93", "13  Balance after one year           9,592.68",
      "14  Interest share of the total          36.2%"}},
    {"BUDGET",
     "budget.toml",
     {"B5: U Value: 3200", "", "", "             A              B        C        D        E        F        G",
      "1   HOUSEHOLD BUDGET", "2",
      "3   Category               Jan      Feb      Mar      Apr      May      Jun   Ju",
      "4   ----------------------------------------------------------------------------",
      "5   Salary                 3,200    3,200    3,200    3,200    3,200    3,200 **",
      "6   Interest                  15       16       17       18       19       20 **",
      "7   Other income               0        0        0        0        0        0 0",
      "8   Total income           3,215    3,216    3,217    3,218    3,219    3,220 **"}},
};

TEST_F(TalyxcProgram, EachExampleStartsWithItsScreen) {
  for (const ExampleCase& e : kExamples) {
    SCOPED_TRACE(e.name);
    // The engine takes the application's name in capitals; a copy in the
    // test's directory keeps the path short.
    enginetest::copyExample(dir_, e.name);
    std::vector<std::string> screen = startScreen(e.name);
    // Stops here when the dump is too short, since the loop would index past its end. Screen rows
    // beyond the expected ones are not compared.
    ASSERT_GE(screen.size(), e.rows.size());
    for (size_t i = 0; i < e.rows.size(); ++i) EXPECT_EQ(screen[i], e.rows[i]) << "row " << i;
  }
}

TEST_F(TalyxcProgram, TheLoanCalculatorTakesNewValuesAndItsMacroClearsThem) {
  enginetest::copyExample(dir_, "LOAN");
  auto cells = [&](const std::string& keys) {
    // Single quotes keep the shell from touching the tilde and braces of the key script, so a
    // script must not contain a single quote itself.
    EXPECT_EQ(run("'" TALYX_BINARY "' --headless --keys '" + keys + "' --dump-cells cells.txt LOAN"), 0)
        << readAll(path("err.txt"));
    return readAll(path("cells.txt"));
  };
  // The amount, then the term: 20,000 over 15 years at 6.5 %.
  std::string typed = cells("20000{DOWN}{DOWN}15~");
  // The cursor starts on B4, so the first DOWN enters 20000 there, the second passes over the rate
  // in B5, and 15 lands in B6.
  EXPECT_NE(typed.find("B4\tlong\t20000\n"), std::string::npos) << typed;
  // The payment grows in proportion to the amount: twice 87.11 is about 174.22. Only the leading
  // digits are matched, which leaves the remaining decimals of the real open.
  EXPECT_NE(typed.find("B9\treal\t174.2"), std::string::npos) << typed;
  // Alt-C empties the three inputs and goes back to the amount.
  std::string cleared = cells("20000~{ALT-C}");
  // A cleared input is still listed in the dump, with the type "empty", so the test looks for that
  // line and not for a missing one.
  for (const char* input : {"B4", "B5", "B6"})
    EXPECT_NE(cleared.find(std::string(input) + "\tempty\t"), std::string::npos) << input << "\n" << cleared;
}

TEST_F(TalyxcProgram, TheDumpOfEachExampleCompilesToTheSameFile) {
  for (const ExampleCase& e : kExamples) {
    SCOPED_TRACE(e.name);
    std::string app = std::string(TALYX_EXAMPLES_DIR) + "/" + e.name + ".OVR";
    ASSERT_EQ(run(talyxc("--dump '" + app + "' -o dump.toml")), 0) << readAll(path("err.txt"));
    ASSERT_EQ(run(talyxc("dump.toml -o AGAIN.OVR")), 0) << readAll(path("err.txt"));
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both binary files on a mismatch.
    EXPECT_TRUE(readAll(path("AGAIN.OVR")) == readAll(app)) << "the dump compiles to another file";
    // The dump of the recompiled file is the same text again.
    ASSERT_EQ(run(talyxc("--dump AGAIN.OVR -o again.toml")), 0) << readAll(path("err.txt"));
    EXPECT_TRUE(readAll(path("again.toml")) == readAll(path("dump.toml"))) << "the dump is not stable";
  }
}

TEST_F(TalyxcProgram, ASourceWithErrorsWritesNothing) {
  struct Case {
    const char* source;
    const char* says;
  } cases[] = {
      {"[cells]\nA1 = \"+B1*\"\n", "app.toml:2:6: error: bad formula in A1"},
      {"[cells]\nIW1 = 2\n", "app.toml:2:1: error: \"IW1\" is no cell address"},
      {"[names]\nX = \"A1\"\nx = \"B1\"\n", "app.toml:3:1: error: the range name \"X\" is given twice"},
      {"[settings]\nsound = 1\n", "app.toml:2:1: error: unknown field \"sound\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    writeAll(path("app.toml"), c.source);
    // Written anew for each case, so that damage done in one case cannot show up in the next.
    writeAll(path("OLD.OVR"), "the previous file");
    EXPECT_EQ(run(talyxc("app.toml -o NEW.OVR")), 1);
    // Must come before the second compile, which overwrites err.txt.
    EXPECT_NE(readAll(path("err.txt")).find(c.says), std::string::npos) << readAll(path("err.txt"));
    EXPECT_EQ(run(talyxc("app.toml -o OLD.OVR")), 1);
    EXPECT_FALSE(exists("NEW.OVR"));
    EXPECT_EQ(readAll(path("OLD.OVR")), "the previous file");
    // Nothing half-made is left behind either.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir_)) ++files;
    EXPECT_EQ(files, 4) << "app.toml, OLD.OVR, out.txt, err.txt";
  }
}

TEST_F(TalyxcProgram, AnOutputThatCannotBeWrittenKeepsTheOldFiles) {
  writeAll(path("app.toml"), "[settings]\ndata_file_extension = \"DAT\"\n[cells]\nA1 = 1\n");
  writeAll(path("APP.OVR"), "the previous file");
  // The data file's name is taken by a directory: the application file
  // is not replaced either.
  std::filesystem::create_directory(path("APP.DAT"));
  // The data file takes the application's name and the extension from the settings, here APP.DAT.
  // The source is correct, so the code is 3 and not 1.
  EXPECT_EQ(run(talyxc("app.toml -o APP.OVR")), 3);
  EXPECT_NE(readAll(path("err.txt")).find("APP.DAT: it is a directory"), std::string::npos) << readAll(path("err.txt"));
  EXPECT_EQ(readAll(path("APP.OVR")), "the previous file");
  // The same source compiles under a free name, which shows that only the directory stood in the
  // way, and gives the next line a file to dump.
  ASSERT_EQ(run(talyxc("app.toml -o GOOD.OVR")), 0) << readAll(path("err.txt"));
  EXPECT_EQ(run(talyxc("--dump GOOD.OVR -o APP.DAT")), 3);
}

TEST_F(TalyxcProgram, AnInputThatIsNoReadableFileIsAnErrorOfThatFile) {
  std::filesystem::create_directory(path("folder"));
  writeAll(path("locked.toml"), "[cells]\nA1 = 1\n");
  // TearDown can still delete this file, because removal needs write permission on the directory
  // and not on the file.
  std::filesystem::permissions(path("locked.toml"), std::filesystem::perms::none);
  bool root = geteuid() == 0;   // reads every file whatever its permissions
  struct Case {
    const char* command;
    const char* says;
  } cases[] = {
      {"folder -o APP.OVR", "folder: error: cannot read the source: is a directory"},
      {"--dump folder", "folder: error: is a directory"},
      {"nosuch.toml -o APP.OVR", "nosuch.toml: error: cannot read the source: no such file"},
      {"--dump NOSUCH.OVR", "NOSUCH.OVR: error: no such file"},
      {"/dev/null -o APP.OVR", "/dev/null: error: cannot read the source: is a device"},
      {"locked.toml -o APP.OVR", "locked.toml: error: cannot read the source: permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    if (root && std::string(c.command).starts_with("locked")) continue;
    EXPECT_EQ(run(talyxc(c.command)), 1);
    // rfind with position 0 matches only at the start, so the message has to open with the name of
    // the file concerned.
    EXPECT_EQ(readAll(path("err.txt")).rfind(c.says, 0), 0u) << readAll(path("err.txt"));
    EXPECT_FALSE(exists("APP.OVR"));
    EXPECT_FALSE(exists("APP.WK1"));
  }
}

TEST_F(TalyxcProgram, ASourceMayComeThroughAPipe) {
  writeAll(path("app.toml"), "[cells]\nA1 = 5\nB1 = \"+A1*2\"\n");
  // Opening a pipe for writing blocks until a reader opens it, so cat runs in the background; in
  // the foreground it would hang before the compiler starts.
  ASSERT_EQ(run("mkfifo source.fifo && (cat app.toml >source.fifo &) && " + talyxc("source.fifo -o APP.OVR")), 0)
      << readAll(path("err.txt"));
  // Without -o the dump goes to standard output, which run() keeps in out.txt.
  ASSERT_EQ(run(talyxc("--dump APP.OVR")), 0) << readAll(path("err.txt"));
  EXPECT_NE(readAll(path("out.txt")).find("B1 = \"+A1*2\""), std::string::npos) << readAll(path("out.txt"));
}

TEST_F(TalyxcProgram, AWrongCommandLineIsAUsageError) {
  EXPECT_EQ(run(talyxc("")), 2);
  // No a.toml exists here, yet the code is 2 and not 1: the missing -o is reported ahead of the
  // missing file.
  EXPECT_EQ(run(talyxc("a.toml")), 2);
  EXPECT_EQ(run(talyxc("--frobnicate a.toml -o A.OVR")), 2);
  EXPECT_EQ(run(talyxc("--dump --bound x")), 2);
}

TEST_F(TalyxcProgram, CompilesAndStartsItsOwnSource) {
  writeAll(path("app.toml"),
           "[settings]\ndata_file_extension = \"DAT\"\n[cells]\nA1 = \"Count\"\nB1 = { value = 4, input = true }\n"
           "B2 = \"+B1*10\"\n");
  ASSERT_EQ(run(talyxc("app.toml -o APP.OVR")), 0) << readAll(path("err.txt"));
  EXPECT_TRUE(exists("APP.DAT"));
  ASSERT_EQ(run("'" TALYX_BINARY "' --headless --dump-cells cells.txt APP"), 0) << readAll(path("err.txt"));
  // The whole dump is compared, so an extra or missing cell fails too; B2 is 4 * 10 = 40.
  EXPECT_EQ(readAll(path("cells.txt")), "A1\tplain-label\t'Count\nB1\tlong\t4\nB2\tlong\t40\n");
}

TEST_F(TalyxcProgram, ABoundProgramRunsItsApplication) {
  writeAll(path("app.toml"),
           "[application]\nname = \"TALLY\"\n[settings]\ndata_file_extension = \"TLY\"\n[cells]\nA1 = \"Tally\"\n"
           "B1 = 6\nB2 = \"+B1*7\"\n");
  ASSERT_EQ(run(talyxc("--bound app.toml -o tally --engine '" TALYX_BINARY "'")), 0) << readAll(path("err.txt"));
  // The data file is named after the application's name in the source, not after the output file
  // "tally".
  EXPECT_TRUE(exists("TALLY.TLY"));
  // No application is named on the command line, since the program carries its own.
  ASSERT_EQ(run("./tally --headless --dump-cells cells.txt"), 0) << readAll(path("err.txt"));
  EXPECT_EQ(readAll(path("cells.txt")), "A1\tplain-label\t'Tally\nB1\tlong\t6\nB2\tlong\t42\n");
  // The engine's debug information and symbol tables (whose section names
  // stand in the file when it has them) stay behind.
  std::string program = readAll(path("tally"));
  EXPECT_EQ(program.find(".debug_info"), std::string::npos);
  EXPECT_EQ(program.find(".symtab"), std::string::npos);
  // The bound program holds the application as well, so it is smaller only if what was stripped
  // outweighs it; this needs an engine built with symbols.
  EXPECT_LT(program.size(), std::filesystem::file_size(TALYX_BINARY));
  // The engine itself still runs in runtime mode.
  EXPECT_EQ(run("'" TALYX_BINARY "' --version"), 0);
}

}  // namespace
