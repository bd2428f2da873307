// The questions of the file commands when the application's menus answer
// them: "FER" before a save over an existing file, "RO" before a load
// opens a write-protected file read-only.
#include <gtest/gtest.h>

#include <string>

#include "startup/filecommands.h"

namespace {

int g_choice = 0;
std::string g_asked;
int fakeMenu(std::string_view name) {
  g_asked = std::string(name);
  return g_choice;
}

TEST(FileCommandQuestions, TheApplicationsMenusDecide) {
  struct Case {
    int choice;       // what the menu gives; -1: the application has no such menu
    int replace;      // replaceQuestion's answer
    bool readOnly;    // readOnlyDecision's
  };
  const Case cases[] = {
      {0, 0, false},                            // Esc
      {kReplaceOldFile, kReplaceOldFile, false},  // 1045 gives up the load
      {kBackUpOldFile, kBackUpOldFile, true},
      {1044, 1044, true},                       // any other item: the save is cancelled by its caller
      {-1, 0, true},                            // no "RO" menu: read-only without asking
  };
  namedMenu = fakeMenu;
  for (const Case& c : cases) {
    g_choice = c.choice;
    EXPECT_EQ(readOnlyDecision("DATA.WK1"), c.readOnly) << c.choice;
    EXPECT_EQ(g_asked, "RO");
    if (c.choice >= 0) {
      EXPECT_EQ(replaceQuestion("DATA.WK1"), c.replace) << c.choice;
      EXPECT_EQ(g_asked, "FER");
    }
  }
  namedMenu = nullptr;
  EXPECT_TRUE(readOnlyDecision("DATA.WK1"));
}

}  // namespace
