// The two example applications used as a user at the keyboard uses them:
// what the screen says after a command that hands the keyboard back while
// its macro waits, and after the answers a user may give to prompts.
#include <gtest/gtest.h>

#include <string>

#include "apps/engine_files.h"

namespace {

using enginetest::BudgetTest;
using enginetest::LoanTest;
using enginetest::EngineResult;

std::string firstLine(const std::string& screen) { return screen.substr(0, screen.find('\n')); }

TEST_F(BudgetTest, TheEntryFormShowsTheCellItWaitsOn) {
  // The form's macro waits for the user on the month of the new entry:
  // the cell line names that cell before the first key is typed.
  EngineResult r = talyx("/e");
  EXPECT_EQ(firstLine(r.screen).rfind("B54:", 0), 0u) << r.screen << r.err;
}

TEST_F(BudgetTest, RetrieveListsTheDataFilesOfItsPattern) {
  // The prompt names *.BGT: an empty answer lists those files, and Enter
  // on the first of them loads it again over the typed 1.
  EngineResult list = talyx("1~/r~");
  EXPECT_NE(list.screen.find("BUDGET.BGT"), std::string::npos) << list.screen << list.err;
  EngineResult r = talyx("1~/r~~");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(firstLine(r.screen), "B5: U Value: 3200") << r.screen;
}

TEST_F(BudgetTest, TheDialogsHintNamesTheKeyThatOpensHelp) {
  EngineResult dialog = talyx("/j");
  EXPECT_NE(dialog.screen.find("F1 Help"), std::string::npos) << dialog.screen;
  EngineResult help = talyx("/j{F1}");
  EXPECT_NE(enginetest::helpHeading(help.screen), "") << help.screen << help.err;
}

// Quit after a typed figure offers No and Yes; the highlighted No's line
// says what the question is.
void expectQuitQuestion(const EngineResult& r) {
  EXPECT_NE(r.screen.find("No Yes"), std::string::npos) << r.screen << r.err;
  EXPECT_NE(r.screen.find("Leave without saving"), std::string::npos) << r.screen;
}

TEST_F(BudgetTest, QuitAfterATypedFigureSaysWhatItAsks) { expectQuitQuestion(talyx("1~/q")); }
TEST_F(LoanTest, QuitAfterClearSaysWhatItAsks) { expectQuitQuestion(talyx("/c/q")); }

TEST_F(LoanTest, TheLayoutPromptsSayWhatTheyAskFor) {
  // The engine's own prompts have a text of their own when the
  // application gives none.
  struct Case {
    const char* keys;
    const char* prompt;
  };
  for (const Case& c : {Case{"/lw", "Column width (1 to 240):"}, Case{"/lff", "Number of decimals (0 to 15):"}}) {
    EngineResult r = talyx(c.keys);
    EXPECT_NE(r.screen.find(c.prompt), std::string::npos) << c.keys << "\n" << r.screen;
  }
}

// The help says where the inputs are: the underscores and dots of the
// input cells show only while a cell is empty.
TEST_F(BudgetTest, TheIncomeHelpSaysWhereTheAmountsGo) {
  EngineResult r = talyx("{F1}");
  EXPECT_EQ(enginetest::helpHeading(r.screen), "INCOME") << r.screen;
  EXPECT_NE(r.screen.find("into the month's cell"), std::string::npos) << r.screen;
}
TEST_F(LoanTest, TheHelpSaysWhereTheInputsAre) {
  EngineResult r = talyx("{CTRL-F1}");
  EXPECT_NE(r.screen.find("input cells of column B"), std::string::npos) << r.screen << r.err;
}

TEST_F(BudgetTest, TheExportsOrientationPromptSaysWhatEachLetterWrites) {
  // C writes each row of the range as a tuple: 20 rows of 15 columns.
  EngineResult asked = talyx("/aeOUT~A3..O22~");
  EXPECT_NE(asked.screen.find("Tuples: each column (R) or each row (C)?"), std::string::npos) << asked.screen;
  EngineResult r = talyx("/aeOUT~A3..O22~c~");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::string dif = enginetest::readAll(dir_ + "/OUT.DIF");
  EXPECT_NE(dif.find("VECTORS\n0,15\n"), std::string::npos) << dif.substr(0, 80);
  EXPECT_NE(dif.find("TUPLES\n0,20\n"), std::string::npos) << dif.substr(0, 80);
}

}  // namespace
