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

  // Starts talyx with `args` in a pane of `rows` x 80. Around it the pane's
  // shell notes the terminal modes before and after, the engine's process
  // id and its exit status, then says ENDED and stays open.
  void start(const std::vector<std::string>& args, int rows = 25) {
    // A server of our own, so that nothing of the user's tmux is touched;
    // a new one for each run, since a server that was told to end may
    // still be going away.
    server_ = "talyx-test-" + std::to_string(getpid()) + "-" + std::to_string(++runs_);
    std::string engine = quote(TALYX_BINARY);
    for (const auto& a : args) engine += " " + quote(a);
    std::ofstream(dir_ + "/run.sh") << "cd " << quote(dir_) << " || exit 1\n"
                                    << "ulimit -c 0\n"
                                    << "set -m\n"  // the engine in a group of its own, as a shell runs it
                                    << "stty -g > modes-before\n"
                                    << "sh -c 'echo $$ > pid; exec \"$@\"' talyx " << engine << "\n"
                                    << "echo $? > status\n"
                                    << "stty -g > modes-after\n"
                                    << "echo ENDED\n"
                                    << "exec cat >/dev/null\n";
    std::string cmd = tmux() + " new-session -d -x 80 -y " + std::to_string(rows) + " " +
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
  void resize(int rows) { std::system((tmux() + " resize-window -t 0 -x 80 -y " + std::to_string(rows)).c_str()); }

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

  std::string dir_, server_;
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
  ApplicationDescription d;
  d.styles.push_back(StyleSpec{});
  d.cells.push_back(plainLabelCell(8, 1, "{D}"));
  d.rangeNames.push_back(RangeNameSpec{"\\0", CellRange{8, 1, 8, 1}});
  d.worksheet.lastColumnInUse = 8;
  d.worksheet.lastRowInUse = 1;
  d.settings = defaultSettings();
  setDataFileExtensionSetting(d.settings, "WK1");
  std::string error;
  ASSERT_TRUE(writeApplicationFile(d, dir_ + "/MAC.OVR", &error)) << error;
  start({"MAC"});
  std::string shown;
  ASSERT_TRUE(waitForText("A2:", &shown)) << shown;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  shown = screen();
  EXPECT_NE(shown.find("READY"), std::string::npos) << shown;
  EXPECT_EQ(shown.find("CMD"), std::string::npos) << shown;
  keys("C-c");
}

TEST_F(TerminalRunTest, ASmallTerminalShowsANoticeUntilItIsMadeLarger) {
  start({}, 24);
  std::string shown;
  ASSERT_TRUE(waitForText("Make the terminal at least 80 x 25 characters; it is now 80 x 24", &shown)) << shown;
  // Keys typed while the notice shows do nothing.
  keys("Enter");
  resize(25);
  ASSERT_TRUE(waitForText(kUsage, &shown)) << shown;
  EXPECT_EQ(shown.find("Make the terminal"), std::string::npos);
  keys("Escape");
  expectTerminalRestored(kUsage);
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

}  // namespace
