// An application that looks things up, selects records by criteria and
// calls an add-in function, compiled by talyxc and run by the engine: the
// plain engine computes the add-in as NA, the engine with the example
// add-in linked in (talyx_spread) computes it from the first
// recalculation on.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "apps/engine_files.h"

namespace {

using enginetest::readAll;
using enginetest::writeAll;

const char* const kSource = R"src([application]
name = "LK"

[worksheet]
used_area = "H20"

[addins]
"@SPREAD" = 160

[cells]
A1 = "NAME"
B1 = "SIZE"
C1 = "PRICE"
A2 = "Smith"
B2 = 3
C2 = 10
A3 = "small"
B3 = 7
C3 = 20.5
A4 = "Jones"
B4 = 1
C4 = 5
E1 = "NAME"
E2 = "SM*"
F1 = "SIZE"
F2 = "+B2<5"
G1 = "@DSUM(A1..C4,2,E1..E2)"
G2 = "@DCOUNT(A1..C4,0,E1..F2)"
G3 = "@VLOOKUP(\"Jones\",A2..C4,2)"
G4 = "@INDEX(A1..C4,2,2)"
G5 = "@CELL(\"address\",B3)"
G6 = "@@(\"C2\")"
G7 = "@SPREAD(C2..C4)"
)src";

class LookupApplication : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/talyx-lookup-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    writeAll(dir_ + "/lk.toml", kSource);
    ASSERT_EQ(run("'" TALYXC_BINARY "' lk.toml -o LK.OVR"), 0) << readAll(dir_ + "/err.txt");
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  int run(const std::string& command) {
    int status = std::system(("cd '" + dir_ + "' && " + command + " >out.txt 2>err.txt </dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The G column of the cells the engine dumps when it ends.
  std::string columnG(const char* engine) {
    EXPECT_EQ(run(std::string("'") + engine + "' --headless --dump-cells cells.txt LK.OVR"), 0)
        << readAll(dir_ + "/err.txt");
    std::string out;
    for (const std::string& line : enginetest::lines(readAll(dir_ + "/cells.txt")))
      if (line.rfind("G", 0) == 0) out += line + "\n";
    return out;
  }
  std::string dir_;
};

TEST_F(LookupApplication, TheEngineComputesLookupsAndStatisticsAndTheAddInNeedsItsRoutine) {
  const std::string computed =
      "G1\treal\t30.5\n"
      "G2\tlong\t1\n"
      "G3\tlong\t5\n"
      "G4\treal\t20.5\n"
      "G5\tlabel\t'$B$3\n"
      "G6\tlong\t10\n";
  EXPECT_EQ(columnG(TALYX_BINARY), computed + "G7\tna\t\n");
  EXPECT_EQ(columnG(TALYX_SPREAD_BINARY), computed + "G7\treal\t15.5\n");
}

}  // namespace
