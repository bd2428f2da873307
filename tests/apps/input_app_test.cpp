// The engine program running the input commands: a macro asks, the key
// script answers as a user would, and the cell dump shows what was stored.
// Also the screen while an answer is being typed (prompts, the password
// mask) and the old /XL and /XN forms.
#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/engine_files.h"
#include "compiler/builder.h"
#include "store/cellentry.h"

namespace {

using enginetest::EngineResult;

// The macro in column H from row 1 down (one cell per text), started at
// once as "\0"; input cells A1..A5 with the starting values given.
struct InputApp {
  std::vector<std::string> macro;
  std::vector<DataCell> values;
  std::string password;
};

class InputEngine : public enginetest::TempDirTest {
 protected:
  void write(const InputApp& app) {
    ApplicationDescription d;
    d.styles.push_back(StyleSpec{});
    for (int row = 1; row <= 5; ++row) d.cells.push_back(realCell(1, row, 0, kValueEmpty));
    for (size_t i = 0; i < app.macro.size(); ++i) d.cells.push_back(plainLabelCell(8, int(i) + 1, app.macro[i]));
    d.rangeNames.push_back({"\\0", CellRange{8, 1, 8, 1}});
    d.worksheet.lastColumnInUse = 10;
    d.worksheet.lastRowInUse = 40;
    d.settings = defaultSettings();
    setDataFileExtensionSetting(d.settings, "WK1");
    if (!app.password.empty()) setSettingsPassword(d.settings, app.password);
    d.messages = {{176, "Password:", true}, {201, "Enter range:", true}, {255, "Bad location", true},
                  {278, "Bad macro command", true}};
    d.initialValues = app.values;
    std::string error;
    ASSERT_TRUE(writeApplicationFile(d, dir_ + "/APP.OVR", &error)) << error;
  }

  EngineResult run(const std::string& keys) { return enginetest::runHeadless(dir_, keys); }

  // The dump's line for a cell of column A ("label\t'x").
  static std::string cell(const std::string& cells, int row) {
    return enginetest::dumpedCell(cells, "A" + std::to_string(row));
  }
};

struct Case {
  const char* what;
  std::vector<std::string> macro;
  std::vector<DataCell> values;
  const char* keys;
  const char* a1;   // what A1 holds afterwards
  const char* a2 = "empty\t";
};

// The answers of every command, typed, cancelled and wrong. The macro
// ends each case by typing "done" into A2 (the pointer starts on A1 and
// the commands leave it there), so a case also shows whether the macro
// went on.
TEST_F(InputEngine, EachCommandStoresTheAnswerAsItsRulesSay) {
  const std::string done = "{DOWN}done~";
  const Case cases[] = {
      {"GET stores a key with a keyword as its group", {"{GET A1}" + done}, {}, "{DOWN}", "label\t'{D}", "label\t'done"},
      {"GET stores Enter as a tilde", {"{GET A1}" + done}, {}, "~", "label\t'~", "label\t'done"},
      {"GET stores a character as itself", {"{GET A1}" + done}, {}, "q", "label\t'q", "label\t'done"},
      {"GET stores a key without text as nothing", {"{GET A1}" + done}, {}, "{SHIFT-F1}", "label\t'", "label\t'done"},
      {"GET takes F1 as a key, not as help", {"{GET A1}" + done}, {}, "{F1}", "label\t'{HELP}", "label\t'done"},
      {"GET takes Ins as a key, not as the overwrite switch", {"{GET A1}" + done}, {}, "{INS}", "label\t'{INS}",
       "label\t'done"},
      {"LOOK with no key waiting stores nothing and does not wait", {"{LOOK A1}" + done}, {}, "", "label\t'",
       "label\t'done"},
      {"GETLABEL stores the typed text", {"{GETLABEL \"Name:\",A1}" + done}, {}, "Smith~", "label\t'Smith",
       "label\t'done"},
      {"GETLABEL without a prompt", {"{GETLABEL A1}" + done}, {}, "x y~", "label\t'x y", "label\t'done"},
      {"GETLABEL cancelled stores an empty label", {"{GETLABEL \"Name:\",A1}" + done}, {}, "ab{ESC}{ESC}",
       "label\t'", "label\t'done"},
      {"GETNUMBER evaluates the entry", {"{GETNUMBER \"Qty?\",A1}" + done}, {}, "2*3~", "long\t6", "label\t'done"},
      {"GETNUMBER stores ERR for text", {"{GETNUMBER \"Qty?\",A1}" + done}, {}, "abc~", "err\t", "label\t'done"},
      {"GETNUMBER stores ERR for a string formula", {"{GETNUMBER \"Qty?\",A1}" + done}, {}, "\"a\"~", "err\t",
       "label\t'done"},
      {"GETNUMBER cancelled stores ERR", {"{GETNUMBER \"Qty?\",A1}" + done}, {}, "{ESC}", "err\t", "label\t'done"},
      {"default entry starts with the label", {"{GETDEFAULTON}{GETLABEL \"Name:\",A1}" + done},
       {{1, 1, textEntry("Smith")}}, " Jr~", "label\t'Smith Jr", "label\t'done"},
      {"default entry cancelled leaves the cell", {"{GETDEFAULTON}{GETLABEL \"Name:\",A1}" + done},
       {{1, 1, textEntry("Smith")}}, "{ESC}{ESC}", "label\t'Smith", "label\t'done"},
      {"default entry of a number is its shown value", {"{GETDEFAULTON}{GETNUMBER \"Qty?\",A1}" + done},
       {{1, 1, longEntry(5)}}, "0~", "long\t50", "label\t'done"},
      {"default entry cancelled keeps the number", {"{GETDEFAULTON}{GETNUMBER \"Qty?\",A1}" + done},
       {{1, 1, longEntry(5)}}, "{ESC}{ESC}", "long\t5", "label\t'done"},
      {"default entry off again starts empty", {"{GETDEFAULTON}{GETDEFAULTOFF}{GETLABEL \"Name:\",A1}" + done},
       {{1, 1, textEntry("Smith")}}, "Li~", "label\t'Li", "label\t'done"},
      {"GETRANGE by pointing", {"{GETRANGE \"Where?\",A1}" + done}, {}, "{RIGHT}.{DOWN}~", "label\t'B1..B2",
       "label\t'done"},
      {"GETRANGE typed", {"{GETRANGE A1}" + done}, {}, "c3..d4~", "label\t'C3..D4", "label\t'done"},
      {"GETRANGE cancelled stores an empty label", {"{GETRANGE A1}" + done}, {}, "{ESC}", "label\t'", "label\t'done"},
      {"GETRANGE offers the cell's range with default entry", {"{GETDEFAULTON}{GETRANGE A1}" + done},
       {{1, 1, textEntry("C2..D3")}}, "~", "label\t'C2..D3", "label\t'done"},
      {"GETRANGE cancelled with default entry leaves the cell", {"{GETDEFAULTON}{GETRANGE A1}" + done},
       {{1, 1, textEntry("C2..D3")}}, "{ESC}{ESC}", "label\t'C2..D3", "label\t'done"},
      {"CHARCODE refuses a character code", {"{CHARCODE 65}x~" + done}, {}, "", "label\t'x", "label\t'done"},
      {"CHARCODE 0 delivers nothing", {"{CHARCODE 0}y~" + done}, {}, "", "label\t'y", "label\t'done"},
      {"old /XL asks for a label", {"/XLName?~A1~" + done}, {}, "Bob~", "label\t'Bob", "label\t'done"},
      {"old /XL with no cell asks for the pointer's", {"/XLName?~~" + done}, {}, "Eve~", "label\t'Eve",
       "label\t'done"},
      {"old /XN asks again after text", {"/XNQty?~A1~" + done}, {}, "abc~7~", "long\t7", "label\t'done"},
      {"old /XL cancelled stops the macro", {"/XLName?~A1~" + done}, {}, "{ESC}", "label\t'", "empty\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(InputApp{c.macro, c.values, {}});
    EngineResult r = run(c.keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(cell(r.cells, 1), c.a1) << r.cells;
    EXPECT_EQ(cell(r.cells, 2), c.a2) << r.cells;
  }
}

TEST_F(InputEngine, BadArgumentsStopTheMacroWithTheirMessage) {
  struct Bad {
    const char* macro;
    const char* message;
  } cases[] = {
      {"{GET}", "Bad location"},
      {"{GET 12}", "Bad location"},
      {"{LOOK \"\"}", "Bad location"},
      {"{GETLABEL}", "Bad macro command"},
      {"{GETLABEL a,b,c}", "Bad macro command"},
      {"{GETNUMBER \"Q\",7}", "Bad macro command"},
      {"{GETRANGE a,b,c}", "Bad macro command"},
      {"{CHARCODE}", "Bad macro command"},
      {"{GETFILE \"*.DAT\",A1}", "Bad macro command"},
      {"{FEXISTREPL \"X\"}", "Bad macro command"},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.macro);
    write(InputApp{{std::string(b.macro) + "{DOWN}done~"}, {}, {}});
    EngineResult r = run("~");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err.rfind(std::string("talyx: ") + b.message + " H1: ", 0), 0u) << r.err;
    EXPECT_EQ(cell(r.cells, 2), "empty\t");
  }
}

TEST_F(InputEngine, PromptsShowWhileTheUserTypes) {
  // The keys run out at the prompt: the screen dump shows what waited.
  write(InputApp{{"{GETLABEL \"Your name:\",A1}"}, {}, {}});
  EngineResult r = run("Smi");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("the keys ran out while the engine waited for a key"), std::string::npos) << r.err;
  EXPECT_NE(r.screen.find("Your name:Smi"), std::string::npos) << r.screen;

  write(InputApp{{"{GETRANGE \"Where to?\",A1}"}, {}, {}});
  r = run("{RIGHT}");
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.screen.find("Where to?"), std::string::npos) << r.screen;
}

TEST_F(InputEngine, ThePasswordIsMaskedAndAWrongOneSkipsTheRestOfTheCell) {
  const std::vector<std::string> macro = {"{GETPASSWORD}in~", "{DOWN}next~"};
  struct Try {
    const char* keys;
    const char* a1;
  } tries[] = {{"secret~", "label\t'in"}, {"SECRET~", "label\t'in"}, {"wrong~", "empty\t"}, {"{ESC}", "empty\t"}};
  for (const Try& t : tries) {
    SCOPED_TRACE(t.keys);
    write(InputApp{macro, {}, "SECRET"});
    EngineResult r = run(t.keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(cell(r.cells, 1), t.a1);
    EXPECT_EQ(cell(r.cells, 2), "label\t'next");
  }
  // While typing, each character shows as X, and the line takes 20 at most.
  write(InputApp{macro, {}, "SECRET"});
  EngineResult r = run("secr");
  EXPECT_NE(r.screen.find("Password:XXXX\n"), std::string::npos) << r.screen;
  EXPECT_EQ(r.screen.find("secr"), std::string::npos) << r.screen;
  r = run("abcdefghijklmnopqrstuvwxyz");
  EXPECT_NE(r.screen.find("Password:" + std::string(20, 'X') + "\n"), std::string::npos) << r.screen;
}

// The file selector on a directory of the user's: files of the pattern
// (any case), subdirectories, the way up, and nothing hidden.
class FileSelectorEngine : public InputEngine {
 protected:
  void SetUp() override {
    InputEngine::SetUp();
    for (const char* name : {"a.dat", "b.DAT", "c.txt", ".hidden.dat", "sub/x.dat", "averyveryverylongname.dat"}) {
      std::string path = dir_ + "/" + name;
      std::system(("mkdir -p \"$(dirname '" + path + "')\" && touch '" + path + "'").c_str());
    }
  }
  // The chosen name as the dump shows it, relative to the directory.
  std::string chosen(const EngineResult& r) {
    std::string a1 = cell(r.cells, 1);
    std::string prefix = "label\t'" + dir_ + "/";
    return a1.rfind(prefix, 0) == 0 ? a1.substr(prefix.size()) : a1;
  }
  // An answer to the replace question on c.txt: the keys, what goes into
  // A1, and whether c.txt and its backup c.BAK are there afterwards.
  struct Answer {
    const char* keys;
    const char* stored;
    bool kept, backedUp;
  };
  // c.txt there and no c.BAK, as before each answer.
  void freshFiles() { std::system(("rm -f '" + dir_ + "/c.BAK'; touch '" + dir_ + "/c.txt'").c_str()); }
  void expectAnswered(const EngineResult& r, const Answer& a) {
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(cell(r.cells, 1), a.stored);
    EXPECT_EQ(std::system(("test -e '" + dir_ + "/c.txt'").c_str()) == 0, a.kept);
    EXPECT_EQ(std::system(("test -e '" + dir_ + "/c.BAK'").c_str()) == 0, a.backedUp);
  }
};

TEST_F(FileSelectorEngine, TheUserPicksTypesOrCancels) {
  struct Pick {
    const char* what;
    const char* macro;
    const char* keys;
    const char* chosen;
  } picks[] = {
      {"Enter on an empty entry lists; the first file is highlighted", "{GETFILE \"*.DAT\",\"\",A1}", "~~",
       "a.dat"},
      {"Right moves to the next name", "{GETFILE \"*.DAT\",\"\",A1}", "~{RIGHT}{RIGHT}~",
       "b.DAT"},
      {"Left from the first wraps to the last", "{GETFILE \"*.DAT\",\"\",A1}", "~{HOME}{LEFT}~", "b.DAT"},
      {"a subdirectory is entered", "{GETFILE \"*.DAT\",\"\",A1}", "~{HOME}{RIGHT}~~", "sub/x.dat"},
      {"Backspace goes up again", "{GETFILE \"*.DAT\",\"\",A1}", "~{HOME}{RIGHT}~{BS}{END}~", "b.DAT"},
      {"a typed name gets the pattern's extension", "{GETFILE \"DAT\",\"\",A1}", "report~", "report.DAT"},
      {"a typed name is found in any case", "{GETFILE \"DAT\",\"\",A1}", "B~", "b.DAT"},
      {"a typed pattern lists", "{GETFILE \"DAT\",\"\",A1}", "*.txt~~", "c.txt"},
      {"the default is taken with Enter", "{GETFILE \"DAT\",\"b\",A1}", "~", "b.DAT"},
      {"a character replaces the default", "{GETFILE \"DAT\",\"b\",A1}", "a~", "a.dat"},
      {"a character in the list starts an entry", "{GETFILE \"DAT\",\"\",A1}", "~new~", "new.DAT"},
      {"Esc in the list goes back to the entry", "{GETFILE \"DAT\",\"\",A1}", "~{ESC}a~", "a.dat"},
      {"Esc on the empty entry cancels", "{GETFILE \"DAT\",\"\",A1}", "{ESC}", "empty\t"},
      {"Esc at the default cancels", "{GETFILE \"DAT\",\"b\",A1}", "{ESC}", "empty\t"},
  };
  for (const Pick& p : picks) {
    SCOPED_TRACE(p.what);
    write(InputApp{{p.macro}, {}, {}});
    EngineResult r = run(p.keys);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(chosen(r), p.chosen) << r.cells;
  }
}

TEST_F(FileSelectorEngine, TheListShowsFourNamesToALineInTheirOwnCase) {
  write(InputApp{{"{GETFILE \"*.DAT\",\"\",A1}"}, {}, {}});
  EngineResult r = run("~{HOME}");
  EXPECT_EQ(r.exitCode, 1);
  std::vector<std::string> lines = enginetest::lines(r.screen);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "../             sub/            a.dat           averyveryveryl>") << r.screen;
  r = run("~{END}");
  lines = enginetest::lines(r.screen);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1], "b.DAT") << r.screen;

  // F3: the whole worksheet area holds the list, and F3 again gives the
  // worksheet back; PgDn moves by a screen there and stops at the end.
  r = run("~{F3}");
  lines = enginetest::lines(r.screen);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[3], "../             sub/            a.dat           averyveryveryl>") << r.screen;
  EXPECT_EQ(lines[4], "b.DAT") << r.screen;
  r = run("~{F3}{F3}");
  lines = enginetest::lines(r.screen);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[3].find("A        B"), 8u) << r.screen;
  r = run("~{F3}{HOME}{PGDN}~");
  EXPECT_EQ(r.exitCode, 1) << "the move was refused: the list still waits";
  r = run("~{F3}{HOME}{DOWN}~");
  EXPECT_EQ(chosen(r), "b.DAT");
}

TEST_F(FileSelectorEngine, ReplacingAskedOnlyForAnExistingFile) {
  const Answer answers[] = {
      {"r~", "long\t0", false, false}, {"b~", "long\t0", false, true}, {"{ESC}", "long\t1", true, false}};
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.keys);
    freshFiles();
    write(InputApp{{"{FEXISTREPL \"c.txt\",A1}"}, {}, {}});
    expectAnswered(run(a.keys), a);
  }
  // A full name, in another case than on disk.
  write(InputApp{{"{FEXISTREPL \"" + dir_ + "/C.TXT\",A1}"}, {}, {}});
  EngineResult named = run("{ESC}");
  EXPECT_EQ(cell(named.cells, 1), "long\t1") << named.err;
  // No such file: 0 without a question.
  write(InputApp{{"{FEXISTREPL \"REPORT.PRN\",A1}"}, {}, {}});
  EngineResult r = run("");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(cell(r.cells, 1), "long\t0");
}

// An application with a "FER" menu asks through it: Replace, Backup, or
// Esc, and the result goes into the cell as without it.
TEST_F(FileSelectorEngine, AnApplicationsReplaceMenuAsksTheQuestion) {
  ASSERT_TRUE(enginetest::compileApp(dir_,
                       "[worksheet]\nused_area = \"J40\"\n\n"
                       "[[macros]]\nname = \"\\\\0\"\nat = \"H1\"\nlines = [\"{FEXISTREPL \\\"c.txt\\\",A1}\"]\n\n"
                       "[[named_menus]]\nname = \"FER\"\n"
                       "[[named_menus.items]]\nname = \"&Replace\"\nhelp = \"Write over it\"\ncommand = \"replace-file\"\n"
                       "[[named_menus.items]]\nname = \"&Backup\"\nhelp = \"Keep it as .BAK\"\ncommand = \"backup-file\"\n"));
  const Answer answers[] = {
      {"R", "long\t0", false, false}, {"B", "long\t0", false, true}, {"{ESC}", "long\t1", true, false}};
  for (const Answer& a : answers) {
    SCOPED_TRACE(a.keys);
    freshFiles();
    EngineResult shown = run("{RIGHT}");
    EXPECT_NE(shown.screen.find("Keep it as .BAK"), std::string::npos) << "the menu asks\n" << shown.screen;
    expectAnswered(run(a.keys), a);
  }
}

}  // namespace
