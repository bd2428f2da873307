// The loan example's help as its users meet it: F1 shows the contents,
// Down and Enter follow a link, a link back returns, Esc closes help and
// the worksheet is as before; a help file that is missing shows message 7
// at the start and F1 then only beeps.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apps/engine_files.h"

namespace {

using enginetest::dumpedCell;
using enginetest::lines;

class LoanHelp : public enginetest::LoanTest {};

TEST_F(LoanHelp, F1LinksAndBack) {
  expectHelpHeadings({
      {"{F1}", "LOAN CALCULATOR HELP", "F1 on the worksheet: the contents"},
      {"{F1}~", "THE INPUTS", "Enter follows the first link"},
      {"{F1}{DOWN}~", "THE RESULTS", "Down selects the next link"},
      {"{F1}{DOWN}~~", "LOAN CALCULATOR HELP", "the link back to the contents"},
      {"{F1}{END}~~", "SAVING AND RETRIEVING", "End, then through the menu's screen"},
      {"/{F1}", "THE MENU", "F1 in the menu, on an item without a screen of its own"},
      {"{CTRL-F1}", "LOAN CALCULATOR HELP", "Ctrl-F1: screen 1"},
  });
  // Esc closes help: the worksheet's own rows come back.
  auto plain = talyx("");
  auto closed = talyx("{F1}{DOWN}~{ESC}");
  EXPECT_EQ(closed.screen, plain.screen);
}

TEST_F(LoanHelp, AMissingHelpFileShowsItsMessageAndF1Beeps) {
  std::filesystem::remove(dir_ + "/LOAN.HLP");
  auto r = talyx("");
  EXPECT_NE(r.screen.find("Help file not found"), std::string::npos) << "message 7 at the start\n" << r.screen;
  auto pressed = talyx("~{F1}");
  EXPECT_EQ(pressed.screen.find("LOAN CALCULATOR HELP"), std::string::npos);
}

// {NONFATAL}'s halt box: with a help context F1 shows that screen while
// the box waits, and Esc in help gives the box back; without one F1 only
// beeps. The box reads the keyboard, never the macro's own keys.
class HaltBoxHelp : public enginetest::TempDirTest {
 protected:
  enginetest::EngineResult run(const std::string& halt, const std::string& keys) {
    EXPECT_TRUE(enginetest::compileApp(dir_, "[worksheet]\nused_area = \"J40\"\nhelp_file = \"APP.HLP\"\n\n"
                                             "[[macros]]\nname = \"\\\\0\"\nat = \"H1\"\nlines = [" +
                                                 enginetest::tomlString(halt + "{LET C1,1}") +
                                                 "]\n\n[help]\ntext = \"\"\"\n@1\n^FIRST\n@2\n^SECOND\n\"\"\"\n"));
    return enginetest::runHeadless(dir_, keys);
  }
};

TEST_F(HaltBoxHelp, F1OpensTheContextWhileTheBoxWaits) {
  struct Case {
    const char* halt;
    const char* keys;
    const char* heading;   // in the help box's first line, "" for none
    const char* why;
  } cases[] = {
      {"{NONFATAL \"Check input\",2}", "{F1}", "SECOND", "F1: the box's context"},
      {"{NONFATAL \"Check input\",2}", "{F1}{DOWN}", "SECOND", "help keys stay in help"},
      {"{NONFATAL \"Check input\",2}", "{F1}{ESC}", "", "Esc closes help, the box waits on"},
      {"{NONFATAL \"Check input\"}", "{F1}", "", "without a context F1 only beeps"},
  };
  for (const Case& c : cases) {
    auto r = run(c.halt, c.keys);
    std::vector<std::string> rows = lines(r.screen);
    ASSERT_GE(rows.size(), 4u) << c.why << r.err;
    EXPECT_EQ(rows[0].substr(0, 11), "Check input") << c.why << "\n" << r.screen;
    if (*c.heading) {
      EXPECT_NE(rows[3].find(c.heading), std::string::npos) << c.why << "\n" << r.screen;
    } else {
      EXPECT_EQ(r.screen.find("\u2502"), std::string::npos) << c.why << "\n" << r.screen;
    }
    EXPECT_NE(r.err.find("while a message waited"), std::string::npos) << c.why << r.err;
  }
  // Esc in help, then Enter in the box: the macro goes on.
  auto ended = run("{NONFATAL \"Check input\",2}", "{F1}{ESC}~");
  EXPECT_EQ(ended.exitCode, 0) << ended.err;
  EXPECT_EQ(dumpedCell(ended.cells, "C1"), "long\t1");
}

}  // namespace
