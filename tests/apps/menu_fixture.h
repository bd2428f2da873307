// What the tests of menus in the engine program share: a directory of
// their own, a headless run with typed keys that dumps the screen and the
// cells, and the lines of column A of the cell dump.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "apps/engine_files.h"

namespace menutest {

// The keys run out while a menu is open: the run ends there, its screen
// dump shows the menu, and the exit code says the script did not finish.
constexpr int kEndedInAMenu = 1;

// A label for the worksheet of a test application.
struct Cell {
  int column, row;
  const char* text;
};

struct EngineResult {
  int exitCode = -1;
  std::string cells, screen, err;
  std::vector<std::string> rows;   // of the screen
};

class MenuProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/talyx-menus-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::system(("rm -rf " + enginetest::quote(dir_)).c_str()); }

  // Runs the application `app` of the directory with `keys` typed.
  EngineResult runEngine(const std::string& keys, const std::string& app = "APP") {
    using enginetest::quote;
    std::string cmd = "cd " + quote(dir_) + " && " + quote(TALYX_BINARY) + " --headless --keys " + quote(keys) +
                      " --dump-cells cells.txt --dump-screen screen.txt " + app + " >out.txt 2>err.txt </dev/null";
    int status = std::system(cmd.c_str());
    EngineResult r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.cells = enginetest::readAll(dir_ + "/cells.txt");
    r.screen = enginetest::readAll(dir_ + "/screen.txt");
    r.err = enginetest::readAll(dir_ + "/err.txt");
    r.rows = enginetest::lines(r.screen);
    return r;
  }
  static std::string columnA(const std::string& cells) {
    std::string out;
    for (const std::string& line : enginetest::lines(cells))
      if (line[0] == 'A') out += line + "\n";
    return out;
  }

  std::string dir_;
};

}  // namespace menutest
