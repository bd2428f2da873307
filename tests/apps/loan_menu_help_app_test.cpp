// F1 in the loan example's menu: the items that open a menu of their own
// (Layout, and Format below it) carry a help number and show their own
// screens; the command, macro and dialog items carry none and show the
// contents. Esc leaves help with the menu still open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "apps/engine_files.h"

namespace {

class LoanMenuHelp : public enginetest::TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    for (const char* file : {"LOAN.OVR", "LOAN.LND", "LOAN.HLP"})
      std::filesystem::copy_file(std::string(TALYX_EXAMPLES_DIR) + "/" + file, dir_ + "/" + file);
  }
  enginetest::EngineResult talyx(const std::string& keys) { return enginetest::runHeadless(dir_, keys, "", "LOAN"); }
};

TEST_F(LoanMenuHelp, F1OnAnItemShowsThatItemsScreen) {
  const struct {
    const char* keys;
    const char* heading;
    const char* why;
  } cases[] = {
      {"/{END}{LEFT}{F1}", "THE LAYOUT", "Layout highlighted in the top menu"},
      {"/L{RIGHT}{F1}", "NUMBER FORMATS", "Format highlighted in Layout's menu"},
      {"/{END}{LEFT}{F1}~", "NUMBER FORMATS", "the layout's screen links to the formats"},
      {"/L{RIGHT}{F1}{END}~", "LOAN CALCULATOR HELP", "and the formats' screen back to the contents"},
      {"/{F1}", "LOAN CALCULATOR HELP", "Terms, a dialog item, has no screen of its own"},
      {"/L{F1}", "LOAN CALCULATOR HELP", "nor has Width, a command item"},
      {"/{END}{LEFT}{F1}{END}{UP}~", "THE MENU", "the menu's own screen is a link away"},
  };
  for (const auto& c : cases) {
    auto r = talyx(c.keys);
    EXPECT_EQ(enginetest::helpHeading(r.screen), c.heading) << c.why << "\n" << r.screen;
  }
  // Esc closes help and leaves the menu where it was.
  auto menu = talyx("/{END}{LEFT}");
  auto back = talyx("/{END}{LEFT}{F1}{ESC}");
  EXPECT_EQ(enginetest::helpHeading(back.screen), "");
  EXPECT_EQ(back.screen, menu.screen);
}

}  // namespace
