// The real engine in a real terminal: talyx runs in a tmux pane, the test
// types at it with send-keys and reads the screen back with capture-pane.
// Skipped where tmux is not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "apps/engine_files.h"
#include "compiler/builder.h"
#include "store/cellentry.h"

namespace {

using enginetest::quote;
using enginetest::readAll;

std::string commandOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

class TerminalRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
    char pattern[] = "/tmp/talyx-terminal-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (dir_.empty()) return;
    if (started_) std::system((tmux() + " kill-server >/dev/null 2>&1").c_str());
    std::system(("rm -rf " + quote(dir_)).c_str());
  }

  // Also from inside the user's own tmux session, which would otherwise
  // refuse to start another.
  std::string tmux() const { return "env -u TMUX tmux -u -f /dev/null -L " + quote(server_); }

  // Starts talyx with `args` in a pane of `rows` x `columns`. Around it the pane's
  // shell notes the terminal modes before and after, the engine's process
  // id and its exit status, then says ENDED and stays open.
  void start(const std::vector<std::string>& args, int rows = 25, int columns = 80) {
    // A server of our own, so that nothing of the user's tmux is touched;
    // a new one for each run, since a server that was told to end may
    // still be going away.
    server_ = "talyx-test-" + std::to_string(getpid()) + "-" + std::to_string(++runs_);
    std::string engine = quote(TALYX_BINARY);
    for (const auto& a : args) engine += " " + quote(a);
    std::ofstream(dir_ + "/run.sh") << "cd " << quote(dir_) << " || exit 1\n"
                                    << "ulimit -c 0\n"
                                    << "set -m\n"  // the engine in a group of its own, as a shell runs it
                                    << exports_
                                    << "stty -g > modes-before\n"
                                    << "sh -c 'echo $$ > pid; exec \"$@\"' talyx " << engine << "\n"
                                    << "echo $? > status\n"
                                    << "stty -g > modes-after\n"
                                    << "echo ENDED\n"
                                    << "exec cat >/dev/null\n";
    std::string cmd = tmux() + " new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(rows) + " " +
                      quote("sh " + quote(dir_ + "/run.sh"));
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    started_ = true;
  }

  // Ends the pane's server and forgets what the run left, for another run.
  void stop() {
    std::system((tmux() + " kill-server >/dev/null 2>&1").c_str());
    started_ = false;
    for (const char* f : {"modes-before", "modes-after", "status", "pid"}) std::remove((dir_ + "/" + f).c_str());
  }

  std::string screen() { return commandOutput(tmux() + " capture-pane -p -t 0"); }
  std::string paneFormat(const std::string& format) {
    std::string out = commandOutput(tmux() + " display-message -p -t 0 " + quote(format));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  void keys(const std::string& tmuxKeys) { std::system((tmux() + " send-keys -t 0 " + tmuxKeys).c_str()); }
  void resize(int rows, int columns = 80) {
    std::system((tmux() + " resize-window -t 0 -x " + std::to_string(columns) + " -y " + std::to_string(rows)).c_str());
  }

  // Waits until the pane shows `text` (or gives up after a while: the
  // sanitizer build starts slowly); gives what it showed last.
  bool waitForText(const std::string& text, std::string* shown = nullptr) {
    std::string s;
    for (int i = 0; i < 400; ++i) {
      s = screen();
      if (s.find(text) != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (shown) *shown = s;
    return s.find(text) != std::string::npos;
  }
  std::string firstRow() {
    std::string s = screen();
    return s.substr(0, s.find('\n'));
  }

  // After the engine: the shell's screen is back (the alternate screen
  // left, no row starting with the engine's text) and the terminal modes
  // are the ones it found.
  void expectTerminalRestored(const std::string& engineText) {
    std::string shown;
    ASSERT_TRUE(waitForText("ENDED", &shown)) << shown;
    EXPECT_EQ(paneFormat("#{alternate_on}"), "0");
    EXPECT_EQ(paneFormat("#{cursor_flag}"), "1") << "the cursor stays hidden";
    EXPECT_EQ(("\n" + shown).find("\n" + engineText), std::string::npos) << shown;
    std::string before = readAll(dir_ + "/modes-before");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(readAll(dir_ + "/modes-after"), before);
  }
  int engineStatus() { return std::atoi(readAll(dir_ + "/status").c_str()); }

  // A small application whose data file is missing, so that it shows a
  // message and asks for another name, and a title with box-drawing
  // characters.
  void writeApplication() {
    ApplicationDescription d;
    d.styles.push_back(StyleSpec{});
    d.cells.push_back(realCell(2, 5));
    d.worksheet.lastColumnInUse = 2;
    d.worksheet.lastRowInUse = 5;
    d.settings = defaultSettings();
    setDataFileExtensionSetting(d.settings, "WK1");
    d.titleLines[6] = "\xDA\xC4\xC4 Budget \xC4\xC4\xBF";
    d.messages.push_back(MessageSpec{124, "Name another data file", true});
    d.writeDataFile = false;
    std::string error;
    ASSERT_TRUE(writeApplicationFile(d, dir_ + "/BUDGET.OVR", &error)) << error;
  }

  // An application with its data file: numbers in B1..B3 and C1..C3, the
  // pointer on A1.
  void writeSheetApplication() {
    ApplicationDescription d;
    d.styles.push_back(StyleSpec{});
    for (int row = 1; row <= 3; ++row) {
      d.cells.push_back(realCell(2, row));
      d.cells.push_back(realCell(3, row));
      d.initialValues.push_back({2, int16_t(row), realEntry(row)});
      d.initialValues.push_back({3, int16_t(row), realEntry(10 * row)});
    }
    d.worksheet.lastColumnInUse = 8;
    d.worksheet.lastRowInUse = 20;
    d.settings = defaultSettings();
    setDataFileExtensionSetting(d.settings, "WK1");
    d.messages.push_back(MessageSpec{2, "Go to: ", true});
    std::string error;
    ASSERT_TRUE(writeApplicationFile(d, dir_ + "/SHEET.OVR", &error)) << error;
  }
  // An application whose auto-start macro is the one cell H1, beside an
  // input cell A1, with the messages given.
  void writeMacroApplication(const std::string& file, const std::string& macro,
                             std::vector<MessageSpec> messages = {}) {
    ApplicationDescription d;
    d.styles.push_back(StyleSpec{});
    d.cells.push_back(plainLabelCell(8, 1, macro));
    d.cells.push_back(realCell(1, 1));
    d.rangeNames.push_back(RangeNameSpec{"\\0", CellRange{8, 1, 8, 1}});
    d.worksheet.lastColumnInUse = 8;
    d.worksheet.lastRowInUse = 1;
    d.settings = defaultSettings();
    setDataFileExtensionSetting(d.settings, "WK1");
    d.messages = std::move(messages);
    std::string error;
    ASSERT_TRUE(writeApplicationFile(d, dir_ + "/" + file, &error)) << error;
  }

  // What the terminal sends for the left button: pressed, dragged with it
  // held, or released, at a screen column and row counted from 1.
  void mouse(const char* what, int column, int row) {
    int code = std::string(what) == "drag" ? 32 : 0;
    char report[40];
    std::snprintf(report, sizeof report, "\x1b[<%d;%d;%d%c", code, column, row,
                  std::string(what) == "release" ? 'm' : 'M');
    std::system((tmux() + " send-keys -t 0 -l " + quote(report)).c_str());
  }

  std::string dir_, server_;
  std::string exports_;   // lines of run.sh before the engine starts ("export NAME=value")
  int runs_ = 0;
  bool started_ = false;
};

constexpr const char* kUsage = "Correct Syntax is: TALYX ProgramName [DataFileName]";

TEST_F(TerminalRunTest, TheUsageMessageShowsOnTheFirstRowAndClosingItGivesTheTerminalBack) {
  // Ctrl-C is Ctrl-Break, which closes a message box as Enter and Esc do.
  for (const char* key : {"Enter", "Escape", "C-c"}) {
    SCOPED_TRACE(key);
    start({});
    std::string shown;
    ASSERT_TRUE(waitForText(kUsage, &shown)) << shown;
    EXPECT_EQ(firstRow(), kUsage);
    EXPECT_EQ(paneFormat("#{alternate_on}"), "1");
    keys(key);
    expectTerminalRestored(kUsage);
    EXPECT_EQ(engineStatus(), 2);
    // The reason is said on standard error, on the shell's screen.
    EXPECT_NE(screen().find(std::string("talyx: ") + kUsage), std::string::npos);
    stop();
  }
}

TEST_F(TerminalRunTest, AMissingApplicationLeavesItsReasonOnStandardError) {
  start({"nothere"});
  std::string shown;
  ASSERT_TRUE(waitForText("File not found: ", &shown)) << shown;
  keys("Enter");
  ASSERT_TRUE(waitForText(kUsage, &shown)) << shown;
  keys("Enter");
  expectTerminalRestored(kUsage);
  EXPECT_EQ(engineStatus(), 2);
  // Both messages stay on the shell's screen, the reason first.
  std::string after = screen();
  size_t reason = after.find("talyx: File not found: ");
  ASSERT_NE(reason, std::string::npos) << after;
  EXPECT_NE(after.find(std::string("talyx: ") + kUsage, reason), std::string::npos) << after;
}

TEST_F(TerminalRunTest, KeysOfTheCommandLineAnswerTheFirstMessageAndPrompt) {
  writeApplication();
  // The first key closes the message about the missing data file, the rest
  // answer the prompt for another; the user's own keys follow.
  start({"--keys", "~valu", "BUDGET", "nothere"});
  std::string shown;
  ASSERT_TRUE(waitForText("Name another data file [*.WK1]: valu", &shown)) << shown;
  keys("Escape");   // the empty answer: the engine ends
  expectTerminalRestored("Name another data file");
  EXPECT_EQ(engineStatus(), 1);
}

TEST_F(TerminalRunTest, TheCmdIndicatorGoesWhenTheMacroEnds) {
  // An auto-start macro moves the pointer down and ends; the user has
  // typed nothing, and the status line must say that no macro runs.
  writeMacroApplication("MAC.OVR", "{D}");
  start({"MAC"});
  std::string shown;
  ASSERT_TRUE(waitForText("A2:", &shown)) << shown;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  shown = screen();
  EXPECT_NE(shown.find("READY"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("CMD"), std::string::npos) << shown;
  keys("C-c");
}

TEST_F(TerminalRunTest, AFormThatWaitsForTheUserShowsItsCellAtOnce) {
  // The macro's form takes the pointer to H1 and waits: the terminal shows
  // it there before the user types anything.
  writeMacroApplication("FORM.OVR", "{FORM H1}");
  start({"FORM"});
  std::string shown;
  EXPECT_TRUE(waitForText("H1:", &shown)) << shown;
  keys("C-c");
}

TEST_F(TerminalRunTest, TheShellOfSystemGetsTheTerminalAndTheEngineTakesItBack) {
  // The interrupt key typed for a command reaches the engine too, which
  // neither ends nor takes it for a break of its macro.
  writeMacroApplication("SYS.OVR", "{SYSTEM \"echo waiting; read x\"}{SYSTEM}{LET A1,\"back\"}",
                        {MessageSpec{9, "Type EXIT to return to ", true}});
  start({"SYS"});
  std::string shown;
  ASSERT_TRUE(waitForText("waiting", &shown)) << shown;
  keys("C-c");
  ASSERT_TRUE(waitForText("Type EXIT to return to ", &shown)) << shown;
  EXPECT_EQ(paneFormat("#{alternate_on}"), "0");   // the shell's own screen
  keys("'echo from the' Space child Enter");
  ASSERT_TRUE(waitForText("from the child", &shown)) << shown;
  keys("exit Enter");
  ASSERT_TRUE(waitForText("A1:", &shown)) << shown;
  ASSERT_TRUE(waitForText("back", &shown)) << shown;
  EXPECT_EQ(paneFormat("#{alternate_on}"), "1");
  EXPECT_EQ(shown.find("from the child"), std::string::npos) << shown;
  keys("C-c");
}

TEST_F(TerminalRunTest, ASmallTerminalShowsANoticeUntilItIsMadeLarger) {
  start({}, 24);
  std::string shown;
  ASSERT_TRUE(waitForText("Make the terminal at least 80 x 25 characters; it is now 80 x 24", &shown)) << shown;
  resize(25);
  ASSERT_TRUE(waitForText(kUsage, &shown)) << shown;
  EXPECT_EQ(shown.find("Make the terminal"), std::string::npos);
  keys("Escape");
  expectTerminalRestored(kUsage);
}

TEST_F(TerminalRunTest, TheNoticeFitsANarrowTerminalAndKeysTypedMeanwhileWait) {
  start({}, 24, 40);
  std::string shown;
  ASSERT_TRUE(waitForText("it is now 40 x 24", &shown)) << shown;
  // One line each, none wrapped onto the next.
  std::vector<std::string> rows = enginetest::lines(shown);
  ASSERT_GE(rows.size(), 3u) << shown;
  EXPECT_EQ(rows[0], "Make the terminal at least 80 x 25");
  EXPECT_EQ(rows[1], "characters; it is now 40 x 24");
  EXPECT_EQ(rows[2], "");
  // Enter typed now is kept: the engine goes on showing the notice, and
  // once the terminal is large enough the Enter closes the usage message.
  keys("Enter");
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(screen().find("it is now 40 x 24"), std::string::npos) << screen();
  resize(25);
  expectTerminalRestored(kUsage);
  EXPECT_EQ(engineStatus(), 2);
}

TEST_F(TerminalRunTest, TypedKeysReachThePromptAndTheTitleShowsInUnicode) {
  writeApplication();
  start({"BUDGET", "nothere"});
  std::string shown;
  ASSERT_TRUE(waitForText("\u250C\u2500\u2500 Budget \u2500\u2500\u2510", &shown)) << shown;
  keys("Escape");   // closes the message about the missing data file
  ASSERT_TRUE(waitForText("Name another data file [*.WK1]:", &shown)) << shown;
  // Letters, Backspace (DEL from the terminal), and cursor and function
  // keys, which the prompt refuses without typing anything.
  keys("valuex BSpace Left F1 C-Left s");
  ASSERT_TRUE(waitForText("Name another data file [*.WK1]: values", &shown)) << shown;
  // Ctrl-C while the engine waits for a key is Ctrl-Break: refused there
  // too, it neither ends the engine nor loses the keys after it.
  keys("C-c 1");
  ASSERT_TRUE(waitForText("Name another data file [*.WK1]: values1", &shown)) << shown;
  keys("Escape");   // an empty answer: the engine ends
  expectTerminalRestored("Name another data file");
  EXPECT_EQ(engineStatus(), 1);
}

TEST_F(TerminalRunTest, ThePointerFollowsAHeldMouseButtonAndF5AsksAtOnce) {
  writeSheetApplication();
  start({"SHEET", "SHEET.WK1"});
  std::string shown;
  ASSERT_TRUE(waitForText("A1:", &shown)) << shown;
  // Row 5 of the screen is the sheet's row 1; column B takes screen
  // columns 14 to 22. The press moves the pointer while the button is
  // still down; the drag takes it along; the release leaves it there.
  mouse("press", 16, 5);
  ASSERT_TRUE(waitForText("B1:", &shown)) << shown;
  mouse("drag", 25, 6);
  ASSERT_TRUE(waitForText("C2:", &shown)) << shown;
  mouse("drag", 25, 7);
  ASSERT_TRUE(waitForText("C3:", &shown)) << shown;
  mouse("release", 25, 7);
  // F5 asks at once, before anything is typed.
  keys("F5");
  ASSERT_TRUE(waitForText("Go to: C3", &shown)) << shown;
  keys("b 2 Enter");
  ASSERT_TRUE(waitForText("B2:", &shown)) << shown;
  stop();
}

TEST_F(TerminalRunTest, TheTerminalIsGivenBackWhenTheEngineIsKilledOrCrashes) {
  for (int sig : {SIGTERM, SIGHUP, SIGSEGV}) {
    SCOPED_TRACE(sig);
    start({});
    std::string shown;
    ASSERT_TRUE(waitForText(kUsage, &shown)) << shown;
    pid_t pid = static_cast<pid_t>(std::atol(readAll(dir_ + "/pid").c_str()));
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, sig), 0);
    expectTerminalRestored(kUsage);
    EXPECT_EQ(engineStatus(), 128 + sig);
    stop();
  }
}

TEST_F(TerminalRunTest, TheShellGetsTheTerminalAndTheEngineTakesItBack) {
  // A "shell" that shows itself, reads a line from the terminal and fails.
  std::ofstream(dir_ + "/shell.sh") << "#!/bin/sh\necho IN-THE-SHELL\nread line\necho \"$line\" > typed.txt\nexit 4\n";
  ASSERT_EQ(std::system(("chmod +x " + quote(dir_ + "/shell.sh")).c_str()), 0);
  exports_ = "export SHELL=" + quote(dir_ + "/shell.sh") + "\n";
  writeMacroApplication("MAC.OVR", "{CHARCODE 1137}back~");
  start({"MAC"});
  std::string shown;
  ASSERT_TRUE(waitForText("IN-THE-SHELL", &shown)) << shown;
  EXPECT_EQ(paneFormat("#{alternate_on}"), "0") << "the shell has the terminal as it was";
  keys("hello Enter");
  // The engine is back, its screen repainted, and the macro went on.
  ASSERT_TRUE(waitForText("READY", &shown)) << shown;
  EXPECT_EQ(paneFormat("#{alternate_on}"), "1");
  EXPECT_NE(shown.find("back"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("IN-THE-SHELL"), std::string::npos) << shown;
  EXPECT_EQ(readAll(dir_ + "/typed.txt"), "hello\n");
  keys("C-c");
}

TEST_F(TerminalRunTest, AClickOnANameOfTheFileListPicksIt) {
  for (const char* name : {"a.dat", "b.dat"}) std::ofstream(dir_ + "/" + name) << "";
  writeMacroApplication("MAC.OVR", "{GETFILE \"*.DAT\",\"\",A1}");
  start({"--keys", "~", "MAC"});
  std::string shown;
  ASSERT_TRUE(waitForText("b.dat", &shown)) << shown;
  // The second line holds "../", "a.dat" and "b.dat", 16 columns each.
  mouse("press", 35, 2);
  mouse("release", 35, 2);
  ASSERT_TRUE(waitForText("READY", &shown)) << shown;
  EXPECT_NE(firstRow().find("b.dat"), std::string::npos) << shown;
  keys("C-c");
}

#ifdef TALYX_EXAMPLES_DIR
// Ctrl-Break in a prompt of a command run from the menu, or in a dialog of
// the menu, abandons the whole menu; Esc goes back to the menu.
TEST_F(TerminalRunTest, CtrlBreakInACommandsPromptClosesTheMenu) {
  enginetest::copyExample(dir_, "BUDGET");
  struct Case {
    const char* keys;       // typed after the slash
    const char* question;   // the prompt they leave open
    const char* key;
    const char* mode;
  } cases[] = {
      {"A E", "DIF file:", "C-c", "READY"},   // Analyse, Export
      {"A E", "DIF file:", "Escape", "MENU"},
      {"A E OUT Enter", "Range to export", "C-c", "READY"},
      {"J", "January's income and rent", "C-c", "READY"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.question) + " " + c.key);
    start({"BUDGET"});
    std::string shown;
    ASSERT_TRUE(waitForText("READY", &shown)) << shown;
    keys("/ " + std::string(c.keys));
    ASSERT_TRUE(waitForText(c.question, &shown)) << shown;
    keys(c.key);
    EXPECT_TRUE(waitForText(std::string(c.mode) + "\n", &shown)) << shown;
    stop();
  }
}
#endif

}  // namespace
