// Input commands on the engine in this process, where a test can put a
// key in the key ring while the macro runs, as a user typing ahead would.
#include <gtest/gtest.h>

#include "macro/interp.h"
#include "macro_fixture.h"

namespace {

using namespace macrotest;

TEST_F(MacroTest, LookReadsAWaitingKeyAndLeavesItForTheNextReader) {
  start({label("H1", "{LOOK A1}{GET A2}"), number("A1"), number("A2")}, {{"GO", "H1"}});
  ASSERT_TRUE(ringPush(kKeyDown));
  run("GO");
  EXPECT_EQ(value("A1"), "'{D}");
  EXPECT_EQ(value("A2"), "'{D}");   // {GET} took the same key
  EXPECT_TRUE(shown().empty()) << shown().front();
}

TEST_F(MacroTest, CharcodeHandsACommandNumberToTheCaller) {
  // The caller here is the test's main loop, which READY mode serves:
  // what it receives is the code itself.
  start({label("H1", "{CHARCODE 1045}")}, {{"GO", "H1"}});
  ASSERT_TRUE(startMacro("GO"));
  EXPECT_EQ(nextKeyForMainLoop(), 1045);
}

}  // namespace
