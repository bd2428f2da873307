// How the budget's prompts take their answers: the DIF export's
// orientation is one key (no Enter after it), and keys typed after the
// answer reach the sheet.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "apps/engine_files.h"

namespace {

class PromptAnswers : public enginetest::BudgetTest {};

TEST_F(PromptAnswers, TheDifOrientationIsOneKey) {
  // Each export writes A3..B4 and then types 5 into B10: the value is
  // there only when the orientation took its key and let go.
  const std::string after = "{GOTO}B10~5~";
  const char* rows = "BOT\n1,0\n\"Category\"\n1,0\n\"Jan\"\n";
  const char* columns = "BOT\n1,0\n\"Category\"\n1,0\n\"-\"\n";
  struct Case {
    const char* answer;
    const char* firstTuple;   // nullptr: no file written
    const char* why;
  } cases[] = {
      {"C", rows, "C: each row a tuple"},
      {"c", rows, "either case"},
      {"R", columns, "R: each column a tuple"},
      {"~", columns, "Enter as R"},
      {"X?C", rows, "other keys beep and the question stays"},
      {"{ESC}", nullptr, "Esc ends the export"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::remove((dir_ + "/OUT.DIF").c_str());
    auto r = talyx(std::string("/AEOUT~A3..B4~") + c.answer + after);
    EXPECT_EQ(r.exitCode, 0) << r.err << r.screen;
    enginetest::expectCells(r.cells, {{"B10", "long\t5"}});
    std::string dif = enginetest::readAll(dir_ + "/OUT.DIF");
    if (c.firstTuple) EXPECT_NE(dif.find(c.firstTuple), std::string::npos) << dif;
    else EXPECT_EQ(dif, "");
  }
}

}  // namespace
