// Command-line paths, the application name rules and the program stamp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/files.h"
#include "startup/init.h"
#include "startup/stamp.h"

namespace {

// Gives each test a directory of its own under /tmp and removes it afterwards, so the file names
// one test creates can't be matched by another.
class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/talyx-cmdline-XXXXXX";
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array, and it holds
    // the real path only after this call.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string touch(const std::string& name) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path) << "x";
    return path;
  }
  std::string dir_;
};

TEST(CommandPath, ValidPathsBecomeFullPaths) {
  std::string cwd = currentDirectory();
  EXPECT_EQ(validateCommandPath("BUDGET.OVR"), pathJoin(cwd, "BUDGET.OVR"));
  // Dot segments are folded away: "tmp/.." cancels out and "." is dropped, which leaves
  // /tmp/a.ovr.
  EXPECT_EQ(validateCommandPath("/tmp/../tmp/./a.ovr"), "/tmp/a.ovr");
}

TEST(CommandPath, MalformedPathsAreRefused) {
  // The long name is one character over kMaxRunPath, the shortest length that must be refused for
  // its size alone.
  const std::string cases[] = {"", "dir/", "a:b.ovr", std::string(kMaxRunPath + 1, 'a'), ".", ".."};
  for (const auto& c : cases) EXPECT_EQ(validateCommandPath(c), "") << c.substr(0, 20);
}

TEST_F(TempDir, OvrIsAddedWhenTheNameHasNoExtension) {
  std::string upper = touch("BUDGET.OVR");
  EXPECT_EQ(resolveApplicationName(dir_ + "/BUDGET"), upper);
  std::string lower = touch("notes.ovr");
  EXPECT_EQ(resolveApplicationName(dir_ + "/notes"), lower);
  // Neither exact form exists: a match without regard to case.
  std::string mixed = touch("Mixed.Ovr");
  // Neither mixed.OVR nor mixed.ovr exists, and the result carries the spelling found on disk, not
  // the one asked for.
  EXPECT_EQ(resolveApplicationName(dir_ + "/mixed"), mixed);
  // Missing: the name as the engine will report it.
  EXPECT_EQ(resolveApplicationName(dir_ + "/none"), dir_ + "/none.OVR");
}

TEST_F(TempDir, AnExactMatchWinsOverOneOfAnotherCase) {
  std::string exact = touch("app.OVR");
  touch("APP.OVR");
  EXPECT_EQ(resolveApplicationName(dir_ + "/app.OVR"), exact);
  EXPECT_EQ(resolveApplicationName(dir_ + "/APP.ovr"), dir_ + "/APP.OVR");
}

TEST(ProgramStamp, ThePlainBuildIsRuntimeModeNamedTalyx) {
  ProgramStamp stamp = readProgramStamp();
  EXPECT_EQ(stamp.appName, "TALYX");
  EXPECT_FALSE(stamp.boundMode);
}

}  // namespace
