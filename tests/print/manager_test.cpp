// The print manager's job: a stub `kvt` on PATH records its arguments and
// copies the job file, and both are checked byte for byte; its exit codes
// give the result messages; the job file is gone afterwards; the wait box
// stands while the program runs and is gone after it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "menus/boxes.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "print_fixture.h"
#include "screen/colours.h"
#include "screen/window.h"

namespace printtest {
namespace {

// Runs the print manager command, 5143, on a small sheet and checks what reaches the outside
// program and what comes back. The command writes a job file beside the application, starts the
// program found on PATH and turns its exit code into a message. Since the job file is deleted
// afterwards, a stub script copies it and its arguments while it runs. The last test replaces the
// program by a function that records the screen instead. g_dir carries the fixture's directory to
// the free functions used as hooks, so SetUp fills it before any command runs.
std::string g_dir;
std::string testDirectory() { return g_dir; }
// The job file and the names in messages derive from this path: APP.kvt and APP.FMT.
std::string testApplication() { return g_dir + "/APP.OVR"; }

class ManagerTest : public PrintTest {
 protected:
  void SetUp() override {
    PrintTest::SetUp();
    ApplicationDescription d;
    d.cells = {plainLabelCell(1, 1, "Name"),       plainLabelCell(2, 1, "Qty", kAlignRight),
               plainLabelCell(3, 1, "secret"),     plainLabelCell(1, 2, "Pens"),
               realCell(2, 2, 0, kProtectedMark),  plainLabelCell(1, 3, "note", kAlignBar),
               realCell(2, 3, 0, kProtectedMark),  plainLabelCell(1, 4, "-", kAlignRepeat),
               plainLabelCell(1, 5, "|x"),         plainLabelCell(2, 5, "mid", kAlignCentre),
               realCell(2, 6, 0, kProtectedMark | kValueEmpty)};
    // Entries are column, row, value. The 99 in B3 stands in a row that begins with a bar cell, so
    // it must not turn up in the job.
    start(d, {{2, 2, 12}, {2, 3, 99}});
    // Column C holds "secret"; hidden, it gives no record, though the job's header still names
    // columns 1 to 3.
    setColumnHidden(3, true);
    g_dir = dir_;
    printHooks.startDirectory = testDirectory;
    printHooks.applicationPath = testApplication;
    range(PrintRangeField::kPrintRange, 1, 1, 3, 6);
    word(PrintWord::kUsePrintManager, 1);
    bin_ = path("bin");
    mkdir(bin_.c_str(), 0755);
    const char* old = getenv("PATH");
    // Copied at once, because setenv may invalidate the pointer getenv returned; getenv gives null
    // when PATH is unset.
    oldPath_ = old ? old : "";
    // The test's own directory comes first so that its stub is found; the system directories stay
    // because the stub calls cp.
    setenv("PATH", (bin_ + ":/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath_.c_str(), 1);
    PrintTest::TearDown();
  }
  // The first argument is the job's path without its extension, so the script adds .kvt to copy
  // it. Each run overwrites the argument list and the copy of the one before.
  void stubManager(int code) {
    std::string body = "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > " + path("kvt.args") + "\ncp \"$1.kvt\" " +
                       path("job.copy") + "\nexit " + std::to_string(code) + "\n";
    std::string p = bin_ + "/kvt";
    apptest::writeBytes(p, std::vector<uint8_t>(body.begin(), body.end()));
    // Without the execute bit the script could not be started as a program.
    chmod(p.c_str(), 0755);
  }
  std::string bin_, oldPath_;
};

// Low byte first: 6 becomes 06 00. The braces build the string from two characters, so a zero byte
// is kept.
std::string word16(int v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; }
// One cell of the job: row, column, kind letter, text length, text. record(2, 2, 'R', "12") is 02
// 00 02 00, R, 02 00, then the two digits, nine bytes in all.
std::string record(int row, int column, char letter, const std::string& text) {
  return word16(row) + word16(column) + letter + word16(int(text.size())) + text;
}

TEST_F(ManagerTest, TheJobFileAndTheCommandLineAreWrittenExactly) {
  stubManager(0);
  word(PrintWord::kPrintManagerOptions, kPmLandscape | kPmHorizontal | kPmVertical);
  EXPECT_EQ(runPrintCommand(5143), 2);
  EXPECT_TRUE(messages().empty());
  // The header gives first and last row before first and last column. Cell records follow column
  // by column, and seven zero bytes end the job. Zero bytes are added as characters because a
  // string literal would be cut at the first one.
  std::string expected = std::string("KVTd", 4) + '\0' + word16(1) + word16(6) + word16(1) + word16(3) +
                         "\x09\x09" + '\0' +
                         // column A: row 3 is a "|" row and left out in every column
                         record(1, 1, 'L', "Name  ") + record(2, 1, 'L', "Pens  ") + record(4, 1, 'D', "---------") +
                         record(5, 1, 'B', "x  ") +
                         // column B: values at twice the width, trimmed; the empty cell left out
                         record(1, 2, 'R', " Qty ") + record(2, 2, 'R', "12") + record(5, 2, 'C', " mid ") +
                         std::string(7, '\0');
  std::vector<uint8_t> job = apptest::readBytes(path("job.copy"));
  EXPECT_EQ(std::string(job.begin(), job.end()), expected);
  std::vector<uint8_t> args = apptest::readBytes(path("kvt.args"));
  // The stub writes one argument per line, so this also proves that the switches arrive as
  // separate arguments. Horizontal and vertical together give the single switch /FIT.
  EXPECT_EQ(std::string(args.begin(), args.end()), path("APP") + "\n/P:LPT1:\n/LAND\n/FIT\n");
  EXPECT_EQ(printManagerCommandLine(path("APP.kvt")), path("APP") + "  /P:LPT1: /LAND /FIT");
  EXPECT_FALSE(fileExists(path("APP.kvt")));
}

TEST_F(ManagerTest, TheOptionsGiveTheirSwitches) {
  // The tail is all that follows the job's path once .kvt is dropped. It begins with two spaces,
  // and the port names differ in form: LPT1: has a colon, LPT2 has none.
  struct Case {
    int options, port;
    const char* tail;
  } cases[] = {
      {0, 0, "  /P:LPT1:"},
      {kPmPortrait | kPmNoFormFeed, 3, "  /P:COM2: /PORT /NFD"},
      {kPmHorizontal, 5, "  /P:LPT2 /HORZ"},
      {kPmVertical, 7, "  /P:LPT4 /VERT"},
      {kPmHorizontal | kPmVertical, 1, "  /P:COM1: /FIT"},
  };
  for (const Case& c : cases) {
    word(PrintWord::kPrintManagerOptions, c.options);
    word(PrintWord::kPort, c.port);
    EXPECT_EQ(printManagerCommandLine("/w/ORDERS.kvt"), std::string("/w/ORDERS") + c.tail) << c.options;
  }
  // The option commands set their group of bits.
  word(PrintWord::kPrintManagerOptions, 0);
  for (int code : {5276, 5279, 5282}) EXPECT_EQ(runPrintCommand(code), 1);
  EXPECT_EQ(printWord(appSettings, PrintWord::kPrintManagerOptions), kPmLandscape | kPmNoFormFeed | kPmHorizontal | kPmVertical);
  // The options are not zeroed first, so each command must clear the old bits of its group:
  // landscape gives way to portrait, no-form-feed goes, and of the two fit bits only horizontal
  // stays.
  for (int code : {5275, 5278, 5280}) runPrintCommand(code);
  EXPECT_EQ(printWord(appSettings, PrintWord::kPrintManagerOptions), kPmPortrait | kPmHorizontal);
  for (int code : {5277, 5283}) runPrintCommand(code);
  EXPECT_EQ(printWord(appSettings, PrintWord::kPrintManagerOptions), 0);
}

TEST_F(ManagerTest, TheProgramsResultsGiveTheirMessages) {
  // Messages name the job with the extension FMT, although the file on disk is APP.kvt.
  std::string fmt = path("APP.FMT");
  struct Case {
    int code;
    std::string shown;
  } cases[] = {
      {10, "364: " + fmt}, {11, "340: " + fmt}, {57, "378: " + fmt}, {75, "373: " + fmt}, {0, ""}, {3, ""},
  };
  for (const Case& c : cases) {
    stubManager(c.code);
    messages().clear();
    // The command returns 2 whatever the program's exit code; only the message tells the results
    // apart, and 0 and 3 give none.
    EXPECT_EQ(runPrintCommand(5143), 2);
    EXPECT_EQ(messages(), c.shown.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.shown}) << c.code;
    EXPECT_FALSE(fileExists(path("APP.kvt")));
  }
  // Not found: the program's own name.
  std::remove((bin_ + "/kvt").c_str());
  messages().clear();
  runPrintCommand(5143);
  EXPECT_EQ(messages(), std::vector<std::string>{"364: kvt.EXE"});
  EXPECT_FALSE(fileExists(path("APP.kvt")));
  // The results a stub cannot give, and the ones that share a message.
  struct Table {
    int result, number;
    bool withName;
  } table[] = {{kRunNoSwapRoom, 371, false}, {53, 364, true}, {76, 364, true}, {12, 340, true}, {68, 378, true}};
  for (const Table& t : table) {
    // Asked directly, without running anything. Results 53 and 76 share message 364 with 10, 12
    // shares 340 with 11, and 68 shares 378 with 57.
    PrintManagerMessage m = printManagerMessage(t.result, path("APP.kvt"), "kvt");
    EXPECT_EQ(m.number, t.number) << t.result;
    EXPECT_EQ(m.withName, t.withName) << t.result;
  }
}

TEST_F(ManagerTest, ASettingNamesAnotherProgramAndAMissingRangeIsRefused) {
  // This script leaves only a marker file, which shows that the program named in the setting was
  // the one started.
  std::string body = "#!/bin/sh\necho other > " + path("other.ran") + "\n";
  std::string p = bin_ + "/pmgr";
  apptest::writeBytes(p, std::vector<uint8_t>(body.begin(), body.end()));
  chmod(p.c_str(), 0755);
  text(PrintText::kPrintManagerProgram, "pmgr");
  EXPECT_EQ(runPrintCommand(5143), 2);
  EXPECT_TRUE(fileExists(path("other.ran")));
  // An all-zero range counts as not set: the command returns 0 with message 220.
  range(PrintRangeField::kPrintRange, 0, 0, 0, 0);
  EXPECT_EQ(runPrintCommand(5143), 0);
  EXPECT_EQ(messages(), std::vector<std::string>{"220"});
}

// What the screen showed while the program ran.
std::vector<std::string> g_rowsWhileRunning;
std::vector<ScreenCell> g_cellsWhileRunning;
int g_boxesWhileRunning = 0;
// Called in place of the program, so it sees the screen at the moment the wait box must be up. It
// only records; the checks come later, and 0 reports success.
int snapshotAndSucceed(const std::string&, const std::vector<std::string>&) {
  g_rowsWhileRunning.clear();
  // From the row above the box to the row of its lower shadow.
  for (int row = 9; row <= 15; ++row) g_rowsWhileRunning.push_back(screenRowText(row));
  // In order: the frame's top left corner, a cell of each message, the shadow right of the box,
  // the shadow below it.
  g_cellsWhileRunning = {screenCell(10, 19), screenCell(11, 30), screenCell(12, 35), screenCell(12, 61),
                         screenCell(15, 25)};
  g_boxesWhileRunning = openBoxCount();
  return 0;
}
std::string waitMessages(int number) {
  return number == 406 ? "Printing through the print manager" : number == 401 ? "Please wait" : "";
}

TEST_F(ManagerTest, TheWaitBoxStandsWhileTheProgramRunsAndIsGoneAfter) {
  activateColourSet(appSettings, ColourSet::kNormal);
  // Dots everywhere make it visible which cells the box covers and whether they are restored.
  screenFill({0, 0, screenRows() - 1, kScreenColumns - 1}, '.', 0x07);
  std::string before = screenText();   // the bottom line shows the mode afterwards
  setPanelMessageLookup(waitMessages);
  printHooks.runProgram = snapshotAndSucceed;
  EXPECT_EQ(runPrintCommand(5143), 2);
  printHooks.runProgram = nullptr;
  setPanelMessageLookup(nullptr);
  // 42 columns and 5 rows at column 19, row 10, the messages centred on
  // its first two inner rows, the shadow at the right and below.
  ASSERT_EQ(g_rowsWhileRunning.size(), 7u);
  const std::string side(19, '.');
  // Forty cells between the side borders: the horizontal line for an empty text, otherwise the
  // text itself, which must then be at least 40 characters long. The line character takes several
  // bytes, so it is appended as a string.
  auto inner = [](const std::string& text) {
    std::string row;
    for (int i = 0; i < 40; ++i) row += text.empty() ? "─" : std::string(1, text[size_t(i)]);
    return row;
  };
  EXPECT_EQ(g_rowsWhileRunning[0], std::string(80, '.'));
  EXPECT_EQ(g_rowsWhileRunning[1], side + "┌" + inner("") + "┐" + side);
  // 34 characters in 40 columns leave three spaces on each side; the 11 of the second message
  // leave 14 before and 15 after.
  EXPECT_EQ(g_rowsWhileRunning[2], side + "│" + inner("   Printing through the print manager   ") + "│" + side);
  EXPECT_EQ(g_rowsWhileRunning[3], side + "│" + inner("              Please wait               ") + "│" + side);
  EXPECT_EQ(g_rowsWhileRunning[4], side + "│" + std::string(40, ' ') + "│" + side);
  EXPECT_EQ(g_rowsWhileRunning[5], side + "└" + inner("") + "┘" + side);
  EXPECT_EQ(g_rowsWhileRunning[6], std::string(80, '.')) << "the shadow keeps the characters under it";
  EXPECT_EQ(g_boxesWhileRunning, 1);
  EXPECT_EQ(g_cellsWhileRunning[0].attr, colourAttribute(24)) << "the frame";
  EXPECT_EQ(g_cellsWhileRunning[1].attr, colourAttribute(28)) << "the first message";
  EXPECT_EQ(g_cellsWhileRunning[2].attr, colourAttribute(28)) << "the second message";
  // The box covers columns 19 to 60, so its right shadow starts at 61.
  EXPECT_EQ(g_cellsWhileRunning[3].attr, colourAttribute(22)) << "the shadow at the right";
  EXPECT_EQ(g_cellsWhileRunning[4].attr, colourAttribute(22)) << "the shadow below";
  // Afterwards: the box closed, the screen as it was, the job file gone.
  EXPECT_EQ(openBoxCount(), 0);
  // screenText gives 81 characters per row, 80 cells and a separator, so row 3 starts at 243. The
  // bottom line is left out because it changes.
  for (int row = 0; row < 24; ++row) EXPECT_EQ(screenRowText(row), before.substr(size_t(row) * 81, 80)) << row;
  EXPECT_FALSE(fileExists(path("APP.kvt")));
  EXPECT_TRUE(messages().empty());
}

}  // namespace
}  // namespace printtest
