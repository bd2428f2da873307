// The real engine program, run headless as a user's script would run it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/engine_files.h"
#include "compiler/builder.h"
#include "exchange/wk1.h"

namespace {

using enginetest::quote;
using enginetest::readAll;

struct EngineRun {
  int exitCode = -1;
  std::string out, err, screen;
};

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/talyx-engine-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + quote(dir_)).c_str()); }

  // Runs talyx in the test's directory with the given arguments and
  // environment settings ("NAME=value"), writing the screen to a file.
  EngineRun talyx(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::string cmd = "cd " + quote(dir_) + " && env";
    for (const auto& e : env) cmd += " " + quote(e);
    cmd += " " + quote(TALYX_BINARY);
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += " >" + quote(dir_ + "/out.txt") + " 2>" + quote(dir_ + "/err.txt") + " </dev/null";
    int status = std::system(cmd.c_str());
    EngineRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = readAll(dir_ + "/out.txt");
    r.err = readAll(dir_ + "/err.txt");
    r.screen = readAll(dir_ + "/screen.txt");
    return r;
  }
  void touch(const std::string& name) { std::ofstream(dir_ + "/" + name) << "x"; }

  // A small application: a heading, a run of rule lines, two input cells
  // and a formula cell. The input values go into the builder's initial
  // data file, or, when `dataName` is given, into a data file of that name
  // instead.
  void writeApplication(const std::string& name, const std::string& dataName = "") {
    ApplicationDescription d;
    d.styles.push_back(StyleSpec{});
    d.cells.push_back(plainLabelCell(1, 1, "Budget", kAlignCentre));
    d.cells.push_back(labelRunCell(1, 2, 3, "----"));
    d.cells.push_back(realCell(2, 5));
    d.cells.push_back(longCell(2, 6));
    d.cells.push_back(styledLabelCell(3, 5));
    d.cells.push_back(realCell(2, 7, 0, kFormulaMark | kValueErr));
    d.worksheet.lastColumnInUse = 3;
    d.worksheet.lastRowInUse = 7;
    d.settings = defaultSettings();
    setDataFileExtensionSetting(d.settings, "WK1");
    d.initialValues = {
        {2, 5, realEntry(2.5)},
        {2, 6, longEntry(42)},
        {3, 5, textEntry("Rent")},
    };
    d.writeDataFile = dataName.empty();
    std::string error;
    ASSERT_TRUE(writeApplicationFile(d, dir_ + "/" + name, &error)) << error;
    if (!dataName.empty()) {
      ASSERT_EQ(writeDataFile(dir_ + "/" + dataName, d.initialValues, CellRange{1, 1, 3, 7}), kFileOk);
    }
  }
  std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

  std::string dir_;
};

TEST_F(EngineTest, HelpAndVersionGoToStandardOutput) {
  EngineRun help = talyx({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(firstLine(help.out), "Usage: talyx [options] APPFILE [DATAFILE]");
  EXPECT_NE(help.out.find("--dump-screen FILE"), std::string::npos);
  // "-h" too, never a file of that name.
  EngineRun h = talyx({"-h"});
  EXPECT_EQ(h.exitCode, 0);
  EXPECT_EQ(h.out, help.out);
  EngineRun version = talyx({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("talyx ", 0), 0u);
}

TEST_F(EngineTest, NoArgumentShowsTheUsageMessageAndFails) {
  EngineRun r = talyx({"--headless", "--dump-screen", "screen.txt"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "talyx: Correct Syntax is: TALYX ProgramName [DataFileName]\n");
  // The box has been closed (and the panel drawn again) by the time the
  // engine ends; the terminal test sees it while it waits.
  EXPECT_EQ(std::count(r.screen.begin(), r.screen.end(), '\n'), 25);
}

TEST_F(EngineTest, AMissingApplicationEndsWithItsReasonAndTheUsageMessage) {
  EngineRun r = talyx({"--headless", "--dump-screen", "screen.txt", "nothere"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.err, "talyx: File not found: " + dir_ + "/nothere.OVR\n"
                   "talyx: Correct Syntax is: TALYX ProgramName [DataFileName]\n");
}

TEST_F(EngineTest, EveryMessageOfAHeadlessRunIsSaidOnStandardError) {
  writeApplication("A.OVR", "other.WK1");
  // The message about the missing data file, then the prompt for another:
  // Enter closes the message, Esc gives the empty answer and the engine
  // ends, as in the terminal.
  EngineRun r = talyx({"--headless", "--keys", "~{ESC}", "A"});
  EXPECT_EQ(r.exitCode, 1);
  // (This small application has no message texts: the number stands for
  // the text.)
  EXPECT_EQ(r.err, "talyx: message 384\n");
}

TEST_F(EngineTest, KeysThatRunOutWhileTheEngineWaitsEndTheRunThere) {
  writeApplication("A.OVR");
  std::ofstream(dir_ + "/junk.WK1") << "not a worksheet";
  struct Case { const char* keys; const char* shown; const char* where; };
  const Case cases[] = {
      // The message waits: the screen shows it.
      {"", "Not a valid input file: ", "a message waited"},
      // The prompt for another data file waits, with what was typed.
      {"~oth", "[*.WK1]: oth", "the engine waited for a key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    EngineRun r = talyx({"--headless", "--keys", c.keys, "--dump-screen", "screen.txt", "A", "junk"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.rfind("talyx: Not a valid input file: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(std::string("talyx: the keys ran out while ") + c.where + "\n"), std::string::npos) << r.err;
    EXPECT_NE(r.screen.find(c.shown), std::string::npos) << r.screen;
  }
}

TEST_F(EngineTest, TheTitleWaitTakesTheFirstKeyOfTheScript) {
  ApplicationDescription d;
  d.styles.push_back(StyleSpec{});
  d.cells.push_back(longCell(2, 2));
  d.worksheet.lastColumnInUse = 2;
  d.worksheet.lastRowInUse = 2;
  d.settings = defaultSettings();
  setDataFileExtensionSetting(d.settings, "WK1");
  setTitleMode(d.settings, kTitleModeWaitForKey);
  setLoadingPosition(d.settings, 28, 20);
  d.titleLines[3] = "TITLE";
  d.initialValues = {{2, 2, longEntry(7)}};
  std::string error;
  ASSERT_TRUE(writeApplicationFile(d, dir_ + "/T.OVR", &error)) << error;
  // Without keys the run ends at the title, which the screen shows.
  EngineRun waiting = talyx({"--headless", "--dump-screen", "screen.txt", "T"});
  EXPECT_EQ(waiting.exitCode, 1);
  EXPECT_NE(waiting.screen.find("TITLE"), std::string::npos) << waiting.screen;
  // One key passes the title; the worksheet follows with its data file.
  EngineRun on = talyx({"--headless", "--keys", "x", "--dump-screen", "screen.txt", "--dump-cells", "cells.txt", "T"});
  EXPECT_EQ(on.exitCode, 0) << on.err;
  EXPECT_EQ(readAll(dir_ + "/cells.txt"), "B2\tlong\t7\n");
}

TEST_F(EngineTest, ADumpThatCannotBeWrittenFailsTheRun) {
  writeApplication("A.OVR");
  std::system(("mkdir " + quote(dir_ + "/adir")).c_str());
  EngineRun r = talyx({"--headless", "--dump-cells", "adir", "A"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("cannot write the cells to"), std::string::npos) << r.err;
}

TEST_F(EngineTest, AnApplicationStartsWithTheValuesOfItsDataFile) {
  writeApplication("BUDGET.ovr");
  // No extension given: the .ovr file is found; the data file is the
  // application's name with its data-file extension.
  EngineRun r = talyx({"--headless", "--dump-cells", "cells.txt", "BUDGET"});
  EXPECT_EQ(r.exitCode, 0) << r.err;  // the key script is used up: the engine quits
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readAll(dir_ + "/cells.txt"),
            "A1\tplain-label\t^Budget\n"
            "A2\tplain-label\t'----\n"
            "B5\treal\t2.5\n"
            "B6\tlong\t42\n"
            "B7\terr\t\n"
            "C5\tlabel\t'Rent\n");
}

TEST_F(EngineTest, ADamagedApplicationFileIsRefusedWithItsMessage) {
  touch("BAD.OVR");
  EngineRun r = talyx({"--headless", "BAD"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("Found Improper Version of "), std::string::npos) << r.err;
}

TEST_F(EngineTest, MalformedArgumentsGiveTheUsageMessageNotACrash) {
  touch("A.OVR");
  const std::vector<std::vector<std::string>> cases = {
      {"--headless", std::string(5000, 'x')},
      {"--headless", "A", std::string(5000, 'y')},
      {"--headless", "dir/"},
      {"--headless", "A", "B", "C"},
  };
  for (const auto& args : cases) {
    EngineRun r = talyx(args);
    EXPECT_EQ(r.exitCode, 2) << args.back().substr(0, 10);
    EXPECT_NE(r.err.find("Correct Syntax is"), std::string::npos);
  }
}

TEST_F(EngineTest, BadOptionsAndKeyScriptsAreRefusedWithAReason) {
  struct Case { std::vector<std::string> args; const char* says; };
  const Case cases[] = {
      {{"--frobnicate"}, "unknown option --frobnicate"},
      {{"--headless", "--keys", "{NOPE}", "A"}, "unknown key name {NOPE}"},
      {{"--headless", "--keys-file", "missing.keys", "A"}, "cannot read the key file"},
      // A device that never ends is cut off at the limit.
      {{"--headless", "--keys-file", "/dev/zero", "A"}, "the key file /dev/zero is longer than 16 MB"},
      {{"--headless", "--keys"}, "--keys needs a value"},
      {{"-x", "A"}, "unknown option -x"},
      {{"-", "A"}, "unknown option -"},
      {{"--headless", "--dump-cells", "nodir/cells.txt", "A"}, "--dump-cells: no directory for nodir/cells.txt"},
      {{"--headless", "--dump-screen", "nodir/s.txt", "A"}, "--dump-screen: no directory for nodir/s.txt"},
  };
  for (const auto& c : cases) {
    EngineRun r = talyx(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

TEST_F(EngineTest, AKeyScriptIsReadFromAPipe) {
  std::string fifo = dir_ + "/keys.fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The script is only read if the engine reads the pipe to its end.
  std::thread writer([&] { std::ofstream(fifo) << std::string(100000, ' ') << "{NOPE}"; });
  EngineRun r = talyx({"--headless", "--keys-file", "keys.fifo", "A"});
  writer.join();
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("unknown key name {NOPE}"), std::string::npos) << r.err;
}

TEST_F(EngineTest, ALargeApplicationPagesThroughExpandedMemory) {
  // About 600 KB of labels: more than the conventional memory holds, and
  // the swap file cannot be made (its directory is missing), so only the
  // expanded memory can take the rest.
  std::string source = "[settings]\ndata_file_extension = \"WK1\"\n[cells]\nC1 = \"@SUM(B1..B3000)\"\n";
  for (int row = 1; row <= 3000; ++row)
    source += "A" + std::to_string(row) + " = \"" + std::string(200, 'x') + "\"\nB" + std::to_string(row) + " = " +
              std::to_string(row) + "\n";
  std::ofstream(dir_ + "/big.toml") << source;
  ASSERT_EQ(std::system(("cd " + quote(dir_) + " && " + quote(TALYXC_BINARY) + " big.toml -o BIG.OVR").c_str()), 0);
  struct Case {
    std::vector<std::string> env;
    int exitCode;
  } cases[] = {
      {{"TALYX_EMS_KB=1024"}, 0},
      {{}, 4},
      {{"TALYX_EMS_KB=1024", "NOEMS="}, 4},
  };
  for (const Case& c : cases) {
    std::vector<std::string> env = c.env;
    env.push_back("TALYX_DOS_KB=300");
    env.push_back("VMPATH=" + dir_ + "/not-there");
    SCOPED_TRACE(env.front());
    EngineRun r = talyx({"--headless", "--dump-cells", "cells.txt", "BIG"}, env);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.exitCode == 0) {
      EXPECT_NE(readAll(dir_ + "/cells.txt").find("C1\tlong\t4501500\n"), std::string::npos);
    } else {
      EXPECT_NE(r.err.find("Out of memory"), std::string::npos) << r.err;
    }
  }
}

TEST_F(EngineTest, ADataFileInAnotherDirectoryIsAccepted) {
  std::system(("mkdir " + quote(dir_ + "/data")).c_str());
  writeApplication("A.OVR", "data/values.WK1");
  EngineRun r = talyx({"--headless", "--dump-cells", "cells.txt", "A", "data/values"}, {"VMPATH=" + dir_ + "/data"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(readAll(dir_ + "/cells.txt").find("B6\tlong\t42\n"), std::string::npos);
  EXPECT_NE(std::system(("ls " + quote(dir_ + "/data") + " | grep -q '^TXS'").c_str()), 0)
      << "a swap file was left behind";
}

TEST_F(EngineTest, AMissingDataFileAsksForAnotherAndAnEmptyAnswerEnds) {
  writeApplication("A.OVR", "other.WK1");
  // The first Esc closes the message, the second answers the prompt for
  // another data file with nothing: the engine ends.
  EngineRun r = talyx({"--headless", "--keys", "{ESC}{ESC}", "A"});
  EXPECT_EQ(r.exitCode, 1);
  // A name typed at the prompt is tried instead.
  EngineRun again = talyx({"--headless", "--keys", "~other~", "--dump-cells", "cells.txt", "A"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(readAll(dir_ + "/cells.txt").find("B5\treal\t2.5\n"), std::string::npos);
}

}  // namespace
