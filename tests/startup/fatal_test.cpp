// Paths that end the engine: the usage message after a missing file, the
// assertion messages, and store errors. Each runs in a death test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/ems.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "startup/init.h"
#include "startup/messages.h"
#include "vm/vm.h"

namespace {

// The box writes every message to standard error, where the death test
// reads them in order.
void boxToStderr(const std::string& text) { std::fprintf(stderr, "[box] %s\n", text.c_str()); }

// EXPECT_EXIT runs the block in a child process, so the hook and the run fields set there don't
// reach later tests. The pattern holds both messages in a row, which checks their order as well as
// their text.
TEST(FatalExit, AMissingApplicationShowsFileNotFoundThenTheUsageMessage) {
  EXPECT_EXIT(
      {
        setMessageBoxHook(boxToStderr);
        run.appName = "TALYX";
        run.boundMode = false;
        readCommandLine({"/nonexistent-dir/missing"});
      },
      ::testing::ExitedWithCode(2),
      "\\[box\\] File not found: /nonexistent-dir/missing.OVR\n"
      "\\[box\\] Correct Syntax is: TALYX ProgramName \\[DataFileName\\]");
}

// The usage line allows a single optional data file here, so the two arguments are one too many
// and end the run with code 2.
TEST(FatalExit, BoundModeUsageHasNoProgramName) {
  EXPECT_EXIT(
      {
        setMessageBoxHook(boxToStderr);
        run.appName = "BUDGET";
        run.boundMode = true;
        readCommandLine({"a", "b"});
      },
      ::testing::ExitedWithCode(2), "\\[box\\] Correct Syntax is: BUDGET \\[DataFileName\\]");
}

TEST(FatalExit, AssertionsNameModuleAndLine) {
  EXPECT_EXIT(
      {
        setMessageBoxHook(boxToStderr);
        assertionFailed("INIT", 124);
      },
      ::testing::ExitedWithCode(3), "talyx: message 381: INIT 124");
}

TEST(FatalExit, StoreErrorsAreFatalExceptBadAddress) {
  EXPECT_EXIT(
      {
        setMessageBoxHook(boxToStderr);
        storeErrorHandler(kErrAllBuffersLocked);
      },
      ::testing::ExitedWithCode(4), "All VM buffers are locked");
  // This call is made in the test process itself because the handler must return for a bad
  // address; an exit here would end the whole test program. The hook is cleared afterwards so that
  // later tests don't inherit it.
  setMessageBoxHook(boxToStderr);
  storeErrorHandler(kErrBadAddress);  // shown, and the engine goes on
  setMessageBoxHook(nullptr);
}

int g_saves = 0;
// Refuses the first offer and accepts the second. The count rises only in the death test's child,
// so the parent's copy stays 0.
bool saveSecondTime() { return ++g_saves == 2; }

// The message has to appear twice in a row: the first offer returns false, so it is made again,
// and the second returns true, after which the engine exits with code 4.
TEST(FatalExit, NoTextSpaceOffersTheSaveUntilItIsDone) {
  EXPECT_EXIT(
      {
        setMessageBoxHook(boxToStderr);
        runHooks.saveOffer = saveSecondTime;
        storeErrorHandler(kErrNoTextSpace);
      },
      ::testing::ExitedWithCode(4),
      "Out of memory. Press \\[Enter\\] and save your data\n"
      "\\[box\\] Out of memory. Press \\[Enter\\] and save your data\n");
}

TEST(FatalExit, ExitHandlersRunInReverseOrder) {
  EXPECT_EXIT(
      {
        registerExitHandler([] { std::fprintf(stderr, "first registered\n"); });
        registerExitHandler([] { std::fprintf(stderr, "second registered\n"); });
        quitEngine();
      },
      ::testing::ExitedWithCode(0), "second registered\nfirst registered\n");
}

}  // namespace

namespace {

std::string g_swapDir;

// Sixteen pages against eight resident buffers force the store out to a swap file. Its path is
// printed before the fatal error, so the pattern proves that the file was really made. vmRelease
// is registered as an exit handler, so the fatal exit has to run the handlers for the file to go.
TEST(FatalExit, NoSwapFileIsLeftBehind) {
  char pattern[] = "/tmp/talyx-swap-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  g_swapDir = pattern;
  EXPECT_EXIT(
      {
        setMessageBoxHook(boxToStderr);
        dosMemoryReset(8 * 16 + 4);  // eight resident buffers, then the swap file
        emsReset(0);
        VmSettings settings;
        settings.swapDirectory = g_swapDir;
        vmStart(settings);
        registerExitHandler(vmRelease);
        for (int i = 0; i < 16; ++i) newStorePage();
        std::fprintf(stderr, "swap file %s\n", vmCounters().swapPath.c_str());
        storeErrorHandler(kErrStoreFull);
      },
      ::testing::ExitedWithCode(4), "swap file .*/TXS");
  // The pipeline's status is that of grep, which gives 0 when a name starting with TXS is found,
  // so a nonzero result means none is left. The parent can look only because it made the directory
  // itself and the child has ended by now.
  std::string command = "ls '" + g_swapDir + "' | grep -q '^TXS'";
  EXPECT_NE(std::system(command.c_str()), 0) << "a swap file was left in " << g_swapDir;
  std::system(("rm -rf '" + g_swapDir + "'").c_str());
}

}  // namespace
