// Running programs, the program search, exit handlers and the break hook.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"

namespace {

// Sets an environment variable for one test and puts the old value back.
class SavedVariable {
 public:
  // had_ is needed beside old_ because envValue gives "" both for an unset variable and for an
  // empty one. Without it, the destructor would turn an unset variable into an empty one.
  explicit SavedVariable(const char* name) : name_(name), had_(envPresent(name)), old_(envValue(name)) {}
  ~SavedVariable() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }
  void set(const std::string& value) const { setenv(name_, value.c_str(), 1); }
  void unset() const { unsetenv(name_); }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the string holds the real directory name
    // afterwards. Each test gets a directory of its own.
    std::string pattern = (std::filesystem::temp_directory_path() / "talyx-process-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // The interpreter is fixed so that results don't depend on the shell of whoever runs the
    // tests. The old value was saved when the member was built, before SetUp.
    shell.set("/bin/sh");
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::string at(const std::string& name) const { return dir + "/" + name; }
  std::string script(const std::string& name, const std::string& body, bool executable = true) const {
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before chmod and before a child can run it.
    std::ofstream(at(name)) << "#!/bin/sh\n" << body << "\n";
    chmod(at(name).c_str(), executable ? 0755 : 0644);
    return at(name);
  }
  std::string readAll(const std::string& name) const {
    std::ifstream in(at(name));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string dir;
  // These two are built before SetUp and destroyed after TearDown, so a test may change PATH and
  // SHELL freely and both come back.
  SavedVariable path{"PATH"};
  SavedVariable shell{"SHELL"};
};

TEST_F(ProcessTest, ExitCodesOfChildren) {
  // The file exists but has mode 0644; a program without execute permission has to give the same
  // result as a missing one.
  const std::string notExecutable = script("plain", "exit 0", false);
  struct Case {
    std::string program;
    const char* tail;
    int result;
  };
  // An empty program name stands for the command interpreter, and /C, /c or -c after any blanks
  // passes it the rest as a command. In the kill cases $$ is the shell's own process id, so it
  // ends by a signal, reported as 128 plus the number: 143 for SIGTERM and 137 for SIGKILL.
  const Case cases[] = {
      {"/bin/true", "", 0},
      {"/bin/false", "", 1},
      {"", "/C exit 7", 7},
      {"", "/c exit 8", 8},
      {"", "  -c exit 9", 9},
      {"", "/C kill -TERM $$", 128 + SIGTERM},
      {"", "/C kill -KILL $$", 128 + SIGKILL},
      {"/no/such/program", "", kRunNotFound},
      {notExecutable, "", kRunNotFound},
  };
  for (const Case& c : cases)
    EXPECT_EQ(runProgram(c.program, c.tail, nullptr, 0, 0), c.result) << "'" << c.program << "' " << c.tail;
}

TEST_F(ProcessTest, CommandInterpreterComesFromShell) {
  shell.set(script("myshell", "exit 42"));
  EXPECT_EQ(runProgram("", "/C exit 1", nullptr, 1, 4096), 42);
  shell.unset();
  EXPECT_EQ(runProgram("", "/C exit 3", nullptr, -1, 0), 3);  // /bin/sh
  // Any other tail gives the interpreter its arguments.
  script("args.sh", "exit 5", false);
  // Without /C the tail becomes the interpreter's argument, so sh reads the file as a script. That
  // is why it needs no execute permission.
  EXPECT_EQ(runProgram("", at("args.sh"), nullptr, 0, 0), 5);
}

TEST_F(ProcessTest, ProgramSearch) {
  ASSERT_EQ(mkdir(at("bin").c_str(), 0755), 0);
  const std::string tool = script("bin/tool", "exit 3");
  const std::string runExe = script("bin/RUN.EXE", "exit 4");
  const std::string both = script("bin/both", "exit 0");
  script("bin/BOTH.EXE", "exit 0");
  script("bin/plain", "exit 0", false);
  // The missing directory comes first, so the search has to go on past it. The scripts name
  // /bin/sh in full and still run with this PATH.
  path.set("/nonexistent:" + at("bin"));

  struct Case {
    std::string name;
    std::string found;
  };
  // Letter case is ignored and a name without an extension may gain .EXE, so "run" finds RUN.EXE.
  // A name with a directory part is looked up only there, though with the same rules for case and
  // extension.
  const Case cases[] = {
      {"tool", tool},
      {"TOOL", tool},
      {"run", runExe},
      {"RUN.exe", runExe},
      {"both", both},  // the name as given before the DOS extensions
      {"plain", ""},   // not executable
      {"tool.sh", ""}, // an extension must exist as given
      {at("bin/run"), runExe},
      {"nosuchdir/tool", ""},  // a directory part is not searched along PATH
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(findProgram(c.name), c.found) << c.name;

  EXPECT_EQ(runProgram("tool", "", nullptr, 0, 0), 3);
  EXPECT_EQ(runProgram("run", "", nullptr, 0, 0), 4);
  EXPECT_EQ(runProgram("no-such-program", "", nullptr, 0, 0), kRunNotFound);
}

// A backslash is special only in a run that ends at a quote. Each pair there gives one backslash,
// and an odd one left over makes the quote a plain character. So three backslashes and a quote
// give one backslash and a literal quote, while two and a quote give one backslash and end the
// quoted part. In c:\dir\file no quote follows, and every backslash stays.
TEST(CommandTail, SplitsLikeADosRuntime) {
  struct Case {
    const char* tail;
    std::vector<std::string> arguments;
  };
  // Quotes only switch blanks between separating and plain, so quoted and unquoted pieces that
  // touch form one argument. An empty pair still yields an empty argument, and an unclosed quote
  // runs to the end of the tail.
  const Case cases[] = {
      {"", {}},
      {"  \t ", {}},
      {"a b\tc", {"a", "b", "c"}},
      {R"(one "two three" four)", {"one", "two three", "four"}},
      {R"(say"s it"all)", {"says itall"}},
      {R"(a\"b)", {"a\"b"}},
      {R"(c:\dir\file)", {R"(c:\dir\file)"}},
      {R"("c:\dir\\" next)", {R"(c:\dir\)", "next"}},
      {R"(x\\\"y)", {R"(x\"y)"}},
      {R"("" empty)", {"", "empty"}},
      {R"("unclosed quote)", {"unclosed quote"}},
      {"line\r", {"line"}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitCommandTail(c.tail), c.arguments) << c.tail;
}

TEST_F(ProcessTest, TailReachesProgramWithoutShell) {
  // The script writes each argument in brackets on its own line, so the file shows exactly where
  // the tail was split.
  const std::string printer =
      script("print-args", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > '" + at("args.out") + "'");
  // If a shell saw this tail, it would run touch and treat the semicolon, backquotes and bar as
  // syntax. Split directly, $(touch and injected) are just two words.
  ASSERT_EQ(runProgram(printer, R"(one "two three" fo\"ur ; $(touch injected) `x` |)", nullptr, 0, 0), 0);
  EXPECT_EQ(readAll("args.out"), "[one]\n[two three]\n[fo\"ur]\n[;]\n[$(touch]\n[injected)]\n[`x`]\n[|]\n");
  EXPECT_FALSE(fileExists(at("injected")));
  // A touch would create its file in the child's working directory, so the relative name is
  // checked as well.
  EXPECT_FALSE(fileExists("injected"));
}

TEST_F(ProcessTest, EnvironmentListReplacesTheEnvironment) {
  SavedVariable parentMark("TALYX_PARENT_MARK");
  parentMark.set("1");
  // ${TALYX_PARENT_MARK+x} is nonempty whenever the variable is set, even to "". Exit code 10
  // therefore means the parent's environment was inherited, and 99 that neither variable arrived.
  const std::string probe = script("probe", "[ -n \"${TALYX_PARENT_MARK+x}\" ] && exit 10\nexit ${TALYX_CODE:-99}");
  const std::vector<std::string> own = {"TALYX_CODE=5"};
  const std::vector<std::string> none;
  EXPECT_EQ(runProgram(probe, "", &own, 0, 0), 5);
  EXPECT_EQ(runProgram(probe, "", nullptr, 0, 0), 10);
  // An empty list acts like no list at all: the child inherits the environment instead of starting
  // with none.
  EXPECT_EQ(runProgram(probe, "", &none, 0, 0), 10);
}

TEST_F(ProcessTest, EnvironmentAndSelf) {
  SavedVariable empty("TALYX_EMPTY_VAR");
  empty.set("");
  EXPECT_TRUE(envPresent("TALYX_EMPTY_VAR"));
  // An empty variable and a missing one read alike through envValue; only envPresent tells them
  // apart.
  EXPECT_EQ(envValue("TALYX_EMPTY_VAR"), "");
  empty.set("on");
  EXPECT_EQ(envValue("TALYX_EMPTY_VAR"), "on");
  empty.unset();
  EXPECT_FALSE(envPresent("TALYX_EMPTY_VAR"));
  EXPECT_FALSE(envPresent(nullptr));
  EXPECT_EQ(envValue(nullptr), "");

  const std::string self = selfExecutablePath();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self.front(), '/');
  EXPECT_TRUE(fileExists(self));
}

TEST(ReplaceProgram, FailureLeavesTheEngineRunning) {
  // On success the call would not come back, as the process would be running the other program.
  // Returning at all means failure.
  EXPECT_FALSE(replaceProgram("/no/such/program", {"x"}));
  EXPECT_FALSE(replaceProgram("", {}));
}

TEST(ReplaceProgramDeathTest, ReplacesTheProcess) {
  // The list includes the program's own name as its first entry. The code 3 can only come from the
  // new program, since a return from replaceProgram would fail the death test.
  EXPECT_EXIT(replaceProgram("/bin/sh", {"sh", "-c", "exit 3"}), ::testing::ExitedWithCode(3), "");
}

// Exit handlers take no arguments, so the ones below record their order in this shared list. Tests
// that use it clear it first.
std::vector<int> exitOrder;
void exitFirst() { exitOrder.push_back(1); }
void exitSecond() { exitOrder.push_back(2); }
void exitThird() { exitOrder.push_back(3); }
// The text goes to stderr because EXPECT_EXIT matches its pattern against the child's stderr.
void exitSayGoodbye() { std::fputs("goodbye from handler\n", stderr); }

TEST(ExitHandlers, RunInReverseOrderOnce) {
  runExitHandlers();  // nothing left from elsewhere
  exitOrder.clear();
  ASSERT_TRUE(registerExitHandler(exitFirst));
  ASSERT_TRUE(registerExitHandler(exitSecond));
  ASSERT_TRUE(registerExitHandler(exitThird));
  EXPECT_FALSE(registerExitHandler(nullptr));
  runExitHandlers();
  EXPECT_EQ(exitOrder, (std::vector<int>{3, 2, 1}));
  // The first run emptied the list of handlers, so a second one must add nothing to the order.
  runExitHandlers();
  EXPECT_EQ(exitOrder, (std::vector<int>{3, 2, 1}));

  // The loop makes one attempt beyond the limit. If that were accepted, the count would end at
  // kMaxExitHandlers + 1; refused, it stays at the limit. Reaching the limit also shows that the
  // runs above gave their slots back.
  int registered = 0;
  while (registered <= kMaxExitHandlers && registerExitHandler(exitFirst)) ++registered;
  EXPECT_EQ(registered, kMaxExitHandlers);
  exitOrder.clear();
  runExitHandlers();
  EXPECT_EQ(exitOrder.size(), static_cast<size_t>(kMaxExitHandlers));
}

TEST(ExitHandlersDeathTest, ProcessExitRunsHandlersAndKeepsCode) {
  // The handler is registered in the death test's child process, so the list in this process stays
  // as it was.
  EXPECT_EXIT(
      {
        registerExitHandler(exitSayGoodbye);
        processExit(7);
      },
      ::testing::ExitedWithCode(7), "goodbye from handler");
}

void previousInterruptHandler(int) {}

TEST(BreakHook, InterruptSetsFlagAndUnhookRestores) {
  // A handler of the test's own is installed first, so that the check after breakUnhook can
  // recognise it. What was there before goes into original and is put back at the end.
  struct sigaction previous {};
  previous.sa_handler = previousInterruptHandler;
  sigemptyset(&previous.sa_mask);
  struct sigaction original {};
  ASSERT_EQ(sigaction(SIGINT, &previous, &original), 0);

  setBreakFlag(0);
  breakHook();
  // Were the action saved again here, it would be the hook's own handler, and breakUnhook would
  // put that back instead of the previous one.
  breakHook();  // hooking again keeps the first saved action
  // raise returns only after the handler has run, so the flag can be read at once.
  raise(SIGINT);
  EXPECT_EQ(breakFlag(), -1);
  setBreakFlag(0);
  EXPECT_EQ(breakFlag(), 0);
  breakUnhook();

  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGINT, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, previousInterruptHandler);
  sigaction(SIGINT, &original, nullptr);
}

}  // namespace

namespace {

TEST(EmergencyRemoval, ASignalThatEndsTheProcessTakesTheSwapFileWithIt) {
  char pattern[] = "/tmp/talyx-emergency-XXXXXX";
  int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  close(fd);
  std::string path = pattern;
  // The child of each pass removes the file, so it is written anew for the next signal.
  for (int sig : {SIGTERM, SIGHUP}) {
    std::ofstream(path) << "swap";
    // The default action is set first in case the test was started with the signal ignored, as
    // nohup does for SIGHUP. KilledBySignal asks for a death by the signal itself, so after the
    // removal the hook must still let it end the process; a plain exit would fail.
    EXPECT_EXIT(
        {
          ::signal(sig, SIG_DFL);
          setEmergencyRemoval(path);
          hookTerminationSignals();
          ::raise(sig);
        },
        ::testing::KilledBySignal(sig), "");
    EXPECT_FALSE(fileExists(path)) << "signal " << sig;
  }
  // Cleared again, the name is left alone.
  std::ofstream(path) << "kept";
  // This part runs in the test process itself. The empty path withdraws the name, and the direct
  // call then has nothing to remove.
  setEmergencyRemoval(path);
  setEmergencyRemoval({});
  emergencyRemoval();
  EXPECT_TRUE(fileExists(path));
  std::remove(path.c_str());
}

}  // namespace
