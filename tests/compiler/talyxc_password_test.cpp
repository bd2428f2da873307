// The dump shows an application's password only when asked to.
#include <gtest/gtest.h>

#include <string>

#include "compiler/dump.h"
#include "compiler/output.h"
#include "talyxc_fixture.h"

namespace {

class PasswordDump : public talyxctest::FileTest {};

TEST_F(PasswordDump, TheDumpRefusesToShowItUnlessAsked) {
  const std::string& dir = dir_;
  auto c = talyxctest::compileText("[settings]\npassword = \"Opensesame\"\n[cells]\nA1 = 1\n");
  ASSERT_TRUE(c.ok) << talyxctest::problems(c.errors);
  std::string app = dir + "/APP.OVR", error, text;
  ASSERT_TRUE(writeCompiledApplication(c.description, app, &error)) << error;

  // The refusal must name the option that lifts it, and text must stay free of the password too,
  // since a caller could still print what it holds.
  EXPECT_FALSE(dumpApplicationFile(app, &text, &error));
  EXPECT_NE(error.find("--show-password"), std::string::npos) << error;
  EXPECT_EQ(text.find("Opensesame"), std::string::npos);

  // Cleared so that a failure of the second dump does not show the first one's refusal.
  error.clear();
  ASSERT_TRUE(dumpApplicationFile(app, &text, &error, true)) << error;
  EXPECT_NE(text.find("password = \"Opensesame\""), std::string::npos) << text;
}

}  // namespace
